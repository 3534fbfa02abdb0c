#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtGlobal>

namespace {

const QByteArray kShow = "show\n";

} // namespace

SingleInstance::SingleInstance(QString name)
    : m_name(std::move(name))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->canReadLine() && socket->readLine(64) == kShow)
                    emit showRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

QString SingleInstance::defaultName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("vantra-") + qEnvironmentVariable("USERNAME");
#else
    // XDG_RUNTIME_DIR is the user's own (0700); Qt falls back to a private folder of its own.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("vantra.socket"));
#endif
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(1000))
        return false;
    if (socket.write(kShow) != kShow.size())
        return false;
    socket.flush();
    // The running instance closes the connection once it has read the request.
    socket.waitForDisconnected(2000);
    return true;
}

bool SingleInstance::listen()
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_name))
        return true;
    // Nobody answered handOver(): what is there is left over by an instance that crashed.
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_name);
        return m_server.listen(m_name);
    }
    return false;
}

#include "loopback_servers.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// Header names compare case-insensitively and the first match wins; an absent header and an empty
// value both return an empty array.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

CannedReply CannedReply::json(const QByteArray &body, int status)
{
    CannedReply reply;
    reply.status = status;
    // Replaces any headers, leaving Content-Type as the only one set by the reply.
    reply.headers = { { "Content-Type", "application/json" } };
    reply.body = body;
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer(std::optional<TestCertificate> tls, QObject *parent)
    : QTcpServer(parent)
    , m_tls(std::move(tls))
{
    // Without a port, listen binds any free port; baseUrl and serverPort report it.
    listen(QHostAddress::LocalHost);
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort());
}

void LoopbackHttpServer::incomingConnection(qintptr descriptor)
{
    // Counted before any TLS handshake, so a connection whose handshake fails still counts, while
    // handshakes counts only completed ones.
    ++connections;
    QTcpSocket *socket = nullptr;
    if (m_tls) {
        auto *ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(descriptor);
        ssl->setLocalCertificate(QSslCertificate(m_tls->certificatePem, QSsl::Pem));
        // The key is read as EC, matching the P-256 keys made by TestPki; VerifyNone means the
        // server asks no certificate of the client.
        ssl->setPrivateKey(QSslKey(m_tls->keyPem, QSsl::Ec, QSsl::Pem));
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(ssl, &QSslSocket::encrypted, this, [this] { ++handshakes; });
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    // The buffer is dropped on disconnect and the socket deleted later, since it is the sender of
    // the signal being handled.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

void LoopbackHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Until the blank line ending the headers arrives, the bytes stay buffered and the next
    // readyRead appends to them.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    RecordedRequest request;
    // Lines are split on LF alone; trimming removes the CR of each CRLF.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // Waits for the whole body: with the headers ending at offset 100 and a length of 5, 109 bytes
    // must be buffered.
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    // Anything after the body is discarded: one request per connection.
    buffer.clear();
    requests.append(request);

    // With no handler every request gets 200 with an empty JSON object.
    const CannedReply reply = handler ? handler(request) : CannedReply::json("{}");
    // Nothing is written and the connection stays open, so only the client's own timeout or
    // deadline ends the exchange.
    if (reply.hang)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto &header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    if (reply.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else
        out += "Content-Length: "
            + QByteArray::number(reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size())
            + "\r\n";
    out += "Connection: close\r\n\r\n";
    // A HEAD answer keeps the Content-Length of the full body but sends no body bytes.
    QByteArray body = request.method == "HEAD" ? QByteArray() : reply.body;
    if (reply.chunked && !body.isEmpty()) {
        QByteArray chunks;
        // Chunks of at most 64 KiB with hex sizes: a 100000-byte body becomes a 10000 chunk of
        // 65536 bytes, an 86a0 chunk of 34464, and the final zero chunk.
        for (qsizetype at = 0; at < body.size(); at += 65536) {
            const QByteArray part = body.mid(at, 65536);
            chunks += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        body = chunks + "0\r\n\r\n";
    }
    // The headers go at once, then one body byte per timer tick; the timer is parented to the
    // socket so it dies with it, and the count lives in a shared pointer because the stored lambda
    // is invoked as const.
    if (reply.dripMs > 0) {
        socket->write(out);
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(reply.dripMs);
        return;
    }
    // Only part of the body is sent and the connection is left open, so the client waits for bytes
    // that never come.
    if (reply.sendBytes >= 0) {
        socket->write(out + body.left(reply.sendBytes));
        return;
    }
    socket->write(out + body);
    socket->disconnectFromHost();
}

LoopbackConnectProxy::LoopbackConnectProxy(bool demandAuthentication, QObject *parent)
    : QTcpServer(parent)
    , m_demandAuthentication(demandAuthentication)
{
    listen(QHostAddress::LocalHost);
}

QString LoopbackConnectProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void LoopbackConnectProxy::incomingConnection(qintptr descriptor)
{
    // Counted for every accepted connection, including those later refused.
    ++connections;
    auto *client = new QTcpSocket(this);
    client->setSocketDescriptor(descriptor);
    connect(client, &QTcpSocket::readyRead, this, [this, client] { readHeader(client); });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

void LoopbackConnectProxy::readHeader(QTcpSocket *client)
{
    QByteArray &buffer = m_buffers[client];
    buffer += client->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // Bytes the client sent after the header block are kept and forwarded once the upstream
    // connection is up.
    const QByteArray rest = buffer.mid(end + 4);
    m_buffers.remove(client);
    // From here on the client's bytes belong to the tunnel, not to this parser.
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    if (first.value(0) != "CONNECT") {
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    const QByteArray target = first.value(1);
    // Recorded before the authentication check, so refused CONNECTs also appear in connectTargets.
    connectTargets << QString::fromLatin1(target);
    if (m_demandAuthentication) {
        client->write(
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"corp\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    const qsizetype colon = target.lastIndexOf(':');
    // Parented to the client, so the upstream socket is destroyed with it.
    auto *upstream = new QTcpSocket(client);
    // The 200 line is written only once the upstream connection exists; a failed upstream
    // connection closes the client instead.
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!rest.isEmpty())
            upstream->write(rest);
    });
    connect(
        upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    connect(
        client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
    // Closing either side closes the other, so the client sees the end of the tunnel.
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
    upstream->connectToHost(QString::fromLatin1(target.left(colon)), quint16(target.mid(colon + 1).toUInt()));
}

quint16 closedPort()
{
    // Binds a free port and closes it at once; nothing listens there afterwards, so connections
    // are refused, unless another listener takes the port meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

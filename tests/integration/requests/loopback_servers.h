#pragma once

#include "test_pki.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <optional>

class QTcpSocket;

struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

struct CannedReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hang = false; // never answer
    qint64 announcedLength = -1; // Content-Length sent instead of the body's size
    bool chunked = false; // no Content-Length: the body in chunks
    int sendBytes = -1; // only this much of the body, then silence with the connection open
    int dripMs = 0; // the body one byte per interval

    static CannedReply json(const QByteArray &body, int status = 200);
};

// A small HTTP/1.1 server on 127.0.0.1, optionally with TLS; one request per connection.
class LoopbackHttpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LoopbackHttpServer(std::optional<TestCertificate> tls = std::nullopt, QObject *parent = nullptr);
    QString baseUrl() const;

    std::function<CannedReply(const RecordedRequest &)> handler;
    QList<RecordedRequest> requests;
    int connections = 0;
    int handshakes = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readFrom(QTcpSocket *socket);

    std::optional<TestCertificate> m_tls;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// An HTTP proxy on 127.0.0.1 that tunnels CONNECT, or answers every CONNECT
// with 407 when authentication is demanded.
class LoopbackConnectProxy : public QTcpServer {
    Q_OBJECT
public:
    explicit LoopbackConnectProxy(bool demandAuthentication = false, QObject *parent = nullptr);
    QString address() const;

    QStringList connectTargets;
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readHeader(QTcpSocket *client);

    bool m_demandAuthentication;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort();

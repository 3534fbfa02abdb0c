// HTTP(S) listener of the dev stack: turns each request into an HttpRequest, hands it to one
// handler, and writes the HttpReply itself (so injected faults can delay, cut or garble it).
#pragma once

#include "faults.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>

class QTcpSocket;

namespace devstack {

constexpr qsizetype kMaxBodyBytes = 1024 * 1024;
// A connection whose first request's headers are not complete by then is closed.
constexpr int kHeaderTimeoutMs = 5000;
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

struct HttpRequest {
    QByteArray method; // upper case, e.g. "GET"
    QString path; // decoded, without query
    QStringList segments; // path split at "/" before decoding, each decoded; no empty first segment
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive, empty when missing
    QString queryValue(const QString &key) const; // fully decoded, null when missing
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;

    static HttpReply json(const QByteArray &body, int status = 200);
    // {"error": <reason phrase>, "message": message}
    static HttpReply error(int status, const QString &message);
};

QByteArray reasonPhrase(int status);

class DevHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    // faults and counters may be null (the admin listener has neither).
    DevHttpServer(Handler handler, FaultTable *faults, Counters *counters, QObject *parent = nullptr);

    // Counts connections of every listening server as TLS connections and guards
    // them (see guard()); call after listen().
    void countConnections();
    void setVerbose(bool verbose) { m_verbose = verbose; }
    // Every reply carries a Date header on this clock (default: the system clock).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    // Before the server reads a request: answers 413 to an announced body above
    // kMaxBodyBytes without reading it, 431 to headers above kMaxHeaderBytes, and
    // closes a connection whose headers are not complete within kHeaderTimeoutMs.
    void guard(QTcpSocket *socket);

    // reject: 400 for a path with dot segments, 413 for an oversized body, 0 otherwise.
    void respond(
        QTcpSocket *socket, const HttpRequest &request, const std::optional<FaultRule> &fault, int reject);
    void writeReply(QTcpSocket *socket, const HttpReply &reply, FaultRule::Action action, bool close);

    Handler m_handler;
    FaultTable *m_faults;
    Counters *m_counters;
    bool m_verbose = false;
    std::function<QDateTime()> m_clock;
};

} // namespace devstack

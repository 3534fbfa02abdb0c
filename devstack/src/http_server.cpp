/*
 * Turns each request that the Qt HTTP machinery parses into an HttpRequest, passes it to the
 * single handler, and writes the raw HTTP/1.1 reply onto the socket itself, so that fault rules
 * can delay, drop, cut or garble it. Before parsing, guard() peeks at a TLS connection's first
 * request and can refuse it with 431 or 413, or close it after the header timeout. handleRequest()
 * checks the path and body size, counts the request and looks up a fault, then calls respond()
 * either at once or from a timer. respond() picks the reply from the rejection, then the fault,
 * then the handler, and passes it to writeReply().
 */
#include "http_server.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <limits>
#include <memory>

namespace devstack {

// Linear scan in which the first pair with a matching name wins, so a repeated header only yields
// its first value.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// The hasQueryItem check makes a missing key return a null QString, which callers test with
// isNull().
QString HttpRequest::queryValue(const QString &key) const
{
    if (!query.hasQueryItem(key))
        return QString();
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

HttpReply HttpReply::json(const QByteArray &body, int status)
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Example: error(404, "Unknown path") gives {"error":"Not Found","message":"Unknown path"} with
// status 404.
HttpReply HttpReply::error(int status, const QString &message)
{
    QJsonObject o;
    o.insert(QStringLiteral("error"), QString::fromLatin1(reasonPhrase(status)));
    o.insert(QStringLiteral("message"), message);
    return json(QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

// Codes not listed fall to "Status", so a reply with status 418 starts with "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

namespace {

// Methods not listed become "OTHER", and route handlers that compare against a specific name
// answer those with 405.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// The body cut in two with bytes appended that no JSON reader accepts.
QByteArray malformed(const QByteArray &body)
{
    // A 10-byte body keeps its first 5 bytes before the marker; writeReply recounts Content-Length
    // afterwards, so the framing stays correct and only the JSON is broken.
    return body.left(body.size() / 2) + QByteArray("\x01<!-- malformed -->");
}

QByteArray toLatin1(const QByteArray &utf8)
{
    // Characters outside Latin-1 cannot survive QString::toLatin1 and come out replaced.
    return QString::fromUtf8(utf8).toLatin1();
}

} // namespace

DevHttpServer::DevHttpServer(Handler handler, FaultTable *faults, Counters *counters, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_handler(std::move(handler))
    , m_faults(faults)
    , m_counters(counters)
{
}

// servers() only lists servers that are already bound, which is why this has to run after
// listen().
void DevHttpServer::countConnections()
{
    if (!m_counters)
        return;
    for (QTcpServer *server : servers()) {
        // TLS listeners get counting plus the header guard; the plain TCP branch only counts.
        if (auto *ssl = qobject_cast<QSslServer *>(server)) {
            // Emitted before the server takes the socket: the guard reads first.
            connect(ssl, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket *socket) {
                ++m_counters->tlsConnections;
                guard(socket);
            });
        } else {
            connect(server, &QTcpServer::pendingConnectionAvailable, this,
                [this] { ++m_counters->tlsConnections; });
        }
    }
}

namespace {
// Content-Length of a complete header block, -1 when it has none.
qint64 announcedLength(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok ? length : std::numeric_limits<qint64>::max();
        }
    }
    return -1;
}
} // namespace

// The timer is a child of the socket, so it is destroyed with the connection and cannot fire on a
// deleted socket.
void DevHttpServer::guard(QTcpSocket *socket)
{
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [this, socket] {
        if (m_verbose)
            std::fprintf(stdout, "connection closed: headers incomplete after %d ms\n", kHeaderTimeoutMs);
        socket->abort();
    });
    deadline->start(kHeaderTimeoutMs);
    // The answer goes out at once; the server never sees the request. What the
    // client still sends is read and dropped (closing on unread data would reset
    // the connection before the client reads the answer), then the connection closes.
    auto refuse = [this, socket](int status, const QString &message, qint64 remaining) {
        // Cuts every readyRead receiver, the server's own reader included, so the request never
        // reaches the parser and the guard lambda below stops running.
        disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        HttpReply reply = HttpReply::error(status, message);
        reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        writeReply(socket, reply, FaultRule::Action::None, false);
        // remaining counts from the start of the stream, because the request bytes were only
        // peeked at and are still unread. The shared pointer keeps the count alive across the
        // readyRead calls and the timer calls of drain.
        auto left = std::make_shared<qint64>(remaining);
        auto drain = [socket, left] {
            *left -= socket->skip(socket->bytesAvailable());
            // disconnectFromHost closes gracefully only after the reply written above has been
            // flushed.
            if (*left <= 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QIODevice::readyRead, socket, drain);
        // Drains what is already buffered; for 431, remaining is 0, so the connection closes on
        // this first pass.
        QTimer::singleShot(0, socket, drain);
        // Upper bound for clients that keep sending, or that announced more than they ever send.
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
    };
    // Only the first request of a connection is looked at; clients here send one at a time.
    connect(socket, &QIODevice::readyRead, deadline, [socket, deadline, refuse] {
        // Once the deadline has been stopped, this handler does nothing, so only the first request
        // of a connection is inspected.
        if (!deadline->isActive())
            return;
        // peek leaves the bytes in the socket, so an accepted request is still read in full by the
        // server. Four extra bytes let a terminator that ends exactly at the limit still be found.
        const QByteArray seen = socket->peek(kMaxHeaderBytes + 4);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        if (end < 0) {
            if (seen.size() > kMaxHeaderBytes) {
                deadline->stop();
                refuse(431, QStringLiteral("Request headers too large"), 0);
            }
            return;
        }
        deadline->stop();
        // No Content-Length gives -1, which never exceeds the limit.
        const qint64 length = announcedLength(seen.left(end));
        // Example: end = 100 and Content-Length 2000000 exceed 1048576, so 2000104 bytes are
        // dropped. For values above max/2, including the unparseable case, the sum could overflow,
        // so length alone is used and the 10-second abort ends the connection.
        if (length > kMaxBodyBytes)
            refuse(413, QStringLiteral("Body larger than 1 MiB"),
                length > std::numeric_limits<qint64>::max() / 2 ? length : end + 4 + length);
    });
}

bool DevHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    HttpRequest req;
    req.method = methodName(request.method());
    const QUrl url = request.url();
    req.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    req.headers = request.headers();
    req.body = request.body();
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    req.path = url.path(QUrl::FullyDecoded);
    bool badPath = !encodedPath.startsWith(QLatin1Char('/'));
    // The path is split while still encoded, so "/a%2Fb/c" gives the segments "a/b" and "c" rather
    // than three segments.
    const QStringList parts = encodedPath.mid(1).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        const QString decoded = QUrl::fromPercentEncoding(part.toLatin1());
        // Catches encoded dot segments as well, such as "/x/%2E%2E/y".
        if (decoded == QLatin1String(".") || decoded == QLatin1String("..") || decoded.contains(QChar(0)))
            badPath = true;
        req.segments.append(decoded);
    }

    // Counting and the fault lookup also happen for requests that are about to be rejected.
    if (m_counters)
        m_counters->count(req.method, req.path);

    std::optional<FaultRule> fault;
    if (m_faults)
        fault = m_faults->take(req.method, req.path);

    int reject = 0;
    // A bad path takes precedence over an oversized body.
    if (badPath)
        reject = 400;
    else if (req.body.size() > kMaxBodyBytes)
        reject = 413;

    if (fault && (fault->latencyMs > 0 || fault->action == FaultRule::Action::Drop)) {
        // Answer later without holding up other connections.
        QPointer<QTcpSocket> guard(socket);
        // The request and the fault are captured by value because the originals go out of scope
        // before the timer fires. The QPointer and the state check skip sockets that were deleted
        // or closed during the delay.
        QTimer::singleShot(fault->latencyMs, this, [this, guard, req, fault, reject] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                respond(guard, req, fault, reject);
        });
    } else {
        respond(socket, req, fault, reject);
    }
    // Every request counts as handled, so the server does not pass it to missingHandler from here.
    return true;
}

void DevHttpServer::respond(
    QTcpSocket *socket, const HttpRequest &request, const std::optional<FaultRule> &fault, int reject)
{
    const FaultRule::Action action = fault ? fault->action : FaultRule::Action::None;
    if (action == FaultRule::Action::Drop) {
        if (m_verbose)
            std::fprintf(stdout, "%s %s -> dropped\n", request.method.constData(), qPrintable(request.path));
        // Not from inside the server's read handler: the socket is still in use there.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(0, this, [guard] {
            if (guard)
                guard->abort();
        });
        return;
    }

    // Precedence is rejection, then an injected status, then the real handler. A fault action such
    // as Truncate still applies to whichever reply is chosen.
    HttpReply reply;
    if (reject == 400) {
        reply = HttpReply::error(400, QStringLiteral("Invalid path"));
    } else if (reject == 413) {
        reply = HttpReply::error(413, QStringLiteral("Body larger than 1 MiB"));
    } else if (fault && fault->status > 0) {
        reply = fault->body.isEmpty() ? HttpReply::error(fault->status, QStringLiteral("Injected fault"))
                                      : HttpReply::json(fault->body, fault->status);
    } else {
        reply = m_handler(request);
    }
    if (m_verbose) {
        std::fprintf(
            stdout, "%s %s -> %d\n", request.method.constData(), qPrintable(request.path), reply.status);
        std::fflush(stdout);
    }
    // Only a client's explicit "Connection: close" makes the server close after the reply;
    // otherwise the connection stays open.
    const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    writeReply(socket, reply, action, close);
}

void DevHttpServer::writeReply(
    QTcpSocket *socket, const HttpReply &reply, FaultRule::Action action, bool close)
{
    QByteArray body = reply.body;
    QByteArray contentType = reply.contentType;
    qsizetype contentLength = body.size();
    switch (action) {
    case FaultRule::Action::Malformed:
        body = malformed(body);
        contentLength = body.size();
        break;
    // Content-Length keeps the full size while only half the body is sent: a 100-byte body
    // announces 100 bytes, sends 50, then the connection is closed so the client sees a short
    // read.
    case FaultRule::Action::Truncate:
        body = body.left(body.size() / 2);
        close = true;
        break;
    case FaultRule::Action::WrongCharset:
        body = toLatin1(body);
        contentLength = body.size();
        // Overrides any content type the reply set, so the header matches the Latin-1 bytes.
        contentType = "application/json; charset=iso-8859-1";
        break;
    default:
        break;
    }

    QByteArray head;
    head.reserve(256);
    head.append("HTTP/1.1 ")
        .append(QByteArray::number(reply.status))
        .append(' ')
        .append(reasonPhrase(reply.status));
    head.append("\r\nContent-Type: ").append(contentType);
    head.append("\r\nContent-Length: ").append(QByteArray::number(contentLength));
    const QDateTime date = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    // The C locale keeps the day and month names in English whatever the system locale is, as HTTP
    // dates require.
    head.append("\r\nDate: ")
        .append(QLocale::c()
                    .toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                    .toLatin1());
    // Extra headers are appended as given, with no check for duplicates against the headers
    // written above.
    for (const auto &h : reply.headers)
        head.append("\r\n").append(h.first).append(": ").append(h.second);
    if (close)
        head.append("\r\nConnection: close");
    head.append("\r\n\r\n");
    socket->write(head);
    socket->write(body);
    if (close) {
        // Not from inside the server's read handler: the socket is still in use there.
        QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
    }
}

void DevHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // Uses the same JSON error shape as the other errors. No fault action applies and the
    // connection is kept open.
    writeReply(socket, HttpReply::error(404, QStringLiteral("Unknown path")), FaultRule::Action::None, false);
}

} // namespace devstack

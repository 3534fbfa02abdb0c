/*
 * Runs one HTTP exchange per request object and sorts out how it ended. AbstractSimpleRequest::run
 * calls exchange, which builds the request from the URL, headers and body the subclass supplies,
 * sends it through a custom or shared client, waits for the reply under ReplyLimits and passes the
 * HttpResponse to handleResponse. Any exception is caught in run and treated as a programming
 * error, a connection failure or another failure. ReplyLimits watches a reply for cross-origin
 * redirects, oversized bodies and a total deadline, and ProxyOverrides keeps the proxy setting
 * that configures the shared client. The timeouts and the proxy setting are process-wide state
 * read by every request.
 */
#include "simple_requests.h"

#include "common/exception.h"
#include "common/logger.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <qcoro/qcoronetworkreply.h>

namespace vantra {

namespace {
// Passed to QNetworkRequest::setTransferTimeout in exchange, which aborts a transfer that receives
// no data for this long.
int g_transferTimeoutMs = 30000;
// Returned by ExchangeLimits::defaultDeadline; tests change it through
// setDefaultDeadlineForTesting.
int g_deadlineMs = 60000;
ProxyOverrides g_globalOverrides;
// A QPointer, so it reads null once the shared client is deleted, and defaultClient would then
// build a new one.
QPointer<QNetworkAccessManager> g_defaultClient;

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        // deleteLater rather than delete, since the reply may still be inside one of its own
        // signal emissions when the exchange ends.
        if (reply)
            reply->deleteLater();
    }
};

// Errors below HTTP (connection, TLS, proxy), as opposed to the kinds Qt
// derives from a received status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Relies on Qt's numbering: connection and proxy errors lie below ContentAccessDenied, the
    // first of the content errors, so a 404 reported as ContentNotFoundError does not count.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QByteArray charsetOf(const QByteArray &contentType)
{
    // For 'text/html; Charset="UTF-8"' the first part is the media type and is skipped; the
    // parameter name is compared in lower case, the quotes are stripped and "utf-8" is returned.
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype eq = parameter.indexOf('=');
        if (eq < 0 || parameter.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // Only the first charset parameter counts; no such parameter gives an empty array.
        return value.toLower();
    }
    return {};
}
} // namespace

int ExchangeLimits::defaultDeadline()
{
    return g_deadlineMs;
}

void ExchangeLimits::setDefaultDeadlineForTesting(int ms)
{
    g_deadlineMs = ms;
}

void prepareLimitedRequest(QNetworkRequest &request)
{
    // With this policy Qt follows a redirect only after redirectAllowed is emitted, which
    // ReplyLimits does for same-origin targets.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // A longer chain ends the reply with Qt's too-many-redirects error.
    request.setMaximumRedirectsAllowed(5);
}

namespace {
int defaultPort(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}
} // namespace

// The context object owns every connection and the timer below; as it is destroyed with this
// object, no lambda capturing this runs after the ReplyLimits is gone.
ReplyLimits::ReplyLimits(QNetworkReply *reply, const ExchangeLimits &limits)
    : m_context(std::make_unique<QObject>())
{
    // Taken from the first request, so each hop of a redirect chain is compared with where the
    // exchange started, not with the previous hop.
    const QUrl origin = reply->request().url();
    QObject::connect(
        reply, &QNetworkReply::redirected, m_context.get(), [this, reply, origin](const QUrl &to) {
            // Relative Location values are resolved against the reply's current URL.
            const QUrl target = reply->url().resolved(to);
            if (sameOrigin(origin, target)) {
                // Qt applies the method rules of HTTP (303 and friends turn a POST into a GET).
                emit reply->redirectAllowed();
                return;
            }
            // Headers such as Authorization must never reach another host.
            refuse(QNetworkReply::InsecureRedirectError,
                QStringLiteral("Redirect to another origin refused: ") + target.toString());
            reply->abort();
        });
    const auto capFor = [reply, limits] {
        // Read at each signal because the status is known only once headers arrive; before that it
        // reads 0 and the normal cap applies.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 400 ? limits.maxErrorBodyBytes : limits.maxBodyBytes;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, m_context.get(), [this, reply, capFor] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 cap = capFor();
        // A declared length over the cap is refused before any body arrives; without
        // Content-Length only the downloadProgress check below can catch it.
        if (length.isValid() && length.toLongLong() > cap) {
            refuse(QNetworkReply::OperationCanceledError,
                QStringLiteral("Response of %1 bytes exceeds the limit of %2 bytes")
                    .arg(length.toLongLong())
                    .arg(cap));
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, m_context.get(),
        [this, reply, capFor](qint64 received, qint64) {
            const qint64 cap = capFor();
            // Checked against the running total; after a first refusal further progress signals do
            // nothing.
            if (received > cap && !m_refusal) {
                refuse(QNetworkReply::OperationCanceledError,
                    QStringLiteral("Response exceeds the limit of %1 bytes").arg(cap));
                reply->abort();
            }
        });
    // A deadline of zero or less means none; the transfer timeout still applies then.
    if (limits.deadlineMs > 0) {
        auto *timer = new QTimer(m_context.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, m_context.get(), [this, reply, limits] {
            // Guards against a timeout for a reply that has already finished.
            if (reply->isFinished())
                return;
            refuse(QNetworkReply::TimeoutError,
                QStringLiteral("No complete answer within %1 ms").arg(limits.deadlineMs));
            reply->abort();
        });
        timer->start(limits.deadlineMs);
    }
}

ReplyLimits::~ReplyLimits() = default;

void ReplyLimits::refuse(QNetworkReply::NetworkError code, QString reason)
{
    // Only the first reason is kept, so a deadline firing after a size refusal does not replace
    // it.
    if (!m_refusal)
        m_refusal.emplace(code, std::move(reason));
}

void ReplyLimits::check() const
{
    // Called after the reply finished and before its error code is read, so a refusal wins over
    // the OperationCanceledError Qt reports for the abort.
    if (m_refusal)
        throw ExchangeRefusedError(m_refusal->first, m_refusal->second);
}

QString methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return QStringLiteral("GET");
    case HttpMethod::Put:
        return QStringLiteral("PUT");
    case HttpMethod::Post:
        return QStringLiteral("POST");
    case HttpMethod::Delete:
        return QStringLiteral("DELETE");
    case HttpMethod::Head:
        return QStringLiteral("HEAD");
    case HttpMethod::Patch:
        return QStringLiteral("PATCH");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("GET");
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        // Case-insensitive, first match only: of two Set-Cookie headers only the first is
        // returned, and a missing header gives an empty array.
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

NetworkError::NetworkError(QNetworkReply::NetworkError code, const QString &text)
    : std::runtime_error(text.toStdString())
    , m_code(code)
{
}

QString networkErrorName(QNetworkReply::NetworkError code)
{
    const QMetaEnum meta = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char *name = meta.valueToKey(int(code));
    // For example TimeoutError gives "TimeoutError (4)", and a value Qt does not name gives
    // "NetworkError" followed by the number.
    return name ? QString::fromLatin1(name) + QStringLiteral(" (%1)").arg(int(code))
                : QStringLiteral("NetworkError %1").arg(int(code));
}

bool NetworkError::isSocketLevel() const
{
    // These codes are the ones isConnectionFailure counts as a lost connection; HTTP-level codes
    // such as ContentNotFoundError are not among them.
    switch (m_code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer timeout aborts this way
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: // e.g. network unreachable
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    static const QList<QByteArray> utf8Names { "utf-8", "utf8" };
    static const QList<QByteArray> latin1Names { "iso-8859-1", "iso_8859-1", "iso_8859-1:1987", "latin1",
        "latin-1", "l1", "iso-ir-100", "cp819", "ibm819", "csisolatin1" };
    static const QList<QByteArray> asciiNames { "us-ascii", "ascii", "iso646-us", "ansi_x3.4-1968",
        "iso-ir-6", "us", "ibm367", "cp367", "csascii", "iso_646.irv:1991" };
    // No charset falls back to Latin-1, which maps every byte to a character and so never fails.
    if (charset.isEmpty() || latin1Names.contains(charset))
        return QString::fromLatin1(body);
    if (utf8Names.contains(charset)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(body);
        // Strict: one invalid sequence fails the whole body instead of leaving replacement
        // characters in it.
        if (decoder.hasError())
            throw FormatError("Invalid UTF-8 in response body");
        return text;
    }
    if (asciiNames.contains(charset)) {
        for (const char c : body) {
            // US-ASCII is Latin-1 restricted to bytes up to 0x7F, so once this check passes
            // fromLatin1 gives the same text.
            if (static_cast<unsigned char>(c) > 0x7F)
                throw FormatError("Invalid US-ASCII in response body");
        }
        return QString::fromLatin1(body);
    }
    // Any other charset, such as windows-1252, is refused rather than guessed.
    throw FormatError("Unsupported charset in response: " + charset.toStdString());
}

bool isConnectionFailure(const std::exception_ptr &error)
{
    if (!error)
        return false;
    // Rethrown only to sort by type; the handlers are tried in order, so every
    // ExchangeRefusedError counts, whatever its code.
    try {
        std::rethrow_exception(error);
    } catch (const ExchangeRefusedError &) {
        return true;
    } catch (const NetworkError &e) {
        return e.isSocketLevel();
    } catch (const AbstractQelException &e) {
        // The service's own exceptions decide for themselves.
        return e.meansConnectionLoss();
    } catch (...) {
        // Everything else, format errors included, is not a connection failure.
        return false;
    }
}

QUrl parseRequestUrl(const QString &url)
{
    // The authority as written: userinfo@host:port with a non-empty numeric port if any.
    static const QRegularExpression shape(QStringLiteral(
        R"(^[hH][tT][tT][pP][sS]?://(?:[^@/?#\s]*@)?(?:\[[0-9A-Fa-f:.]+\]|[^:/?#\[\]@\s]+)(?::[0-9]{1,5})?(?:[/?#]|$))"));
    const QUrl parsed(url, QUrl::StrictMode);
    // The pattern allows any case in the scheme; the comparison after it relies on QUrl keeping
    // schemes in lower case.
    if (!shape.match(url).hasMatch() || !parsed.isValid() || parsed.host().isEmpty()
        || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")))
        throw FormatError("Invalid request URL: " + url.toStdString());
    return parsed;
}

ProxyOverrides::ProxyOverrides(std::optional<QString> proxyAddress)
    : m_proxyAddress(std::move(proxyAddress))
{
}

std::optional<QNetworkProxy> ProxyOverrides::parseProxyAddress(const QString &address)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?):([0-9]{1,5})$)"));
    const auto match = shape.match(address);
    if (!match.hasMatch())
        return std::nullopt;
    // Five digits can still be out of range: "proxy:70000" and "proxy:0" both give none.
    const int port = match.captured(2).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    QString host = match.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

void ProxyOverrides::configure(QNetworkAccessManager *client) const
{
    if (!hasProxy()) {
        // Set explicitly, so application-wide proxy settings are not used either.
        client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    auto proxy = parseProxyAddress(*m_proxyAddress);
    // Throws FormatError for an address that does not parse; install keeps such addresses out of
    // the global setting.
    if (!proxy)
        throw FormatError("Proxy address is not of the form host:port: " + m_proxyAddress->toStdString());
    // No direct fallback: every URL goes through this proxy.
    client->setProxy(*proxy);
}

std::unique_ptr<QNetworkAccessManager> ProxyOverrides::createHttpClient() const
{
    auto client = std::make_unique<QNetworkAccessManager>();
    // If configure throws, the unique_ptr frees the new client; on success the caller owns it.
    configure(client.get());
    return client;
}

void ProxyOverrides::install(const ProxyOverrides &overrides)
{
    // An unusable address is logged and replaced by a default ProxyOverrides instead of being
    // kept.
    if (overrides.hasProxy() && !parseProxyAddress(*overrides.proxyAddress())) {
        logger().e(QStringLiteral("Proxy address is not of the form host:port, not used: ")
            + *overrides.proxyAddress());
        g_globalOverrides = ProxyOverrides();
    } else {
        g_globalOverrides = overrides;
    }
    // Only the shared client is reconfigured; clients built earlier by createHttpClient keep their
    // proxy.
    if (g_defaultClient) {
        g_globalOverrides.configure(g_defaultClient);
        // Pooled connections may lead through the old proxy.
        g_defaultClient->clearConnectionCache();
    }
}

const ProxyOverrides &ProxyOverrides::global()
{
    // The reference stays valid across install calls, but what it holds changes with each one.
    return g_globalOverrides;
}

QNetworkAccessManager *ProxyOverrides::defaultClient()
{
    if (!g_defaultClient) {
        // Created on first use and parented to the application object.
        g_defaultClient = new QNetworkAccessManager(QCoreApplication::instance());
        g_globalOverrides.configure(g_defaultClient);
        // Gone before the application object: its pooled TLS connections then close while Qt's
        // TLS backend can still reach the application. Closed later, from the connection
        // thread's storage at exit, they warn "QObject::connect(QObject, Unknown): invalid nullptr".
        qAddPostRoutine([] { delete g_defaultClient.data(); });
    }
    return g_defaultClient;
}

// A non-null customClient is used in place of the shared default client.
AbstractSimpleRequest::AbstractSimpleRequest(
    QString url, HttpMethod method, QNetworkAccessManager *customClient)
    : m_url(std::move(url))
    , m_httpMethod(method)
    , m_customClient(customClient)
{
}

AbstractSimpleRequest::~AbstractSimpleRequest() = default;

int AbstractSimpleRequest::transferTimeout()
{
    return g_transferTimeoutMs;
}

void AbstractSimpleRequest::setTransferTimeoutForTesting(int ms)
{
    g_transferTimeoutMs = ms;
}

SystemService *AbstractSimpleRequest::systemService() const
{
    // Falls back to the global service once it is ready; the result may still be null, which
    // handleSuccessfulConnection and handleFailedConnection check.
    return m_systemService ? m_systemService : SystemService::instanceIfReady();
}

QCoro::Task<QMap<QString, QString>> AbstractSimpleRequest::createHeaders()
{
    // No headers by default; AbstractQelRequest adds its own on top of these.
    co_return QMap<QString, QString>();
}

QCoro::Task<std::optional<RequestBody>> AbstractSimpleRequest::createBody()
{
    // No body by default; exchange asks for one only for PUT, POST and PATCH.
    co_return std::nullopt;
}

QCoro::Task<void> AbstractSimpleRequest::handleError(std::exception_ptr)
{
    co_return;
}

QCoro::Task<void> AbstractSimpleRequest::handleSuccessfulConnection()
{
    // Called whenever any HTTP status arrived, 4xx and 5xx included, since the host was reached.
    if (auto *service = systemService())
        service->setConnectionLost(false);
    co_return;
}

QCoro::Task<void> AbstractSimpleRequest::handleFailedConnection()
{
    // Only the service host decides the connection status; other hosts leave it alone.
    if (!m_reportsConnectionLoss)
        co_return;
    // A prefix match on the URL: only requests to the API base mark the connection as lost.
    if (auto *service = systemService(); service && m_url.startsWith(service->getApiBaseUrl()))
        service->setConnectionLost(true);
    co_return;
}

QCoro::Task<void> AbstractSimpleRequest::run()
{
    // One run per object: fields such as m_connectionFailed and m_statusCode describe a single
    // exchange.
    Q_ASSERT(!m_ran);
    m_ran = true;
    std::exception_ptr error;
    QString stackTrace;
    try {
        // The error is captured here and handled after the try block because co_await is not
        // allowed inside a catch handler.
        co_await exchange();
    } catch (...) {
        error = std::current_exception();
        // Taken inside the handler, while the exception is still current.
        stackTrace = currentStackTrace();
    }
    if (!error)
        co_return;
    // Programming errors, such as ResponseTypeError, go to the caller of run; every other failure
    // ends inside run.
    if (isProgrammingError(error))
        std::rethrow_exception(error);
    if (isConnectionFailure(error)) {
        // Expected whenever the network is gone: one line, the stack only for debugging.
        logger().w(QStringLiteral("Failed to connect to host. ") + m_url + QStringLiteral(" (")
            + describeException(error) + QLatin1Char(')'));
        logger().d(QStringLiteral("Request '") + m_url + QStringLiteral("' failed"), describeException(error),
            stackTrace);
        // Set before the hook, so a handleFailedConnection override can read it.
        m_connectionFailed = true;
        co_await handleFailedConnection();
    } else {
        logger().w(QStringLiteral("Request '") + m_url + QStringLiteral("' failed"), describeException(error),
            stackTrace);
    }
    // Both kinds of failure reach handleError after logging.
    co_await handleError(error);
}

QCoro::Task<void> AbstractSimpleRequest::exchange()
{
    // An unparseable URL throws FormatError before anything is sent.
    QNetworkRequest request(parseRequestUrl(m_url));
    request.setTransferTimeout(g_transferTimeoutMs);
    prepareLimitedRequest(request);

    const QMap<QString, QString> headers = co_await createHeaders();
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    QByteArray payload;
    // GET, HEAD and DELETE never call createBody.
    const bool sendsBody = m_httpMethod == HttpMethod::Put || m_httpMethod == HttpMethod::Post
        || m_httpMethod == HttpMethod::Patch;
    if (sendsBody) {
        if (auto body = co_await createBody()) {
            const bool isText = std::holds_alternative<QString>(*body);
            // A QString body is sent as UTF-8.
            payload = isText ? std::get<QString>(*body).toUtf8() : std::get<QByteArray>(*body);
            // Without a type of its own a body is labelled for what it is (never as a form).
            if (!request.hasRawHeader("Content-Type"))
                request.setRawHeader("Content-Type",
                    isText ? QByteArray("text/plain; charset=utf-8")
                           : QByteArray("application/octet-stream"));
        }
    }

    QNetworkAccessManager *client = m_customClient ? m_customClient : ProxyOverrides::defaultClient();
    QNetworkReply *sent = nullptr;
    switch (m_httpMethod) {
    case HttpMethod::Get:
        sent = client->get(request);
        break;
    case HttpMethod::Head:
        sent = client->head(request);
        break;
    case HttpMethod::Delete:
        sent = client->deleteResource(request);
        break;
    case HttpMethod::Put:
        sent = client->put(request, payload);
        break;
    case HttpMethod::Post:
        sent = client->post(request, payload);
        break;
    case HttpMethod::Patch:
        sent = client->sendCustomRequest(request, "PATCH", payload);
        break;
    }
    // Owned from the moment it exists, so the reply is scheduled for deletion on every path out,
    // thrown errors included.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sent);
    // Declared after reply, so it is destroyed first and its connections end before the reply is
    // released; built before the await so that the reply's signals during the transfer are seen.
    const ReplyLimits limits(sent, m_limits);
    // Resumes when the reply finishes, whether it succeeded, failed or was aborted.
    co_await sent;
    limits.check();

    // Qt's error texts follow the program's language; the log stays English.
    if (reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
        throw NetworkError(reply->error(),
            QStringLiteral("407 Proxy authorization required (%1)").arg(networkErrorName(reply->error())));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A transport failure after the headers (time-out, dropped connection) leaves
    // a status behind, but the answer is incomplete: it is a failure, not that status.
    if (!status.isValid() || isTransportError(reply->error()))
        throw NetworkError(reply->error(), networkErrorName(reply->error()));

    HttpResponse response;
    response.statusCode = status.toInt();
    const qint64 available = reply->bytesAvailable();
    // Reads what is buffered in one call; a read returning -1 leaves an empty body through the max
    // with 0.
    response.body.reserve(qsizetype(available) + bodyReadAhead);
    response.body.resize(qsizetype(available));
    response.body.resize(qsizetype(std::max<qint64>(0, reply->read(response.body.data(), available))));
    response.body.append(reply->readAll()); // none but what a reply announced late
    response.headers = reply->rawHeaderPairs();
    // Kept for the subclass and for callers after the exchange.
    m_statusCode = response.statusCode;

    const QString prefix = methodName(m_httpMethod) + QLatin1Char(' ') + m_url + QStringLiteral(" : ");
    if (m_statusCode < 400) {
        logger().i(prefix + QString::number(m_statusCode));
        // Bodies can be megabytes: decode them only when trace lines are written.
        if (QelLogFilter::shouldLog(LogLevel::Trace))
            logger().t(clipForLog(QString::fromUtf8(response.body)));
    } else {
        // Error bodies are decoded by their declared charset and kept as m_errorText; an
        // unsupported charset throws FormatError here, before handleResponse runs.
        m_errorText = decodeBody(response.body, response.header("Content-Type"));
        logger().w(prefix + QString::number(m_statusCode) + QStringLiteral(" : ") + clipForLog(*m_errorText));
    }

    // Reaching the host counts as a connection even for an error status, and handleResponse then
    // gets that status and the raw body.
    co_await handleSuccessfulConnection();
    handleResponse(response);
}

} // namespace vantra

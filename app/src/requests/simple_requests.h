#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <variant>

class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkRequest;
class QUrl;

namespace vantra {

class SystemService;

// The methods sent and logged; methodName() gives the text on the wire.
enum class HttpMethod { Get, Put, Post, Delete, Head, Patch };
APP_EXPORT QString methodName(HttpMethod method);

// A byte sequence is sent as is, text UTF-8 encoded.
using RequestBody = std::variant<QByteArray, QString>;

// What a request's handleResponse sees: every received response, whatever its status.
struct APP_EXPORT HttpResponse {
    int statusCode = -1;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;
};

// The enumerator's name and number, e.g. "ConnectionRefusedError (1)": Qt's own
// texts are translated into the program's language, the log stays English.
APP_EXPORT QString networkErrorName(QNetworkReply::NetworkError code);

// The transport failed below HTTP (no response with a status was received).
class APP_EXPORT NetworkError : public std::runtime_error {
public:
    NetworkError(QNetworkReply::NetworkError code, const QString &text);
    QNetworkReply::NetworkError code() const { return m_code; }
    // Refused, closed, unknown host, timed out, network or proxy unreachable.
    bool isSocketLevel() const;

private:
    QNetworkReply::NetworkError m_code;
};

// An answer the frame refused: a redirect that leaves the origin, a body above
// its size cap, or an exchange past its overall deadline. The reply was
// aborted; it counts as a failure to reach the host.
class APP_EXPORT ExchangeRefusedError : public NetworkError {
public:
    using NetworkError::NetworkError;
};

// The bounds of one exchange.
struct APP_EXPORT ExchangeLimits {
    static constexpr qint64 kMiB = 1024 * 1024;
    qint64 maxBodyBytes = 16 * kMiB; // a successful answer
    qint64 maxErrorBodyBytes = 1 * kMiB; // an answer with status 400 or more
    int deadlineMs = defaultDeadline(); // the whole exchange, besides the inactivity timeout

    static int defaultDeadline();
    static void setDefaultDeadlineForTesting(int ms);
};

// Prepares a request for ReplyLimits: redirects are handed to it for a decision.
APP_EXPORT void prepareLimitedRequest(QNetworkRequest &request);

// Watches one reply of a request prepared by prepareLimitedRequest: follows
// redirects only on the same origin (scheme, host, port), aborts a body above
// its cap (announced or while downloading) and an exchange past its deadline.
// After the reply finished, check() throws ExchangeRefusedError for the reason
// it was aborted.
class APP_EXPORT ReplyLimits {
public:
    ReplyLimits(QNetworkReply *reply, const ExchangeLimits &limits);
    ~ReplyLimits();
    ReplyLimits(const ReplyLimits &) = delete;
    ReplyLimits &operator=(const ReplyLimits &) = delete;

    void check() const;

private:
    void refuse(QNetworkReply::NetworkError code, QString reason);

    std::unique_ptr<QObject> m_context;
    std::optional<std::pair<QNetworkReply::NetworkError, QString>> m_refusal;
};

// A body that is not valid in its declared (or the default) charset, an
// unsupported charset, or a URL that cannot be sent.
class APP_EXPORT FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict decoding of a response body by the charset parameter of its
// Content-Type (UTF-8, Latin-1 or ASCII; Latin-1 when none is named).
// Throws FormatError for invalid bytes or another charset.
APP_EXPORT QString decodeBody(const QByteArray &body, const QByteArray &contentType);

// Whether a caught error means the host could not be reached.
APP_EXPORT bool isConnectionFailure(const std::exception_ptr &error);

// Parses a request URL; accepts only absolute http(s) URLs with a host whose
// authority reads exactly as written (so a mistyped URL never sends to a
// host that was not typed). Throws FormatError otherwise.
APP_EXPORT QUrl parseRequestUrl(const QString &url);

// The process-wide factory of HTTP clients. One optional proxy address
// (host:port). The installed global instance stands behind every default
// client; installing another applies to every request created afterwards.
class APP_EXPORT ProxyOverrides {
public:
    explicit ProxyOverrides(std::optional<QString> proxyAddress = std::nullopt);

    const std::optional<QString> &proxyAddress() const { return m_proxyAddress; }
    bool hasProxy() const { return m_proxyAddress && !m_proxyAddress->isEmpty(); }

    // A new client with this proxy rule ("PROXY host:port", no direct
    // fallback) or "DIRECT". Certificates that fail verification are always
    // rejected. Throws FormatError when the address is not host:port.
    std::unique_ptr<QNetworkAccessManager> createHttpClient() const;
    // Configures an existing client the same way.
    void configure(QNetworkAccessManager *client) const;

    // host:port with a port of 1..65535; hosts as names, IPv4 or [IPv6].
    static std::optional<QNetworkProxy> parseProxyAddress(const QString &address);

    // The global hook.
    static void install(const ProxyOverrides &overrides);
    static const ProxyOverrides &global();
    // The shared default client behind "a fresh client", configured by the global hook.
    static QNetworkAccessManager *defaultClient();

private:
    std::optional<QString> m_proxyAddress;
};

// One HTTP exchange: built by a subclass, run once, then read by its caller.
class APP_EXPORT AbstractSimpleRequest {
public:
    virtual ~AbstractSimpleRequest();
    AbstractSimpleRequest(const AbstractSimpleRequest &) = delete;
    AbstractSimpleRequest &operator=(const AbstractSimpleRequest &) = delete;

    const QString &url() const { return m_url; }
    HttpMethod httpMethod() const { return m_httpMethod; }
    bool connectionFailed() const { return m_connectionFailed; }
    int statusCode() const { return m_statusCode; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    QNetworkAccessManager *customClient() const { return m_customClient; }

    // The service whose connection status this request reports; the
    // process-wide instance unless set.
    void setSystemService(SystemService *service) { m_systemService = service; }
    SystemService *systemService() const;
    // False for a trial over another route (a proxy being checked): its failure says
    // nothing about the connection the program uses.
    void setReportsConnectionLoss(bool reports) { m_reportsConnectionLoss = reports; }

    // Sends, logs, classifies and hands the outcome to the handlers. Ordinary
    // errors end in handleError; programming errors (and whatever handleError
    // raises) reach the caller.
    QCoro::Task<void> run();

    // Transfer timeout of every request (ms); tests shorten it.
    static int transferTimeout();
    static void setTransferTimeoutForTesting(int ms);
    // Spare room behind every body read, so that parsers reading ahead (in
    // blocks of this size) take it as it is instead of copying it first.
    static constexpr qsizetype bodyReadAhead = 64;

protected:
    AbstractSimpleRequest(
        QString url, HttpMethod method = HttpMethod::Get, QNetworkAccessManager *customClient = nullptr);

    virtual QCoro::Task<QMap<QString, QString>> createHeaders();
    virtual QCoro::Task<std::optional<RequestBody>> createBody();
    // Called once per received response; must not suspend.
    virtual void handleResponse(const HttpResponse &response) = 0;
    virtual QCoro::Task<void> handleError(std::exception_ptr error);
    virtual QCoro::Task<void> handleSuccessfulConnection();
    virtual QCoro::Task<void> handleFailedConnection();

    QString m_url;
    HttpMethod m_httpMethod = HttpMethod::Get;
    QNetworkAccessManager *m_customClient = nullptr;
    // Size caps and deadline; subclasses widen the body cap for large documents.
    ExchangeLimits m_limits;

private:
    QCoro::Task<void> exchange();

    bool m_connectionFailed = false;
    int m_statusCode = -1;
    std::optional<QString> m_errorText;
    SystemService *m_systemService = nullptr;
    bool m_reportsConnectionLoss = true;
    bool m_ran = false;
};

} // namespace vantra

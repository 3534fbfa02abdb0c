/*
 * Sends one user-pool operation per HTTPS POST and turns the reply into either the answer's JSON
 * object or a CognitoClientException. request first collects the secret strings from the body so
 * that readAnswer can redact error texts. It then posts with a size cap and redirect limits, and
 * sorts transport failures into NetworkError or UnknownError. It also records how far the server's
 * Date header is from the session clock, and passes the status, body and error headers to
 * readAnswer. The transfer time-out is one process-wide value shared by every client.
 */
#include "cognito_client.h"

#include "cognito_client_exceptions.h"
#include "common/logger.h"
#include "src/authentication/session_clock.h"
#include "src/requests/simple_requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#ifndef VANTRA_VERSION
#define VANTRA_VERSION "unknown"
#endif

namespace vantra::userpool {

namespace {

// This is process-wide and read at each request, so a change made by a test applies to every
// client from the next request on.
int g_transferTimeoutMs = 30000;

// Members whose values must never show up in an error text.
const QStringList kSecretMembers { QStringLiteral("Password"), QStringLiteral("PreviousPassword"),
    QStringLiteral("ProposedPassword"), QStringLiteral("ConfirmationCode"), QStringLiteral("Code"),
    QStringLiteral("UserCode"), QStringLiteral("AccessToken"), QStringLiteral("Token"),
    QStringLiteral("Session"), QStringLiteral("REFRESH_TOKEN"), QStringLiteral("NEW_PASSWORD"),
    QStringLiteral("SMS_MFA_CODE"), QStringLiteral("SOFTWARE_TOKEN_MFA_CODE"),
    QStringLiteral("PASSWORD_CLAIM_SIGNATURE"), QStringLiteral("PASSWORD_CLAIM_SECRET_BLOCK"),
    QStringLiteral("SecretCode"), QStringLiteral("PasswordVerifier") };

// Recurses into nested objects such as AuthParameters and ChallengeResponses, but arrays are not
// entered. Strings shorter than four characters are not collected, since replacing them would also
// blank matching fragments of unrelated text.
void collectSecrets(const QJsonObject &object, QStringList &secrets)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject())
            collectSecrets(it.value().toObject(), secrets);
        else if (it.value().isString() && kSecretMembers.contains(it.key())
            && it.value().toString().size() >= 4)
            secrets << it.value().toString();
    }
}

QString redact(QString text, const QStringList &secrets)
{
    // Every occurrence of each secret is replaced, one secret after another in the order
    // collected.
    for (const QString &secret : secrets)
        text.replace(secret, QStringLiteral("***"));
    return text;
}

// The transport kinds that mean "the pool could not be reached".
bool isUnreachable(QNetworkReply::NetworkError error)
{
    // These errors make request throw NetworkError; every other transport error leads to
    // UnknownError.
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts this way
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

QString errorType(const QJsonObject &body, const QByteArray &header)
{
    // The body's __type wins over the header. A header value is cut at its first colon, so
    // "UserNotFoundException:extra" gives "UserNotFoundException". Anything up to the last '#' is
    // then dropped, so "prefix#NotAuthorizedException" gives "NotAuthorizedException".
    QString type = body.value(QLatin1String("__type")).toString();
    if (type.isEmpty() && !header.isEmpty())
        type = QString::fromUtf8(header).section(QLatin1Char(':'), 0, 0);
    const qsizetype hash = type.lastIndexOf(QLatin1Char('#'));
    return hash >= 0 ? type.mid(hash + 1) : type;
}

} // namespace

// The network manager is owned by the client and lives exactly as long as it.
CognitoClient::CognitoClient(QString endpoint)
    : m_endpoint(std::move(endpoint))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The proxy in force when the pool is built; a proxy change rebuilds the pool.
    ProxyOverrides::global().configure(m_network.get());
}

CognitoClient::~CognitoClient() = default;

int CognitoClient::transferTimeout()
{
    return g_transferTimeoutMs;
}

void CognitoClient::setTransferTimeoutForTesting(int ms)
{
    g_transferTimeoutMs = ms;
}

QCoro::Task<QJsonObject> CognitoClient::request(QString operation, QJsonObject body)
{
    // Collected before anything can fail, so readAnswer can blank these values out of the pool's
    // error messages.
    QStringList secrets;
    collectSecrets(body, secrets);

    const QUrl url(m_endpoint);
    // Only an https URL with a host is accepted. Anything else fails with UnknownError before a
    // request is made.
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https"))
        throw CognitoClientException(
            CognitoClientException::UnknownError, QStringLiteral("Invalid user pool endpoint ") + m_endpoint);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    // The operation name is appended in Latin-1 after the service prefix, for example "GetUser"
    // becomes "AWSCognitoIdentityProviderService.GetUser".
    request.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService." + operation.toLatin1());
    request.setRawHeader("X-Amz-User-Agent", QByteArrayLiteral("Vantra/" VANTRA_VERSION));
    request.setRawHeader("Cache-Control", "no-store");
    request.setTransferTimeout(g_transferTimeoutMs);
    // A redirect elsewhere would re-post passwords and refresh tokens there.
    prepareLimitedRequest(request);

    // A QPointer, because the reply can be deleted while this coroutine is suspended; the null
    // check after the co_await depends on it.
    QPointer<QNetworkReply> reply
        = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The answer body is capped at one MiB. check() below reports a breach as
    // ExchangeRefusedError.
    ExchangeLimits bounds;
    bounds.maxBodyBytes = ExchangeLimits::kMiB;
    const ReplyLimits limits(reply, bounds);
    // The destructor runs on every exit from the coroutine, including throws, and schedules
    // deletion only if the reply still exists.
    struct Cleanup {
        QPointer<QNetworkReply> reply;
        ~Cleanup()
        {
            if (reply)
                reply->deleteLater();
        }
    } cleanup { reply };
    // Suspends until the reply has finished.
    co_await reply.data();
    if (!reply)
        throw CognitoClientException(CognitoClientException::UnknownError, QStringLiteral("Request aborted"));

    try {
        // Limit breaches are logged and turned into NetworkError.
        limits.check();
    } catch (const ExchangeRefusedError &e) {
        const QString text = QString::fromUtf8(e.what());
        logger().w(QStringLiteral("Cognito ") + operation + QStringLiteral(" failed: ") + text);
        throw CognitoClientException(CognitoClientException::NetworkError, text);
    }

    // QNetworkReply's error codes below ContentAccessDenied are the connection, proxy and TLS
    // kinds. HTTP-level errors such as 400 lie above it and fall through, so readAnswer can read
    // the pool's error body.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A transport failure after the headers leaves a status behind but no complete answer.
    if (!status.isValid()
        || (reply->error() != QNetworkReply::NoError
            && reply->error() < QNetworkReply::ContentAccessDenied)) {
        // Qt's text follows the program's language; the log and the error stay English.
        const QString text = networkErrorName(reply->error());
        // Certificate and connection failures belong in the log file.
        logger().w(QStringLiteral("Cognito ") + operation + QStringLiteral(" failed: ") + text);
        if (isUnreachable(reply->error()))
            throw CognitoClientException(CognitoClientException::NetworkError, text);
        throw CognitoClientException(CognitoClientException::UnknownError, text);
    }
    const int statusCode = status.toInt();
    // The offset is server milliseconds minus local milliseconds. It is updated from every answer
    // with a readable Date, error answers included. For example, a server at 12:00:05 and a local
    // clock at 12:00:00 give 5000.
    const QDateTime serverTime = parseHttpDate(reply->rawHeader("Date"));
    if (serverTime.isValid())
        m_serverClockOffsetMs
            = serverTime.toMSecsSinceEpoch() - SessionClock::current().currentMicroseconds() / 1000;
    const QByteArray data = reply->readAll();
    logger().d(QStringLiteral("Cognito ") + operation + QStringLiteral(" : ") + QString::number(statusCode));
    // For a status outside 2xx this throws instead of returning.
    co_return readAnswer(statusCode, data, reply->rawHeader("x-amzn-ErrorType"),
        reply->rawHeader("x-amzn-ErrorMessage"), secrets);
}

QDateTime CognitoClient::parseHttpDate(const QByteArray &text)
{
    // The one form servers send today ("Tue, 15 Dec 2026 19:29:49 GMT"); date and time are read
    // apart so that no local time zone takes part.
    const QList<QByteArray> parts = text.simplified().split(' ');
    // Six space-separated parts are expected: weekday with comma, day, month, year, time and GMT.
    // Any other count, or any other zone, gives an invalid QDateTime.
    if (parts.size() != 6 || parts.at(5) != "GMT")
        return QDateTime();
    // The weekday part is never checked; only day, month and year are parsed.
    const QDate date
        = QDate::fromString(QString::fromLatin1(parts.at(1) + ' ' + parts.at(2) + ' ' + parts.at(3)),
            QStringLiteral("d MMM yyyy"));
    const QTime time = QTime::fromString(QString::fromLatin1(parts.at(4)), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, QTimeZone::utc());
}

QJsonObject CognitoClient::readAnswer(int statusCode, const QByteArray &body,
    const QByteArray &errorTypeHeader, const QByteArray &errorMessageHeader, const QStringList &secrets)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A readable answer must be a JSON object at the top level; an array or a scalar counts as
    // unreadable.
    const bool readable = parseError.error == QJsonParseError::NoError && document.isObject();
    if (statusCode >= 200 && statusCode < 300) {
        // An empty or whitespace-only 2xx body gives an empty object rather than an error.
        if (body.trimmed().isEmpty())
            return QJsonObject();
        if (!readable)
            throw CognitoClientException(CognitoClientException::UnknownError,
                QStringLiteral("Unreadable answer from the user pool"), statusCode);
        return document.object();
    }

    // An error answer whose body is unreadable still yields a type and message from the headers.
    const QJsonObject object = readable ? document.object() : QJsonObject();
    const QString type = errorType(object, errorTypeHeader);
    // The message is looked up in this order: body "message", then body "Message", then the
    // x-amzn-ErrorMessage header.
    QString message = object.value(QLatin1String("message")).toString();
    if (message.isEmpty())
        message = object.value(QLatin1String("Message")).toString();
    if (message.isEmpty())
        message = QString::fromUtf8(errorMessageHeader);
    // Without a type the code is UnknownError. The text falls back to the fixed phrase only when
    // no message was found anywhere.
    if (type.isEmpty())
        throw CognitoClientException(CognitoClientException::UnknownError,
            message.isEmpty() ? QStringLiteral("Unreadable answer from the user pool")
                              : redact(message, secrets),
            statusCode);
    // Example: status 400 with body {"__type":"NotAuthorizedException","message":"Incorrect
    // username or password."} throws code NotAuthorizedException, that message and status 400.
    throw CognitoClientException(type, redact(message, secrets), statusCode);
}

} // namespace vantra::userpool

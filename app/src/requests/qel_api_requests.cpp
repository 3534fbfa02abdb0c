/*
 * Builds the common parts of calls to the service's API: the URL with its locale query, the
 * authorization and client-version headers, and the connection-info request that reads the
 * service's identity settings from <base>/info. AbstractQelRequest composes its URL once in the
 * constructor and adds its headers when the exchange asks for them. GetConnectionInfosRequest
 * bypasses that base, parses its own answer and notes a proxy authentication failure for its
 * caller.
 */
#include "qel_api_requests.h"

#include "authentication/authentication_service.h"
#include "common/exception.h"
#include "common/json_error_text.h"
#include "common/logger.h"
#include "src/system/system_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QUrl>

namespace vantra {

QString getQelLocale(const QLocale &locale)
{
    // Only the language counts: German as used in Austria or Switzerland also gives de-DE.
    return locale.language() == QLocale::German ? QStringLiteral("de-DE") : QStringLiteral("en-US");
}

QString encodePathSegment(const QString &name)
{
    // For example "a/b c" becomes "a%2Fb%20c"; the percent-encoded result is pure ASCII, so the
    // Latin-1 conversion loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString AbstractQelRequest::composeUrl(
    SystemService *systemService, const QString &path, const QString &strParams)
{
    // strParams is appended right after the locale value, so it must start with '&': "&page=2"
    // gives <base><path>?locale=en-US&page=2.
    return systemService->getApiBaseUrl() + path + QStringLiteral("?locale=")
        + getQelLocale(systemService->getEffectiveLocale()) + strParams;
}

AbstractQelRequest::AbstractQelRequest(
    const QString &path, SystemService *systemService, HttpMethod httpMethod, const QString &strParams)
    : AbstractSimpleRequest(composeUrl(systemService, path, strParams), httpMethod)
{
    // Stored after the URL is built; composeUrl has already used the given service directly.
    setSystemService(systemService);
}

QCoro::Task<QMap<QString, QString>> AbstractQelRequest::createHeaders()
{
    QMap<QString, QString> headers = co_await AbstractSimpleRequest::createHeaders();
    // A missing authentication service is treated like a missing token.
    AuthenticationService *provider = co_await AuthenticationService::getInstance();
    // Not "provider ? co_await ... : std::nullopt": g++ 12 destroys the result of a co_await
    // inside a conditional expression twice.
    std::optional<QString> token;
    if (provider)
        token = co_await provider->getApiToken();
    // Without a token the request is still sent, only without Authorization.
    if (!token) {
        logger().w(QStringLiteral("Failed to retrieve API token"));
    } else {
        logger().t(QStringLiteral("Using API token for ") + m_url);
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    }
    // Inserted after the base headers, so these two replace any header of the same name from
    // AbstractSimpleRequest::createHeaders.
    headers.insert(QStringLiteral("client_version"), systemService()->packageInfo().version);
    headers.insert(QStringLiteral("client_buildnumber"), systemService()->packageInfo().buildNumber);
    co_return headers;
}

QCoro::Task<void> AbstractQelRequest::handleError(std::exception_ptr)
{
    // Does nothing beyond what run has already logged.
    co_return;
}

GetConnectionInfosRequest::GetConnectionInfosRequest(
    const QString &apiBaseUrl, QNetworkAccessManager *customClient)
    : AbstractSimpleRequest(apiBaseUrl + QStringLiteral("/info"), HttpMethod::Get, customClient)
{
}

void GetConnectionInfosRequest::handleResponse(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return;
    // Strict UTF-8 regardless of the answer's Content-Type; stateless, so the whole body is
    // decoded in this one call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(response.body);
    if (decoder.hasError())
        throw FormatError("Service information is not valid UTF-8");
    QJsonParseError parseError;
    // Encoded back because fromJson takes bytes; the decode above gives invalid UTF-8 its own
    // message.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatError(
            "Service information is not valid JSON: " + jsonParseErrorText(parseError).toStdString());
    if (!document.isObject())
        throw FormatError("Service information is not a JSON object");
    const QJsonObject object = document.object();
    // Absent and null members give none; any other non-string value throws ResponseTypeError.
    auto text_member = [&object](const char *name) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            throw ResponseTypeError(std::string("Service information member '") + name + "' is not a text");
        return value.toString();
    };
    // All or nothing: a bad member leaves every field unset.
    auto poolId = text_member("cognitoUserPoolId");
    auto clientId = text_member("cognitoUserPoolClientId");
    auto version = text_member("apiVersion");
    // Reached only when all three reads passed: an apiVersion of 3, for example, throws after the
    // first two reads and leaves all three fields unset.
    m_cognitoUserPoolId = std::move(poolId);
    m_cognitoUserPoolClientId = std::move(clientId);
    m_apiVersion = std::move(version);
}

QCoro::Task<void> GetConnectionInfosRequest::handleError(std::exception_ptr error)
{
    // Matches the message exchange builds for a 407 proxy reply; the flag stays false for every
    // other failure.
    if (describeException(error).contains(QLatin1String("407 Proxy authorization required")))
        m_proxyAuthenticationRequired = true;
    co_return;
}

QCoro::Task<void> GetConnectionInfosRequest::handleSuccessfulConnection()
{
    // Replaces the base version, which would clear the system service's connection-lost state.
    co_return;
}

} // namespace vantra

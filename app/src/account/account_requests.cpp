/*
 * Defines three HTTP requests built on AbstractQelRequest for the user's settings and push
 * subscriptions. Each constructor fixes path and method, and handleResponse turns the answer into
 * a result the caller reads after run(). The PUT request composes its body once, at construction,
 * and adds a JSON content type.
 */
#include "account_requests.h"

#include "common/logger.h"
#include "src/account/account_data_comparser.h"

namespace vantra {

QString accountSettingsPath(const QString &email)
{
    // An address could hold "/", "?" or "#"; it must stay within its segment.
    return QStringLiteral("/users/") + encodePathSegment(email);
}

GetAccountSettingsRequest::GetAccountSettingsRequest(const QString &email, SystemService *systemService)
    : AbstractQelRequest(accountSettingsPath(email), systemService)
{
}

void GetAccountSettingsRequest::handleResponse(const HttpResponse &response)
{
    // Any status other than 200 leaves the settings empty, the same as an unreadable body.
    if (response.statusCode != 200)
        return;
    const QByteArray contentType = response.header("Content-Type");
    // JSON is UTF-8 unless the answer names another charset.
    const QByteArray utf8 = contentType.toLower().contains("charset")
        ? decodeBody(response.body, contentType).toUtf8()
        : response.body;
    m_accountSettings = AccountSettingsParser::parseText(utf8);
}

SetAccountSettingsRequest::SetAccountSettingsRequest(
    const QString &email, const AccountSettings &settings, SystemService *systemService)
    : AbstractQelRequest(accountSettingsPath(email), systemService, HttpMethod::Put)
    , m_body(AccountSettingsComposer::compose(settings))
{
}

QCoro::Task<QMap<QString, QString>> SetAccountSettingsRequest::createHeaders()
{
    QMap<QString, QString> headers = co_await AbstractQelRequest::createHeaders();
    // Added after the base headers; QMap::insert replaces any Content-Type already there.
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8"));
    co_return headers;
}

QCoro::Task<std::optional<RequestBody>> SetAccountSettingsRequest::createBody()
{
    // Sends the bytes composed in the constructor, the same on every call.
    co_return RequestBody(m_body);
}

void SetAccountSettingsRequest::handleResponse(const HttpResponse &response)
{
    // Every other status, 204 included, counts as failure and is logged with the URL.
    m_success = response.statusCode == 200 || response.statusCode == 201;
    if (!m_success)
        logger().w(QStringLiteral("Invalid status code for ") + url() + QStringLiteral(": ")
            + QString::number(response.statusCode));
}

DeleteAllPushNotificationSubscriptionsRequest::DeleteAllPushNotificationSubscriptionsRequest(
    SystemService *systemService)
    : AbstractQelRequest(
        QStringLiteral("/notifications/push/subscriptions"), systemService, HttpMethod::Delete)
{
}

void DeleteAllPushNotificationSubscriptionsRequest::handleResponse(const HttpResponse &response)
{
    // Any other status is a failure, with nothing logged.
    m_success = response.statusCode == 200 || response.statusCode == 404;
}

} // namespace vantra

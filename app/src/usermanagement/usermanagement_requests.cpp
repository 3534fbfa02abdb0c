/*
 * Request classes for group management. Each one builds its path from the encoded group name and
 * address, and its handleResponse fills the result fields that callers read after the request has
 * run. Bodies are decoded by jsonText and read with the group parsers. A 403 while listing members
 * becomes a UserManagementException; the members request's handleError passes that on and swallows
 * any other failure.
 */
#include "usermanagement_requests.h"

#include "common/logger.h"
#include "src/usermanagement/usermanagement_exceptions.h"
#include "src/usermanagement/usermanagement_parser.h"

#include <QStringDecoder>

namespace vantra {

namespace {

QString membersPath(const QString &groupName)
{
    // Example: group "ops" gives "/groups/ops/users", with the name passed through
    // encodePathSegment.
    return QStringLiteral("/groups/") + encodePathSegment(groupName) + QStringLiteral("/users");
}

QString memberPath(const QString &groupName, const QString &email)
{
    return membersPath(groupName) + QLatin1Char('/') + encodePathSegment(email);
}

// JSON is UTF-8 unless the answer names another charset.
QString jsonText(const HttpResponse &response)
{
    const QByteArray contentType = response.header("Content-Type");
    // Only a declared charset goes through decodeBody. Otherwise the body is decoded as strict
    // UTF-8, and invalid bytes throw FormatError instead of turning into replacement characters.
    if (contentType.toLower().contains("charset"))
        return decodeBody(response.body, contentType);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(response.body);
    if (decoder.hasError())
        throw FormatError("Response body is not valid UTF-8");
    return text;
}

void warnUnlessOk(const AbstractSimpleRequest &request, int statusCode)
{
    if (statusCode != 200)
        logger().w(QStringLiteral("Invalid status code for ") + request.url() + QStringLiteral(": ")
            + QString::number(statusCode));
}

} // namespace

// The extra query text limits the listing to groups carrying the manage permission.
GetManagableGroupsRequest::GetManagableGroupsRequest(SystemService *systemService)
    : AbstractQelRequest(QStringLiteral("/groups"), systemService, HttpMethod::Get,
        QStringLiteral("&filter=permission:organization.groups.manage"))
{
}

// A non-200 answer leaves m_groups and m_succeeded as they were. A 200 answer with unreadable JSON
// gives an empty list with m_succeeded false.
void GetManagableGroupsRequest::handleResponse(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return;
    const std::optional<GroupList> groups = GroupParser::tryParse(jsonText(response));
    m_groups = groups.value_or(GroupList {});
    m_succeeded = groups.has_value();
}

GetGroupMembersRequest::GetGroupMembersRequest(const QString &groupName, SystemService *systemService)
    : AbstractQelRequest(membersPath(groupName), systemService)
{
}

// Statuses other than 200 and 403 leave m_members as it was.
void GetGroupMembersRequest::handleResponse(const HttpResponse &response)
{
    if (response.statusCode == 200)
        m_members = GroupMemberParser::parse(jsonText(response));
    else if (response.statusCode == 403)
        throw UserManagementException::notAllowed();
}

QCoro::Task<void> GetGroupMembersRequest::handleError(std::exception_ptr error)
{
    // Our own kind goes to the caller; anything else leaves the list empty.
    try {
        std::rethrow_exception(error);
    } catch (const UserManagementException &) {
        throw;
    } catch (...) {
    }
    co_return;
}

AddUserToGroupRequest::AddUserToGroupRequest(
    const QString &groupName, const QString &email, SystemService *systemService)
    : AbstractQelRequest(memberPath(groupName, email), systemService, HttpMethod::Put)
{
}

// Only exactly 200 counts as success; a 204, for example, sets m_success to false and logs a
// warning.
void AddUserToGroupRequest::handleResponse(const HttpResponse &response)
{
    warnUnlessOk(*this, response.statusCode);
    m_success = response.statusCode == 200;
}

RemoveUserFromGroupRequest::RemoveUserFromGroupRequest(
    const QString &groupName, const QString &email, SystemService *systemService)
    : AbstractQelRequest(memberPath(groupName, email), systemService, HttpMethod::Delete)
{
}

// Same rule as adding: success only on 200, with a warning logged for any other status.
void RemoveUserFromGroupRequest::handleResponse(const HttpResponse &response)
{
    warnUnlessOk(*this, response.statusCode);
    m_success = response.statusCode == 200;
}

} // namespace vantra

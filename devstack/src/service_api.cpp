/*
 * Routes the service's requests by path segment to handlers over the identity pool, the situation,
 * the accounts and the groups. handle() checks the segments, serves the info document without
 * sign-in, and requires a valid bearer ID token with an email claim for everything else. Before
 * any authenticated route it advances the situation to the clock's current time. Each handler
 * checks the method first and answers 405 for any other, then builds its JSON with JsonWriter or
 * with QJsonDocument.
 */
#include "service_api.h"

#include "accounts.h"
#include "dev_clock.h"
#include "groups.h"
#include "identity_pool.h"
#include "json_writer.h"
#include "situation.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace devstack {
namespace {

constexpr qsizetype kMaxNameLength = 256;

HttpReply methodNotAllowed()
{
    return HttpReply::error(405, QStringLiteral("Method not allowed"));
}

Lang requestLang(const HttpRequest &request)
{
    // The locale query parameter picks the language, and a missing parameter gives a null string.
    return langFromLocale(request.queryValue(QStringLiteral("locale")));
}

QByteArray groupList(const QList<Group> &groups)
{
    JsonWriter w;
    w.beginArray();
    for (const Group &g : groups)
        w.beginObject().key("canonicalName").value(g.canonicalName).endObject();
    w.endArray();
    return w.take();
}

} // namespace

ServiceApi::ServiceApi(
    IdentityPool *pool, Situation *situation, AccountStore *accounts, GroupStore *groups, DevClock *clock)
    : m_pool(pool)
    , m_situation(situation)
    , m_accounts(accounts)
    , m_groups(groups)
    , m_clock(clock)
{
}

HttpReply ServiceApi::handle(const HttpRequest &request)
{
    // The first path segment is dropped and not checked here, so s[0] is the second segment of the
    // path.
    const QStringList s = request.segments.mid(1);
    if (s.isEmpty())
        return HttpReply::error(404, QStringLiteral("Unknown path"));
    for (const QString &segment : s) {
        // Empty segments, as in "/x/areas/" or "//", and overlong ones get the same 404 as unknown
        // routes.
        if (segment.isEmpty() || segment.size() > kMaxNameLength)
            return HttpReply::error(404, QStringLiteral("Unknown path"));
    }
    if (s.size() == 1 && s[0] == QLatin1String("info"))
        return info(request);

    // Everything else needs the signed-in user's ID token.
    const QByteArray authorization = request.header("Authorization").trimmed();
    // The scheme is compared case-insensitively and the token is trimmed, so "bearer   abc" gives
    // the token "abc"; a header without a space is refused.
    const qsizetype space = authorization.indexOf(' ');
    const QByteArray token = space > 0 ? authorization.mid(space + 1).trimmed() : QByteArray();
    if (space <= 0 || authorization.left(space).compare("Bearer", Qt::CaseInsensitive) != 0
        || token.isEmpty())
        return HttpReply::error(401, QStringLiteral("Missing bearer token"));
    QString why;
    const auto claims = m_pool->verifyIdToken(token, &why);
    if (!claims)
        return HttpReply::error(401, QStringLiteral("Invalid token: ") + why);
    const QString email = claims->value(QStringLiteral("email")).toString();
    if (email.isEmpty())
        return HttpReply::error(401, QStringLiteral("Invalid token: no email"));

    // Runs for every authenticated route, including settings and groups, before any of them reads
    // data.
    m_situation->catchUp(m_clock->nowMs());
    if (s.size() == 1 && s[0] == QLatin1String("areas"))
        return areas(request, email);
    if (s[0] == QLatin1String("factors") && s.size() == 2)
        return factor(request, s[1]);
    if (s[0] == QLatin1String("factors") && s.size() == 3 && s[2] == QLatin1String("signals"))
        return factorSignals(request, s[1]);
    if (s[0] == QLatin1String("users") && s.size() == 2) {
        // The pool's internal name may be an opaque id; the account is addressed by either.
        const bool internalName
            = s[1].compare(claims->value(QStringLiteral("cognito:username")).toString(), Qt::CaseInsensitive)
            == 0;
        // Example: if s[1] equals the token's internal user name in any case, the request is
        // handled as if it named the caller's email; any other value must itself be a valid email
        // matching the caller.
        return userSettings(request, email, internalName ? email : s[1]);
    }
    if (s.size() == 3 && s[0] == QLatin1String("notifications") && s[1] == QLatin1String("push")
        && s[2] == QLatin1String("subscriptions"))
        return deletePushSubscriptions(request, email);
    if (s[0] == QLatin1String("groups")) {
        if (s.size() == 1)
            return listGroups(request, email);
        if (s.size() == 3 && s[2] == QLatin1String("users"))
            return groupMembers(request, email, s[1]);
        if (s.size() == 4 && s[2] == QLatin1String("users"))
            return groupMember(request, email, s[1], s[3]);
    }
    return HttpReply::error(404, QStringLiteral("Unknown path"));
}

HttpReply ServiceApi::info(const HttpRequest &request) const
{
    if (request.method != "GET")
        return methodNotAllowed();
    JsonWriter w;
    w.beginObject();
    w.key("cognitoUserPoolId").value(m_pool->config().poolId);
    w.key("cognitoUserPoolClientId").value(m_pool->config().clientId);
    w.key("apiVersion").value(kApiVersion);
    w.endObject();
    return HttpReply::json(w.take());
}

HttpReply ServiceApi::areas(const HttpRequest &request, const QString &email)
{
    if (request.method != "GET")
        return methodNotAllowed();
    return HttpReply::json(m_situation->areasDocument(requestLang(request), m_accounts->home(email)));
}

HttpReply ServiceApi::factor(const HttpRequest &request, const QString &cn)
{
    if (request.method != "GET")
        return methodNotAllowed();
    // A null result from the situation means the canonical name is unknown, which is answered with
    // 404.
    const auto doc = m_situation->factorDocument(cn, requestLang(request));
    if (!doc)
        return HttpReply::error(404, QStringLiteral("Unknown factor"));
    return HttpReply::json(*doc);
}

HttpReply ServiceApi::factorSignals(const HttpRequest &request, const QString &cn)
{
    if (request.method != "GET")
        return methodNotAllowed();
    // Signals are computed for the clock's current instant, the same one that catchUp used.
    const auto doc = m_situation->signalsDocument(cn, requestLang(request), m_clock->nowMs());
    if (!doc)
        return HttpReply::error(404, QStringLiteral("Unknown factor"));
    return HttpReply::json(*doc);
}

HttpReply ServiceApi::userSettings(const HttpRequest &request, const QString &email, const QString &user)
{
    if (request.method != "GET" && request.method != "PUT")
        return methodNotAllowed();
    // The address is checked for validity before ownership, so a malformed name gives 400 rather
    // than 403.
    if (!isValidEmail(user))
        return HttpReply::error(400, QStringLiteral("Not a valid e-mail address"));
    // Settings belong to their user alone.
    if (user.compare(email, Qt::CaseInsensitive) != 0)
        return HttpReply::error(403, QStringLiteral("Not allowed to access another user's settings"));
    if (request.method == "GET")
        return HttpReply::json(QJsonDocument(m_accounts->settings(user)).toJson(QJsonDocument::Compact));
    QString error;
    // The reply echoes what was stored, not the request body, and the store's error text becomes
    // the 400 message.
    const auto stored = m_accounts->setSettings(user, request.body, &error);
    if (!stored)
        return HttpReply::error(400, error);
    return HttpReply::json(QJsonDocument(*stored).toJson(QJsonDocument::Compact));
}

HttpReply ServiceApi::deletePushSubscriptions(const HttpRequest &request, const QString &email)
{
    if (request.method != "DELETE")
        return methodNotAllowed();
    // A false result means there was nothing to delete, which is answered with 404; success
    // returns an empty object.
    if (!m_accounts->deletePushSubscriptions(email))
        return HttpReply::error(404, QStringLiteral("No push subscriptions"));
    return HttpReply::json("{}");
}

HttpReply ServiceApi::listGroups(const HttpRequest &request, const QString &email)
{
    if (request.method != "GET")
        return methodNotAllowed();
    const QString filter = request.queryValue(QStringLiteral("filter"));
    // No filter lists the caller's memberships; the one recognised filter lists the groups the
    // caller manages, and any other value is refused.
    if (filter.isNull())
        return HttpReply::json(groupList(m_groups->memberOf(email)));
    if (filter == QLatin1String("permission:organization.groups.manage"))
        return HttpReply::json(groupList(m_groups->managedBy(email)));
    return HttpReply::error(400, QStringLiteral("Unknown filter"));
}

HttpReply ServiceApi::groupMembers(const HttpRequest &request, const QString &email, const QString &group)
{
    if (request.method != "GET")
        return methodNotAllowed();
    // Permission is checked before the group's existence, so an unknown group is answered with 403
    // rather than 404.
    if (!m_groups->mayManage(email, group))
        return HttpReply::error(403, QStringLiteral("Not allowed to manage group"));
    JsonWriter w;
    w.beginArray();
    for (const QString &member : m_groups->members(group))
        w.beginObject().key("email").value(member).endObject();
    w.endArray();
    return HttpReply::json(w.take());
}

HttpReply ServiceApi::groupMember(
    const HttpRequest &request, const QString &email, const QString &group, const QString &user)
{
    if (request.method != "PUT" && request.method != "DELETE")
        return methodNotAllowed();
    if (!m_groups->mayManage(email, group))
        return HttpReply::error(403, QStringLiteral("Not allowed to manage group"));
    if (!isValidEmail(user))
        return HttpReply::error(400, QStringLiteral("Not a valid e-mail address"));
    // The echoed email is lower-cased, so the same member always gets the same reply whatever case
    // the path used.
    const QByteArray ok = "{\"canonicalName\":" + JsonWriter::quoted(group)
        + ",\"email\":" + JsonWriter::quoted(user.toLower()) + '}';
    if (request.method == "PUT") {
        // Adding a member twice is not an error.
        if (m_groups->members(group).contains(user, Qt::CaseInsensitive) || m_groups->addMember(group, user))
            return HttpReply::json(ok);
        return HttpReply::error(409, QStringLiteral("Group is full"));
    }
    // DELETE of an address that is not a member gives 404; on success the reply is the same body
    // as for PUT.
    if (!m_groups->removeMember(group, user))
        return HttpReply::error(404, QStringLiteral("Not a member of the group"));
    return HttpReply::json(ok);
}

} // namespace devstack

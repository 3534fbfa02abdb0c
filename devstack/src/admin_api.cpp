/*
 * Routes HTTP requests whose first path segment is "_admin" to handlers that inspect and change
 * the running stack: the fault table, request counters, the simulated clock, a full reset,
 * situation overrides, and a pass-through to the identity pool's own admin handler. AdminApi keeps
 * only a pointer to the DevStack and reaches every piece of shared state through it, so changes
 * made here are seen by the stack's other endpoints. handle() dispatches on the second segment and
 * the method, and each handler answers with compact JSON or an error reply with status 400, 404 or
 * 405.
 */
#include "admin_api.h"

#include "dev_clock.h"
#include "devstack.h"
#include "identity_pool.h"
#include "situation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace devstack {
namespace {

// Status defaults to 200; the array overload below has no status parameter and always uses the
// default of HttpReply::json.
HttpReply jsonReply(const QJsonObject &o, int status = 200)
{
    return HttpReply::json(QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

HttpReply jsonReply(const QJsonArray &a)
{
    return HttpReply::json(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Rejects both unparsable bodies and valid JSON whose top level is an array or scalar. The 400
// reply is written into *error so callers can simply return it when nullopt comes back.
std::optional<QJsonObject> bodyObject(const HttpRequest &request, HttpReply *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = HttpReply::error(400, QStringLiteral("body must be a JSON object"));
        return std::nullopt;
    }
    return doc.object();
}

// Keys describe routes and values summarise their parameters; this object is only returned to the
// caller and nothing dispatches on it.
QJsonObject help()
{
    QJsonObject o;
    o.insert(QStringLiteral("GET /_admin/status"), QStringLiteral("profile, seed, clock, areas, steps"));
    o.insert(QStringLiteral("GET|POST|DELETE /_admin/faults"),
        QStringLiteral(
            "list, add {path, match: exact|prefix, method, latencyMs, status, body, "
            "action: drop|malformed|truncate|latin1, times}, clear; DELETE /_admin/faults/ID removes one"));
    o.insert(QStringLiteral("GET|DELETE /_admin/counters"),
        QStringLiteral("requests per path, TLS connections; reset"));
    o.insert(QStringLiteral("GET|POST /_admin/clock"),
        QStringLiteral("{now: ISO 8601} | {advanceSeconds: N} | {speed: X}"));
    o.insert(QStringLiteral("POST /_admin/reset"),
        QStringLiteral("accounts, groups, situation, faults, counters"));
    o.insert(QStringLiteral("POST /_admin/situation"),
        QStringLiteral("{canonicalName: area or leaf factor, value: 0..1 or null}"));
    o.insert(QStringLiteral("* /_admin/idp/..."), QStringLiteral("identity pool admin"));
    return o;
}

} // namespace

AdminApi::AdminApi(DevStack *stack)
    : m_stack(stack)
{
}

HttpReply AdminApi::handle(const HttpRequest &request)
{
    // For segments ["_admin", "faults", "3"], rest is ["faults", "3"] and what is "faults".
    const QStringList &s = request.segments;
    if (s.isEmpty() || s[0] != QLatin1String("_admin"))
        return HttpReply::error(404, QStringLiteral("Unknown path"));
    const QStringList rest = s.mid(1);
    const QString what = rest.value(0);
    // An empty what with any other method falls through to the final 404.
    if (what.isEmpty() && request.method == "GET")
        return jsonReply(help());
    // The remaining segments are rejoined with '/' into the pool's sub-path, and the method and
    // body are forwarded unchanged. The pool's Content-Type header, matched case-insensitively,
    // goes into the reply's contentType field; all other headers are copied into the header list.
    if (what == QLatin1String("idp")) {
        const IdpReply r
            = m_stack->pool()->handleAdmin(request.method, rest.mid(1).join(QLatin1Char('/')), request.body);
        HttpReply reply;
        reply.status = r.status;
        reply.body = r.body;
        for (const auto &h : r.headers) {
            if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                reply.contentType = h.second;
            else
                reply.headers.append(h);
        }
        return reply;
    }
    // status, counters, clock, reset and situation accept exactly one segment after "_admin";
    // deeper paths reach the final 404.
    if (what == QLatin1String("status") && rest.size() == 1 && request.method == "GET")
        return status();
    if (what == QLatin1String("faults"))
        return faults(request, rest.mid(1));
    if (what == QLatin1String("counters") && rest.size() == 1) {
        if (request.method == "GET")
            return jsonReply(m_stack->counters().toJson());
        if (request.method == "DELETE") {
            m_stack->counters().reset();
            return jsonReply(m_stack->counters().toJson());
        }
        return HttpReply::error(405, QStringLiteral("GET or DELETE"));
    }
    if (what == QLatin1String("clock") && rest.size() == 1)
        return clock(request);
    if (what == QLatin1String("reset") && rest.size() == 1 && request.method == "POST") {
        // Answers with the status taken after the reset, so the caller sees the clock and step
        // count as they now are.
        m_stack->reset();
        return status();
    }
    if (what == QLatin1String("situation") && rest.size() == 1 && request.method == "POST")
        return situation(request);
    return HttpReply::error(404, QStringLiteral("Unknown admin path"));
}

HttpReply AdminApi::status() const
{
    QJsonObject o;
    o.insert(QStringLiteral("profile"), m_stack->options().profile);
    // The seed is sent as a decimal string, not as a JSON number.
    o.insert(QStringLiteral("seed"), QString::number(m_stack->options().seed));
    o.insert(QStringLiteral("now"), m_stack->clock()->now().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("clockSpeed"), m_stack->clock()->speed());
    o.insert(QStringLiteral("areas"), m_stack->situation()->areaCount());
    o.insert(QStringLiteral("steps"), double(m_stack->situation()->stepsApplied()));
    o.insert(QStringLiteral("base"), m_stack->baseUrl());
    return jsonReply(o);
}

HttpReply AdminApi::faults(const HttpRequest &request, const QStringList &rest)
{
    FaultTable &table = m_stack->faults();
    // DELETE with one extra segment removes a single rule by numeric ID; a non-numeric ID and an
    // ID the table does not know both give 404.
    if (rest.size() == 1 && request.method == "DELETE") {
        bool ok = false;
        const int id = rest[0].toInt(&ok);
        if (!ok || !table.remove(id))
            return HttpReply::error(404, QStringLiteral("No such fault"));
        return jsonReply(table.toJson());
    }
    if (!rest.isEmpty())
        return HttpReply::error(404, QStringLiteral("Unknown admin path"));
    if (request.method == "GET")
        return jsonReply(table.toJson());
    if (request.method == "DELETE") {
        table.clear();
        return jsonReply(table.toJson());
    }
    if (request.method != "POST")
        return HttpReply::error(405, QStringLiteral("GET, POST or DELETE"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !(doc.isObject() || doc.isArray()))
        return HttpReply::error(400, QStringLiteral("body must be a fault object or an array of them"));
    // A single object is wrapped into a one-element array so both body forms go through the same
    // loop; array elements that are not objects reach FaultRule::fromJson as empty objects.
    const QJsonArray given = doc.isArray() ? doc.array() : QJsonArray { doc.object() };
    QList<FaultRule> rules;
    // Every rule is parsed before any is added, so one invalid rule in an array rejects the whole
    // request and leaves the table unchanged.
    for (const QJsonValue &v : given) {
        QString error;
        const auto rule = FaultRule::fromJson(v.toObject(), &error);
        if (!rule)
            return HttpReply::error(400, error);
        rules.append(*rule);
    }
    // ids holds the new IDs in the same order as the submitted rules.
    QJsonArray ids;
    for (const FaultRule &rule : rules)
        ids.append(table.add(rule));
    return jsonReply(
        QJsonObject { { QStringLiteral("ids"), ids }, { QStringLiteral("faults"), table.toJson() } });
}

HttpReply AdminApi::clock(const HttpRequest &request)
{
    DevClock *clock = m_stack->clock();
    if (request.method == "POST") {
        HttpReply error;
        const auto body = bodyObject(request, &error);
        if (!body)
            return error;
        // The fields are applied in the order now, advanceSeconds, speed, each checked only when
        // its turn comes. A body such as {"now": valid, "speed": -1} sets the time and then
        // answers 400.
        if (body->contains(QStringLiteral("now"))) {
            const QDateTime at
                = QDateTime::fromString(body->value(QStringLiteral("now")).toString(), Qt::ISODateWithMs);
            if (!at.isValid())
                return HttpReply::error(400, QStringLiteral("\"now\" must be an ISO 8601 date-time"));
            clock->setNow(at.toUTC());
        }
        if (body->contains(QStringLiteral("advanceSeconds"))) {
            const QJsonValue v = body->value(QStringLiteral("advanceSeconds"));
            // The upper bound is 366 × 86400 = 31,622,400 seconds. Seconds become milliseconds,
            // e.g. 1.5 gives 1500; the qint64 cast truncates any remaining fraction of a
            // millisecond.
            if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 366.0 * 24 * 3600)
                return HttpReply::error(400, QStringLiteral("\"advanceSeconds\" must be from 0 to one year"));
            clock->advance(qint64(v.toDouble() * 1000));
        }
        if (body->contains(QStringLiteral("speed"))) {
            const QJsonValue v = body->value(QStringLiteral("speed"));
            // Zero is accepted as a speed.
            if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 100000)
                return HttpReply::error(400, QStringLiteral("\"speed\" must be from 0 to 100000"));
            clock->setSpeed(v.toDouble());
        }
    } else if (request.method != "GET") {
        return HttpReply::error(405, QStringLiteral("GET or POST"));
    }
    // GET and a successful POST both answer with the clock's current time and speed.
    return jsonReply(QJsonObject {
        { QStringLiteral("now"), clock->now().toString(Qt::ISODateWithMs) },
        { QStringLiteral("speed"), clock->speed() },
    });
}

HttpReply AdminApi::situation(const HttpRequest &request)
{
    HttpReply error;
    const auto body = bodyObject(request, &error);
    if (!body)
        return error;
    const QString cn = body->value(QStringLiteral("canonicalName")).toString();
    const QJsonValue value = body->value(QStringLiteral("value"));
    // A missing "value" is Undefined rather than Null and is rejected here; the 0..1 range is left
    // to setValue, whose reason comes back in why.
    if (cn.isEmpty() || !(value.isDouble() || value.isNull()))
        return HttpReply::error(400, QStringLiteral("needs canonicalName and a value (0..1 or null)"));
    QString why;
    // Brings the situation up to the clock's current time, and the override is then applied at
    // that same time.
    m_stack->situation()->catchUp(m_stack->clock()->nowMs());
    if (!m_stack->situation()->setValue(cn,
            value.isNull() ? std::nullopt : std::optional<double>(value.toDouble()),
            m_stack->clock()->nowMs(), &why))
        return HttpReply::error(400, why);
    return jsonReply(
        QJsonObject { { QStringLiteral("canonicalName"), cn }, { QStringLiteral("value"), value } });
}

} // namespace devstack

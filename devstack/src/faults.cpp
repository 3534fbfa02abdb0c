/*
 * Fault rules come from admin JSON through fromJson and are listed back through toJson.
 * FaultTable::take checks each request against the rules in insertion order. It returns a copy of
 * the first match and counts finite rules down, removing a rule when it reaches zero. Ids come
 * from a counter that neither remove nor clear resets. Counters tally requests per path and per
 * method plus path, and report them as JSON.
 */
#include "faults.h"

namespace devstack {
namespace {

struct ActionName {
    FaultRule::Action action;
    const char *name;
};
// One table serves both directions: toJson maps an action to its name and fromJson maps a name to
// its action. An Action without an entry here can be neither written nor accepted.
constexpr ActionName kActions[] = {
    { FaultRule::Action::None, "none" },
    { FaultRule::Action::Drop, "drop" },
    { FaultRule::Action::Malformed, "malformed" },
    { FaultRule::Action::Truncate, "truncate" },
    { FaultRule::Action::WrongCharset, "latin1" },
};

} // namespace

bool FaultRule::matches(const QByteArray &requestMethod, const QString &requestPath) const
{
    // The comparison is exact, and fromJson upper-cases the rule's method, so only an upper-case
    // request method can match.
    if (!method.isEmpty() && method != requestMethod)
        return false;
    // Prefix matching is a plain string prefix: the path "/clientv1" also matches "/clientv1x".
    return prefix ? requestPath.startsWith(path) : requestPath == path;
}

QJsonObject FaultRule::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("match"), prefix ? QStringLiteral("prefix") : QStringLiteral("exact"));
    if (!method.isEmpty())
        o.insert(QStringLiteral("method"), QString::fromLatin1(method));
    if (latencyMs > 0)
        o.insert(QStringLiteral("latencyMs"), latencyMs);
    if (status > 0)
        o.insert(QStringLiteral("status"), status);
    if (!body.isEmpty())
        o.insert(QStringLiteral("body"), QString::fromUtf8(body));
    for (const auto &a : kActions) {
        // Action::None is never written, so a rule with only latency or status has no "action"
        // key.
        if (a.action == action && action != Action::None)
            o.insert(QStringLiteral("action"), QString::fromLatin1(a.name));
    }
    // "times" is always written; -1 means the rule applies to every request.
    o.insert(QStringLiteral("times"), remaining);
    return o;
}

std::optional<FaultRule> FaultRule::fromJson(const QJsonObject &o, QString *error)
{
    FaultRule rule;
    const QJsonValue path = o.value(QStringLiteral("path"));
    if (!path.isString() || !path.toString().startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("\"path\" must be a text starting with /");
        return std::nullopt;
    }
    rule.path = path.toString();
    // A missing or non-text "match" falls back to "exact"; any other text is rejected.
    const QString match = o.value(QStringLiteral("match")).toString(QStringLiteral("exact"));
    if (match != QLatin1String("exact") && match != QLatin1String("prefix")) {
        *error = QStringLiteral("\"match\" must be exact or prefix");
        return std::nullopt;
    }
    rule.prefix = match == QLatin1String("prefix");
    // A missing method becomes empty, which matches every method.
    rule.method = o.value(QStringLiteral("method")).toString().toUpper().toLatin1();

    const QJsonValue latency = o.value(QStringLiteral("latencyMs"));
    if (!latency.isUndefined()) {
        // The range is 0 to 600000 ms, that is, up to ten minutes of added latency.
        if (!latency.isDouble() || latency.toDouble() < 0 || latency.toDouble() > 600000) {
            *error = QStringLiteral("\"latencyMs\" must be a number from 0 to 600000");
            return std::nullopt;
        }
        rule.latencyMs = latency.toInt();
    }
    const QJsonValue status = o.value(QStringLiteral("status"));
    if (!status.isUndefined()) {
        if (!status.isDouble() || status.toInt() < 100 || status.toInt() > 599) {
            *error = QStringLiteral("\"status\" must be an HTTP status from 100 to 599");
            return std::nullopt;
        }
        rule.status = status.toInt();
    }
    const QJsonValue body = o.value(QStringLiteral("body"));
    if (!body.isUndefined()) {
        if (!body.isString()) {
            *error = QStringLiteral("\"body\" must be a text");
            return std::nullopt;
        }
        rule.body = body.toString().toUtf8();
    }
    const QJsonValue action = o.value(QStringLiteral("action"));
    if (!action.isUndefined()) {
        bool known = false;
        for (const auto &a : kActions) {
            // The names are distinct, so at most one entry matches. A non-text action reads as an
            // empty text, matches nothing, and is rejected.
            if (action.toString() == QLatin1String(a.name)) {
                rule.action = a.action;
                known = true;
            }
        }
        if (!known) {
            *error = QStringLiteral("\"action\" must be one of none, drop, malformed, truncate, latin1");
            return std::nullopt;
        }
    }
    const QJsonValue times = o.value(QStringLiteral("times"));
    if (!times.isUndefined()) {
        // Zero and values below -1 are refused; 3 applies the rule to the next three matching
        // requests.
        if (!times.isDouble() || times.toInt() < -1 || times.toInt() == 0) {
            *error = QStringLiteral("\"times\" must be a positive count or -1");
            return std::nullopt;
        }
        rule.remaining = times.toInt();
    }
    // At least one effect is required; a body alone is refused, since a body only accompanies a
    // status.
    if (rule.latencyMs == 0 && rule.status == 0 && rule.action == Action::None) {
        *error = QStringLiteral("a fault needs latencyMs, status or action");
        return std::nullopt;
    }
    return rule;
}

int FaultTable::add(FaultRule rule)
{
    // Ids start at 1 and only grow, so a removed rule's id is never handed to a later rule.
    rule.id = m_nextId++;
    m_rules.append(rule);
    return rule.id;
}

bool FaultTable::remove(int id)
{
    // Returns false when no rule has this id.
    return m_rules.removeIf([id](const FaultRule &r) { return r.id == id; }) > 0;
}

void FaultTable::clear()
{
    m_rules.clear();
}

std::optional<FaultRule> FaultTable::take(const QByteArray &method, const QString &path)
{
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        FaultRule &rule = m_rules[i];
        if (!rule.matches(method, path))
            continue;
        // The copy is taken before the countdown and the possible removal, so the caller still has
        // the rule after removeAt. For example, with times 1 the copy shows remaining 1 while the
        // stored rule reaches 0 and is removed.
        FaultRule applied = rule;
        // A rule with -1 is never counted down and stays until it is removed or the table is
        // cleared.
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_rules.removeAt(i);
        return applied;
    }
    return std::nullopt;
}

QJsonArray FaultTable::toJson() const
{
    QJsonArray list;
    for (const FaultRule &rule : m_rules)
        list.append(rule.toJson());
    return list;
}

void Counters::count(const QByteArray &method, const QString &path)
{
    ++total;
    ++perPath[path];
    // The key is the method, a blank and the path, for example "GET /clientv1/areas".
    ++perMethodAndPath[QString::fromLatin1(method) + QLatin1Char(' ') + path];
}

void Counters::reset()
{
    perPath.clear();
    perMethodAndPath.clear();
    total = 0;
    // tlsConnections is zeroed here even though count() never changes it.
    tlsConnections = 0;
}

QJsonObject Counters::toJson() const
{
    QJsonObject paths;
    for (auto it = perPath.cbegin(); it != perPath.cend(); ++it)
        paths.insert(it.key(), double(it.value()));
    QJsonObject methods;
    for (auto it = perMethodAndPath.cbegin(); it != perMethodAndPath.cend(); ++it)
        methods.insert(it.key(), double(it.value()));
    QJsonObject o;
    o.insert(QStringLiteral("requests"), paths);
    o.insert(QStringLiteral("requestsByMethod"), methods);
    o.insert(QStringLiteral("total"), double(total));
    o.insert(QStringLiteral("tlsConnections"), double(tlsConnections));
    return o;
}

} // namespace devstack

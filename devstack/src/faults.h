// Faults injected per path through the admin endpoint, and the request counters it reports.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace devstack {

struct FaultRule {
    enum class Action { None, Drop, Malformed, Truncate, WrongCharset };

    int id = 0;
    QString path; // request path without query
    bool prefix = false; // match every path starting with `path`
    QByteArray method; // empty: any method
    int latencyMs = 0;
    int status = 0; // answer with this status instead of handling the request
    QByteArray body; // body of that answer (a JSON error when empty)
    Action action = Action::None;
    int remaining = -1; // how many more requests it applies to; -1: all

    bool matches(const QByteArray &requestMethod, const QString &requestPath) const;
    QJsonObject toJson() const;
    static std::optional<FaultRule> fromJson(const QJsonObject &object, QString *error);
};

class FaultTable {
public:
    int add(FaultRule rule);
    bool remove(int id);
    void clear();
    bool isEmpty() const { return m_rules.isEmpty(); }
    // The first rule matching the request; uses up one of its remaining applications.
    std::optional<FaultRule> take(const QByteArray &method, const QString &path);
    QJsonArray toJson() const;

private:
    QList<FaultRule> m_rules;
    int m_nextId = 1;
};

struct Counters {
    QMap<QString, qint64> perPath;
    QMap<QString, qint64> perMethodAndPath;
    qint64 total = 0;
    qint64 tlsConnections = 0;

    void count(const QByteArray &method, const QString &path);
    void reset();
    QJsonObject toJson() const;
};

} // namespace devstack

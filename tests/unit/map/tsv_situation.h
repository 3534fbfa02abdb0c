#pragma once

// A situation API that serves the areas of the dev stack's area table
// (devstack/data/areas_de.tsv) with fixed pseudo-random indices: names,
// hierarchy and neighbours as the dev stack has them, no network. Used by
// the map tests, the map benchmark and the map harness.

#include "src/situation/situation_data_parser.h"
#include "src/situation/situation_service.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <functional>

namespace vantra::maptest {

struct TsvArea {
    QString cn;
    QString type;
    QString name;
    QString parent;
    QStringList neighbors;
};

inline QList<TsvArea> readAreaTable(const QString &path)
{
    QList<TsvArea> areas;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return areas;
    bool header = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (header || line.isEmpty()) {
            header = false;
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 6)
            continue;
        TsvArea area;
        area.cn = fields[0];
        area.type = fields[1];
        area.name = fields[2];
        area.parent = fields[4];
        area.neighbors = fields[5].split(QLatin1Char(','), Qt::SkipEmptyParts);
        areas.append(area);
    }
    return areas;
}

// A fixed index in 0..1 per canonical name (some areas have none).
inline std::optional<double> indexOf(const QString &cn, int round = 0)
{
    const size_t hash = qHash(cn, size_t(round) * 7919 + 17);
    if (hash % 23 == 0)
        return std::nullopt;
    return double(hash % 100) / 100.0;
}

class TsvSituationApi : public SituationApi {
public:
    // keep: which areas of the table the service has (all when empty).
    explicit TsvSituationApi(
        const QString &tablePath, std::function<bool(const TsvArea &)> keep = {}, QString home = {})
    {
        const QList<TsvArea> table = readAreaTable(tablePath);
        QHash<QString, QStringList> children;
        for (const TsvArea &area : table) {
            if (!area.parent.isEmpty())
                children[area.parent].append(area.cn);
        }
        for (const TsvArea &area : table) {
            if (keep && !keep(area))
                continue;
            m_areas.append(area);
            m_children.insert(area.cn, children.value(area.cn));
        }
        m_home = home;
    }

    int round = 0; // changes the indices when bumped
    qsizetype size() const { return m_areas.size(); }

    QByteArray document() const
    {
        QJsonArray list;
        for (const TsvArea &area : m_areas) {
            const std::optional<double> value = indexOf(area.cn, round);
            list.append(QJsonObject {
                { QStringLiteral("canonicalName"), area.cn },
                { QStringLiteral("location"),
                    QJsonObject { { QStringLiteral("displayName"), area.name },
                        { QStringLiteral("searchName"), area.cn } } },
                { QStringLiteral("statusThresholdYellow"), 0.4 },
                { QStringLiteral("statusThresholdRed"), 0.7 },
                { QStringLiteral("children"), QJsonArray::fromStringList(m_children.value(area.cn)) },
                { QStringLiteral("neighbors"), QJsonArray::fromStringList(area.neighbors) },
                { QStringLiteral("statusValue"), value ? QJsonValue(*value) : QJsonValue() },
                { QStringLiteral("evaluationTimestamp"), QStringLiteral("2027-01-15T08:00:00.000Z") },
                { QStringLiteral("factor"), QJsonValue() },
            });
        }
        return QJsonDocument(
            QJsonObject { { QStringLiteral("home"), m_home.isEmpty() ? QJsonValue() : QJsonValue(m_home) },
                { QStringLiteral("areas"), list } })
            .toJson(QJsonDocument::Compact);
    }

    QCoro::Task<AreasFetch> getAreas() override
    {
        AreasFetch fetch;
        fetch.areas = AreasParser::parse(document());
        co_return fetch;
    }
    QCoro::Task<FactorFetch> getFactor(QString) override { co_return FactorFetch {}; }
    QCoro::Task<SignalsFetch> getFactorSignalData(QString, FactorClass) override
    {
        co_return SignalsFetch {};
    }

private:
    QList<TsvArea> m_areas;
    QHash<QString, QStringList> m_children;
    QString m_home;
};

// The areas of the dev stack's demo profile: countries, states, councils,
// counties, and the municipalities and collectives of Munich, its
// neighbour counties and Lüneburg.
inline bool inDemoProfile(const TsvArea &area)
{
    static const QStringList detailed { QStringLiteral("09162"), QStringLiteral("09174"),
        QStringLiteral("09175"), QStringLiteral("09177"), QStringLiteral("09178"), QStringLiteral("09179"),
        QStringLiteral("09184"), QStringLiteral("09188"), QStringLiteral("03355") };
    if (area.type == QLatin1String("municipality") || area.type == QLatin1String("collective")) {
        const QString key = area.cn.mid(area.cn.indexOf(QLatin1Char(':')) + 1);
        return detailed.contains(key.left(5));
    }
    return true;
}

} // namespace vantra::maptest

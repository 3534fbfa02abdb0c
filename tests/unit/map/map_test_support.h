/*
 * Gives map tests a private, temporary local-app-data folder, set through a SafePlatform
 * environment override, so that logged text can be read back, along with builders for Area
 * objects, JSON areas documents and GeoJSON rectangles. An areas document built from AreaSpec
 * entries can be assigned to DocumentSituationApi::areas, which runs it through AreasParser on
 * getAreas. LogCapture's mark() records how much has been logged so far, and text() returns only
 * what came after it.
 */
#pragma once

// Shared by the map tests: a private log folder and small area builders.

#include "common/safeplatformaccess.h"
#include "src/situation/situation_data.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

namespace vantra::maptest {

// Sends the log file to a private folder; text() reads what was logged since mark().
class LogCapture {
public:
    // Copies the entire system environment, points LOCALAPPDATA at the temporary folder and drops
    // VANTRA_GEOCODER_URL, then hands the result to SafePlatform as the environment it reports.
    LogCapture()
    {
        QHash<QString, QString> env;
        const auto system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            env.insert(key, system.value(key));
        env.insert(QStringLiteral("LOCALAPPDATA"), m_dir.path());
        // Integration runs keep the program's files for the secrets audit (cmake/VantraTesting.cmake).
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("VANTRA_AUDIT_DIR"));
        env.remove(QStringLiteral("VANTRA_GEOCODER_URL"));
        SafePlatform::overrideEnvironmentForTesting(env);
    }
    // Concatenates every file in the logs folder in name order; files that cannot be opened are
    // skipped, and a missing folder gives an empty string.
    QString all() const
    {
        QString text;
        const QDir logs(m_dir.path() + QStringLiteral("/Corvexa/Vantra/logs"));
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    // Stores the current length; for example, with 120 characters at mark() and 150 later, text()
    // returns the last 30.
    void mark() { m_mark = all().size(); }
    QString text() const { return all().mid(m_mark); }

private:
    QTemporaryDir m_dir;
    qsizetype m_mark = 0;
};

inline std::unique_ptr<Area> makeArea(
    const QString &canonicalName, const QString &searchName, std::optional<double> value = 0.2)
{
    return std::make_unique<Area>(canonicalName, canonicalName, searchName, SituationThreshold { 0.4, 0.7 },
        value, std::nullopt, std::nullopt);
}

} // namespace vantra::maptest

#include "src/situation/situation_data_parser.h"
#include "src/situation/situation_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantra::maptest {

// Serves one areas document, as the service would (through the real parser).
class DocumentSituationApi : public SituationApi {
public:
    // The default document has a null home and no areas.
    QByteArray areas = "{\"home\":null,\"areas\":[]}";
    // Only fetch.areas is filled; every other AreasFetch field keeps its default.
    QCoro::Task<AreasFetch> getAreas() override
    {
        AreasFetch fetch;
        fetch.areas = AreasParser::parse(areas);
        co_return fetch;
    }
    // Factor and signal requests return default-constructed results.
    QCoro::Task<FactorFetch> getFactor(QString) override { co_return FactorFetch {}; }
    QCoro::Task<SignalsFetch> getFactorSignalData(QString, FactorClass) override
    {
        co_return SignalsFetch {};
    }
};

struct AreaSpec {
    QString cn;
    QString name;
    std::optional<double> value;
    QStringList children;
    QStringList neighbors;
    // An empty searchName is still written into the document, as an empty string.
    QString searchName; // none: not looked up
};

// Each spec becomes one area object with fixed thresholds, a fixed timestamp and a null factor. A
// missing value becomes JSON null, and the top-level home is always null.
inline QByteArray areasDocument(const QList<AreaSpec> &specs)
{
    QJsonArray list;
    for (const AreaSpec &spec : specs) {
        list.append(QJsonObject {
            { QStringLiteral("canonicalName"), spec.cn },
            { QStringLiteral("location"),
                QJsonObject { { QStringLiteral("displayName"), spec.name },
                    { QStringLiteral("searchName"), spec.searchName } } },
            { QStringLiteral("statusThresholdYellow"), 0.4 },
            { QStringLiteral("statusThresholdRed"), 0.7 },
            { QStringLiteral("children"), QJsonArray::fromStringList(spec.children) },
            { QStringLiteral("neighbors"), QJsonArray::fromStringList(spec.neighbors) },
            { QStringLiteral("statusValue"), spec.value ? QJsonValue(*spec.value) : QJsonValue() },
            { QStringLiteral("evaluationTimestamp"), QStringLiteral("2027-01-15T08:00:00.000Z") },
            { QStringLiteral("factor"), QJsonValue() },
        });
    }
    return QJsonDocument(
        QJsonObject { { QStringLiteral("home"), QJsonValue() }, { QStringLiteral("areas"), list } })
        .toJson(QJsonDocument::Compact);
}

// A GeoJSON polygon: an axis-aligned rectangle (longitude x, latitude y), with optional rectangular holes.
inline QJsonArray rectangleRing(double x0, double y0, double x1, double y1)
{
    // Five points, with the first repeated to close the ring. For example, (0, 0, 2, 1) gives
    // [0,0], [2,0], [2,1], [0,1], [0,0], which runs counter-clockwise when x0 < x1 and y0 < y1.
    return QJsonArray { QJsonArray { x0, y0 }, QJsonArray { x1, y0 }, QJsonArray { x1, y1 },
        QJsonArray { x0, y1 }, QJsonArray { x0, y0 } };
}

// The outer rectangle is the first ring, and holes follow in the given order, used exactly as
// passed, for example rings built with rectangleRing.
inline QJsonObject rectangle(double x0, double y0, double x1, double y1, const QList<QJsonArray> &holes = {})
{
    QJsonArray rings { rectangleRing(x0, y0, x1, y1) };
    for (const QJsonArray &hole : holes)
        rings.append(hole);
    return QJsonObject { { QStringLiteral("type"), QStringLiteral("Polygon") },
        { QStringLiteral("coordinates"), rings } };
}

} // namespace vantra::maptest

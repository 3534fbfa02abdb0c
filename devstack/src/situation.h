// The simulated situation: every area of the profile carries a tree of factors whose leaf indices
// drift on a seeded random walk, one step per simulated minute of the dev stack's clock. Group
// indices follow from their children; changes of value and colour are recorded with the step's
// time, as the service reports them.
#pragma once

#include "area_catalog.h"
#include "texts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace devstack {

enum class FactorClass : quint8 { Group, Event, Measurement, State };
enum class StatusInfo : quint8 {
    None,
    GroupWithoutChildren,
    ChildMissing,
    ChildInvalid,
    AllChildrenInvalid,
    MeasurementIdMissing,
    MeasurementIdNotUnique,
    EvaluationFailed,
};
enum class SignalSource : quint8 {
    None,
    Heat,
    Rain,
    Storm,
    Gauges,
    FloodWarnings,
    Power,
    Traffic,
    Hospitals,
    Infections
};

struct FactorTemplate {
    const char *key;
    int parent;
    FactorClass cls;
    const char *de;
    const char *en;
    const char *icon; // Material Icons code point as the service writes it; null for none
    double yellow;
    double red;
    SignalSource source;
    double fixedOffset; // test profile: leaf value = area level + offset
};

class Situation {
public:
    static constexpr qint64 kStepMs = 60 * 1000;
    static constexpr double kAreaYellow = 0.4;
    static constexpr double kAreaRed = 0.7;

    Situation(const Profile &profile, quint64 seed, qint64 startMs);

    // Applies every step due up to nowMs (a long jump applies only the most recent ones).
    // Returns whether anything changed.
    bool catchUp(qint64 nowMs);
    qint64 nextStepMs() const { return (m_doneStep + 1) * kStepMs; }
    qint64 stepsApplied() const { return m_stepsApplied; }

    int areaCount() const { return int(m_areas.size()); }
    bool hasArea(const QString &cn) const { return m_areaIndex.contains(cn); }

    QByteArray areasDocument(Lang lang, const QString &home);
    std::optional<QByteArray> factorDocument(const QString &cn, Lang lang) const;
    std::optional<QByteArray> signalsDocument(const QString &cn, Lang lang, qint64 nowMs) const;

    // Admin: sets a leaf factor's index (null for none), or every leaf of an area so that the
    // area takes that index. The change is recorded at nowMs.
    bool setValue(const QString &cn, std::optional<double> value, qint64 nowMs, QString *error);

    static const std::vector<FactorTemplate> &factorTemplates();

private:
    struct Node {
        double value = NAN;
        double lastValue = NAN;
        qint64 evalMs = 0;
        qint64 lastValueMs = 0;
        qint64 lastColorMs = 0;
        qint8 lastColor = -1; // -1: never changed
        StatusInfo info = StatusInfo::None;
        bool present = true;
        bool frozen = false; // index stays absent (a leaf the service cannot evaluate)
        float base = 0.2f; // the level the random walk returns to

        void update(double newValue, qint64 atMs, double yellow, double red);
    };
    struct AreaState {
        AreaDef def;
        std::vector<Node> nodes;
        bool malformedFactor = false;
        QByteArray prefix[2]; // the unchanging start of the area record, per language
        QByteArray suffix; // and its unchanging end
    };

    void initArea(AreaState &area, const Profile &profile, qint64 atMs);
    void recompute(AreaState &area, qint64 atMs);
    void step(qint64 atMs);
    void buildPrefixes(AreaState &area);
    void writeArea(QByteArray &out, const AreaState &area, Lang lang) const;
    void writeFactor(class JsonWriter &w, const AreaState &area, int node, Lang lang) const;
    void writeSignals(class JsonWriter &w, const AreaState &area, int node, Lang lang, qint64 nowMs) const;
    std::optional<std::pair<int, int>> findFactor(const QString &cn) const;

    quint64 m_seed;
    std::mt19937_64 m_rng;
    std::vector<AreaState> m_areas;
    QHash<QString, int> m_areaIndex;
    qint64 m_doneStep = 0;
    qint64 m_stepsApplied = 0;
    qint64 m_createdMs = 0;

    QByteArray m_cache[2];
    bool m_cacheValid[2] = { false, false };
    QByteArray m_malformedArea;
    QString m_malformedAfter;
    int m_leafCount = 0;
};

QByteArray colourName(int colour);
int colourOf(double value, double yellow, double red);
quint64 stableHash(const QString &text, quint64 seed = 0);

} // namespace devstack

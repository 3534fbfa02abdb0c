#pragma once

#include "app_export.h"
#include "src/notifications/desktop_alerts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace vantra {

// One change of an area's situation as the trend keeps it. The index comes back
// quantised (to 1/16382) and the time to whole seconds.
struct TrendPoint {
    qint64 timeMs = 0;
    std::optional<double> index; // none: not available
    AlertStatus status = AlertStatus::unknown;
    bool operator==(const TrendPoint &) const = default;
};

// The index and status of every area seen in this session, stored only when
// they changed. Memory only: situation data never goes to disk.
//
// Bounded in two ways. By age: points more than 24 h older than the latest
// answer are dropped, and so are the areas the latest answer no longer had. By
// a fixed cap: each area holds at most perAreaCap() points (fewer the more areas
// there are, so that all of them together stay within maxPoints); a full area
// thins the older half of its points, every second one, so that the chart
// keeps the whole session at a coarser grain rather than only its end.
class APP_EXPORT SituationTrend {
public:
    static constexpr qint64 maxAgeMs = 24 * 60 * 60 * 1000;
    static constexpr int maxPointsPerArea = 160;
    static constexpr int minPointsPerArea = 8;
    static constexpr qsizetype maxPoints = 2'000'000;
    // What 10,997 areas with full trends stay under (see bytesHeld()).
    static constexpr size_t byteCap = size_t(16) * 1024 * 1024;

    // Stores a point when the index or the status differs from the area's last
    // point (or the area has none); the area counts as seen at timeMs either
    // way. A time before the area's last point is taken as that point's time.
    // Returns whether a point was stored.
    bool record(const QString &areaCN, qint64 timeMs, std::optional<double> index, AlertStatus status);
    // After the areas of one answer were recorded at nowMs: forgets the areas
    // not recorded at or after nowMs and drops points older than 24 h.
    void prune(qint64 nowMs);
    void clear();

    // The area's points, oldest first; empty for an unknown area.
    QList<TrendPoint> points(const QString &areaCN) const;
    qsizetype areaCount() const { return qsizetype(m_series.size()); }
    qsizetype pointCount() const;
    // Points one area may hold now.
    int perAreaCap() const;
    // Bytes held, from the containers' capacities: points, hash nodes and keys.
    size_t bytesHeld() const;

private:
#pragma pack(push, 2)
    struct Packed {
        qint32 sec; // seconds after m_baseSec
        quint16 value; // index quantised to 14 bits, the status in the top two
    };
#pragma pack(pop)
    static_assert(sizeof(Packed) == 6);

    struct Series {
        QString areaCN;
        std::vector<Packed> points;
        qint32 lastSeen = 0; // seconds after m_baseSec
    };

    static quint16 pack(std::optional<double> index, AlertStatus status);
    TrendPoint unpack(const Packed &point) const;
    qint32 secondsOf(qint64 timeMs) const;
    // Thins the older half until the series holds fewer than `limit` points.
    static void thin(std::vector<Packed> &points, size_t limit);

    Series &seriesOf(const QString &areaCN);

    // In the order first seen; answers keep their order, so the series after
    // the one last recorded is the first place to look.
    std::vector<Series> m_series;
    QHash<QString, qsizetype> m_index;
    size_t m_next = 0;
    std::optional<qint64> m_baseSec;
};

} // namespace vantra

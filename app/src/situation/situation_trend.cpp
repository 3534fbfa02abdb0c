/*
 * Keeps, for each area, a compact history of its index and alert status for charts. Each point is
 * a 16-bit packed value plus whole seconds counted from a base second that the first record sets.
 * record() stores a point only when the value changed and thins the series so that all areas share
 * one overall point budget. prune() drops points older than maxAgeMs and areas left out of the
 * latest answer. It also rewinds the cursor that seriesOf() uses to find areas arriving in their
 * previous order.
 */
#include "situation_trend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantra {

namespace {

// The low 14 bits hold the index and the top two bits hold the status.
constexpr quint16 indexMask = 0x3FFF;
constexpr quint16 absentIndex = indexMask; // 0..16382 carry 0..1
// For example, an index of 0.5 becomes lround(0.5 × 16382) = 8191.
constexpr double indexSteps = absentIndex - 1;
// Header of a QString's data block on a 64-bit build (reference count, flags, allocation).
constexpr size_t stringHeader = 16;

// Rounds toward negative infinity, so a time before the epoch falls in its own second: -1500 ms
// gives -1 from the division, and the non-zero remainder lowers it to -2.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

// A missing, NaN or out-of-range index stores absentIndex. Index 0.5 with status 2 packs to 8191 |
// 32768 = 40959.
quint16 SituationTrend::pack(std::optional<double> index, AlertStatus status)
{
    quint16 value = absentIndex;
    if (index && *index >= 0 && *index <= 1)
        value = quint16(std::lround(*index * indexSteps));
    return quint16(value | (quint16(status) << 14));
}

TrendPoint SituationTrend::unpack(const Packed &point) const
{
    TrendPoint result;
    result.timeMs = (m_baseSec.value_or(0) + point.sec) * 1000;
    const quint16 index = point.value & indexMask;
    if (index != absentIndex)
        result.index = index / indexSteps;
    result.status = AlertStatus(point.value >> 14);
    return result;
}

// Clamped so that a time far from the base second saturates instead of wrapping when narrowed to
// 32 bits.
qint32 SituationTrend::secondsOf(qint64 timeMs) const
{
    const qint64 seconds = floorDiv(timeMs, 1000) - m_baseSec.value_or(0);
    return qint32(
        std::clamp<qint64>(seconds, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Each pass keeps the first point, every second point of the older half and the whole newer half.
// For 10 points, half is 5: indices 0, 2 and 4 stay in front, then 5..9 move down behind them,
// leaving 8.
void SituationTrend::thin(std::vector<Packed> &points, size_t limit)
{
    while (points.size() > limit && points.size() > 2) {
        const size_t half = points.size() / 2;
        // The first point stays, so the chart still starts where the session did.
        size_t out = 1;
        for (size_t i = 2; i < half; i += 2)
            points[out++] = points[i];
        const auto tail = points.begin() + std::ptrdiff_t(half);
        const auto end = std::move(tail, points.end(), points.begin() + std::ptrdiff_t(out));
        points.erase(end, points.end());
    }
}

// The series count is at least 1, so an empty trend still gets a cap.
int SituationTrend::perAreaCap() const
{
    const qsizetype areas = std::max<qsizetype>(1, qsizetype(m_series.size()));
    return int(std::clamp<qsizetype>(maxPoints / areas, minPointsPerArea, maxPointsPerArea));
}

// Returns true only when a new point was appended.
bool SituationTrend::record(
    const QString &areaCN, qint64 timeMs, std::optional<double> index, AlertStatus status)
{
    if (!m_baseSec)
        m_baseSec = floorDiv(timeMs, 1000);
    const qint32 seen = secondsOf(timeMs);
    const quint16 value = pack(index, status);
    Series &series = seriesOf(areaCN);
    series.lastSeen = std::max(series.lastSeen, seen);
    std::vector<Packed> &points = series.points;
    const size_t cap = size_t(perAreaCap());
    if (!points.empty() && points.back().value == value) {
        // More areas than before: this one gives up its share now.
        if (points.size() > cap) {
            thin(points, cap);
            points.shrink_to_fit();
        }
        return false;
    }
    // Thinned one below the cap to leave room for the point about to be appended.
    if (points.size() >= cap)
        thin(points, cap - 1);
    // Releases memory left over from a time when fewer areas made the cap larger.
    if (points.capacity() > cap)
        points.shrink_to_fit();
    // Grows by doubling from 4 but never reserves past the cap.
    if (points.size() == points.capacity())
        points.reserve(std::min(std::max<size_t>(4, points.capacity() * 2), cap));
    qint32 sec = seen;
    // Seconds never decrease within a series, so a clock set back stores the point at the last
    // point's second.
    if (!points.empty()) {
        const qint32 last = points.back().sec; // a copy: the member is packed
        sec = std::max(sec, last);
    }
    points.push_back({ sec, value });
    return true;
}

// Tries the slot after the last one used first, so areas recorded in the same order as in the
// previous answer need no hash lookup.
SituationTrend::Series &SituationTrend::seriesOf(const QString &areaCN)
{
    size_t at = m_next;
    if (at >= m_series.size() || m_series[at].areaCN != areaCN) {
        const auto known = m_index.constFind(areaCN);
        if (known != m_index.cend()) {
            at = size_t(*known);
        } else {
            at = m_series.size();
            m_series.push_back(Series { areaCN, {}, 0 });
            m_index.insert(areaCN, qsizetype(at));
        }
    }
    m_next = at + 1;
    return m_series[at];
}

void SituationTrend::prune(qint64 nowMs)
{
    // Rewinds the cursor so the next answer's first area is looked for in slot 0.
    m_next = 0;
    if (!m_baseSec)
        return;
    const qint32 now = secondsOf(nowMs);
    const qint32 oldest = secondsOf(nowMs - maxAgeMs);
    size_t out = 0;
    for (size_t i = 0; i < m_series.size(); ++i) {
        Series &series = m_series[i];
        std::vector<Packed> &points = series.points;
        // Points are in non-decreasing seconds, so everything before the first recent point is
        // old.
        const auto kept
            = std::find_if(points.begin(), points.end(), [&](const Packed &p) { return p.sec >= oldest; });
        points.erase(points.begin(), kept);
        // An area the answer no longer had; or one whose last change is older than a day,
        // which starts again with its next value.
        if (series.lastSeen < now || points.empty())
            continue;
        if (out != i)
            m_series[out] = std::move(series);
        ++out;
    }
    // Nothing was removed, so the existing positions in m_index stay valid.
    if (out == m_series.size())
        return;
    m_series.erase(m_series.begin() + std::ptrdiff_t(out), m_series.end());
    // Removed series shifted the positions of the remaining ones, so the index is rebuilt.
    m_index.clear();
    m_index.reserve(qsizetype(m_series.size()));
    for (size_t i = 0; i < m_series.size(); ++i)
        m_index.insert(m_series[i].areaCN, qsizetype(i));
}

void SituationTrend::clear()
{
    m_series = {};
    m_index = {};
    m_next = 0;
    m_baseSec.reset();
}

// An unknown area yields an empty list.
QList<TrendPoint> SituationTrend::points(const QString &areaCN) const
{
    QList<TrendPoint> result;
    const auto it = m_index.constFind(areaCN);
    if (it == m_index.cend())
        return result;
    const Series &series = m_series[size_t(*it)];
    result.reserve(qsizetype(series.points.size()));
    for (const Packed &point : series.points)
        result.append(unpack(point));
    return result;
}

qsizetype SituationTrend::pointCount() const
{
    qsizetype count = 0;
    for (const Series &series : m_series)
        count += qsizetype(series.points.size());
    return count;
}

size_t SituationTrend::bytesHeld() const
{
    // Every bucket counted as a full node: an upper bound of what the hash allocates.
    size_t bytes = sizeof(*this) + m_series.capacity() * sizeof(Series)
        + size_t(m_index.capacity()) * (sizeof(QString) + sizeof(qsizetype) + 1);
    for (const Series &series : m_series) {
        bytes += series.points.capacity() * sizeof(Packed);
        // Each name is counted as its data header plus its characters and a terminator.
        bytes += stringHeader + size_t(series.areaCN.capacity() + 1) * sizeof(QChar);
    }
    return bytes;
}

} // namespace vantra

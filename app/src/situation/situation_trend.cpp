#include "situation_trend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantra {

namespace {

constexpr quint16 indexMask = 0x3FFF;
constexpr quint16 absentIndex = indexMask; // 0..16382 carry 0..1
constexpr double indexSteps = absentIndex - 1;
// Header of a QString's data block on a 64-bit build (reference count, flags, allocation).
constexpr size_t stringHeader = 16;

qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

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

qint32 SituationTrend::secondsOf(qint64 timeMs) const
{
    const qint64 seconds = floorDiv(timeMs, 1000) - m_baseSec.value_or(0);
    return qint32(
        std::clamp<qint64>(seconds, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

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

int SituationTrend::perAreaCap() const
{
    const qsizetype areas = std::max<qsizetype>(1, m_series.size());
    return int(std::clamp<qsizetype>(maxPoints / areas, minPointsPerArea, maxPointsPerArea));
}

bool SituationTrend::record(
    const QString &areaCN, qint64 timeMs, std::optional<double> index, AlertStatus status)
{
    if (!m_baseSec)
        m_baseSec = floorDiv(timeMs, 1000);
    const qint32 seen = secondsOf(timeMs);
    const quint16 value = pack(index, status);
    Series &series = m_series[areaCN];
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
    if (points.size() >= cap)
        thin(points, cap - 1);
    if (points.capacity() > cap)
        points.shrink_to_fit();
    if (points.size() == points.capacity())
        points.reserve(std::min(std::max<size_t>(4, points.capacity() * 2), cap));
    qint32 sec = seen;
    if (!points.empty()) {
        const qint32 last = points.back().sec; // a copy: the member is packed
        sec = std::max(sec, last);
    }
    points.push_back({ sec, value });
    return true;
}

void SituationTrend::prune(qint64 nowMs)
{
    if (!m_baseSec)
        return;
    const qint32 now = secondsOf(nowMs);
    const qint32 oldest = secondsOf(nowMs - maxAgeMs);
    for (auto it = m_series.begin(); it != m_series.end();) {
        std::vector<Packed> &points = it->points;
        const auto kept
            = std::find_if(points.begin(), points.end(), [&](const Packed &p) { return p.sec >= oldest; });
        points.erase(points.begin(), kept);
        // An area the answer no longer had; or one whose last change is older than a day,
        // which starts again with its next value.
        if (it->lastSeen < now || points.empty())
            it = m_series.erase(it);
        else
            ++it;
    }
}

void SituationTrend::clear()
{
    m_series = {};
    m_baseSec.reset();
}

QList<TrendPoint> SituationTrend::points(const QString &areaCN) const
{
    QList<TrendPoint> result;
    const auto it = m_series.constFind(areaCN);
    if (it == m_series.cend())
        return result;
    result.reserve(qsizetype(it->points.size()));
    for (const Packed &point : it->points)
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
    size_t bytes = sizeof(*this) + size_t(m_series.capacity()) * (sizeof(QString) + sizeof(Series) + 1);
    for (auto it = m_series.cbegin(); it != m_series.cend(); ++it) {
        bytes += it->points.capacity() * sizeof(Packed);
        bytes += stringHeader + size_t(it.key().capacity() + 1) * sizeof(QChar);
    }
    return bytes;
}

} // namespace vantra

/*
 * Turns a list of timed index points into step polylines and paints them over dashed threshold
 * lines. TrendChart is the QML item that fetches one area's points, end time and thresholds from a
 * SituationService. reload is the hub: it re-attaches to the current service through follow,
 * replaces the cached data, notifies and schedules a paint. It is also the slot for the service's
 * trendChanged, so each new trend refreshes the item. Theme changes only repaint with other
 * colours.
 */
#include "trend_chart.h"

#include "common/styling/label_format.h"
#include "common/styling/styles.h"
#include "src/situation/situation_service.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace vantra {

namespace {

constexpr qreal lineWidth = 2;

double channel(double c)
{
    // Linearises one 0..1 sRGB channel: small values scale linearly, the rest follow the 2.4 power
    // curve.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // A weighted sum of the linear channels; alpha is ignored.
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

TrendChartColors TrendChartColors::forTheme(bool dark)
{
    // Blue 800 on the light surfaces, blue 200 on the dark ones.
    return { dark ? QColor::fromRgb(0x90CAF9) : QColor::fromRgb(0x1565C0),
        withAlpha(StatusColors::statusYellow, 170), withAlpha(StatusColors::statusRed, 150) };
}

TrendChartColors TrendChartColors::forPrint()
{
    // Print uses full-strength threshold colours, while the theme variant lowers their alpha to
    // 170 and 150.
    return { QColor::fromRgb(0x0D47A1), StatusColors::statusYellow, StatusColors::statusRed };
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 offsets keep the ratio finite: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<QPolygonF> trendPolylines(
    const QList<TrendPoint> &points, const QRectF &rect, std::optional<qint64> endMs)
{
    QList<QPolygonF> lines;
    if (points.size() < 2)
        return lines;
    const qint64 first = points.first().timeMs;
    // endMs can only lengthen the time axis, never cut it short.
    const qint64 last = std::max(points.last().timeMs, endMs.value_or(points.last().timeMs));
    // With all points at one time, x would divide by zero, so nothing is drawn.
    if (last <= first)
        return lines;
    auto x = [&](qint64 time) {
        return rect.left() + double(time - first) / double(last - first) * rect.width();
    };
    // Indices are clamped to 0..1, so values out of range run along the edge.
    auto y = [&](double index) { return rect.bottom() - std::clamp(index, 0.0, 1.0) * rect.height(); };

    QPolygonF line;
    auto add = [&](QPointF point) {
        // Consecutive duplicate points are dropped. For example, the last point adds the same
        // point twice when no later end time exists.
        if (line.isEmpty() || line.last() != point)
            line.append(point);
    };
    auto flush = [&] {
        // A run shorter than two points draws nothing and is discarded.
        if (line.size() >= 2)
            lines.append(line);
        line.clear();
    };
    for (qsizetype i = 0; i < points.size(); ++i) {
        const TrendPoint &point = points[i];
        if (!point.index) {
            flush();
            continue;
        }
        // Each index holds until the next point's time. With a rect 100 wide and 100 high at the
        // origin, points (t 0, 0.2) and (t 10, 0.5) and endMs 20 give (0,80) (50,80) (50,50)
        // (100,50).
        const qint64 until = i + 1 < points.size() ? points[i + 1].timeMs : last;
        add({ x(point.timeMs), y(*point.index) });
        add({ x(until), y(*point.index) });
    }
    flush();
    return lines;
}

void paintTrendChart(QPainter &painter, const QRectF &rect, const QList<TrendPoint> &points,
    SituationThreshold threshold, const TrendChartColors &colors, std::optional<qint64> endMs)
{
    const QList<QPolygonF> lines = trendPolylines(points, rect, endMs);
    if (lines.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    auto thresholdLine = [&](double bound, const QColor &color) {
        // The range test is negated so that NaN also skips the line.
        if (!(bound >= 0 && bound <= 1))
            return;
        QPen pen(color, 1, Qt::DashLine);
        // A cosmetic pen keeps the dashes one device pixel wide under any transform.
        pen.setCosmetic(true);
        painter.setPen(pen);
        const double at = rect.bottom() - bound * rect.height();
        painter.drawLine(QPointF(rect.left(), at), QPointF(rect.right(), at));
    };
    thresholdLine(threshold.yellow, colors.yellowThreshold);
    thresholdLine(threshold.red, colors.redThreshold);

    // The thresholds are drawn first so the index line lies on top.
    QPen pen(colors.line, lineWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    for (const QPolygonF &line : lines)
        painter.drawPolyline(line);
    painter.restore();
}

TrendChart::TrendChart(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(120, 32);
    setAntialiasing(true);
}

SituationService *TrendChart::source() const
{
    // Null when no service is set and the process-wide one isn't ready yet.
    return m_service ? m_service.data() : SituationService::instanceIfReady();
}

void TrendChart::setAreaCN(const QString &areaCN)
{
    if (m_areaCN == areaCN)
        return;
    m_areaCN = areaCN;
    emit areaCNChanged();
    reload();
}

void TrendChart::setService(SituationService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    emit serviceChanged();
    reload();
}

void TrendChart::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit darkChanged();
    update();
}

void TrendChart::follow()
{
    SituationService *service = source();
    // Reconnects only when the target changed or there is no connection. m_followed becomes null
    // if that service is destroyed.
    if (m_followed == service && m_connection)
        return;
    disconnect(m_connection);
    m_followed = service;
    if (service)
        m_connection = connect(service, &SituationService::trendChanged, this, &TrendChart::reload);
}

void TrendChart::reload()
{
    follow();
    // Cleared first, so a missing service or an empty area leaves an empty chart instead of old
    // data.
    m_points.clear();
    m_endMs.reset();
    m_threshold = {};
    if (SituationService *service = m_followed.data(); service && !m_areaCN.isEmpty()) {
        m_points = service->trend().points(m_areaCN);
        m_endMs = service->lastDataMs();
        if (const Area *area = service->getAreaByCN(m_areaCN))
            m_threshold = area->threshold();
    }
    emit trendChanged();
    update();
}

QRectF TrendChart::plotRect() const
{
    const qreal inset = lineWidth / 2;
    // Inset by 1 so the 2-wide line fits at the edges: 120 × 32 gives (1, 1, 118, 30).
    return QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
}

void TrendChart::paint(QPainter *painter)
{
    paintTrendChart(*painter, plotRect(), m_points, m_threshold, TrendChartColors::forTheme(m_dark), m_endMs);
}

QString TrendChart::summary() const
{
    std::optional<double> first, last, lowest, highest;
    // Points without an index are skipped. Indices 0.4, none, 0.7, 0.3 give "from 0.4 to 0.3,
    // lowest 0.3, highest 0.7".
    for (const TrendPoint &point : m_points) {
        if (!point.index)
            continue;
        const double index = *point.index;
        first = first.value_or(index);
        last = index;
        lowest = std::min(lowest.value_or(index), index);
        highest = std::max(highest.value_or(index), index);
    }
    // Needs two points, as drawn does, and at least one index.
    if (!drawn() || !first)
        return QCoreApplication::translate("TrendChart", "Not enough values yet");
    const QLocale locale = LabelFormats::fromSystemService().decimal;
    return QCoreApplication::translate("TrendChart", "From %1 to %2, lowest %3, highest %4")
        .arg(formatIndexValue(*first, locale), formatIndexValue(*last, locale),
            formatIndexValue(*lowest, locale), formatIndexValue(*highest, locale));
}

} // namespace vantra

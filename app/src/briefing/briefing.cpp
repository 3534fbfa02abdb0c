/*
 * Turns one area's situation into a multi-page A4 PDF. snapshot gathers every translated text, the
 * session trend, map polygons, the factor tree and signal tables, so writing needs nothing else.
 * write feeds them into Layout as unbreakable Blocks, each with a height and a paint closure. It
 * then assigns every block a page and top in one pass and paints them in a second, adding a "page
 * n of m" footer once the total is known. writeBriefingFile wraps write in a QSaveFile and turns
 * failures into messages.
 */
#include "briefing.h"

#include "common/styling/label_format.h"
#include "common/styling/styles.h"
#include "common/widgets/map/map_labels.h"
#include "common/widgets/trend_chart.h"
#include "pages/map/map_view.h"
#include "src/situation/situation_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vantra {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Briefing", text);
}

QString indexText(std::optional<double> value, const QLocale &decimal)
{
    // An en dash stands in for a missing value.
    return value ? formatIndexValue(*value, decimal) : QStringLiteral("\u2013");
}

QString dateTimeText(const QDateTime &time)
{
    // Times are shown in the local zone with the shared label format.
    return formatLabel(QVariant(time.toLocalTime()));
}

// Children in the order the situation view shows them: by display name, code unit by code unit.
QList<Factor *> sortedFactors(const QList<Factor *> &factors)
{
    // stable_sort keeps factors with equal names in their input order, and QString's < compares
    // UTF-16 code units.
    QList<Factor *> sorted = factors;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const Factor *a, const Factor *b) { return a->displayName() < b->displayName(); });
    return sorted;
}

bool isLeafClass(FactorClass factorClass)
{
    return factorClass == FactorClass::event || factorClass == FactorClass::measurement
        || factorClass == FactorClass::state;
}

void addFactors(BriefingSnapshot &snapshot, const SituationService &service, const QList<Factor *> &factors,
    int depth, const QLocale &decimal)
{
    // Depth-first, parent before children: A with children C and B yields rows A (0), B (1), C
    // (1). Only event, measurement and state factors add signal tables, one per signal data entry.
    for (const Factor *factor : sortedFactors(factors)) {
        snapshot.factors.append({ depth, factor->displayName(), factor->getStatusLabel(false),
            indexText(factor->statusValue(), decimal), factor->getStatusColor() });
        if (isLeafClass(factor->factorClass())) {
            for (const FactorSignalDataPtr &signal : service.getFactorSignalData(factor->canonicalName()))
                snapshot.signalTables.append({ factor->displayName(), SignalPresentation::cardTitle(*signal),
                    SignalPresentation::tableRows(*signal, factor->factorClass()) });
        }
        addFactors(snapshot, service, factor->factors(), depth + 1, decimal);
    }
}

// Points → device units of the writer.
struct Units {
    // Device units per point; write sets this to 300 / 72, about 4.17.
    double perPoint = 1;
    double operator()(double points) const { return points * perPoint; }
};

QFont font(double points, QFont::Weight weight = QFont::Normal)
{
    // Every text uses one family; only size and weight vary.
    QFont result(QStringLiteral("Roboto"));
    result.setPointSizeF(points);
    result.setWeight(weight);
    // Without ligatures: a reader searching or copying "Traffic" finds it.
    result.setStyleStrategy(QFont::PreferNoShaping);
    return result;
}

const QColor ink = QColor::fromRgba(0xFF212121);
const QColor muted = QColor::fromRgba(0xFF616161);
const QColor rule = QColor::fromRgba(0xFFBDBDBD);
const QColor headerFill = QColor::fromRgba(0xFFEEEEEE);

// A piece of a page that is never split: its height and how it paints at a given top.
struct Block {
    double height = 0;
    // Called with the block's top on its page; it must stay within height.
    std::function<void(QPainter &, double top)> paint;
    // Printed on the same page as the next block (headings).
    bool keepWithNext = false;
    // Blocks of one group (a signal table) start a new page together when they fit on one.
    int group = -1;
};

// Collects blocks top to bottom in device units of the writer; width is the printable page width.
// Nothing is painted until write walks the blocks.
class Layout {
public:
    Layout(QPdfWriter &writer, Units u)
        : m_writer(writer)
        , u(u)
        , width(writer.width())
    {
    }

    double textHeight(const QFont &f, const QString &text, double w, int flags = Qt::TextWordWrap) const
    {
        if (text.isEmpty())
            return 0;
        QFontMetricsF metrics(f, &m_writer);
        // The 1e7 height leaves wrapping effectively unbounded; empty text is given a height of 0,
        // so its block holds only spaceAfter.
        return metrics.boundingRect(QRectF(0, 0, w, 1e7), flags, text).height();
    }

    void text(
        const QFont &f, const QString &text, QColor color, double spaceAfter = 0, bool keepWithNext = false)
    {
        const double w = width;
        const double h = textHeight(f, text, w);
        // The block's height includes spaceAfter, but the text is drawn only in the first h units,
        // which leaves the space blank below.
        blocks.push_back({ h + u(spaceAfter),
            [f, text, color, w, h](QPainter &painter, double top) {
                painter.setFont(f);
                painter.setPen(color);
                painter.drawText(QRectF(0, top, w, h), Qt::TextWordWrap, text);
            },
            keepWithNext });
    }

    void space(double points)
    {
        blocks.push_back({ u(points), [](QPainter &, double) {}, false });
    }

    // A table row: cells side by side with the given widths (fractions of the page width).
    void row(const QStringList &cells, const QList<double> &fractions, const QFont &f,
        QColor fill = Qt::transparent, double indent = 0, std::optional<QColor> dot = std::nullopt,
        int dotColumn = -1)
    {
        // Each cell is padded by 3 points, and the first cell is also shifted by indent. The dot
        // column reserves 10 points for its dot. Text width never drops below 10 points, even when
        // a deep indent eats the column. The row is as tall as its tallest wrapped cell plus
        // padding above and below.
        const double pad = u(3);
        const double dotSpace = u(10);
        QList<QRectF> rects;
        double x = 0;
        double h = 0;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const double cw = width * fractions[i];
            double left = x + pad + (i == 0 ? indent : 0) + (i == dotColumn && dot ? dotSpace : 0);
            const double tw = std::max(u(10), x + cw - pad - left);
            rects.append(QRectF(left, 0, tw, 0));
            h = std::max(h, textHeight(f, cells[i], tw));
            x += cw;
        }
        h += 2 * pad;
        const double w = width;
        blocks.push_back({ h,
            [=, this](QPainter &painter, double top) {
                if (fill != Qt::transparent)
                    painter.fillRect(QRectF(0, top, w, h), fill);
                painter.setFont(f);
                painter.setPen(ink);
                for (qsizetype i = 0; i < cells.size(); ++i) {
                    QRectF r = rects[i];
                    r.moveTop(top + pad);
                    r.setHeight(h - 2 * pad);
                    if (i == dotColumn && dot) {
                        // A 7-point dot is centred on the first text line, not on the whole cell.
                        const double d = u(7);
                        painter.setBrush(*dot);
                        painter.setPen(QPen(ink, u(0.4)));
                        const double lineHeight = QFontMetricsF(f, &m_writer).height();
                        painter.drawEllipse(
                            QRectF(r.left() - dotSpace, r.top() + (lineHeight - d) / 2, d, d));
                        painter.setBrush(Qt::NoBrush);
                        painter.setPen(ink);
                    }
                    painter.drawText(r, Qt::TextWordWrap, cells[i]);
                }
                painter.setPen(QPen(rule, u(0.5)));
                // Each row ends with a rule across the full width at its bottom edge.
                painter.drawLine(QPointF(0, top + h), QPointF(w, top + h));
            },
            false });
    }

    void custom(double heightPoints, std::function<void(QPainter &, QRectF)> paint)
    {
        const double h = u(heightPoints);
        const double w = width;
        // The callback receives the block's full-width rectangle at its current top.
        blocks.push_back({ h,
            [w, h, paint](QPainter &painter, double top) { paint(painter, QRectF(0, top, w, h)); }, false });
    }

    QPdfWriter &m_writer;
    Units u;
    double width;
    std::vector<Block> blocks;
};

QPointF toPage(const MapPoint &p, const MapBounds &bounds, double scale, const QPointF &origin)
{
    // One scale for both axes keeps proportions; y is not flipped, so map y grows downward like
    // the page.
    return { origin.x() + (p.x - bounds.minX) * scale, origin.y() + (p.y - bounds.minY) * scale };
}

QPainterPath pathOf(const MapShape &shape, const MapBounds &bounds, double scale, const QPointF &origin)
{
    QPainterPath path;
    // Odd-even filling makes inner rings punch holes in outer ones.
    path.setFillRule(Qt::OddEvenFill);
    const std::vector<MapPoint> &points = shape.points();
    const std::vector<uint32_t> &starts = shape.ringStarts();
    // ringStarts lists each ring's first point plus a final end index, so n entries make n − 1
    // rings. Fewer than two entries draw nothing.
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
        for (uint32_t i = starts[r]; i < starts[r + 1]; ++i) {
            const QPointF q = toPage(points[i], bounds, scale, origin);
            if (i == starts[r])
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        path.closeSubpath();
    }
    return path;
}

void paintMap(QPainter &painter, const QRectF &rect, const BriefingSnapshot &snapshot, Units u)
{
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, Qt::white);
    painter.fillRect(rect, MapView::backdropColor);
    MapBounds bounds;
    // The view is fitted to the union of the areas' bounds, not to the background.
    for (const BriefingSnapshot::MapArea &area : snapshot.mapAreas) {
        const MapBounds &b = area.shape->bounds();
        bounds.extend({ b.minX, b.minY });
        bounds.extend({ b.maxX, b.maxY });
    }
    if (!bounds.isEmpty()) {
        // A margin around the areas; the scale keeps the map's proportions.
        const double margin = std::max(bounds.width(), bounds.maxY - bounds.minY) * 0.04;
        bounds.minX -= margin;
        bounds.maxX += margin;
        bounds.minY -= margin;
        bounds.maxY += margin;
        const double scale
            = std::min(rect.width() / bounds.width(), rect.height() / (bounds.maxY - bounds.minY));
        const QPointF origin(rect.center().x() - bounds.width() * scale / 2,
            rect.center().y() - (bounds.maxY - bounds.minY) * scale / 2);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const MapPolygon &polygon : snapshot.mapBackground) {
            // Background polygons outside the padded view are skipped.
            if (polygon.shape && polygon.shape->bounds().intersects(bounds))
                painter.fillPath(pathOf(*polygon.shape, bounds, scale, origin), polygon.fillColor);
        }
        for (const BriefingSnapshot::MapArea &area : snapshot.mapAreas) {
            const QPainterPath path = pathOf(*area.shape, bounds, scale, origin);
            painter.fillPath(path, area.fill);
            QPen pen(area.border, u(area.borderWidth * 0.35));
            pen.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(path, pen);
        }
        // Labels last, over every outline; one that finds no room is left out unless it is the area's.
        const QFont labelFont = font(7.5, QFont::Medium);
        const QFontMetricsF metrics(labelFont, painter.device());
        for (const BriefingSnapshot::MapArea &area : snapshot.mapAreas) {
            if (area.label.isEmpty())
                continue;
            // labelDistance is in map units; twice it, times the scale, is the room the label gets
            // on the page.
            const double room = 2 * area.shape->labelDistance() * scale;
            const LabelLayout layout = fitLabel(
                area.label, room, [&metrics](const QString &line) { return metrics.horizontalAdvance(line); },
                metrics.height(), 0.7);
            if (!layout.fits && !area.main)
                continue;
            QFont f = labelFont;
            f.setPointSizeF(labelFont.pointSizeF() * layout.scale);
            const QFontMetricsF m(f, painter.device());
            const QPointF centre = toPage(area.shape->labelPoint(), bounds, scale, origin);
            // A path's text is set at the font's size for the screen: scaled to the page's units.
            const double k = m.height() / QFontMetricsF(f).height();
            QPainterPath text;
            const double total = m.height() * layout.lines.size();
            for (qsizetype i = 0; i < layout.lines.size(); ++i) {
                const QString &line = layout.lines[i];
                QPainterPath glyphs;
                glyphs.addText(QPointF(0, 0), f, line);
                QTransform place;
                // Each line is centred horizontally on the label point, and the block of lines is
                // centred vertically; the baselines sit one ascent below its top and one line
                // height apart.
                place.translate(centre.x() - m.horizontalAdvance(line) / 2,
                    centre.y() - total / 2 + m.ascent() + i * m.height());
                place.scale(k, k);
                text.addPath(place.map(glyphs));
            }
            // A white halo is stroked first and the fill painted over it, so labels stay legible
            // over outlines.
            painter.strokePath(
                text, QPen(QColor(255, 255, 255, 220), u(1.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.fillPath(text, ink);
        }
    }
    painter.restore();
    // The frame is drawn after restore, outside the clip, so its full stroke shows.
    painter.setPen(QPen(rule, u(0.5)));
    painter.drawRect(rect);
}

} // namespace

QString Briefing::areaTypeName(AreaType type)
{
    switch (type) {
    case AreaType::continent:
        return tr("Continent");
    case AreaType::country:
        return tr("Country");
    case AreaType::state:
        return tr("State");
    case AreaType::state_district:
        return tr("Regional council");
    case AreaType::county:
        return tr("County");
    case AreaType::township:
        return tr("Municipality");
    case AreaType::district:
        return tr("District");
    }
    // A value outside the listed cases gives an empty name, which write then leaves out.
    return {};
}

QString Briefing::fileName(const QString &areaName, const QDateTime &time)
{
    // Characters no file system takes (and the path separators) become "_".
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    // For example, "North/East: Zone" becomes "North_East_ Zone"; simplified then trims and
    // collapses whitespace, and a name left empty becomes "area".
    QString name = areaName;
    name.replace(unsafe, QStringLiteral("_"));
    name = name.simplified();
    if (name.isEmpty())
        name = QStringLiteral("area");
    // The time is formatted as yyyy-MM-dd-HHmm in the QDateTime's own zone.
    return QStringLiteral("Vantra-") + name + QLatin1Char('-')
        + time.toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".pdf");
}

BriefingSnapshot Briefing::snapshot(const SituationService &service, const Area &area, const MapView &map,
    double mapZoom, const QString &user, const QString &versionLine, qint64 nowMs)
{
    BriefingSnapshot s;
    const QLocale decimal = LabelFormats::fromSystemService().decimal;
    s.areaCN = area.canonicalName();
    s.areaName = area.displayName();
    if (area.areaType())
        s.areaType = areaTypeName(*area.areaType());
    // Falls back from the area's evaluation time to the service's last data time, and then to a
    // dash.
    QDateTime dataTime = area.evaluationTimestamp();
    if (!dataTime.isValid() && service.lastDataMs())
        dataTime = QDateTime::fromMSecsSinceEpoch(*service.lastDataMs());
    s.dataTime
        = tr("Data as of %1").arg(dataTime.isValid() ? dateTimeText(dataTime) : QStringLiteral("\u2013"));
    s.exportTime = tr("Exported %1").arg(dateTimeText(QDateTime::fromMSecsSinceEpoch(nowMs)));
    s.user = tr("Exported by %1").arg(user.isEmpty() ? QStringLiteral("\u2013") : user);
    s.statusWord = area.getStatusLabel(false);
    s.statusColor = area.getStatusColor();
    s.index = area.statusValue();
    s.threshold = area.threshold();
    s.indexLine = tr("Situation index: %1").arg(indexText(area.statusValue(), decimal));
    s.thresholdLine = tr("Thresholds: yellow from %1, red from %2")
                          .arg(formatIndexValue(area.thresholdYellow(), decimal),
                              formatIndexValue(area.thresholdRed(), decimal));
    s.trend = service.trend().points(area.canonicalName());
    s.trendEndMs = service.lastDataMs();
    s.trendHeading = tr("Index during this session");
    s.trendEmpty = tr("Not enough values in this session for a trend yet.");

    s.mapHeading = tr("Map");
    // Each shown area comes with a flag for whether it is the exported one. Polygons without
    // points are skipped, and only polygons marked labelPart keep their label.
    for (const auto &[shown, main] : MapView::shownAreas(area, service.areas(), mapZoom)) {
        for (const AreaPolygon &polygon : map._createAreaPolygons(shown, main, false)) {
            if (!polygon.shape || polygon.shape->points().empty())
                continue;
            s.mapAreas.append({ polygon.shape, polygon.color, polygon.borderColor, polygon.borderStrokeWidth,
                polygon.labelPart ? polygon.label : QString(), main });
        }
    }
    s.mapBackground = map.backgroundPolygons(false);
    // The attribution is split on CRLF into trimmed lines, and the source note follows as the last
    // line.
    for (const QString &line : map.attribution().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        s.attribution << line.trimmed();
    s.attribution << MapView::sourceNote();

    s.factorsHeading = tr("Factors");
    s.factorColumns = { tr("Factor"), tr("Status"), tr("Index") };
    s.noFactors = tr("No factors have been loaded for this area.");
    addFactors(s, service, area.factors(), 0, decimal);
    s.signalsHeading = tr("Signals");
    s.versionLine = versionLine;
    // Both placeholders stay open, because the page count is known only after pagination in write.
    s.pageLine = tr("Page %1 of %2");
    return s;
}

void Briefing::paintTrend(QPainter &painter, const QRectF &rect, const BriefingSnapshot &snapshot)
{
    // Device units per point, taken from the painter's device so the chart matches the page
    // resolution.
    const double u = painter.device()->logicalDpiX() / 72.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The insets leave 24 points on the left for axis values and 16 below for times.
    const QRectF plot = rect.adjusted(u * 24, u * 6, -u * 6, -u * 16);
    painter.setPen(QPen(rule, u * 0.5));
    painter.drawRect(plot);
    painter.setFont(font(7));
    painter.setPen(muted);
    // Axis values 0, 0.5 and 1.0 are drawn at those fractions of the plot height, measured from
    // its bottom.
    for (const double v : { 0.0, 0.5, 1.0 })
        painter.drawText(QRectF(rect.left(), plot.bottom() - v * plot.height() - u * 5, u * 20, u * 10),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 1));
    // The chart's own pens are sized for the screen: a point of the page is several device units.
    painter.save();
    painter.translate(plot.topLeft());
    painter.scale(u, u);
    // Inside this scaled frame, one unit is one point, so the plot size is divided by u.
    paintTrendChart(painter, QRectF(0, 0, plot.width() / u, plot.height() / u), snapshot.trend,
        snapshot.threshold, TrendChartColors::forPrint(), snapshot.trendEndMs);
    painter.restore();
    if (!snapshot.trend.isEmpty()) {
        const auto timeText = [](qint64 ms) {
            return QLocale().toString(
                QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().time(), QLocale::ShortFormat);
        };
        // The right label shows the later of the last point's time and the service's last data
        // time.
        const qint64 last = std::max(snapshot.trend.last().timeMs, snapshot.trendEndMs.value_or(0));
        painter.setPen(muted);
        const QRectF times(plot.left(), plot.bottom() + u * 2, plot.width(), u * 12);
        painter.drawText(times, Qt::AlignLeft, timeText(snapshot.trend.first().timeMs));
        painter.drawText(times, Qt::AlignRight, timeText(last));
    }
    painter.restore();
}

int Briefing::write(const BriefingSnapshot &s, QIODevice *device)
{
    QPdfWriter writer(device);
    // At 300 dpi with margins in millimetres, Units becomes 300 / 72 device units per point.
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(16, 14, 16, 12), QPageLayout::Millimeter));
    writer.setTitle(s.areaName.isEmpty() ? QStringLiteral("Vantra") : s.areaName);
    writer.setCreator(s.versionLine);
    const Units u { writer.resolution() / 72.0 };
    Layout layout(writer, u);
    const double w = layout.width;

    // Title, times and reader.
    layout.text(font(18, QFont::Bold), s.areaName, ink, 2);
    if (!s.areaType.isEmpty())
        layout.text(font(11), s.areaType, muted, 6);
    layout.text(
        font(9), s.dataTime + QLatin1Char('\n') + s.exportTime + QLatin1Char('\n') + s.user, muted, 10);

    // Status: the word beside a circle of its colour, then index and thresholds.
    {
        const QFont word = font(15, QFont::Bold);
        const double h = layout.textHeight(word, s.statusWord, w);
        const QString statusWord = s.statusWord;
        const QColor color = s.statusColor;
        // The block is as tall as the status word plus 2 points, and the 12-point circle is
        // centred in it.
        layout.blocks.push_back({ h + u(2),
            [=](QPainter &painter, double top) {
                const double d = u(12);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(color);
                painter.setPen(QPen(ink, u(0.5)));
                painter.drawEllipse(QRectF(0, top + (h - d) / 2, d, d));
                painter.setBrush(Qt::NoBrush);
                painter.setFont(word);
                painter.setPen(ink);
                painter.drawText(QRectF(d + u(6), top, w - d - u(6), h), Qt::AlignVCenter, statusWord);
            },
            false });
    }
    layout.text(font(10), s.indexLine + QLatin1Char('\n') + s.thresholdLine, ink, 10);

    // The trend of the session.
    layout.text(font(12, QFont::Bold), s.trendHeading, ink, 4, true);
    // A trend line needs at least two points; otherwise only the note is printed.
    if (s.trend.size() >= 2) {
        layout.custom(110, [&s](QPainter &painter, QRectF rect) { paintTrend(painter, rect, s); });
        layout.space(10);
    } else {
        layout.text(font(9), s.trendEmpty, muted, 10);
    }

    // The map excerpt with its attribution.
    if (!s.mapAreas.isEmpty()) {
        layout.text(font(12, QFont::Bold), s.mapHeading, ink, 4, true);
        // The closures capture s by reference, which is valid because painting happens inside this
        // call.
        layout.custom(300, [&s, u](QPainter &painter, QRectF rect) { paintMap(painter, rect, s, u); });
        layout.space(2);
        layout.text(font(6.5), s.attribution.join(QLatin1Char('\n')), muted, 12);
    }

    // The factor tree, then the signal tables of the open leaf factors.
    layout.text(font(12, QFont::Bold), s.factorsHeading, ink, 4, true);
    const QList<double> factorWidths { 0.6, 0.25, 0.15 };
    if (s.factors.isEmpty()) {
        layout.text(font(9), s.noFactors, muted, 10);
    } else {
        layout.row(s.factorColumns, factorWidths, font(9, QFont::Bold), headerFill);
        for (const BriefingSnapshot::Factor &factor : s.factors)
            layout.row({ factor.name, factor.status, factor.index }, factorWidths, font(9), Qt::transparent,
                u(12) * factor.depth, factor.color, 1);
        layout.space(12);
    }
    if (!s.signalTables.isEmpty()) {
        layout.text(font(12, QFont::Bold), s.signalsHeading, ink, 4, true);
        const QList<double> signalWidths { 0.35, 0.65 };
        int group = 0;
        for (const BriefingSnapshot::SignalTable &table : s.signalTables) {
            // The title and every row of one table share a group number; the following space block
            // stays ungrouped.
            const size_t first = layout.blocks.size();
            const QString title = table.title.isEmpty()
                ? table.factor
                : table.factor + QStringLiteral(" \u2013 ") + table.title;
            layout.text(font(10, QFont::Bold), title, ink, 3, true);
            for (const SignalPresentation::Row &row : table.rows)
                layout.row({ row.label, row.values.join(QLatin1Char('\n')) }, signalWidths, font(8.5));
            for (size_t i = first; i < layout.blocks.size(); ++i)
                layout.blocks[i].group = group;
            ++group;
            layout.space(10);
        }
    }

    // Pages: a block that does not fit on the rest of a page starts the next one, and so does a
    // heading whose next block would not fit below it.
    const double footer = u(22);
    const double bottom = writer.height() - footer;
    // placed[i] holds the page and top of block i.
    std::vector<std::pair<int, double>> placed(layout.blocks.size());
    int page = 0;
    double y = 0;
    for (size_t i = 0; i < layout.blocks.size(); ++i) {
        const Block &block = layout.blocks[i];
        // A heading also needs room for the block after it.
        double needed = block.height;
        if (block.keepWithNext && i + 1 < layout.blocks.size())
            needed += layout.blocks[i + 1].height;
        // At the first block of a group, the whole table's height is required when it fits on one
        // page at all. For example, with bottom 3000 and y at 2500, a table of 800 starts a new
        // page.
        if (block.group >= 0 && (i == 0 || layout.blocks[i - 1].group != block.group)) {
            double together = 0;
            for (size_t j = i; j < layout.blocks.size() && layout.blocks[j].group == block.group; ++j)
                together += layout.blocks[j].height;
            if (together <= bottom)
                needed = std::max(needed, together);
        }
        // The y > 0 check places a block taller than a page at the top of a fresh page instead of
        // looping forever.
        if (y > 0 && y + needed > bottom) {
            ++page;
            y = 0;
        }
        placed[i] = { page, y };
        // Only the block's own height advances y, not the extra room that was reserved for what
        // follows.
        y += block.height;
    }
    const int pages = page + 1;

    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, writer.width(), writer.height()), Qt::white);
    const auto paintFooter = [&](int number) {
        painter.setPen(QPen(rule, u(0.5)));
        painter.drawLine(QPointF(0, bottom + u(8)), QPointF(w, bottom + u(8)));
        painter.setFont(font(7.5));
        painter.setPen(muted);
        const QRectF line(0, bottom + u(10), w, u(12));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, s.versionLine);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, s.pageLine.arg(number).arg(pages));
    };
    int current = 0;
    for (size_t i = 0; i < layout.blocks.size(); ++i) {
        // Pages are closed with their footer until the block's page is reached.
        while (placed[i].first > current) {
            paintFooter(current + 1);
            writer.newPage();
            ++current;
        }
        painter.save();
        layout.blocks[i].paint(painter, placed[i].second);
        painter.restore();
    }
    // The last page gets its footer after the final block.
    paintFooter(current + 1);
    painter.end();
    return pages;
}

BriefingFileResult writeBriefingFile(const BriefingSnapshot &snapshot, const QString &path)
{
    BriefingFileResult result;
    const QFileInfo target(path);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // The temporary file next to the target could not be made.
        result.error = QCoreApplication::translate("Briefing", "The folder %1 is not writable.").arg(folder);
        return result;
    }
    result.pages = Briefing::write(snapshot, &file);
    // An error during writing, or a failed commit, counts as failure; a resource error is reported
    // as a full disk.
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        const bool full = file.error() == QFileDevice::ResourceError;
        result.error = full
            ? QCoreApplication::translate("Briefing", "The disk holding %1 is full.").arg(folder)
            : QCoreApplication::translate("Briefing", "Writing to %1 failed: %2")
                  .arg(folder, file.errorString());
        // Discards the temporary file, and pages is reset to 0 so callers see that nothing was
        // written.
        file.cancelWriting();
        result.pages = 0;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace vantra

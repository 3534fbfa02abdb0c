/*
 * Unit tests for map geometry and label placement, run as a Qt test with no GUI. Each row gives
 * rings as x/y or longitude/latitude pairs, which are fed to MapShape, WebMercator,
 * signedDistance, fitLabel and keptLabelPoint. The helpers in the anonymous namespace check the
 * results by separate means: coverageProblem compares summed triangle areas with the ring areas,
 * isSimple looks for crossing edges, and a plain loop inside signedDistanceExact recomputes
 * distances bit for bit. The outline-document tests read GeoJSON assets through MapInfoProvider's
 * resource reader and turn each entry's geometry into MapShapes with shapesOf. They collect
 * failures so that one message can list up to ten keys.
 */
#include "common/widgets/map/map_geometry.h"
#include "common/widgets/map/map_labels.h"
#include "src/situation/map_info_provider.h"

#include <QJsonArray>
#include <QPolygonF>
#include <QTest>
#include <cstring>

using namespace vantra;

namespace {

std::vector<GeoCoordinate> ringOf(const QJsonArray &ring)
{
    std::vector<GeoCoordinate> points;
    for (const QJsonValue &position : ring)
        points.push_back({ position[1].toDouble(), position[0].toDouble() });
    return points;
}

// A "Polygon" geometry holds one polygon, and any other type is read as a list of polygons, as in
// a MultiPolygon. For example, a MultiPolygon of two polygons gives two shapes.
std::vector<std::unique_ptr<MapShape>> shapesOf(const QJsonObject &geometry)
{
    std::vector<std::unique_ptr<MapShape>> shapes;
    // Ring 0 of a polygon is its outer ring and rings 1 onward are holes. An empty polygon array
    // gives an empty outer ring.
    auto add = [&shapes](const QJsonArray &polygon) {
        std::vector<std::vector<GeoCoordinate>> holes;
        for (qsizetype i = 1; i < polygon.size(); ++i)
            holes.push_back(ringOf(polygon[i].toArray()));
        shapes.push_back(std::make_unique<MapShape>(ringOf(polygon[0].toArray()), std::move(holes)));
    };
    const QJsonArray coordinates = geometry.value(QLatin1String("coordinates")).toArray();
    if (geometry.value(QLatin1String("type")).toString() == QLatin1String("Polygon"))
        add(coordinates);
    else
        for (const QJsonValue &polygon : coordinates)
            add(polygon.toArray());
    return shapes;
}

// Shoelace formula over the indices [begin, end). j trails i, so the last point joins the first
// even when the ring is not closed. Coordinates are taken relative to points[begin] to keep the
// products small and reduce rounding. The result is unsigned; a unit square gives 1. On an empty
// range the loop does not run and the area is 0.
double ringArea(const std::vector<MapPoint> &points, uint32_t begin, uint32_t end)
{
    double area = 0;
    for (uint32_t i = begin, j = end - 1; i < end; j = i++)
        area += (points[j].x - points[begin].x) * (points[i].y - points[begin].y)
            - (points[i].x - points[begin].x) * (points[j].y - points[begin].y);
    return std::abs(area) / 2;
}

// The triangles cover the polygon exactly when their areas (all of one
// orientation) add up to the outer area less the holes.
QString coverageProblem(const MapShape &shape)
{
    const auto &p = shape.points();
    const auto &starts = shape.ringStarts();
    // A shape with no rings has nothing to cover, so no problem is reported.
    if (starts.empty())
        return {};
    // ringStarts holds each ring's first index plus a final end index, so ring r spans starts[r]
    // up to starts[r + 1]. Ring 0 is the outer ring and every later ring is a hole, whose area is
    // subtracted.
    double expected = ringArea(p, starts[0], starts[1]);
    for (size_t r = 1; r + 1 < starts.size(); ++r)
        expected -= ringArea(p, starts[r], starts[r + 1]);
    const auto &t = shape.triangles();
    if (t.size() % 3 != 0)
        return QStringLiteral("index count not a multiple of 3");
    double covered = 0;
    int positive = 0;
    int negative = 0;
    for (size_t i = 0; i < t.size(); i += 3) {
        const MapPoint &a = p[t[i]], &b = p[t[i + 1]], &c = p[t[i + 2]];
        const double signedArea = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        covered += std::abs(signedArea);
        positive += signedArea > 0;
        negative += signedArea < 0;
    }
    // Triangles of mixed orientation can fold over one another while their absolute areas still
    // add up to the right total, so any mix is rejected. Zero-area triangles count as neither
    // orientation.
    if (positive && negative)
        return QStringLiteral("triangles of both orientations: %1 / %2").arg(positive).arg(negative);
    // The tolerance is relative, one millionth of the expected area, because projected coordinates
    // are tiny fractions of the world. When the expected area is 0, covered must be exactly 0.
    if (std::abs(covered - expected) > 1e-6 * expected)
        return QStringLiteral("covered %1 of %2").arg(covered, 0, 'g', 12).arg(expected, 0, 'g', 12);
    return {};
}

// Collects every edge of every ring and compares all pairs, which is quadratic in the point count.
// A crossing counts only when each edge's endpoints lie strictly on opposite sides of the other
// edge's line. Shared endpoints, touching edges and collinear overlaps therefore still count as
// simple. Edges of different rings are compared too, so a hole that crosses the outer ring is
// reported.
bool isSimple(const MapShape &shape)
{
    const auto &p = shape.points();
    const auto &starts = shape.ringStarts();
    auto cross = [](const MapPoint &o, const MapPoint &a, const MapPoint &b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<std::pair<MapPoint, MapPoint>> edges;
    for (size_t r = 0; r + 1 < starts.size(); ++r)
        for (uint32_t i = starts[r]; i < starts[r + 1]; ++i)
            edges.emplace_back(p[i], p[i + 1 < starts[r + 1] ? i + 1 : starts[r]]);
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const auto &[a, b] = edges[i];
            const auto &[c, d] = edges[j];
            if (cross(c, d, a) * cross(c, d, b) < 0 && cross(a, b, c) * cross(a, b, d) < 0)
                return false;
        }
    }
    return true;
}

// Test points are written as (longitude, latitude) pairs in x/y, and are swapped into
// GeoCoordinate's {latitude, longitude} order.
std::vector<GeoCoordinate> lngLat(const QList<QPointF> &points)
{
    std::vector<GeoCoordinate> ring;
    for (const QPointF &p : points)
        ring.push_back({ p.y(), p.x() });
    return ring;
}

// A level of plane points straight from x/y pairs (rings not closed).
MapShape::Level planeLevel(const QList<QList<QPointF>> &rings)
{
    MapShape::Level level;
    // Same layout as ringStarts: a leading 0, then the end index after each ring. For example,
    // rings of 4 and 3 points give {0, 4, 7}.
    level.ringStarts.push_back(0);
    for (const auto &ring : rings) {
        for (const QPointF &p : ring)
            level.points.push_back({ p.x(), p.y() });
        level.ringStarts.push_back(uint32_t(level.points.size()));
    }
    return level;
}

// Labels measured as 8 units a character, lines 20 units high.
double eightPerCharacter(const QString &line)
{
    // QString::size counts UTF-16 units, so every character weighs the same whatever its glyph
    // width.
    return 8.0 * double(line.size());
}

} // namespace

// Each private slot is a test function. A slot named X_data fills QTest's table for X, and QFETCH
// reads that table once per row.
class TestMapGeometry : public QObject {
    Q_OBJECT

private slots:
    void projection_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // x runs from 0 at longitude -180 to 1 at 180, and y from 0 at the north edge to 1 at the
        // south edge, so the origin maps to the middle (0.5, 0.5).
        QTest::newRow("origin") << 0.0 << 0.0 << 0.5 << 0.5;
        QTest::newRow("date line") << 0.0 << 180.0 << 1.0 << 0.5;
        QTest::newRow("west") << 0.0 << -180.0 << 0.0 << 0.5;
        QTest::newRow("north edge") << WebMercator::maxLatitude << 0.0 << 0.5 << 0.0;
        // The row expects a latitude beyond maxLatitude to be clamped onto the north edge, giving
        // y 0.
        QTest::newRow("beyond the north edge") << 89.0 << 0.0 << 0.5 << 0.0;
        QTest::newRow("south edge") << -WebMercator::maxLatitude << 0.0 << 0.5 << 1.0;
        // Munich: tile 8 of zoom 4 holds x 8/16 .. 9/16, y 5/16 .. 6/16.
        QTest::newRow("Munich") << 48.137 << 11.575 << 0.532152777 << 0.3470449272;
    }
    void projection()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, x);
        QFETCH(double, y);
        const MapPoint p = WebMercator::project({ latitude, longitude });
        QVERIFY2(std::abs(p.x - x) < 1e-6 && std::abs(p.y - y) < 1e-6,
            qPrintable(QStringLiteral("%1 %2").arg(p.x).arg(p.y)));
        // The round trip is checked only inside the valid latitude range, since a clamped latitude
        // cannot come back as it was given.
        if (std::abs(latitude) <= WebMercator::maxLatitude) {
            const GeoCoordinate back = WebMercator::unproject(p);
            QVERIFY(std::abs(back.latitude - latitude) < 1e-9);
            QVERIFY(std::abs(back.longitude - longitude) < 1e-9);
        }
        // This check does not depend on the row, but it runs for every row.
        QCOMPARE(WebMercator::worldSize(3), 2048.0);
    }

    void triangulateShapes_data()
    {
        QTest::addColumn<QList<QPointF>>("outer");
        QTest::addColumn<QList<QList<QPointF>>>("holes");
        // The expected count is -1 when it is not checked. A simple ring of n distinct points
        // needs n - 2 triangles: square 4 → 2, U 8 → 6, star 10 → 8. With h holes and V points in
        // all, it needs V + 2h - 2: one hole gives 8 + 2 - 2 = 8, and two holes give 12 + 4 - 2 =
        // 14.
        QTest::addColumn<int>("triangles");
        const QList<QPointF> square { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } };
        QTest::newRow("square") << square << QList<QList<QPointF>>() << 2;
        QTest::newRow("square, other way round") << QList<QPointF> { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 },
            { 0, 0 } } << QList<QList<QPointF>>() << 2;
        // Without the closing repeat the ring still gives 2 triangles, so closing the ring is
        // optional.
        QTest::newRow("not closed") << QList<QPointF> { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }
                                    << QList<QList<QPointF>>() << 2;
        // The duplicated corner (1, 0) must not add a triangle.
        QTest::newRow("repeated points")
            << QList<QPointF> { { 0, 0 }, { 1, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } }
            << QList<QList<QPointF>>() << 2;
        QTest::newRow("U") << QList<QPointF> { { 0, 0 }, { 3, 0 }, { 3, 3 }, { 2, 3 }, { 2, 1 }, { 1, 1 },
            { 1, 3 }, { 0, 3 }, { 0, 0 } }
                           << QList<QList<QPointF>>() << 6;
        QTest::newRow("star") << QList<QPointF> { { 0, 3 }, { 1, 1 }, { 3, 1 }, { 1.5, 0 }, { 2.5, -2 },
            { 0, -0.8 }, { -2.5, -2 }, { -1.5, 0 }, { -3, 1 }, { -1, 1 }, { 0, 3 } }
                              << QList<QList<QPointF>>() << 8;
        QTest::newRow("square with a hole") << square
                                            << QList<QList<QPointF>> { { { 0.4, 0.4 }, { 0.6, 0.4 },
                                                   { 0.6, 0.6 }, { 0.4, 0.6 }, { 0.4, 0.4 } } }
                                            << 8;
        QTest::newRow("two holes side by side")
            << square
            << QList<QList<QPointF>> { { { 0.1, 0.4 }, { 0.3, 0.4 }, { 0.3, 0.6 }, { 0.1, 0.6 } },
                   { { 0.6, 0.4 }, { 0.8, 0.4 }, { 0.8, 0.6 }, { 0.6, 0.6 } } }
            << 14;
        // The hole's corner sits on the outer corner (1, 1). Only coverage is checked here, not
        // the triangle count.
        QTest::newRow("hole touching the outer corner")
            << square << QList<QList<QPointF>> { { { 0.5, 0.5 }, { 1, 1 }, { 0.5, 0.9 } } } << -1;
        // All points are collinear, so the area is zero; no triangles are expected and
        // coverageProblem then needs covered to be exactly 0.
        QTest::newRow("no area") << QList<QPointF> { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 0 } }
                                 << QList<QList<QPointF>>() << 0;
        QTest::newRow("two points") << QList<QPointF> { { 0, 0 }, { 1, 0 }, { 0, 0 } }
                                    << QList<QList<QPointF>>() << 0;
    }
    void triangulateShapes()
    {
        QFETCH(QList<QPointF>, outer);
        QFETCH(QList<QList<QPointF>>, holes);
        QFETCH(int, triangles);
        // Near Munich, a tenth of a degree wide.
        auto place = [](QList<QPointF> ring) {
            for (QPointF &p : ring)
                p = QPointF(11 + p.x() / 10, 48 + p.y() / 10);
            return lngLat(ring);
        };
        std::vector<std::vector<GeoCoordinate>> holeRings;
        for (const auto &hole : holes)
            holeRings.push_back(place(hole));
        const MapShape shape(place(outer), holeRings);
        // A negative expected count skips the count check but keeps the coverage check.
        if (triangles >= 0)
            QCOMPARE(int(shape.triangles().size() / 3), triangles);
        const QString problem = coverageProblem(shape);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Every outline shipped with the app is covered exactly.
    void triangulateOutlineDocuments_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::newRow("countries") << "laender_processed.json";
        QTest::newRow("states") << "bundeslaender_simplify20_processed.json";
        QTest::newRow("regional councils") << "regierungsbezirke_processed.json";
        QTest::newRow("counties") << "landkreise_simplify20_processed.json";
        QTest::newRow("townships of Bavaria") << "09_gemeinden_simplify20_processed.json";
        QTest::newRow("townships of Lower Saxony") << "03_gemeinden_simplify20_processed.json";
        QTest::newRow("collectives of Bavaria")
            << "09_georef-germany-verwaltungsgemeinschaft@public_processed.json";
    }
    void triangulateOutlineDocuments()
    {
        QFETCH(QString, asset);
        // The reader's result is checked for presence before it is dereferenced.
        const auto json = MapInfoProvider::resourceReader()(QStringLiteral("assets/geojson/") + asset);
        QVERIFY(json);
        const auto document = OutlineDocument::parse(*json);
        int shapes = 0;
        QStringList problems;
        for (const QString &key : document->keys()) {
            for (const auto &shape : shapesOf(document->entry(key).geometry)) {
                ++shapes;
                const QString problem = coverageProblem(*shape);
                // A ring that crosses itself (rounded source data) cannot be covered exactly.
                if (!problem.isEmpty() && isSimple(*shape))
                    problems << key + QStringLiteral(": ") + problem;
            }
        }
        // A multipolygon entry yields several shapes, so the number of shapes can only be at least
        // the number of entries.
        QVERIFY(shapes >= document->size());
        // Only the first ten problems go into the failure message, to keep it readable.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join(QLatin1Char('\n'))));
    }

    // The label point lies well inside: for a U not in its notch (where the
    // centroid falls), for a ring not in its hole. Near the equator a degree
    // is nearly the same length in both directions on the plane.
    void labelPoint_data()
    {
        QTest::addColumn<QList<QPointF>>("outer");
        QTest::addColumn<QList<QList<QPointF>>>("holes");
        QTest::addColumn<double>("radius"); // of the largest circle inside, degrees
        QTest::addColumn<QRectF>("region"); // where the point must be, longitude/latitude
        QTest::newRow("square") << QList<QPointF> { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } }
                                << QList<QList<QPointF>>() << 5.0 << QRectF(4.9, 4.9, 0.2, 0.2);
        // The base spans y 0..5, so its largest circle has radius 2.5 at y 2.5, with its centre
        // anywhere from x 2.5 to 7.5. The region allows x 2.3..7.7 and y 2.3..2.7.
        QTest::newRow("U: in the base, not in the notch") << QList<QPointF> {
            { 0, 0 }, { 10, 0 }, { 10, 20 }, { 8, 20 }, { 8, 5 }, { 2, 5 }, { 2, 20 }, { 0, 20 }, { 0, 0 }
        } << QList<QList<QPointF>>() << 2.5 << QRectF(2.3, 2.3, 5.4, 0.4);
        // The hole spans x 1..6, so the widest part is the strip x 6..10. Its circle has radius 2
        // at x 8, with y anywhere from 2 to 8.
        QTest::newRow("ring: in its widest part, not in the hole")
            << QList<QPointF> { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } }
            << QList<QList<QPointF>> { { { 1, 1 }, { 6, 1 }, { 6, 9 }, { 1, 9 }, { 1, 1 } } } << 2.0
            << QRectF(7.8, 2, 0.4, 6);
        // The band around the hole is 4 wide on every side, so the radius is 2 and the region is
        // the whole square.
        QTest::newRow("ring round a hole in its middle")
            << QList<QPointF> { { 0, 0 }, { 12, 0 }, { 12, 12 }, { 0, 12 }, { 0, 0 } }
            << QList<QList<QPointF>> { { { 4, 4 }, { 8, 4 }, { 8, 8 }, { 4, 8 }, { 4, 4 } } } << 2.0
            << QRectF(0, 0, 12, 12);
    }
    void labelPoint()
    {
        QFETCH(QList<QPointF>, outer);
        QFETCH(QList<QList<QPointF>>, holes);
        QFETCH(double, radius);
        QFETCH(QRectF, region);
        std::vector<std::vector<GeoCoordinate>> holeRings;
        for (const auto &hole : holes)
            holeRings.push_back(lngLat(hole));
        const MapShape shape(lngLat(outer), holeRings);
        // labelPoint is in projected plane units, so it is unprojected to degrees to compare with
        // the region given in longitude/latitude.
        const GeoCoordinate point = WebMercator::unproject(shape.labelPoint());
        const QString where = QStringLiteral("%1 %2").arg(point.longitude).arg(point.latitude);
        QVERIFY2(region.contains(QPointF(point.longitude, point.latitude)), qPrintable(where));
        for (const auto &hole : holes) {
            // The hole ring is tested with odd-even fill, so the point must not fall inside any
            // hole.
            QPolygonF polygon(hole.toVector());
            QVERIFY2(!polygon.containsPoint(QPointF(point.longitude, point.latitude), Qt::OddEvenFill),
                qPrintable(where));
        }
        // Close to the best, measured against the full outline.
        const double inside = signedDistance(shape.labelPoint(), shape.points(), shape.ringStarts());
        // The plane is 1 unit wide for 360 degrees of longitude, so radius / 360 converts degrees
        // to plane units. For the U, 2.5 / 360 ≈ 0.00694, and 95% of that is about 0.0066.
        QVERIFY2(inside >= radius / 360 * 0.95, qPrintable(QString::number(inside * 360)));
        // The distance the shape reports for its label point must match the recomputed one within
        // 5% of the radius.
        QVERIFY(std::abs(shape.labelDistance() - inside) < radius / 360 * 0.05);
    }

    // The distance from the outline, two edges at a time, is the plain
    // loop's to the last bit: rings of odd and even length, repeated points,
    // level edges, holes, points on corners, on edges and far away.
    void signedDistanceExact_data()
    {
        QTest::addColumn<QList<QList<QPointF>>>("rings");
        QTest::newRow("triangle") << QList<QList<QPointF>> { { { 0, 0 }, { 4, 0 }, { 0, 3 } } };
        QTest::newRow("square") << QList<QList<QPointF>> { { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } } };
        QTest::newRow("U with a repeated point and level edges") << QList<QList<QPointF>> { { { 0, 0 },
            { 10, 0 }, { 10, 0 }, { 10, 20 }, { 8, 20 }, { 8, 5 }, { 2, 5 }, { 2, 20 }, { 0, 20 } } };
        QTest::newRow("ring round a hole")
            << QList<QList<QPointF>> { { { 0, 0 }, { 12, 0 }, { 12, 12 }, { 0, 12 }, { 0, 0 } },
                   { { 4, 4 }, { 8, 4 }, { 8, 8 }, { 4, 8 } } };
        // A two-point ring still gives one segment, which is measured both ways. A one-point ring
        // is skipped by the plain loop.
        QTest::newRow("one segment and a point")
            << QList<QList<QPointF>> { { { 1, 1 }, { 3, 2 } }, { { 5, 5 } } };
        // The radius varies with i % 3 and i % 5, giving an irregular ring of 37 points with no
        // symmetry.
        QList<QPointF> wiggle;
        for (int i = 0; i < 37; ++i)
            wiggle.append(
                QPointF(std::cos(i * 0.17) * (3 + (i % 3)), std::sin(i * 0.17) * (2 + (i % 5) * 0.3)));
        QTest::newRow("irregular, 37 points") << QList<QList<QPointF>> { wiggle };
    }
    void signedDistanceExact()
    {
        QFETCH(QList<QList<QPointF>>, rings);
        std::vector<MapPoint> points;
        std::vector<uint32_t> starts { 0 };
        for (const auto &ring : rings) {
            for (const QPointF &p : ring)
                points.push_back({ 0.5 + p.x() / 1000, 0.3 + p.y() / 1000 });
            starts.push_back(uint32_t(points.size()));
        }
        // Reference version: an even-odd ray-crossing test for inside, and the minimum squared
        // distance to each edge. The result is positive inside and negative outside.
        const auto plain = [&](const MapPoint &p) {
            bool inside = false;
            double nearest = std::numeric_limits<double>::infinity();
            for (size_t r = 0; r + 1 < starts.size(); ++r) {
                // Rings with fewer than two points contribute neither crossings nor distance.
                if (starts[r + 1] - starts[r] < 2)
                    continue;
                for (uint32_t i = starts[r], j = starts[r + 1] - 1; i < starts[r + 1]; j = i++) {
                    const MapPoint &a = points[i];
                    const MapPoint &b = points[j];
                    // The strict comparison on y makes a vertex on the ray count once. The
                    // division is only reached when a.y differs from b.y, so it never divides by
                    // zero.
                    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                        inside = !inside;
                    double x = a.x, y = a.y;
                    const double dx = b.x - x, dy = b.y - y;
                    // A zero-length edge, such as one from a repeated point, is measured to its
                    // endpoint a.
                    if (dx != 0 || dy != 0) {
                        // t is where p projects onto the edge. When t ≤ 0 the nearest point stays
                        // a, when t > 1 it is b, and otherwise it lies between them.
                        const double t = ((p.x - x) * dx + (p.y - y) * dy) / (dx * dx + dy * dy);
                        if (t > 1) {
                            x = b.x;
                            y = b.y;
                        } else if (t > 0) {
                            x += dx * t;
                            y += dy * t;
                        }
                    }
                    nearest = std::min(nearest, (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y));
                }
            }
            // When no ring has two points, the result is negative infinity, meaning outside and
            // infinitely far.
            return std::isfinite(nearest) ? (inside ? 1 : -1) * std::sqrt(nearest)
                                          : -std::numeric_limits<double>::infinity();
        };
        // The probes are every vertex, every midpoint of consecutive points (including pairs
        // across ring boundaries), and a 19 × 26 grid. The grid spans about -2.8..14 by -3..22.2
        // in source units, which covers every row's extent.
        std::vector<MapPoint> probes = points;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            probes.push_back({ (points[i].x + points[i + 1].x) / 2, (points[i].y + points[i + 1].y) / 2 });
        for (int i = -3; i <= 15; ++i) {
            for (int j = -3; j <= 22; ++j)
                probes.push_back({ 0.5 + i * 0.00093, 0.3 + j * 0.00101 });
        }
        for (const MapPoint &p : probes) {
            const double expected = plain(p);
            const double got = signedDistance(p, points, starts);
            // memcmp compares bit patterns, so +0 and -0 differ and infinities must match exactly.
            // No tolerance is allowed.
            QVERIFY2(std::memcmp(&got, &expected, sizeof got) == 0,
                qPrintable(
                    QStringLiteral("%1 %2: %3 instead of %4").arg(p.x).arg(p.y).arg(got).arg(expected)));
        }
    }

    // Every outline shipped with the app has its label point inside.
    void labelPointsOfOutlineDocuments_data() { triangulateOutlineDocuments_data(); }
    void labelPointsOfOutlineDocuments()
    {
        QFETCH(QString, asset);
        const auto json = MapInfoProvider::resourceReader()(QStringLiteral("assets/geojson/") + asset);
        QVERIFY(json);
        const auto document = OutlineDocument::parse(*json);
        QStringList problems;
        for (const QString &key : document->keys()) {
            for (const auto &shape : shapesOf(document->entry(key).geometry)) {
                // Empty shapes and rings that cross themselves are skipped, since an inside label
                // point cannot be required of them.
                if (shape->points().empty() || !isSimple(*shape))
                    continue;
                // A distance of zero or less means the label point is on the outline or outside
                // it.
                if (signedDistance(shape->labelPoint(), shape->points(), shape->ringStarts()) <= 0)
                    problems << key;
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join(QLatin1Char('\n'))));
    }

    // A kept label fits its room: one line, else two, else smaller, down to the minimum.
    void fitLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("room");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("fits");
        const QString county = QStringLiteral("Landkreis Musterstadt (0.20)"); // 224 units
        QTest::newRow("fits as it is") << county << 240.0 << QStringList { county } << 1.0 << true;
        // At the first space the lines are "Landkreis" (72) and "Musterstadt (0.20)" (144); at the
        // second they are 168 and 48. The first split keeps the longest line at 144, and 144 + 2 <
        // 150.
        QTest::newRow("wrapped at the space that keeps lines shortest")
            << county << 150.0
            << QStringList { QStringLiteral("Landkreis"), QStringLiteral("Musterstadt (0.20)") } << 1.0
            << true;
        // At scale 0.75 the longest line measures 144 × 0.75 = 108, and 108 + 2 < 120.
        QTest::newRow("wrapped and smaller")
            << county << 120.0
            << QStringList { QStringLiteral("Landkreis"), QStringLiteral("Musterstadt (0.20)") } << 0.75
            << true;
        // "Berchtesgaden" measures 104. At scale 0.625 that is 65, and 65 + 2 < 80.
        QTest::newRow("one word: smaller")
            << QStringLiteral("Berchtesgaden") << 80.0 << QStringList { QStringLiteral("Berchtesgaden") }
            << 0.625 << true;
        // Even at 0.625 the longest line measures 90, far over 20, so fits is false but the layout
        // is still returned.
        QTest::newRow("too wide even so: kept at the smallest size")
            << county << 20.0
            << QStringList { QStringLiteral("Landkreis"), QStringLiteral("Musterstadt (0.20)") } << 0.625
            << false;
    }
    void fitLabel()
    {
        QFETCH(QString, text);
        QFETCH(double, room);
        QFETCH(QStringList, lines);
        QFETCH(double, scale);
        QFETCH(bool, fits);
        // Arguments: the measuring function, a line height of 20 and the smallest scale allowed,
        // 0.625.
        const LabelLayout layout = vantra::fitLabel(text, room, eightPerCharacter, 20, 0.625);
        QCOMPARE(layout.lines, lines);
        QCOMPARE(layout.scale, scale);
        QCOMPARE(layout.fits, fits);
        // Height is line height × scale × line count; for example, two lines at 0.75 give 30.
        QCOMPARE(layout.size.height(), 20 * scale * double(lines.size()));
        if (fits)
            QVERIFY(layout.size.width() + 2 < room);
    }

    // Where a kept label goes when its point is out of view.
    void keptLabelPoint_data()
    {
        QTest::addColumn<QList<QList<QPointF>>>("rings");
        QTest::addColumn<QPointF>("pole");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QPointF>("expected"); // NaN: anywhere inside the polygon and the view
        const QList<QPointF> square { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
        const double any = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("point in view: there")
            << QList<QList<QPointF>> { square } << QPointF(5, 5) << QRectF(2, 2, 6, 6) << QPointF(5, 5);
        // The view spans x -10..2 and y 3..7. The pole at (5, 5) lies to its right, so the nearest
        // point in view is (2, 5), which is inside the square.
        QTest::newRow("point right of the view: the nearest point in view")
            << QList<QList<QPointF>> { square } << QPointF(5, 5) << QRectF(-10, 3, 12, 4) << QPointF(2, 5);
        // The view shows the tops of the U's arms; the nearest point in view is in the notch.
        QTest::newRow("nearest point in view outside the polygon: a point inside in view")
            << QList<QList<QPointF>> { { { 0, 0 }, { 10, 0 }, { 10, 20 }, { 8, 20 }, { 8, 5 }, { 2, 5 },
                   { 2, 20 }, { 0, 20 } } }
            << QPointF(5, 2.5) << QRectF(0, 10, 10, 8) << QPointF(any, any);
        // The view x 20..30, y 20..30 misses the square entirely. The view corner nearest the
        // pole, (20, 20), is expected.
        QTest::newRow("polygon out of view: clamped into the view")
            << QList<QList<QPointF>> { square } << QPointF(5, 5) << QRectF(20, 20, 10, 10) << QPointF(20, 20);
    }
    void keptLabelPoint()
    {
        QFETCH(QList<QList<QPointF>>, rings);
        QFETCH(QPointF, pole);
        QFETCH(QRectF, visible);
        QFETCH(QPointF, expected);
        const MapShape::Level level = planeLevel(rings);
        MapBounds bounds;
        // The bounds are built from two opposite corners of the visible rectangle.
        bounds.extend({ visible.left(), visible.top() });
        bounds.extend({ visible.right(), visible.bottom() });
        const MapPoint point = vantra::keptLabelPoint(level, { pole.x(), pole.y() }, bounds, 0.01);
        const QString where = QStringLiteral("%1 %2").arg(point.x).arg(point.y);
        if (std::isnan(expected.x())) {
            QVERIFY2(visible.contains(QPointF(point.x, point.y)), qPrintable(where));
            // The point must lie at least 0.9 units inside the outline, not just on it.
            QVERIFY2(signedDistance(point, level.points, level.ringStarts) >= 0.9, qPrintable(where));
        } else {
            QVERIFY2(std::abs(point.x - expected.x()) < 1e-9 && std::abs(point.y - expected.y()) < 1e-9,
                qPrintable(where));
        }
    }

    // Offsetting along the miters keeps a stroke's distance to both edges.
    void miters()
    {
        const MapShape shape(
            lngLat({ { 11, 48 }, { 11.1, 48 }, { 11.1, 48.1 }, { 11, 48.1 }, { 11, 48 } }), {});
        // The closing repeat of the first point is not kept, leaving 4 points in one ring.
        QCOMPARE(shape.points().size(), size_t(4));
        QCOMPARE(shape.ringCount(), 1);
        // At a right-angle corner a miter of length √2 (1 / sin 45°) keeps an offset of one unit
        // from both edges.
        for (const MapPoint &miter : shape.miters())
            QVERIFY(std::abs(std::hypot(miter.x, miter.y) - std::sqrt(2.0)) < 1e-6);
        // A spike is limited.
        const MapShape spike(
            lngLat({ { 11, 48 }, { 11.1, 48 }, { 11.2, 48.001 }, { 11.1, 48.002 }, { 11, 48.002 } }), {});
        // The spike's sharp tip would need a very long miter, and the test expects it limited to
        // length 3.
        for (const MapPoint &miter : spike.miters())
            QVERIFY(std::hypot(miter.x, miter.y) <= 3.0 + 1e-9);
        // Centroid of a square: its middle.
        const MapPoint middle = WebMercator::project({ 48.05, 11.05 });
        QVERIFY(std::abs(shape.centroid().x - middle.x) < 1e-9);
        // x is linear in longitude, but Mercator y is not linear in latitude. The projected
        // square's centroid therefore differs slightly from the projection of latitude 48.05,
        // hence the looser tolerance.
        QVERIFY(std::abs(shape.centroid().y - middle.y) < 1e-6);
        QVERIFY(!shape.bounds().isEmpty());
    }
};

// Builds main on QCoreApplication. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMapGeometry)
#include "tst_map_geometry.moc"

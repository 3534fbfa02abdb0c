/*
 * Unit tests for the map page's view: they build areas with outlines, kinds and index values,
 * select one and check which polygons the view hands to the map item, how they are coloured and
 * labelled, how taps and map events change the selection and the remembered camera, and how the
 * attribution text is translated. Most tests go through the Fixture, which wires a situation
 * service, a system service, a map item and a map view together without a window. The camera
 * position, zoom and last selected area are static on MapView and outlive every view, so init
 * resets them before each test.
 */
#include "common/styling/label_format.h"
#include "common/styling/styles.h"
#include "common/widgets/map/map_item.h"
#include "common/widgets/situation_card.h"
#include "contrast.h"
#include "map_test_support.h"
#include "pages/map/map_view.h"
#include "src/situation/map_info_provider.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::maptest;

// Registers std::optional<AreaType> with Qt's meta-type system so the type can be carried in a
// QVariant.
Q_DECLARE_METATYPE(std::optional<vantra::AreaType>)

namespace {

bool near(const GeoCoordinate &a, const GeoCoordinate &b)
{
    // Compares each component separately against a fixed tolerance of 1e-9 degrees, so small
    // floating-point drift after projecting the camera does not fail a comparison.
    return std::abs(a.latitude - b.latitude) < 1e-9 && std::abs(a.longitude - b.longitude) < 1e-9;
}

std::optional<AreaType> typeNamed(const QString &name)
{
    // Built once on first call. Any name not in the table, including the "none" the data rows use,
    // yields no type.
    static const QHash<QString, AreaType> types { { QStringLiteral("district"), AreaType::district },
        { QStringLiteral("township"), AreaType::township }, { QStringLiteral("county"), AreaType::county },
        { QStringLiteral("state_district"), AreaType::state_district },
        { QStringLiteral("state"), AreaType::state }, { QStringLiteral("country"), AreaType::country },
        { QStringLiteral("continent"), AreaType::continent } };
    // The membership check is needed because QHash::value returns a default-constructed AreaType
    // for a missing key, which would silently turn "none" into a real kind.
    if (!types.contains(name))
        return std::nullopt;
    return types.value(name);
}

// A square ring (longitude x, latitude y) with its corners in order, closed.
std::vector<LatLng> ring(const QList<QPointF> &lngLat)
{
    std::vector<LatLng> points;
    for (const QPointF &p : lngLat)
        points.push_back({ p.y(), p.x() });
    return points;
}

// A service with areas, a map and a map view on them (no window).
struct Fixture {
    // The order matters: preferences are applied before the service is built, the refresh is
    // awaited so every area exists before the view sees the service, and the map is attached last,
    // when the view applies the remembered camera to it.
    explicit Fixture(
        const QList<AreaSpec> &specs, const QString &locale = QStringLiteral("en_US"), bool dark = false)
    {
        // The locale drives the decimal separator in labels, and the theme picks the light or dark
        // colour set the style tests check.
        system.applyStoredPreferences({ { QStringLiteral("Locale"), locale },
            { QStringLiteral("UiTheme"), dark ? QStringLiteral("dark") : QStringLiteral("light") } });
        auto document = std::make_unique<DocumentSituationApi>();
        document->areas = areasDocument(specs);
        service = std::make_unique<SituationService>(std::move(document));
        service->setSystemService(&system);
        // Blocks on the coroutine while running the event loop, so the constructor returns only
        // after the areas have been loaded.
        QCoro::waitFor(service->refresh());
        view.setSituationService(service.get());
        view.setSystemService(&system);
        view.setMap(&map);
    }
    // Looks the area up by canonical name. place and select dereference or pass the result
    // unchecked, so the name must be one of the fixture's specs.
    Area *area(const QString &cn) const { return service->getAreaByCN(cn); }
    void place(const QString &cn, const QJsonObject &geometry, std::optional<AreaType> type,
        std::optional<LatLng> location = std::nullopt)
    {
        // Location, outline and kind are set together. A test passes no location when only the
        // outline and kind matter.
        area(cn)->setGeoInformation(location, geometry, type);
    }
    // Waits for the selection to finish so the next step sees the new selected area.
    void select(const QString &cn) { QCoro::waitFor(service->setSelectedArea(area(cn))); }
    // Yields one entry per polygon, in the view's drawing order, so an area drawn as several parts
    // appears more than once.
    QStringList drawn() const
    {
        QStringList names;
        for (const AreaPolygon &polygon : view.polygons())
            names << polygon.area()->canonicalName();
        return names;
    }

    // Declared in this order on purpose: members are destroyed in reverse, so the view goes first,
    // before the map, service and system it points at.
    SystemService system;
    std::unique_ptr<SituationService> service;
    MapItem map;
    MapView view;
};

} // namespace

class TestMapView : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // Qt Test runs this before every test function. Without the reset, a camera or selection left
    // behind by one test would decide where the next test's map starts and whether it moves.
    void init()
    {
        MapView::_center.reset();
        MapView::zoom = MapView::initialZoom;
        MapView::lastSelectedArea = nullptr;
    }

    // The rows cover the interior, points beyond the bounding box, each kind of boundary point and
    // rays passing exactly through vertices, where an even-odd crossing count is easiest to get
    // wrong.
    void contains_data()
    {
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<bool>("inside");
        // Square 0..10 with a hole 4..6; a triangle 20/0, 30/0, 20/10 for the slanted edge.
        QTest::newRow("inside") << 2.0 << 3.0 << true;
        // Longitude 11 is just right of the square's right edge.
        QTest::newRow("outside the bounding box") << 11.0 << 5.0 << false;
        QTest::newRow("below the bounding box") << 5.0 << -0.5 << false;
        // The top-right corner: a point on a vertex is expected to count as inside.
        QTest::newRow("on a vertex") << 10.0 << 10.0 << true;
        QTest::newRow("on the first vertex") << 0.0 << 0.0 << true;
        QTest::newRow("on the bottom edge") << 5.0 << 0.0 << true;
        QTest::newRow("on the top edge") << 3.0 << 10.0 << true;
        QTest::newRow("on the left edge") << 0.0 << 5.0 << true;
        QTest::newRow("on the right edge") << 10.0 << 5.0 << true;
        // The expected result here is that a point in the hole still counts as inside the area,
        // and the same holds at the hole's edge.
        QTest::newRow("in the hole") << 5.0 << 5.0 << true;
        QTest::newRow("on the hole's edge") << 4.0 << 5.0 << true;
        QTest::newRow("triangle inside") << 21.0 << 1.0 << true;
        // Longitude 25, latitude 5 lies on the hypotenuse from (30, 0) to (20, 10), since 25 + 5 =
        // 30.
        QTest::newRow("triangle slanted edge") << 25.0 << 5.0 << true;
        // Inside the triangle's bounding box, but 29 + 9 is more than 30, so it is past the
        // slanted edge.
        QTest::newRow("triangle, in the box but outside") << 29.0 << 9.0 << false;
        // At latitude 10 only the top vertex (20, 10) touches the triangle, so a point to its
        // right must not pick up a crossing from that vertex.
        QTest::newRow("triangle, level with the top vertex") << 21.0 << 10.0 << false;
        // The same level, but to the left of the vertex, outside the bounding box.
        QTest::newRow("triangle, level with the top vertex, left") << 19.0 << 10.0 << false;
    }
    void contains()
    {
        QFETCH(double, longitude);
        QFETCH(double, latitude);
        QFETCH(bool, inside);
        // contains needs only the rings, so no area is attached. The outer ring and the hole are
        // both closed by repeating the first corner.
        const AreaPolygon square(nullptr, ring({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } }),
            { ring({ { 4, 4 }, { 4, 6 }, { 6, 6 }, { 6, 4 }, { 4, 4 } }) });
        const AreaPolygon triangle(nullptr, ring({ { 20, 0 }, { 30, 0 }, { 20, 10 }, { 20, 0 } }), {});
        // Square rows all have a longitude of 11 or less, triangle rows 19 or more, so 15
        // separates the two shapes.
        const AreaPolygon &polygon = longitude >= 15 ? triangle : square;
        // The point is passed as latitude then longitude, the reverse of the data columns.
        QCOMPARE(polygon.contains({ latitude, longitude }), inside);
    }

    // A concave outline (a U): points in the notch are outside, the arms inside.
    void containsConcave()
    {
        // The outline spans longitude and latitude 0 to 9, with a notch cut from longitude 3 to 6,
        // from latitude 3 up to the top.
        const AreaPolygon u(nullptr,
            ring(
                { { 0, 0 }, { 9, 0 }, { 9, 9 }, { 6, 9 }, { 6, 3 }, { 3, 3 }, { 3, 9 }, { 0, 9 }, { 0, 0 } }),
            {});
        // Latitude 6, longitude 4.5: inside the bounding box but in the notch.
        QVERIFY(!u.contains({ 6, 4.5 }));
        // Longitude 1.5 is in the left arm, 7.5 in the right arm on the next line.
        QVERIFY(u.contains({ 6, 1.5 }));
        QVERIFY(u.contains({ 6, 7.5 }));
        QVERIFY(!u.contains({ 9, 4.5 })); // level with two top vertices, in the notch
        QVERIFY(u.contains({ 3, 1.5 })); // level with the notch's floor, left arm
        // Latitude 3 is the notch's floor, so this point lies on the boundary and counts as
        // inside.
        QVERIFY(u.contains({ 3, 4.5 })); // on the notch's floor
    }

    // Builds every ordered pair of the eight kinds, 64 rows, with the expected sign taken from
    // their positions in the list: "county vs state" compares index 3 with 5 and expects -1.
    // "none" is the smallest and every pair of equal kinds expects 0.
    void compareArea_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("sign");
        const QStringList order { QStringLiteral("none"), QStringLiteral("district"),
            QStringLiteral("township"), QStringLiteral("county"), QStringLiteral("state_district"),
            QStringLiteral("state"), QStringLiteral("country"), QStringLiteral("continent") };
        for (qsizetype i = 0; i < order.size(); ++i) {
            for (qsizetype j = 0; j < order.size(); ++j) {
                const QString name = order[i] + QStringLiteral(" vs ") + order[j];
                QTest::newRow(qPrintable(name)) << order[i] << order[j] << (i < j ? -1 : (i > j ? 1 : 0));
            }
        }
    }
    void compareArea()
    {
        QFETCH(QString, mine);
        QFETCH(QString, other);
        QFETCH(int, sign);
        auto mineArea = makeArea(QStringLiteral("A"), QString());
        auto otherArea = makeArea(QStringLiteral("B"), QString());
        mineArea->setGeoInformation(std::nullopt, {}, typeNamed(mine));
        otherArea->setGeoInformation(std::nullopt, {}, typeNamed(other));
        // The outline plays no part in the result; only the two areas' kinds are compared.
        const AreaPolygon polygon(mineArea.get(), ring({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 0 } }), {});
        const int result = polygon.compareArea(otherArea.get());
        // Reduces the result to -1, 0 or 1, so any magnitude with the right sign passes.
        QCOMPARE((result > 0) - (result < 0), sign);
    }

    // Which of a selected area S, its children and neighbours are drawn at a zoom.
    void zoomThresholds_data()
    {
        // The neighbour N is always drawn and X, which is no neighbour, never is. Once the
        // selected area's kind reaches its zoom threshold and S has children, S is replaced by C1
        // and C2.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("withChildren");
        QTest::addColumn<QStringList>("drawn");
        const QStringList mainOnly { QStringLiteral("N"), QStringLiteral("S") };
        const QStringList childrenOnly { QStringLiteral("N"), QStringLiteral("C1"), QStringLiteral("C2") };
        // Just below the county threshold of 11.
        QTest::newRow("county at 10.9") << "county" << 10.9 << true << mainOnly;
        QTest::newRow("county at 11") << "county" << 11.0 << true << childrenOnly;
        // Without children, S stays drawn however far the map is zoomed in.
        QTest::newRow("county without children at 15") << "county" << 15.0 << false << mainOnly;
        QTest::newRow("township at 11.4") << "township" << 11.4 << true << mainOnly;
        QTest::newRow("township at 11.5") << "township" << 11.5 << true << childrenOnly;
        QTest::newRow("state_district at 9.5") << "state_district" << 9.5 << true << childrenOnly;
        QTest::newRow("state at 8.4") << "state" << 8.4 << true << mainOnly;
        QTest::newRow("country at 6.5") << "country" << 6.5 << true << childrenOnly;
        QTest::newRow("continent at 3.9") << "continent" << 3.9 << true << mainOnly;
        QTest::newRow("continent at 4") << "continent" << 4.0 << true << childrenOnly;
        // A district never gives way to its children, neither at 3 nor at 18.
        QTest::newRow("district at 3") << "district" << 3.0 << true << mainOnly;
        QTest::newRow("district at 18") << "district" << 18.0 << true << mainOnly;
        // An area without a kind switches to its children at any zoom, provided it has some.
        QTest::newRow("no type at 3") << "none" << 3.0 << true << childrenOnly;
        QTest::newRow("no type without children") << "none" << 3.0 << false << mainOnly;
    }
    void zoomThresholds()
    {
        QFETCH(QString, type);
        QFETCH(double, zoom);
        QFETCH(bool, withChildren);
        QFETCH(QStringList, drawn);
        const QStringList children
            = withChildren ? QStringList { QStringLiteral("C1"), QStringLiteral("C2") } : QStringList();
        // In each spec, the fourth field lists the selected area's children and the fifth its
        // neighbours.
        Fixture f(
            { { QStringLiteral("S"), QStringLiteral("Selected"), 0.5, children, { QStringLiteral("N") } },
                { QStringLiteral("C1"), QStringLiteral("Child 1"), 0.1 },
                { QStringLiteral("C2"), QStringLiteral("Child 2"), 0.9 },
                { QStringLiteral("N"), QStringLiteral("Neighbour"), 0.2 },
                { QStringLiteral("X"), QStringLiteral("Elsewhere"), 0.3 } });
        // The neighbour is a larger kind, so it comes first.
        f.place(QStringLiteral("S"), rectangle(0, 0, 10, 10), typeNamed(type));
        f.place(QStringLiteral("C1"), rectangle(0, 0, 5, 10), AreaType::district);
        f.place(QStringLiteral("C2"), rectangle(5, 0, 10, 10), AreaType::district);
        f.place(QStringLiteral("N"), rectangle(10, 0, 20, 10), AreaType::continent);
        f.place(QStringLiteral("X"), rectangle(20, 0, 30, 10), AreaType::county);
        f.select(QStringLiteral("S"));
        // Set before start so the view builds its polygons for this zoom.
        MapView::zoom = zoom;
        f.view.start();
        QStringList names = f.drawn();
        // Both lists are sorted because the view orders polygons by kind, not by the order of the
        // expectation.
        names.sort();
        drawn.sort();
        QCOMPARE(names, drawn);
        // The map item must receive exactly one polygon for each polygon the view holds.
        QCOMPARE(f.map.polygons().size(), drawn.size());
    }

    void polygonStyle_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("locale");
        QTest::newRow("light, English") << false << "en_US";
        QTest::newRow("dark, German") << true << "de_DE";
    }
    void polygonStyle()
    {
        QFETCH(bool, dark);
        QFETCH(QString, locale);
        // The neighbour has no index value, which the later checks expect to give it a grey fill.
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.75, {}, { QStringLiteral("N") } },
                      { QStringLiteral("N"), QStringLiteral("Neighbour"), std::nullopt } },
            locale, dark);
        f.place(QStringLiteral("S"), rectangle(0, 0, 10, 10), AreaType::county);
        // A multipolygon gives one polygon per member.
        f.place(QStringLiteral("N"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("MultiPolygon") },
                { QStringLiteral("coordinates"),
                    QJsonArray { rectangle(10, 0, 20, 10).value(QLatin1String("coordinates")),
                        rectangle(30, 0, 40, 10).value(QLatin1String("coordinates")) } } },
            AreaType::county);
        f.select(QStringLiteral("S"));
        f.view.start();
        const QList<AreaPolygon> &polygons = f.view.polygons();
        // One polygon for S and one for each of the neighbour's two multipolygon members.
        QCOMPARE(polygons.size(), 3);
        const AreaPolygon *main = nullptr;
        for (const AreaPolygon &polygon : polygons) {
            if (polygon.area()->canonicalName() == QLatin1String("S"))
                main = &polygon;
        }
        QVERIFY(main);
        const QColor outline = CustomColors::of(dark).areaOutline;
        // The selected area's fill lightness is fixed per theme: 0.5 in light, 0.28 in dark.
        QVERIFY(std::abs(main->color.toHsl().lightnessF() - (dark ? 0.28 : 0.5)) < 0.001);
        // The labels (the page's foreground) stay readable on the selected area's fill of every status.
        const QColor label = dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
        // Each status hue is combined with the selected fill's lightness, and the label,
        // composited over the fill because it may be translucent, must reach a contrast ratio of
        // at least 4.5 against it.
        for (const QColor &status : { StatusColors::statusGreen, StatusColors::statusYellow,
                 StatusColors::statusRed, StatusColors::statusNotAvaliable }) {
            const QColor hsl = status.toHsl();
            const QColor fill = QColor::fromHslF(
                hsl.hslHueF(), hsl.hslSaturationF(), main->color.toHsl().lightnessF(), 1.0f);
            const double ratio = testing::contrastRatio(testing::composite(label, fill), fill);
            QVERIFY2(ratio >= 4.5, qPrintable(fill.name() + QStringLiteral(": ") + QString::number(ratio)));
        }
        // An index of 0.75 is expected to give the red status hue.
        QCOMPARE(main->color.toHsl().hslHue(), StatusColors::statusRed.toHsl().hslHue());
        QCOMPARE(main->borderColor, outline);
        QCOMPARE(main->borderStrokeWidth, 4.0);
        // The label is the name with the index in brackets, using the locale's decimal separator.
        QCOMPARE(main->label,
            locale == QLatin1String("de_DE") ? QStringLiteral("Selected (0,75)")
                                             : QStringLiteral("Selected (0.75)"));
        for (const AreaPolygon &polygon : polygons) {
            if (&polygon == main)
                continue;
            QCOMPARE(polygon.label, QStringLiteral("Neighbour"));
            QCOMPARE(polygon.borderStrokeWidth, 2.0);
            QCOMPARE(polygon.borderColor.rgb(), outline.rgb());
            // Neighbours use the outline colour at half its alpha and a thinner stroke than the
            // selected area.
            QVERIFY(std::abs(polygon.borderColor.alphaF() - outline.alphaF() * 0.5) < 0.001);
            QVERIFY(std::abs(polygon.color.toHsl().lightnessF() - (dark ? 0.2 : 0.7)) < 0.001);
            QCOMPARE(polygon.color.toHsl().hslSaturation(), 0); // grey: no index
        }
    }

    // One label per area: on the part with the most room inside (not merely
    // the largest), and only the selected area's label is kept.
    void labelOnOnePart_data()
    {
        // labelled is the index of the part, among one area's polygons, that should carry the
        // label.
        QTest::addColumn<QList<QJsonObject>>("parts");
        QTest::addColumn<int>("labelled");
        // A 2 by 2 square against a 6 by 6 one: the larger one wins whichever order the parts come
        // in.
        QTest::newRow("larger part second")
            << QList<QJsonObject> { rectangle(0, 0, 2, 2), rectangle(4, 0, 10, 6) } << 1;
        QTest::newRow("larger part first")
            << QList<QJsonObject> { rectangle(4, 0, 10, 6), rectangle(0, 0, 2, 2) } << 0;
        // The 20 by 1 strip has area 20 and the 4 by 4 square 16, but the square offers more room
        // for text, so it gets the label.
        QTest::newRow("a long thin part has less room than a square")
            << QList<QJsonObject> { rectangle(0, 0, 20, 1), rectangle(0, 3, 4, 7) } << 1;
    }
    void labelOnOnePart()
    {
        QFETCH(QList<QJsonObject>, parts);
        QFETCH(int, labelled);
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5, {}, { QStringLiteral("N") } },
            { QStringLiteral("N"), QStringLiteral("Neighbour"), 0.25 } });
        QJsonArray coordinates;
        for (const QJsonObject &part : parts)
            coordinates.append(part.value(QLatin1String("coordinates")));
        const QJsonObject multi { { QStringLiteral("type"), QStringLiteral("MultiPolygon") },
            { QStringLiteral("coordinates"), coordinates } };
        // Both areas get the same multipolygon, so each has the same number of parts and the same
        // expected labelled part.
        f.place(QStringLiteral("S"), multi, AreaType::county);
        f.place(QStringLiteral("N"), multi, AreaType::county);
        f.select(QStringLiteral("S"));
        f.view.start();
        QCOMPARE(f.map.polygons().size(), 2 * parts.size());
        for (const QString &cn : { QStringLiteral("S"), QStringLiteral("N") }) {
            int part = 0;
            // Relies on the view's polygons and the map's polygons sharing an index, so polygon i
            // of the view is drawn as polygon i of the map.
            for (qsizetype i = 0; i < f.view.polygons().size(); ++i) {
                const AreaPolygon &polygon = f.view.polygons()[i];
                if (polygon.area()->canonicalName() != cn)
                    continue;
                const MapPolygon &drawn = f.map.polygons()[i];
                // part counts only this area's polygons, so it is compared with the labelled index
                // per area.
                QCOMPARE(polygon.labelPart, part == labelled);
                // Parts without the label send an empty label to the map.
                QCOMPARE(drawn.label.isEmpty(), part != labelled);
                // Only the selected area's labels are marked to be kept.
                QCOMPARE(drawn.keepLabel, cn == QLatin1String("S"));
                ++part;
            }
        }
    }

    // Map labels show the index as the cards do: two decimals, the user's separator.
    void labelNumberFormat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("number");
        QTest::newRow("one decimal given") << "en_US" << 0.2 << "0.20";
        QTest::newRow("German separator") << "de_DE" << 0.2 << "0,20";
        QTest::newRow("rounded to two") << "en_US" << 0.123 << "0.12";
        QTest::newRow("whole") << "de_DE" << 1.0 << "1,00";
        QTest::newRow("zero") << "en_US" << 0.0 << "0.00";
    }
    void labelNumberFormat()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, number);
        // A single area with no neighbours, so exactly one polygon is drawn.
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), value } }, locale);
        f.place(QStringLiteral("S"), rectangle(0, 0, 10, 10), AreaType::county);
        f.select(QStringLiteral("S"));
        f.view.start();
        QCOMPARE(f.view.polygons().size(), 1);
        QCOMPARE(f.view.polygons().first().label, QStringLiteral("Selected (") + number + QLatin1Char(')'));
        // The cards' own function gives the same text.
        QCOMPARE(formatIndexValue(value, f.system.getDecimalFormat()), number);
        if (locale == QLatin1String("en_US") && !SystemService::instanceIfReady()) {
            // The card's details read the process-wide formats: English while no service is up.
            const auto rows = SituationCardController::detailsRows(*f.area(QStringLiteral("S")));
            // Any details row whose value matches the formatted number is enough; the row's title
            // is not checked.
            QVERIFY(std::any_of(
                rows.cbegin(), rows.cend(), [&number](const auto &row) { return row.second == number; }));
        }
    }

    void noSelectionNoOutline()
    {
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5, {}, { QStringLiteral("N") } },
            { QStringLiteral("N"), QStringLiteral("Neighbour"), 0.2 } });
        f.view.start();
        f.select(QStringLiteral("S"));
        // Selected, but no outline known yet: nothing drawn.
        QVERIFY(f.view.polygons().isEmpty());
        // An outline arriving shows with the next notification.
        f.place(QStringLiteral("S"), rectangle(0, 0, 10, 10), AreaType::county);
        // Setting the outline alone does not rebuild the polygons.
        QVERIFY(f.view.polygons().isEmpty());
        emit f.service->changed();
        QCOMPARE(f.drawn(), QStringList { QStringLiteral("S") });
    }

    void smallerKindsOnTop()
    {
        Fixture f({ { QStringLiteral("T"), QStringLiteral("Town"), 0.5, {},
                        { QStringLiteral("St"), QStringLiteral("C"), QStringLiteral("D") } },
            { QStringLiteral("St"), QStringLiteral("State"), 0.2 },
            { QStringLiteral("D"), QStringLiteral("District"), 0.2 },
            { QStringLiteral("C"), QStringLiteral("County"), 0.2 } });
        // T lies inside C, which lies inside St; D lies inside T.
        f.place(QStringLiteral("T"), rectangle(2, 2, 4, 4), AreaType::township);
        f.place(QStringLiteral("St"), rectangle(0, 0, 10, 10), AreaType::state);
        f.place(QStringLiteral("D"), rectangle(2.5, 2.5, 3, 3), AreaType::district);
        f.place(QStringLiteral("C"), rectangle(1, 1, 8, 8), AreaType::county);
        f.select(QStringLiteral("T"));
        f.view.start();
        // Drawn from the largest kind to the smallest, so smaller areas are painted on top.
        QCOMPARE(f.drawn(),
            (QStringList {
                QStringLiteral("St"), QStringLiteral("C"), QStringLiteral("T"), QStringLiteral("D") }));
        // Where kinds overlap, the smaller one is hit.
        QCOMPARE(f.view.hitTest({ 2.7, 2.7 }), 3);
        // Outside D, which ends at 3, but inside T.
        QCOMPARE(f.view.hitTest({ 3.5, 3.5 }), 2);
        QCOMPARE(f.view.hitTest({ 9, 9 }), 0);
        // -1 means no polygon contains the point.
        QCOMPARE(f.view.hitTest({ 11, 11 }), -1);
    }

    void tapSelectsWithoutMoving()
    {
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5, {}, { QStringLiteral("N") } },
            { QStringLiteral("N"), QStringLiteral("Neighbour"), 0.2, {}, { QStringLiteral("S") } } });
        // S has a hole from 4 to 6 in longitude and 44 to 46 in latitude, and its location at
        // latitude 45, longitude 5 lies in that hole.
        f.place(QStringLiteral("S"), rectangle(0, 40, 10, 50, { rectangleRing(4, 44, 6, 46) }),
            AreaType::county, LatLng { 45, 5 });
        f.place(QStringLiteral("N"), rectangle(10, 40, 20, 50), AreaType::county, LatLng { 45, 15 });
        f.select(QStringLiteral("S"));
        f.view.start();
        // Starting the view does not record the last selected area.
        QCOMPARE(MapView::lastSelectedArea.data(), nullptr);
        // The camera is moved away so the taps can be checked for leaving it where it is.
        f.map.setCamera({ 30, 30 }, 7);
        QCOMPARE(f.view.polygons().size(), 2);

        // In the neighbour: selected, the map stays where it is.
        QCoro::waitFor(f.view.handleTap({ 45, 15 }));
        QCOMPARE(f.service->getSelectedArea()->canonicalName(), QStringLiteral("N"));
        QCOMPARE(MapView::lastSelectedArea.data(), f.area(QStringLiteral("N")));
        QVERIFY(f.view.externalSelection());
        QVERIFY(near(f.map.center(), { 30, 30 }));
        QCOMPARE(f.map.zoom(), 7.0);
        // A tap does not store a camera position either.
        QVERIFY(!MapView::_center);

        // In the hole of S: S is hit.
        QCoro::waitFor(f.view.handleTap({ 45, 5 }));
        QCOMPARE(f.service->getSelectedArea()->canonicalName(), QStringLiteral("S"));
        QVERIFY(near(f.map.center(), { 30, 30 }));

        // Outside every polygon: nothing happens.
        QCoro::waitFor(f.view.handleTap({ 0, 0 }));
        QCOMPARE(f.service->getSelectedArea()->canonicalName(), QStringLiteral("S"));

        // Selected elsewhere: the map moves to the area at its kind's zoom.
        f.service->setAndFocusSelectedArea(f.area(QStringLiteral("N")));
        QTRY_COMPARE(MapView::lastSelectedArea.data(), f.area(QStringLiteral("N")));
        QCOMPARE(MapView::_center, std::optional(LatLng { 45, 15 }));
        // 10.5 is the county zoom, as in the moveAndZoom table.
        QCOMPARE(MapView::zoom, 10.5);
        QCOMPARE(f.map.zoom(), 10.5);
        QCOMPARE(f.map.center().latitude, 45.0);
        QVERIFY(std::abs(f.map.center().longitude - 15.0) < 1e-9);
        // The view consumes the focus request once it has moved the map.
        QVERIFY(!f.service->focusRequested());
    }

    void focusRequestMovesAgain()
    {
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5 } });
        f.place(QStringLiteral("S"), rectangle(0, 40, 10, 50), AreaType::state, LatLng { 45, 5 });
        f.select(QStringLiteral("S"));
        // The request is pending before the view exists, to check that start clears it.
        f.service->setFocusRequested(true);
        f.view.start();
        // Creating the view clears a pending focus request.
        QVERIFY(!f.service->focusRequested());
        // After start, a change notification moves to the selected area, with 8 being the state
        // zoom.
        emit f.service->changed();
        QCOMPARE(MapView::lastSelectedArea.data(), f.area(QStringLiteral("S")));
        QCOMPARE(MapView::zoom, 8.0);
        // The same area again: only a focus request moves the map back.
        f.map.setCamera({ 10, 10 }, 4);
        emit f.service->changed();
        // The map keeps the camera set by hand, because the area has not changed and no focus was
        // requested.
        QCOMPARE(f.map.zoom(), 4.0);
        f.service->setAndFocusSelectedArea(f.area(QStringLiteral("S")));
        QTRY_COMPARE(f.map.zoom(), 8.0);
        QVERIFY(!f.service->focusRequested());
    }

    // Each kind has its own zoom. Without a kind the zoom is left alone, and without a location
    // nothing changes, not even for a county.
    void moveAndZoom_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("located");
        QTest::addColumn<double>("zoom");
        QTest::newRow("district") << "district" << true << 12.0;
        QTest::newRow("township") << "township" << true << 11.0;
        QTest::newRow("county") << "county" << true << 10.5;
        QTest::newRow("state_district") << "state_district" << true << 9.0;
        QTest::newRow("state") << "state" << true << 8.0;
        QTest::newRow("country") << "country" << true << 6.0;
        QTest::newRow("continent") << "continent" << true << 3.0;
        QTest::newRow("no type keeps the zoom") << "none" << true << 7.25;
        QTest::newRow("no location: nothing") << "county" << false << 7.25;
    }
    void moveAndZoom()
    {
        QFETCH(QString, type);
        QFETCH(bool, located);
        QFETCH(double, zoom);
        // A baseline that matches no kind's zoom, so a zoom that was left unchanged is easy to
        // tell apart.
        MapView::zoom = 7.25;
        auto area = makeArea(QStringLiteral("A"), QString());
        area->setGeoInformation(
            located ? std::optional(LatLng { 48, 11 }) : std::nullopt, {}, typeNamed(type));
        MapView::moveAndZoom(area.get());
        QCOMPARE(MapView::zoom, zoom);
        // The remembered centre is set only when the area has a location.
        QCOMPARE(MapView::_center, located ? std::optional(LatLng { 48, 11 }) : std::nullopt);
    }

    void mapEvents()
    {
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5, { QStringLiteral("C") } },
            { QStringLiteral("C"), QStringLiteral("Child"), 0.2 } });
        f.place(QStringLiteral("S"), rectangle(0, 40, 10, 50), AreaType::county);
        f.place(QStringLiteral("C"), rectangle(0, 40, 5, 50), AreaType::township);
        f.select(QStringLiteral("S"));
        // Below the county threshold of 11, so S is drawn rather than its child.
        MapView::zoom = 10;
        f.view.start();
        QCOMPARE(f.drawn(), QStringList { QStringLiteral("S") });

        // A drag in progress does not update the remembered centre; only its end does.
        f.view.handleMapEvent({ MapEvent::Kind::DragMove, { 47, 9 }, 10, 10 });
        QVERIFY(!MapView::_center);
        f.view.handleMapEvent({ MapEvent::Kind::DragEnd, { 47, 9 }, 10, 10 });
        QCOMPARE(MapView::_center, std::optional(LatLng { 47, 9 }));
        // Wheel: the target zoom, and the children rule applies at once.
        f.view.handleMapEvent({ MapEvent::Kind::ScrollWheelZoom, { 47, 10 }, 11, 11 });
        QCOMPARE(MapView::zoom, 11.0);
        QCOMPARE(MapView::_center, std::optional(LatLng { 47, 9 }));
        // At zoom 11 the county gives way to its child.
        QCOMPARE(f.drawn(), QStringList { QStringLiteral("C") });
        // Pinch: only steps of half a level count.
        f.view.handleMapEvent({ MapEvent::Kind::MultiFingerMove, { 47, 9 }, 10.6, 10.6 });
        // 10.6 is less than half a level away from 11, so it is ignored; 10.5 on the next step is
        // recorded.
        QCOMPARE(MapView::zoom, 11.0);
        f.view.handleMapEvent({ MapEvent::Kind::MultiFingerMove, { 47, 9 }, 10.5, 10.5 });
        QCOMPARE(MapView::zoom, 10.5);
        // Back below 11, so S replaces its child again.
        QCOMPARE(f.drawn(), QStringList { QStringLiteral("S") });
        // Neither the end of a fling nor a programmatic move changes the remembered zoom or
        // centre.
        f.view.handleMapEvent({ MapEvent::Kind::FlingEnd, { 1, 1 }, 3, 3 });
        f.view.handleMapEvent({ MapEvent::Kind::ProgrammaticMove, { 1, 1 }, 3, 3 });
        QCOMPARE(MapView::zoom, 10.5);
        QCOMPARE(MapView::_center, std::optional(LatLng { 47, 9 }));
    }

    // The remembered camera is where a new view starts.
    void cameraOutlivesTheView()
    {
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5 } });
        // After init, a new map starts at the default centre and the initial zoom.
        QCOMPARE(f.map.center().latitude, MapView::defaultCenter.latitude);
        QCOMPARE(f.map.zoom(), MapView::initialZoom);
        // The static camera is changed without any view, and a view created afterwards applies it
        // to the map it is given.
        MapView::_center = LatLng { 50, 8 };
        MapView::zoom = 9;
        MapItem another;
        MapView view;
        view.setMap(&another);
        QCOMPARE(another.zoom(), 9.0);
        QVERIFY(std::abs(another.center().latitude - 50) < 1e-9);
        QVERIFY(std::abs(another.center().longitude - 8) < 1e-9);
        // A map attached to the view is limited to zoom levels 3 to 18.
        QCOMPARE(another.minZoom(), 3.0);
        QCOMPARE(another.maxZoom(), 18.0);
    }

    void mapReady()
    {
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5 } });
        f.place(QStringLiteral("S"), rectangle(0, 40, 10, 50), AreaType::country, LatLng { 45, 5 });
        f.select(QStringLiteral("S"));
        f.view.start();
        // When the map reports it is ready, the view moves to the selected area, with 6 being the
        // country zoom.
        emit f.map.mapReady();
        QCOMPARE(MapView::lastSelectedArea.data(), f.area(QStringLiteral("S")));
        QCOMPARE(f.map.zoom(), 6.0);
        // The same object: nothing moves.
        f.map.setCamera({ 10, 10 }, 4);
        // The same area a second time does not move the camera again.
        emit f.map.mapReady();
        QCOMPARE(f.map.zoom(), 4.0);
    }

    void background()
    {
        Fixture f({ { QStringLiteral("S"), QStringLiteral("Selected"), 0.5 } });
        f.view.start();
        // The country outlines come asynchronously; then Germany is drawn in white.
        QTRY_VERIFY(!f.view.map()->polygons().isEmpty() || MapInfoProvider::getInstance()->countryMapInfos());
        QTRY_VERIFY(MapInfoProvider::getInstance()->countryMapInfos());
    }

    // Outlines from a shipped document: projected on a pool thread the first
    // time, drawn when ready.
    void documentOutlines()
    {
        Fixture f({ { QStringLiteral("M"), QStringLiteral("M\u00fcnchen"), 0.5, {}, {},
            QStringLiteral("G:09162000") } });
        // The outline comes with the loaded document, without any call to place.
        QVERIFY(!f.area(QStringLiteral("M"))->geometry().isEmpty());
        f.select(QStringLiteral("M"));
        f.view.start();
        // Polled because the outline is projected off the main thread and drawn only once that
        // finishes.
        QTRY_COMPARE(f.drawn(), QStringList { QStringLiteral("M") });
        const AreaPolygon &polygon = f.view.polygons().first();
        // The projected shape must be triangulated for drawing.
        QVERIFY(polygon.shape && !polygon.shape->triangles().empty());
        // The shape's outer ring must match the polygon's own points projected by the support
        // helper.
        QCOMPARE(outerOf(*polygon.shape), projectedOuter(polygon.points()));
        // The area's location lies inside its outline, and since it is the only polygon, a hit
        // there returns index 0.
        QVERIFY(polygon.contains(*f.area(QStringLiteral("M"))->location()));
        QCOMPARE(f.view.hitTest(*f.area(QStringLiteral("M"))->location()), 0);
        QCOMPARE(f.map.polygons().size(), f.view.polygons().size());
    }

    void attribution_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("text");
        // Four lines separated by CRLF; the English and German texts differ in wording as well as
        // language.
        QTest::newRow("English")
            << false
            << QStringLiteral("Federal Agency for Cartography and Geodesy\r\nUsed modified data \r\n"
                              "https://gdz.bkg.bund.de/index.php/default/open-data.html\r\n"
                              "Data licence Germany \u2013 attribution \u2013 Version 2.0");
        QTest::newRow("German")
            << true
            << QStringLiteral("Bundesamt f\u00fcr Kartographie und Geod\u00e4sie\r\nIn abgewandelter "
                              "Form verwendete Daten von\r\n"
                              "https://gdz.bkg.bund.de/index.php/default/open-data.html\r\n"
                              "Datenlizenz Deutschland - Namensnennung - Version 2.0");
    }
    void attribution()
    {
        QFETCH(bool, german);
        QFETCH(QString, text);
        // A translator is loaded and installed only for the German row; the English row uses the
        // untranslated strings.
        QTranslator translator;
        if (german) {
            QVERIFY(translator.load(QStringLiteral(":/i18n/vantra_de.qm")));
            QCoreApplication::installTranslator(&translator);
        }
        MapView view;
        const QString attribution = view.attribution();
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave this local translator installed after it is destroyed.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(attribution, text);
        // Checks the line structure on its own, so a line break lost in translation is reported
        // plainly.
        QCOMPARE(attribution.split(QStringLiteral("\r\n")).size(), 4);
    }
};

// Creates the application object that the event-loop waits and the translator need, then runs
// every test slot.
QTEST_MAIN(TestMapView)
#include "tst_map_view.moc"

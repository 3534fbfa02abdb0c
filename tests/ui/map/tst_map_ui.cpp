// The map view in a window (offscreen): taps, drags, flings, wheel zoom,
// the drawn colours and the attribution control.
#include "common/widgets/map/map_item.h"
#include "map_test_support.h"
#include "pages/map/map_view.h"
#include "src/system/system_service.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::maptest;

namespace {

QColor lightened(const QColor &color, double lightness)
{
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness));
}

bool close(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &color)
{
    return color.name();
}

// A map view in a window over three counties around Munich: S (selected,
// 0.8: red), N to its east (0.1: green) and the child C inside S.
struct Scene {
    explicit Scene(bool dark = false)
    {
        system.applyStoredPreferences({ { QStringLiteral("Locale"), QStringLiteral("en_US") },
            { QStringLiteral("UiTheme"), dark ? QStringLiteral("dark") : QStringLiteral("light") } });
        auto api = std::make_unique<DocumentSituationApi>();
        api->areas = areasDocument({ { QStringLiteral("S"), QStringLiteral("South"), 0.8,
                                         { QStringLiteral("C") }, { QStringLiteral("N") }, QString() },
            { QStringLiteral("N"), QStringLiteral("North"), 0.1, {}, { QStringLiteral("S") }, QString() },
            { QStringLiteral("C"), QStringLiteral("Child"), 0.5, {}, {}, QString() } });
        service = std::make_unique<SituationService>(std::move(api));
        service->setSystemService(&system);
        QCoro::waitFor(service->refresh());
        service->getAreaByCN(QStringLiteral("S"))
            ->setGeoInformation(LatLng { 48.1, 11.5 }, rectangle(11.3, 48.0, 11.7, 48.2), AreaType::county);
        service->getAreaByCN(QStringLiteral("N"))
            ->setGeoInformation(LatLng { 48.1, 11.9 }, rectangle(11.7, 48.0, 12.1, 48.2), AreaType::county);
        service->getAreaByCN(QStringLiteral("C"))
            ->setGeoInformation(
                LatLng { 48.1, 11.4 }, rectangle(11.35, 48.05, 11.45, 48.15), AreaType::township);
        QCoro::waitFor(service->setSelectedArea(service->getAreaByCN(QStringLiteral("S"))));
        MapView::setDefaultServices(service.get(), nullptr, &system);

        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(800, 600);
        QQmlComponent component(&engine);
        component.setData(
            QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                              "import Vantra\nPane { property bool dark\n"
                              "Material.theme: dark ? Material.Dark : Material.Light\npadding: 0\n"
                              "MapView { anchors.fill: parent } }\n"),
            QUrl(QStringLiteral("qrc:/Vantra/map_ui_test.qml")));
        root = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({ { QStringLiteral("dark"), dark } }));
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        map = root->findChild<MapItem *>(QStringLiteral("MapView_Map"));
        map->setMoveDuration(0);
        view = root->findChild<MapView *>();
        window.show();
    }
    ~Scene()
    {
        delete root;
        MapView::setDefaultServices(nullptr);
    }
    Area *area(const QString &cn) const { return service->getAreaByCN(cn); }
    QPoint at(double latitude, double longitude) const
    {
        return map->mapToScene(map->positionOf({ latitude, longitude })).toPoint();
    }
    QColor pixel(const QPoint &point) { return window.grabWindow().pixelColor(point); }

    SystemService system;
    std::unique_ptr<SituationService> service;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *root = nullptr;
    MapItem *map = nullptr;
    MapView *view = nullptr;
};

} // namespace

class TestMapUi : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    void init()
    {
        MapView::_center.reset();
        MapView::zoom = MapView::initialZoom;
        MapView::lastSelectedArea = nullptr;
    }

    // Shown: the map flies to the selected county; a tap on the neighbour
    // selects it and leaves the map where it is.
    void tapSelects()
    {
        Scene scene;
        QVERIFY(scene.map);
        QTRY_VERIFY(scene.map->isReady());
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_COMPARE(MapView::lastSelectedArea.data(), scene.area(QStringLiteral("S")));
        QVERIFY(std::abs(scene.map->center().latitude - 48.1) < 1e-9);
        QCOMPARE(scene.view->polygons().size(), 2);
        const GeoCoordinate before = scene.map->center();
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.at(48.1, 11.8));
        QTRY_COMPARE(scene.service->getSelectedArea()->canonicalName(), QStringLiteral("N"));
        QCOMPARE(scene.map->center(), before);
        QCOMPARE(scene.map->zoom(), 10.5);
        // The view follows the selection: N is now the main polygon.
        QTRY_COMPARE(scene.view->polygons().last().borderStrokeWidth, 4.0);
        // A double click selects and zooms nothing.
        QTest::mouseDClick(&scene.window, Qt::LeftButton, {}, scene.at(48.1, 11.5));
        QTRY_COMPARE(scene.service->getSelectedArea()->canonicalName(), QStringLiteral("S"));
        QCOMPARE(scene.map->zoom(), 10.5);
        QCOMPARE(scene.map->center(), before);
        // Outside every polygon nothing happens.
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.at(48.3, 11.5));
        QTest::qWait(50);
        QCOMPARE(scene.service->getSelectedArea()->canonicalName(), QStringLiteral("S"));
    }

    // Choosing an area elsewhere moves the map to it.
    void externalSelectionMoves()
    {
        Scene scene;
        QTRY_COMPARE(MapView::lastSelectedArea.data(), scene.area(QStringLiteral("S")));
        scene.service->setAndFocusSelectedArea(scene.area(QStringLiteral("C")));
        QTRY_COMPARE(scene.map->zoom(), 11.0);
        QVERIFY(std::abs(scene.map->center().longitude - 11.4) < 1e-9);
        QCOMPARE(scene.view->polygons().size(), 1);
    }

    void dragAndWheel()
    {
        Scene scene;
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        const GeoCoordinate before = scene.map->center();
        const QPoint from(400, 300);
        QTest::mousePress(&scene.window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(&scene.window, from + QPoint(-10 * step, 0), 40);
        QTest::qWait(120); // rest before letting go: no fling
        QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, from + QPoint(-100, 0), 120);
        const GeoCoordinate after = scene.map->center();
        QVERIFY(after.longitude > before.longitude);
        QVERIFY(std::abs(after.latitude - before.latitude) < 1e-9);
        // Dragged 100 units east at zoom 10.5.
        const double degrees = 100.0 / WebMercator::worldSize(10.5) * 360;
        QVERIFY2(std::abs(after.longitude - before.longitude - degrees) < 1e-6,
            qPrintable(QString::number(after.longitude)));
        QVERIFY(!scene.map->isMoving());
        QVERIFY(MapView::_center);
        QVERIFY(std::abs(MapView::_center->longitude - after.longitude) < 1e-12);

        // One wheel step in: half a level, around the cursor; the county's child appears at 11.
        QWheelEvent wheel(QPointF(400, 300), scene.window.mapToGlobal(QPointF(400, 300)), QPoint(),
            QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&scene.window, &wheel);
        QCOMPARE(scene.map->zoom(), 11.0);
        QCOMPARE(MapView::zoom, 11.0);
        QVERIFY(std::abs(scene.map->center().longitude - after.longitude) < 1e-9);
        QStringList drawn;
        for (const AreaPolygon &polygon : scene.view->polygons())
            drawn << polygon.area()->canonicalName();
        QCOMPARE(drawn, (QStringList { QStringLiteral("N"), QStringLiteral("C") }));
        // Never beyond the limits.
        for (int i = 0; i < 30; ++i)
            QCoreApplication::sendEvent(&scene.window, &wheel);
        QCOMPARE(scene.map->zoom(), 18.0);
    }

    // With the keyboard: Tab reaches the map, the arrows pan by a quarter of the view, + and -
    // zoom a level (remembered, the county's child drawn from 11), Enter selects the area under
    // the cross in the middle.
    void keyboard()
    {
        Scene scene;
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        scene.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        QQuickItem *mapView = scene.map->parentItem();
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QTRY_VERIFY(mapView->hasActiveFocus());
        const GeoCoordinate before = scene.map->center();
        QTest::keyClick(&scene.window, Qt::Key_Right);
        QTRY_VERIFY(!scene.map->isMoving());
        const double quarter = 0.25 * scene.map->width() / WebMercator::worldSize(10.5) * 360;
        QVERIFY2(std::abs(scene.map->center().longitude - before.longitude - quarter) < 1e-6,
            qPrintable(QString::number(scene.map->center().longitude)));
        QVERIFY(std::abs(scene.map->center().latitude - before.latitude) < 1e-9);
        QVERIFY(MapView::_center);
        QTest::keyClick(&scene.window, Qt::Key_Left);
        QTRY_VERIFY(std::abs(scene.map->center().longitude - before.longitude) < 1e-6);
        QTest::keyClick(&scene.window, Qt::Key_Up);
        QTRY_VERIFY(scene.map->center().latitude > before.latitude);
        QTest::keyClick(&scene.window, Qt::Key_Down);
        QTRY_VERIFY(std::abs(scene.map->center().latitude - before.latitude) < 1e-6);

        QTest::keyClick(&scene.window, Qt::Key_Plus);
        QTRY_COMPARE(scene.map->zoom(), 11.5);
        QCOMPARE(MapView::zoom, 11.5);
        QStringList drawn;
        for (const AreaPolygon &polygon : scene.view->polygons())
            drawn << polygon.area()->canonicalName();
        QVERIFY2(drawn.contains(QStringLiteral("C")), qPrintable(drawn.join(u',')));
        QTest::keyClick(&scene.window, Qt::Key_Minus);
        QTRY_COMPARE(scene.map->zoom(), 10.5);

        // The cross over the neighbour: Enter selects it.
        scene.map->moveTo(48.1, 11.9, 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        QTest::keyClick(&scene.window, Qt::Key_Return);
        QTRY_COMPARE(scene.service->getSelectedArea()->canonicalName(), QStringLiteral("N"));
    }

    void fling()
    {
        Scene scene;
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        QList<MapEvent::Kind> kinds;
        connect(scene.map, &MapItem::mapEvent, scene.map,
            [&kinds](const MapEvent &event) { kinds << event.kind; });
        const QPoint from(400, 300);
        QTest::mousePress(&scene.window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(&scene.window, from + QPoint(-20 * step, 0), 8);
        QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, from + QPoint(-120, 0), 8);
        const GeoCoordinate released = scene.map->center();
        QVERIFY(scene.map->isMoving());
        QTRY_VERIFY(!scene.map->isMoving());
        QVERIFY(scene.map->center().longitude > released.longitude);
        QVERIFY(kinds.contains(MapEvent::Kind::DragEnd));
        QCOMPARE(kinds.last(), MapEvent::Kind::FlingEnd);
        // The view remembers where the drag ended.
        QVERIFY(std::abs(MapView::_center->longitude - released.longitude) < 1e-12);
    }

    void colours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void colours()
    {
        QFETCH(bool, dark);
        Scene scene(dark);
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        // Germany's outline arrives with the country document.
        QTRY_VERIFY(
            close(scene.pixel(scene.at(48.25, 11.5)), dark ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white)));
        const QColor main = scene.pixel(scene.at(48.03, 11.6));
        QVERIFY2(
            close(main, lightened(QColor(0xF4, 0x43, 0x36), dark ? 0.28 : 0.5)), qPrintable(describe(main)));
        const QColor neighbour = scene.pixel(scene.at(48.03, 11.75));
        QVERIFY2(close(neighbour, lightened(QColor(0x4C, 0xAF, 0x50), dark ? 0.2 : 0.7)),
            qPrintable(describe(neighbour)));
        // Outside Germany: grey at a quarter over the window's background.
        scene.map->setCamera({ 46.0, 4.0 }, 6);
        QTRY_VERIFY(
            close(scene.pixel(QPoint(5, 5)), dark ? QColor(0x4a, 0x4a, 0x4a) : QColor(0xe7, 0xe7, 0xe7), 12));
    }

    // Labels take the theme's text colour when it changes, also those drawn before.
    void labelsFollowTheTheme()
    {
        Scene scene;
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        QTRY_VERIFY(scene.map->lastFrameStats().labels > 0);
        // The darkest and the lightest pixel around the selected county's label.
        const auto extremes = [&scene] {
            const QImage image = scene.window.grabWindow();
            const QPoint centre = scene.at(48.1, 11.5);
            int darkest = 255;
            int lightest = 0;
            for (int y = centre.y() - 8; y <= centre.y() + 8; ++y) {
                for (int x = centre.x() - 50; x <= centre.x() + 50; ++x) {
                    const int lightness = image.pixelColor(x, y).lightness();
                    darkest = std::min(darkest, lightness);
                    lightest = std::max(lightest, lightness);
                }
            }
            return std::pair { darkest, lightest };
        };
        QTRY_VERIFY(extremes().first < 50); // dark text on the light theme
        scene.root->setProperty("dark", true);
        QTRY_VERIFY(extremes().second > 200);
        const auto [darkest, lightest] = extremes();
        QVERIFY2(darkest > 60, qPrintable(QString::number(darkest))); // no text of the old colour
        scene.root->setProperty("dark", false);
        QTRY_VERIFY(extremes().first < 50);
    }

    // The selected county's label is always drawn: made smaller or wrapped
    // when wider than the county on screen, and moved into the part of the
    // county in view when its point is out of view.
    void selectedLabelKept_data()
    {
        QTest::addColumn<double>("longitude"); // of the camera, at latitude 48.1
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("fitted"); // smaller or wrapped
        QTest::newRow("fits") << 11.5 << 10.5 << false;
        QTest::newRow("wider than the county") << 11.5 << 7.0 << true;
        // The county's middle 50 units left of the view, its east part in view.
        QTest::newRow("point out of view") << 11.5 + 450 / (256 * std::exp2(10.5) / 360) << 10.5 << false;
    }
    void selectedLabelKept()
    {
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        QFETCH(bool, fitted);
        Scene scene;
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        scene.map->setCamera({ 48.1, longitude }, zoom);
        // Grabbing draws a frame: the labels are placed for this camera.
        scene.window.grabWindow();
        QCOMPARE(scene.map->keptLabels().size(), 1);
        const MapItem::KeptLabel label = scene.map->keptLabels().first();
        const bool changed = label.scale < 1 || label.lines.size() > 1;
        QCOMPARE(changed, fitted);
        QCOMPARE(label.lines.join(QLatin1Char(' ')), QStringLiteral("South (0.80)"));
        QVERIFY(label.scale >= MapItem::minKeptLabelScale);
        // Whole in view, on the county.
        const QRectF view(0, 0, scene.map->width(), scene.map->height());
        QVERIFY2(view.adjusted(30, 5, -30, -5).contains(label.position),
            qPrintable(QStringLiteral("%1 %2").arg(label.position.x()).arg(label.position.y())));
        const GeoCoordinate at = scene.map->coordinateAt(label.position);
        QVERIFY2(at.longitude >= 11.3 && at.longitude <= 11.7 && at.latitude >= 48.0 && at.latitude <= 48.2,
            qPrintable(QStringLiteral("%1 %2").arg(at.longitude).arg(at.latitude)));
    }

    // The view hands in its layers on every notification of the service; the
    // same layers are not drawn again, changed ones are.
    void unchangedLayersNotRedrawn()
    {
        Scene scene;
        QTRY_COMPARE(scene.map->zoom(), 10.5);
        QTRY_VERIFY(!scene.map->isMoving());
        // Germany's outline arrives with the country document.
        QTRY_VERIFY(close(scene.pixel(scene.at(48.25, 11.5)), QColor(Qt::white)));
        // Let pending frames end.
        int draws = -1;
        for (int i = 0; i < 40 && draws != scene.map->lastFrameStats().draws; ++i) {
            draws = scene.map->lastFrameStats().draws;
            QTest::qWait(50);
        }
        QVERIFY(draws > 0);
        int notifications = 0;
        connect(scene.service.get(), &SituationService::changed, scene.map,
            [&notifications] { ++notifications; });
        QCoro::waitFor(scene.service->refresh());
        QVERIFY(notifications >= 2);
        QTest::qWait(100);
        QCOMPARE(scene.map->lastFrameStats().draws, draws);
        QCOMPARE(scene.view->polygons().size(), 2);

        // Another selection changes the layer: drawn again.
        QCoro::waitFor(scene.service->setSelectedArea(scene.area(QStringLiteral("N"))));
        QTRY_VERIFY(scene.map->lastFrameStats().draws > draws);
    }

    void attribution()
    {
        Scene scene;
        auto *button = scene.root->findChild<QQuickItem *>(QStringLiteral("MapAttribution_Button"));
        auto *text = scene.root->findChild<QQuickItem *>(QStringLiteral("MapAttribution_Text"));
        QVERIFY(button && text);
        QTRY_VERIFY(button->isVisible());
        QVERIFY(!text->isVisible());
        // Bottom right.
        const QPointF corner = button->mapToScene(QPointF(button->width(), button->height()));
        QVERIFY(corner.x() > 780 && corner.y() > 580);
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, button->mapToScene(QPointF(10, 10)).toPoint());
        QTRY_VERIFY(text->isVisible());
        QCOMPARE(scene.view->attribution().count(QStringLiteral("\r\n")), 3);
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, button->mapToScene(QPointF(10, 10)).toPoint());
        QTRY_VERIFY(!text->isVisible());
        // The control's clicks never reach the map.
        QCOMPARE(scene.service->getSelectedArea()->canonicalName(), QStringLiteral("S"));
    }
};

QTEST_MAIN(TestMapUi)
#include "tst_map_ui.moc"

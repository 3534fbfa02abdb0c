// Shows the map view alone, fed with the dev stack's areas (no service, no
// sign-in), for looking at it and taking screenshots:
//   map_harness [--select CN] [--zoom Z] [--dark] [--german] [--size WxH]
//               [--screenshot FILE [--wait MS]]
#include "common/widgets/map/map_item.h"
#include "pages/map/map_view.h"
#include "src/situation/map_info_provider.h"
#include "src/system/system_service.h"
#include "tsv_situation.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QTranslator>
#include <qcoro/qcorotask.h>

using namespace vantra;

int main(int argc, char **argv)
{
    // The application object has to exist before the parser reads the arguments and before any
    // window or QML engine is made.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // The default "K:09162" matches the value passed as the third argument to the TSV API below,
    // so a run with no options shows that area selected.
    parser.addOption({ QStringLiteral("select"), QStringLiteral("Area to select"), QStringLiteral("cn"),
        QStringLiteral("K:09162") });
    parser.addOption({ QStringLiteral("zoom"), QStringLiteral("Zoom after selecting"), QStringLiteral("z") });
    parser.addOption({ QStringLiteral("dark"), QStringLiteral("Dark theme") });
    parser.addOption({ QStringLiteral("german"), QStringLiteral("German texts") });
    parser.addOption({ QStringLiteral("all"), QStringLiteral("Every area of the table (stress profile)") });
    parser.addOption({ QStringLiteral("size"), QStringLiteral("Window size"), QStringLiteral("WxH"),
        QStringLiteral("1280x720") });
    parser.addOption({ QStringLiteral("screenshot"), QStringLiteral("Save a screenshot and quit"),
        QStringLiteral("file") });
    parser.addOption({ QStringLiteral("wait"), QStringLiteral("Milliseconds before the screenshot"),
        QStringLiteral("ms"), QStringLiteral("1500") });
    parser.addOption({ QStringLiteral("attribution"), QStringLiteral("Open the attribution") });
    parser.process(app);

    // The theme and locale go in as a stored-preferences map, so they take effect as if they had
    // been saved before. Without --german no Locale key is added.
    SystemService system;
    QMap<QString, QString> stored;
    stored.insert(QStringLiteral("UiTheme"),
        parser.isSet(QStringLiteral("dark")) ? QStringLiteral("dark") : QStringLiteral("light"));
    if (parser.isSet(QStringLiteral("german")))
        stored.insert(QStringLiteral("Locale"), QStringLiteral("de_DE"));
    system.applyStoredPreferences(stored);
    QTranslator translator;
    // The translator is installed only when --german is given and the catalogue loads from
    // resources; if either fails, the texts stay untranslated and no error is shown. As a local of
    // main it outlives app.exec().
    if (parser.isSet(QStringLiteral("german")) && translator.load(QStringLiteral(":/i18n/vantra_de.qm")))
        QCoreApplication::installTranslator(&translator);

    // With --all an empty std::function is passed as the filter; otherwise maptest::inDemoProfile
    // decides which rows of the table are kept.
    auto api = std::make_unique<maptest::TsvSituationApi>(
        QStringLiteral(VANTRA_SOURCE_DIR "/devstack/data/areas_de.tsv"),
        parser.isSet(QStringLiteral("all")) ? std::function<bool(const maptest::TsvArea &)>()
                                            : maptest::inDemoProfile,
        QStringLiteral("K:09162"));
    SituationService situation(std::move(api));
    situation.setSystemService(&system);
    // The services are registered as defaults before the QML component below creates the MapView.
    MapView::setDefaultServices(&situation, nullptr, &system);
    // Both awaits block in waitFor, so the areas are loaded and the selection is made before any
    // view exists. A code that getAreaByCN does not know leaves nothing selected.
    QCoro::waitFor(situation.refresh());
    if (Area *area = situation.getAreaByCN(parser.value(QStringLiteral("select"))))
        QCoro::waitFor(situation.setSelectedArea(area));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow view;
    // "1280x720" splits into "1280" and "720". A part that is missing comes back from
    // QStringList::value as an empty string, which toInt turns into 0.
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    view.resize(size.value(0).toInt(), size.value(1).toInt());
    QQmlComponent root(&engine);
    // The root QML is inline text. The "qrc:/" import path added above is what lets "import
    // Vantra" resolve, and the URL gives the component its location.
    root.setData(
        QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                          "import Vantra\nPane { property bool dark: false\n"
                          "Material.theme: dark ? Material.Dark : Material.Light\n"
                          "font.family: \"Roboto\"\npadding: 0\n"
                          "MapView { objectName: \"view\"; anchors.fill: parent } }\n"),
        QUrl(QStringLiteral("qrc:/Vantra/harness.qml")));
    // setData compiles at once here, so a QML error is known now; it is printed and the harness
    // exits with 1.
    if (!root.isReady()) {
        qWarning("%s", qPrintable(root.errorString()));
        return 1;
    }
    // dark is passed as an initial property, so Material.theme is correct from the first frame.
    auto *item = qobject_cast<QQuickItem *>(root.createWithInitialProperties(
        { { QStringLiteral("dark"), parser.isSet(QStringLiteral("dark")) } }));
    if (!item) {
        qWarning("%s", qPrintable(root.errorString()));
        return 1;
    }
    // A bare QQuickWindow does not lay out its children. The root item is therefore parented to
    // the content item by hand and resized from the width and height signals.
    item->setParentItem(view.contentItem());
    item->setSize(view.size());
    QObject::connect(&view, &QQuickWindow::widthChanged, item, [item, &view] { item->setSize(view.size()); });
    QObject::connect(
        &view, &QQuickWindow::heightChanged, item, [item, &view] { item->setSize(view.size()); });
    view.show();

    // The map is looked up by objectName inside the MapView the QML created.
    auto *map = item->findChild<MapItem *>(QStringLiteral("MapView_Map"));
    if (parser.isSet(QStringLiteral("zoom"))) {
        const double zoom = parser.value(QStringLiteral("zoom")).toDouble();
        // Runs 600 ms after start, once the window is shown. MapView::zoom is always set; the
        // camera move and rebuild happen only if MapView::shown() returns a view.
        QTimer::singleShot(600, &app, [map, zoom] {
            MapView::zoom = zoom;
            if (MapView *shown = MapView::shown()) {
                map->setCamera(map->center(), zoom);
                shown->rebuild();
            }
        });
    }
    if (parser.isSet(QStringLiteral("attribution"))) {
        // After 300 ms the attribution is expanded if an item with that objectName is found; if
        // none is found, nothing happens.
        QTimer::singleShot(300, &app, [item] {
            if (auto *attribution = item->findChild<QQuickItem *>(QStringLiteral("MapView_Attribution")))
                attribution->setProperty("expanded", true);
        });
    }
    if (parser.isSet(QStringLiteral("screenshot"))) {
        const QString file = parser.value(QStringLiteral("screenshot"));
        // --wait defaults to 1500 ms, which is after the 600 ms zoom and 300 ms attribution
        // timers. The grab is saved, the map's last frame figures are printed, and quit() ends
        // app.exec(). Without --screenshot the harness runs until its window is closed.
        QTimer::singleShot(parser.value(QStringLiteral("wait")).toInt(), &app, [&view, file, map] {
            view.grabWindow().save(file);
            const auto stats = map->lastFrameStats();
            qInfo("saved %s: %d polygons, %d vertices, %d triangles, %d labels", qPrintable(file),
                stats.polygons, stats.vertices, stats.triangles, stats.labels);
            QCoreApplication::quit();
        });
    }
    return app.exec();
}

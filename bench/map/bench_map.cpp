// The map's costs on the largest township document (Bavaria, 2,230 areas):
//  1. reading that document and building its projected geometry and label points,
//  2. frames at 1280 x 720 while panning across all of them,
//  3. the hit test of a tap (bounding boxes, then the exact test).
// Run under an X server (xvfb-run) for the OpenGL scene graph; prints medians.
// Frames are timed twice: in a window (what a user waits for, including
// handing the picture to the X server) and rendered offscreen into a texture
// (the drawing alone, finished with glFinish).
//   bench_map [--frames N] [--runs N] [--picture FILE] [--no-antialiasing]
#include "common/widgets/map/map_item.h"
#include "map_test_support.h"
#include "pages/map/map_view.h"
#include "src/situation/map_info_provider.h"
#include "src/system/system_service.h"
#include "tsv_situation.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickGraphicsDevice>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <qcoro/qcorotask.h>
#include <sys/resource.h>

using namespace vantra;
using namespace vantra::maptest;

namespace {

const QString bavaria = QStringLiteral("assets/geojson/09_gemeinden_simplify20_processed.json");

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// CPU time of the calling thread: on this shared machine the wall time of a
// phase also holds the time other processes had the cores.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time of the whole process (all threads).
double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Pages the process touched for the first time so far: each costs a trap
// into the kernel, dearer still in a virtual machine.
double pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// The view of the selected area on a map filling a 1280 x 720 window, over Bavaria.
struct BavariaMap {
    BavariaMap(QQuickItem *content, SituationService *situation, SystemService *system, bool antialiasing)
        : map(content)
    {
        map.setSize(QSizeF(1280, 720));
        map.setMoveDuration(0);
        map.setAntialiasing(antialiasing);
        MapView::zoom = 7.4;
        MapView::_center = LatLng { 48.95, 11.4 };
        view.setSituationService(situation);
        view.setSystemService(system);
        view.setMap(&map);
        view.start();
    }
    // Frame n of the panning: 12 units a frame, back and forth across Bavaria from origin.
    void pan(const GeoCoordinate &origin, int n)
    {
        const double t = n % 200 < 100 ? n % 100 : 100 - n % 100;
        map.setCamera(origin, 7.4);
        map.setCamera(map.coordinateAt(QPointF(640, 360) + QPointF(-600 + 12 * t, 0)), 7.4);
    }
    MapItem map;
    MapView view;
};

} // namespace

int main(int argc, char **argv)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("frames"), QStringLiteral("Frames to pan"), QStringLiteral("n"),
        QStringLiteral("300") });
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Loads of the document"), QStringLiteral("n"),
        QStringLiteral("15") });
    parser.addOption({ QStringLiteral("picture"), QStringLiteral("Save the offscreen picture there (PNG)"),
        QStringLiteral("file") });
    parser.addOption({ QStringLiteral("no-antialiasing"), QStringLiteral("Outlines without soft edges") });
    parser.process(app);
    LogCapture log;

    // 1. Document → areas with outlines → projected polygons, cold each run:
    // a provider of its own reads the document for the first area and fills
    // the others from it; the view builds their polygons.
    std::vector<double> readMs, parseMs, fillMs, preparedMs, projectMs, totalMs, guiMs, guiCpuMs, floorMs,
        readyCpuMs, readyFaults;
    const QStringList keys = OutlineDocument::parse(*MapInfoProvider::resourceReader()(bavaria))->keys();
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    SystemService system;
    MapView converter;
    converter.setSystemService(&system);
    qsizetype polygons = 0;
    size_t vertices = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::unique_ptr<Area>> areas;
        QList<Area *> rest;
        areas.reserve(size_t(keys.size()));
        for (const QString &key : keys) {
            areas.push_back(
                makeArea(QString::number(run) + QStringLiteral("/G:") + key, QStringLiteral("G:") + key));
            if (areas.size() > 1)
                rest.append(areas.back().get());
        }
        double read = 0;
        MapInfoProvider provider(nullptr, [&read](const QString &path) {
            QElapsedTimer timer;
            timer.start();
            auto bytes = MapInfoProvider::resourceReader()(path);
            read = double(timer.nsecsElapsed()) / 1e6;
            return bytes;
        });
        converter.setMapInfoProvider(&provider);
        // The floor: the document's bytes alone, read as the app reads them
        // (the resource decompressed into fresh memory; through a QFile it
        // is decompressed into a buffer of the file's and copied, twice the memory).
        {
            QElapsedTimer floorTimer;
            floorTimer.start();
            if (MapInfoProvider::resourceReader()(bavaria).value_or(QByteArray()).isEmpty())
                return 1;
            floorMs.push_back(double(floorTimer.nsecsElapsed()) / 1e6);
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        const double processCpuStart = processCpuMs();
        const double faultsStart = pageFaults();
        QCoro::waitFor(provider.fillTownshipMapInfo(areas.front().get()));
        const double parsed = double(timer.nsecsElapsed()) / 1e6;
        QCoro::waitFor(provider.fillGeoInformation(rest));
        const double filled = double(timer.nsecsElapsed()) / 1e6;
        const double cpuFilled = threadCpuMs();
        // The view's first question has the outlines read and projected on a
        // pool thread; the GUI thread waits here (it would draw other things).
        if (!converter._createAreaPolygons(areas.front().get(), false).isEmpty()) {
            std::printf("outlines were not prepared on a pool thread\n");
            return 1;
        }
        while (provider.preparingOutlines())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double prepared = double(timer.nsecsElapsed()) / 1e6;
        readyCpuMs.push_back(processCpuMs() - processCpuStart);
        readyFaults.push_back(pageFaults() - faultsStart);
        const double cpuPrepared = threadCpuMs();
        polygons = 0;
        vertices = 0;
        for (const auto &area : areas) {
            for (const AreaPolygon &polygon : converter._createAreaPolygons(area.get(), false)) {
                ++polygons;
                vertices += polygon.shape->points().size();
            }
        }
        const double projected = double(timer.nsecsElapsed()) / 1e6;
        guiCpuMs.push_back(cpuFilled - cpuStart + threadCpuMs() - cpuPrepared);
        readMs.push_back(read);
        parseMs.push_back(parsed - read);
        fillMs.push_back(filled - parsed);
        preparedMs.push_back(prepared);
        projectMs.push_back(projected - prepared);
        totalMs.push_back(projected);
        guiMs.push_back(filled + projected - prepared);
    }
    if (polygons == 0)
        return 1;
    std::printf("load+project %s: %lld areas, %lld polygons, %zu vertices\n", qPrintable(bavaria),
        qlonglong(keys.size()), qlonglong(polygons), vertices);
    std::printf("  median %.1f ms: read %.1f and parse %.1f (a pool thread, the GUI thread waits), fill the "
                "areas %.1f (GUI thread); outlines read, "
                "projected, triangulated and given label points on a pool thread, ready %.1f ms after the "
                "start; polygons of the view %.1f (GUI thread); GUI thread busy %.1f ms (CPU time %.1f ms); "
                "over %d runs\n",
        median(totalMs), median(readMs), median(parseMs), median(fillMs), median(preparedMs),
        median(projectMs), median(guiMs), median(guiCpuMs), runs);
    const double ready = median(preparedMs);
    const auto [fastest, slowest] = std::minmax_element(preparedMs.begin(), preparedMs.end());
    std::printf(
        "  outlines ready: median %.1f ms, min %.1f, max %.1f (max/median %.2f) over %d runs; floor "
        "(reading the file): median %.1f ms; ratio %.1f; until ready: CPU time of all threads %.1f ms, "
        "%.0f page faults (medians)\n",
        ready, *fastest, *slowest, ready > 0 ? *slowest / ready : 0, runs, median(floorMs),
        median(floorMs) > 0 ? ready / median(floorMs) : 0, median(readyCpuMs), median(readyFaults));

    // 2. A selected area without kind whose children are every township of Bavaria.
    QList<AreaSpec> specs;
    QStringList children;
    for (const QString &key : keys)
        children << QStringLiteral("G:") + key;
    specs.append({ QStringLiteral("BY"), QStringLiteral("Bayern"), 0.5, children, {}, QString() });
    for (const QString &key : keys)
        specs.append({ QStringLiteral("G:") + key, key, indexOf(key), {}, {}, QStringLiteral("G:") + key });
    auto api = std::make_unique<DocumentSituationApi>();
    api->areas = areasDocument(specs);
    SituationService situation(std::move(api));
    situation.setSystemService(&system);
    QCoro::waitFor(situation.refresh());
    QCoro::waitFor(situation.setSelectedArea(situation.getAreaByCN(QStringLiteral("BY"))));

    QQuickWindow window;
    window.resize(1280, 720);
    BavariaMap shown(
        window.contentItem(), &situation, &system, !parser.isSet(QStringLiteral("no-antialiasing")));
    MapItem &map = shown.map;
    MapView &view = shown.view;
    // The outlines are prepared on a pool thread; the view draws them when ready.
    while (MapInfoProvider::getInstance()->preparingOutlines())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("polygons drawn: %lld\n", qlonglong(view.polygons().size()));
    // The view builds its polygons anew (selection, zoom or theme changed; outlines known).
    std::vector<double> rebuildMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.rebuild();
        rebuildMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("view's polygons built again (outlines known): median %.1f ms over %d builds\n",
        median(rebuildMs), runs);

    // 3. Taps: anywhere in Bavaria's bounds.
    std::vector<double> tapUs;
    QRandomGenerator random(7);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const LatLng point { 47.27 + random.generateDouble() * (50.57 - 47.27),
            8.97 + random.generateDouble() * (13.84 - 8.97) };
        QElapsedTimer timer;
        timer.start();
        hits += view.hitTest(point) >= 0;
        tapUs.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    std::printf("hit test over %lld polygons: median %.1f us, 99th percentile %.1f us, max %.1f us (%d of "
                "20000 hit)\n",
        qlonglong(view.polygons().size()), median(tapUs), percentile(tapUs, 0.99),
        *std::max_element(tapUs.begin(), tapUs.end()), hits);

    window.show();
    // Phase 1: panning 12 units a frame, back and forth across Bavaria (the
    // layers are drawn again whenever the view leaves their margin).
    // Phase 2: every frame draws the layers anew (the zoom changes a little).
    struct Phase {
        const char *name = "";
        std::vector<double> frameMs, syncMs;
        int redraws = 0;
    } phases[3];
    phases[0].name = "panning";
    phases[1].name = "drawing every frame";
    phases[2].name = "empty window (the floor here)";
    int phase = 0;
    QElapsedTimer frameTimer, phaseTimer;
    bool measuring = false;
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [&] { phaseTimer.start(); },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window,
        [&] {
            if (measuring)
                phases[phase].syncMs.push_back(double(phaseTimer.nsecsElapsed()) / 1e6);
        },
        Qt::DirectConnection);
    int frame = 0;
    const int frames = parser.value(QStringLiteral("frames")).toInt();
    const GeoCoordinate start = map.center();
    MapItem::FrameStats lastStats = map.lastFrameStats();
    auto step = [&] {
        if (phase == 2) {
            map.setVisible(false);
            window.update();
        } else if (phase == 0) {
            shown.pan(start, frame);
        } else {
            map.setCamera(start, 7.4 + (frame % 2 ? 0.001 : 0));
        }
        frameTimer.start();
    };
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (measuring) {
                phases[phase].frameMs.push_back(double(frameTimer.nsecsElapsed()) / 1e6);
                const auto stats = map.lastFrameStats();
                phases[phase].redraws += stats.draws - lastStats.draws;
                lastStats = stats;
            }
            ++frame;
            measuring = frame > 5;
            if (frame > frames + 5) {
                if (++phase == 3) {
                    QCoreApplication::quit();
                    return;
                }
                frame = 0;
                measuring = false;
            }
            step();
        },
        Qt::QueuedConnection);
    step();
    app.exec();
    const auto stats = map.lastFrameStats();
    const auto graphics = window.rendererInterface()->graphicsApi();
    std::printf(
        "frames at 1280x720 (%s scene graph, %s): %d polygons, %d vertices, %d triangles, %d labels\n",
        graphics == QSGRendererInterface::Software
            ? "software"
            : (graphics == QSGRendererInterface::OpenGL ? "OpenGL" : "other"),
        map.antialiasing() ? "soft outlines" : "hard outlines", stats.polygons, stats.vertices,
        stats.triangles, stats.labels);
    for (const Phase &p : phases)
        std::printf("  %s: median frame %.2f ms (90th percentile %.2f), sync %.2f ms; %zu frames, layers "
                    "drawn in %d\n",
            p.name, median(p.frameMs), percentile(p.frameMs, 0.9), median(p.syncMs), p.frameMs.size(),
            p.redraws);

    // 4. The same panning rendered offscreen into a 1280 x 720 texture.
    {
        QOpenGLContext context;
        QOffscreenSurface surface;
        if (!context.create() || (surface.setFormat(context.format()), surface.create(), !surface.isValid())
            || !context.makeCurrent(&surface)) {
            std::printf("offscreen: no OpenGL context\n");
            return 0;
        }
        QOpenGLFunctions *gl = context.functions();
        GLuint texture = 0;
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        QQuickRenderControl control;
        QQuickWindow offscreen(&control);
        offscreen.setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(&context));
        offscreen.resize(1280, 720);
        if (!control.initialize()) {
            std::printf("offscreen: the scene graph did not start\n");
            return 0;
        }
        offscreen.setRenderTarget(QQuickRenderTarget::fromOpenGLTexture(texture, QSize(1280, 720)));
        offscreen.contentItem()->setSize(QSizeF(1280, 720));
        BavariaMap offscreenShown(offscreen.contentItem(), &situation, &system, map.antialiasing());
        MapItem &offscreenMap = offscreenShown.map;
        QCoreApplication::processEvents();
        auto render = [&] {
            context.makeCurrent(&surface);
            control.polishItems();
            control.beginFrame();
            control.sync();
            control.render();
            control.endFrame();
            gl->glFinish();
        };
        const GeoCoordinate origin = offscreenMap.center();
        Phase offscreenPhases[2];
        offscreenPhases[0].name = "panning";
        offscreenPhases[1].name = "empty picture (the floor here)";
        for (int p = 0; p < 2; ++p) {
            offscreenMap.setVisible(p == 0);
            MapItem::FrameStats before = offscreenMap.lastFrameStats();
            for (int f = 0; f < frames + 5; ++f) {
                if (p == 0)
                    offscreenShown.pan(origin, f);
                QElapsedTimer timer;
                timer.start();
                render();
                if (f >= 5)
                    offscreenPhases[p].frameMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            offscreenPhases[p].redraws = offscreenMap.lastFrameStats().draws - before.draws;
        }
        // The picture is checked to hold the map (no figures from frames that drew nothing).
        offscreenMap.setVisible(true);
        render();
        context.makeCurrent(&surface);
        GLuint framebuffer = 0;
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<quint32> pixels(size_t(1280 * 720));
        gl->glReadPixels(0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
        gl->glDeleteFramebuffers(1, &framebuffer);
        if (parser.isSet(QStringLiteral("picture")))
            QImage(reinterpret_cast<const uchar *>(pixels.data()), 1280, 720, QImage::Format_RGBA8888)
                .mirrored()
                .save(parser.value(QStringLiteral("picture")));
        std::sort(pixels.begin(), pixels.end());
        const auto colours = std::unique(pixels.begin(), pixels.end()) - pixels.begin();
        std::printf("frames at 1280x720 rendered offscreen into a texture (no presentation; the picture has "
                    "%lld colours):\n",
            qlonglong(colours));
        for (const Phase &p : offscreenPhases)
            std::printf("  %s: median frame %.2f ms (90th percentile %.2f); %zu frames, layers drawn in %d\n",
                p.name, median(p.frameMs), percentile(p.frameMs, 0.9), p.frameMs.size(), p.redraws);
        context.makeCurrent(&surface);
        gl->glDeleteTextures(1, &texture);
    }
    return 0;
}

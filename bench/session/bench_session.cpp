// The whole program in an offscreen window, signed in against the dev stack's stress profile
// (every municipality) with its clocks running fast: the resident set at the login page, after the
// first load, after a warm-up and after a long session of program time. Prints figures; not
// pass/fail.
//
//   build/bench/bench_session [--minutes N (30)] [--speed X (60)] [--warm-up N (5)]
#include "authentication/authentication_service.h"
#include "devstack_fixture.h"
#include "fast_clocks.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <cstdio>
#include <malloc.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

// The account signed in below; its password comes from DevstackFixture::fixturePassword.
const QString kUser = QStringLiteral("demo@vantra.test");

// Frees what is only waiting to be freed, so that two readings compare what is held.
double settledResidentMB(QQuickView &view)
{
    // Pool work finishes first. Then the QML garbage collector runs, so the objects it lets go of
    // are removed by the deferred-delete pass that follows.
    QThreadPool::globalInstance()->waitForDone();
    view.engine()->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // malloc_trim(0) hands freed heap back to the system, so the resident set reflects what is
    // still held. KiB become MB of 1e6 bytes: 150000 KiB gives 153.6 MB.
    malloc_trim(0);
    return double(residentKiB()) * 1024.0 / 1e6;
}

double heapInUseMB()
{
    // uordblks is the bytes handed out from the arenas and hblkhd the bytes in mmapped blocks;
    // their sum is what malloc has given out.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
}

bool signedInAndIdle(const UiDriver &ui)
{
    // Either service may not be ready yet, so each pointer is checked before use. Idle means
    // signed in, on the dashboard, started, not loading, and holding at least one area.
    AuthenticationService *auth = AuthenticationService::instanceIfReady();
    SituationService *situation = SituationService::instanceIfReady();
    return auth && auth->isAuthenticated() && ui.find(QStringLiteral("DashboardPage")) && situation
        && situation->isStarted() && !situation->isLoading() && !situation->areas().isEmpty();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // done is polled every 50 ms while qWait keeps handling events. A 60000 ms timeout gives up
    // after about 1200 polls and returns false.
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform has to be chosen before QGuiApplication is built, so the whole program runs
    // without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("minutes"), QStringLiteral("Program minutes signed in"),
        QStringLiteral("N"), QStringLiteral("30") });
    parser.addOption(
        { QStringLiteral("warm-up"), QStringLiteral("Program minutes before the reference reading"),
            QStringLiteral("N"), QStringLiteral("5") });
    parser.addOption(
        { QStringLiteral("speed"), QStringLiteral("Speed of the program's and the dev stack's clocks"),
            QStringLiteral("X"), QStringLiteral("60") });
    parser.process(app);
    // minutes is at least 1, warm-up lies between 0 and minutes, and speed is at least 1. A value
    // that is not a number parses as 0 and so becomes 1, 0 and 1.
    const double minutes = std::max(1.0, parser.value(QStringLiteral("minutes")).toDouble());
    const double warmUp = std::clamp(parser.value(QStringLiteral("warm-up")).toDouble(), 0.0, minutes);
    const double speed = std::max(1.0, parser.value(QStringLiteral("speed")).toDouble());

    QTemporaryDir folder;
    DevstackFixture::Options options;
    options.profile = QStringLiteral("stress");
    options.clockSpeed = speed;
    DevstackFixture devstack(options);
    if (!devstack.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    // The situation clock starts at the dev stack's current time, and both clocks run at the same
    // speed the dev stack was given.
    FastSituationClock situationClock(devstack.now().toMSecsSinceEpoch(), speed);
    SituationClock::install(&situationClock);
    FastSessionClock sessionClock(speed);
    SessionClock::install(&sessionClock);
    // This has to come after the fixture has started, because it is handed the running dev stack.
    useDevstack(devstack, folder.path(), WithPool | WithGeocoder);
    platform::MemorySecureStore store;
    store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
    auto *view = new QQuickView;
    UiDriver ui;
    ui.view = view;
    if (!startApp(view, &store) || !waitUntil([&] { return ui.find(QStringLiteral("LoginPage")); }, 60000)) {
        std::fprintf(stderr, "the login page did not come\n");
        return 1;
    }
    // Taken before any sign-in, as the baseline of the program with no data.
    const double atLogin = settledResidentMB(*view);

    QElapsedTimer session;
    session.start();
    SystemService::instanceIfReady()->login(kUser, DevstackFixture::fixturePassword(kUser), false);
    if (!waitUntil([&] { return signedInAndIdle(ui); }, 120000)) {
        std::fprintf(stderr, "the signed-in dashboard did not come\n");
        return 1;
    }
    const double loaded = settledResidentMB(*view);
    const qint64 areas = SituationService::instanceIfReady()->areas().size();
    // Converts wall time to program minutes. At speed 60, 30 s of wall time is 30000 × 60 / 60000
    // = 30 program minutes.
    auto programMinutes = [&] { return double(session.elapsed()) * speed / 60000.0; };
    auto runUntil = [&](double minute) {
        while (programMinutes() < minute)
            QTest::qWait(100);
    };
    // Between cycles, not in the middle of one; the lowest of three, as a reading catches the
    // allocator at any point of giving memory back.
    auto reading = [&] {
        // Each of the three rounds first waits half a program minute (500 ms at speed 60) and then
        // for the idle state; the lowest of the three readings is kept.
        double lowest = 0;
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(int(30000 / speed));
            waitUntil([&] { return signedInAndIdle(ui); }, 60000);
            const double now = settledResidentMB(*view);
            lowest = i == 0 ? now : std::min(lowest, now);
        }
        return lowest;
    };
    // The trend's held bytes are read next to the heap, to show how much of the growth the trend
    // accounts for.
    auto trendMB = [] { return double(SituationService::instanceIfReady()->trend().bytesHeld()) / 1e6; };
    runUntil(warmUp);
    const double warm = reading();
    const double heapWarm = heapInUseMB();
    const double trendWarm = trendMB();
    runUntil(minutes);
    const double end = reading();
    const double heapEnd = heapInUseMB();
    const double trendEnd = trendMB();
    // Checked after the last reading. A session that has ended is noted in the output and makes
    // the exit code 1.
    const bool stillSignedIn = signedInAndIdle(ui);

    std::printf("session: the whole program signed in, stress profile (%lld areas), clocks x%.0f (a refresh "
                "cycle every %.1f s)\n",
        qlonglong(areas), speed, 60.0 / speed);
    std::printf("  resident set: %.1f MB at the login page, %.1f MB after the first load, %.1f MB after "
                "%.0f min, %.1f MB after %.0f min (target <= 150 MB); growth after the warm-up %+.1f %% "
                "(target < 5 %%)%s\n",
        atLogin, loaded, warm, warmUp, end, minutes, 100.0 * (end - warm) / warm,
        stillSignedIn ? "" : "; the session had ended by then");
    std::printf("  heap in use: %.1f MB after %.0f min, %.1f MB after %.0f min\n", heapWarm, warmUp, heapEnd,
        minutes);
    std::printf(
        "  of which the session's trend (by design it grows with the changes it records, up to 16 MiB "
        "over a day): %.1f MB after %.0f min, %.1f MB after %.0f min\n",
        trendWarm, warmUp, trendEnd, minutes);
    // The view is deleted while the fast clocks are still installed; only then are both clocks
    // reset to null.
    delete view;
    SituationClock::install(nullptr);
    SessionClock::install(nullptr);
    return stillSignedIn ? 0 : 1;
}

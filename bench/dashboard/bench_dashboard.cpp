// The dashboard under load. Prints numbers; not pass/fail.
//
// 1. The whole application against the dev stack (stress profile: every municipality) with 100
//    favourites: time from each change notification of the situation service to the next rendered
//    frame, over refresh cycles in which the situation moved on.
// 2. The situation view alone with 200 factor cards: frames per second while it scrolls.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_dashboard [--cycles N] ...
#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "main.h"
#include "memory_secure_store.h"
#include "pages/situation/situation_view_controller.h"
#include "src/situation/situation_data_parser.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "token_provider.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vantra;
using vantra::testing::DevstackFixture;
using vantra::testing::TokenProvider;

namespace {

// Serves one area whose root factor has `cards` children.
class ManyFactorsApi : public SituationApi {
public:
    explicit ManyFactorsApi(int cards)
        : m_cards(cards)
    {
    }
    // The area goes through AreasParser as JSON, so the service gets parsed data as from a real
    // answer; home is null.
    QCoro::Task<AreasFetch> getAreas() override
    {
        const QJsonObject area {
            { QStringLiteral("canonicalName"), QStringLiteral("K:bench") },
            { QStringLiteral("location"),
                QJsonObject { { QStringLiteral("displayName"), QStringLiteral("Bench county") },
                    { QStringLiteral("searchName"), QStringLiteral("K:bench") } } },
            { QStringLiteral("statusThresholdYellow"), 0.4 },
            { QStringLiteral("statusThresholdRed"), 0.7 },
            { QStringLiteral("statusValue"), 0.55 },
            { QStringLiteral("factor"), QStringLiteral("R") },
            { QStringLiteral("children"), QJsonArray() },
            { QStringLiteral("neighbors"), QJsonArray() },
        };
        AreasFetch fetch;
        fetch.areas = AreasParser::parse(QJsonDocument(
            QJsonObject { { QStringLiteral("home"), QJsonValue() },
                { QStringLiteral("areas"),
                    QJsonArray { area } } }).toJson(QJsonDocument::Compact));
        co_return fetch;
    }
    QCoro::Task<FactorFetch> getFactor(QString) override
    {
        QList<Factor *> children;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Each card varies with its index: i=22 gives status 0.22, an error key (a multiple of 11)
        // and no tint; i=33 gives 0.33, an error key and a green tint changed 660 s before now.
        // Names are padded to three digits, so card 7 is "Factor 007".
        for (int i = 0; i < m_cards; ++i) {
            auto *factor = new Factor(IconData { 0xe2bd }, FactorClass::measurement,
                QStringLiteral("R.%1").arg(i), QStringLiteral("Factor %1").arg(i, 3, 10, QLatin1Char('0')),
                { 0.4, 0.7 }, (i % 97) / 100.0,
                i % 11 == 0 ? std::optional(QStringLiteral("error.childFactorMissing")) : std::nullopt);
            // Some recent changes: tints, bold texts.
            if (i % 3 == 0) {
                factor->setStatusLastColor(QStringLiteral("green"));
                factor->setStatusLastColorChangeTimestamp(
                    QDateTime::fromMSecsSinceEpoch(now - i * 20'000, Qt::UTC));
            }
            // Every card has the same evaluation time, one minute before now.
            factor->setEvaluationTimestamp(QDateTime::fromMSecsSinceEpoch(now - 60'000, Qt::UTC));
            children << factor;
        }
        FactorFetch fetch;
        fetch.factor
            = std::make_unique<Factor>(Factor::defaultIcon, FactorClass::factorGroup, QStringLiteral("R"),
                QStringLiteral("Root"), SituationThreshold { 0.4, 0.7 }, 0.5, std::nullopt, children);
        co_return fetch;
    }
    // No signal data: the scroll test needs only the cards.
    QCoro::Task<SignalsFetch> getFactorSignalData(QString, FactorClass) override { co_return SignalsFetch(); }

private:
    int m_cards;
};

// Pauses while still serving events, so timers, network replies and rendering go on.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Checks the condition before the first pause, so one that is already true returns at once.
// Otherwise polls every 20 ms and gives up once more than timeoutMs has passed.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        wait(20);
    }
    return true;
}

// Runs the task to its end in a nested event loop and skips the loop when the task finished
// without suspending. Every exception is swallowed, so a failed refresh still counts as a cycle.
void runTask(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
}

// Depth-first, parent before children; the first item with that objectName wins.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

struct Stats {
    double median = 0, p90 = 0, max = 0;
    qsizetype count = 0;
};

// Median at index size/2 and p90 at index size*9/10, capped at the last; with 10 samples p90 is
// the maximum. count is set even for an empty series, so frames.count can be zero.
Stats stats(QList<double> samples)
{
    Stats s;
    s.count = samples.size();
    if (samples.isEmpty())
        return s;
    std::sort(samples.begin(), samples.end());
    s.median = samples[samples.size() / 2];
    s.p90 = samples[std::min<qsizetype>(samples.size() - 1, samples.size() * 9 / 10)];
    s.max = samples.last();
    return s;
}

} // namespace

// Returns 1 as soon as any setup step fails; each part prints its figures only after it has
// finished.
int main(int argc, char *argv[])
{
    // Frames follow update requests at once instead of on the idle timer, so the figures show the
    // work a notification causes.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("dev stack profile"),
        QStringLiteral("NAME"), QStringLiteral("stress"));
    const QCommandLineOption favouritesOption(QStringLiteral("favourites"), QStringLiteral("favourite areas"),
        QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption cyclesOption(QStringLiteral("cycles"), QStringLiteral("refresh cycles"),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption cardsOption(QStringLiteral("cards"),
        QStringLiteral("factor cards of the scroll test"), QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption secondsOption(QStringLiteral("scroll-seconds"),
        QStringLiteral("length of the scroll test"), QStringLiteral("S"), QStringLiteral("4"));
    parser.addOptions({ profileOption, favouritesOption, cyclesOption, cardsOption, secondsOption });
    parser.process(app);
    // toInt() yields 0 for values that are not numbers. Clamping turns that into 1 for cycles,
    // cards and seconds, and keeps the favourite count from going negative.
    const int favourites = std::max(0, parser.value(favouritesOption).toInt());
    const int cycles = std::max(1, parser.value(cyclesOption).toInt());
    const int cards = std::max(1, parser.value(cardsOption).toInt());
    const int scrollSeconds = std::max(1, parser.value(secondsOption).toInt());

    // --- 1. change notification to frame ---
    DevstackFixture::Options options;
    options.profile = parser.value(profileOption);
    DevstackFixture devstack(options);
    if (!devstack.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    QTemporaryDir home;
    SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), home.path() },
        { QStringLiteral("VANTRA_INSTANCE_URL"), devstack.baseUrl() },
        { QStringLiteral("VANTRA_EXTRA_CA_FILE"), devstack.caPath() },
        { QStringLiteral("VANTRA_GEOCODER_URL"), devstack.geocoderUrl() } });
    auto *provider = new TokenProvider();
    provider->token = devstack.signIn(QStringLiteral("demo@vantra.test"));
    if (provider->token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    AuthenticationService::installInstance(provider);

    // The areas are read straight from the dev stack to pick favourites before the application
    // starts.
    const QJsonObject document = devstack.api("GET", QStringLiteral("/areas"), provider->token).object();
    const QString homeName = document.value(QStringLiteral("home")).toString();
    QStringList favouriteNames;
    for (const QJsonValue &area : document.value(QStringLiteral("areas")).toArray()) {
        const QString name = area.toObject().value(QStringLiteral("canonicalName")).toString();
        // The first N areas in answer order, leaving out the home area.
        if (favouriteNames.size() < favourites && name != homeName)
            favouriteNames << name;
    }

    // Written before the application starts, so it reads its locale and favourites from this
    // store.
    platform::MemorySecureStore store;
    store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
    store.write(QStringLiteral("FavoriteAreas"), favouriteNames.join(QLatin1Char(',')));

    // Connected before any view: this slot runs first on every notification.
    SituationService *situation = SituationService::getInstance();
    QElapsedTimer clock;
    clock.start();
    qint64 notifiedAt = -1; // the first notification not yet followed by a frame
    qint64 listenersFrom = -1;
    QList<double> latencies;
    // Records the time of every notification for the listener figures. notifiedAt is set only by
    // the first notification before a frame, so several notifications drawn in one frame count
    // once, measured from the earliest.
    QObject::connect(situation, &SituationService::changed, [&] {
        listenersFrom = clock.nsecsElapsed();
        if (notifiedAt < 0)
            notifiedAt = listenersFrom;
    });

    auto *view = new QQuickView;
    view->resize(1280, 720);
    VantraHostContext context;
    context.view = view;
    context.secureStore = &store;
    if (!vantra_app_main(&context))
        return 1;
    view->show();
    // Where the time goes: until the scene starts to synchronise (the GUI thread's work after the
    // notification, polish), and from there to the swapped frame (synchronisation and rendering).
    QList<double> toSync;
    qint64 syncedAt = -1;
    // Direct connections run each slot on the thread that emits the signal, at the moment it is
    // emitted, instead of queueing it, so the timestamps are not delayed.
    QObject::connect(
        view, &QQuickWindow::beforeSynchronizing, view,
        [&] {
            // Only the first synchronisation after a notification counts; syncedAt is cleared
            // again when the frame is swapped.
            if (notifiedAt >= 0 && syncedAt < 0) {
                syncedAt = clock.nsecsElapsed();
                toSync << double(syncedAt - notifiedAt) / 1e6;
            }
        },
        Qt::DirectConnection);
    QList<double> rendering;
    qint64 renderStart = -1;
    QObject::connect(
        view, &QQuickWindow::beforeRendering, view, [&] { renderStart = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    QObject::connect(
        view, &QQuickWindow::afterRendering, view,
        [&] {
            // Only frames rendered while a notification is pending give a sample.
            if (notifiedAt >= 0 && renderStart >= 0)
                rendering << double(clock.nsecsElapsed() - renderStart) / 1e6;
        },
        Qt::DirectConnection);
    QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [&] {
            // Closes the pending notification, so a later one starts a new measurement.
            if (notifiedAt >= 0) {
                latencies << double(clock.nsecsElapsed() - notifiedAt) / 1e6;
                notifiedAt = -1;
                syncedAt = -1;
            }
        },
        Qt::DirectConnection);
    // The navigator appears once the QML application is up; the run waits up to a minute and then
    // ends with exit code 1.
    if (!waitFor([] { return Navigator::instance()->currentNavigator() != nullptr; }, 60000))
        return 1;
    QElapsedTimer loadTimer;
    loadTimer.start();
    provider->signIn();
    situation->start();
    // Waits up to two minutes for the first load; its notifications are discarded below.
    if (!waitFor([&] { return !situation->isLoading() && !situation->getAreas().isEmpty(); }, 120000)) {
        std::fprintf(stderr, "the areas did not load\n");
        return 1;
    }
    std::printf("%s profile: %lld areas, %lld favourites, first load %lld ms\n", qPrintable(options.profile),
        qint64(situation->getAreas().size()), qint64(situation->getFavorites().size()), loadTimer.elapsed());
    // Lets the frames of the first load settle before the measurements are cleared.
    wait(500);
    // Connected after the page's own listeners: the time the listeners of a notification take.
    QList<double> listeners;
    // Connected last, so it runs after all other slots. Its distance from listenersFrom, set by
    // the first slot, is the time those slots took together.
    QObject::connect(situation, &SituationService::changed, [&] {
        if (listenersFrom >= 0)
            listeners << double(clock.nsecsElapsed() - listenersFrom) / 1e6;
    });

    // Everything measured during start-up and the first load is thrown away; only the refresh
    // cycles below count.
    latencies.clear();
    listeners.clear();
    toSync.clear();
    rendering.clear();
    notifiedAt = -1;
    QList<double> cycleMs;
    for (int i = 0; i < cycles; ++i) {
        // Ten simulated minutes between cycles: indices, colours and timestamps move. The token
        // is renewed, since the clock runs past its expiry.
        devstack.advanceClock(600);
        provider->token = devstack.signIn(QStringLiteral("demo@vantra.test"));
        QElapsedTimer cycleTimer;
        cycleTimer.start();
        runTask(situation->refresh());
        // Whole milliseconds, from the start of refresh() until it has run to its end.
        cycleMs << double(cycleTimer.elapsed());
        // Leaves time for the frames that follow the last notification of a cycle.
        wait(300);
    }
    const Stats frame = stats(latencies);
    const Stats cycle = stats(cycleMs);
    const Stats sync = stats(toSync);
    const Stats render = stats(rendering);
    const Stats listening = stats(listeners);
    std::printf(
        "listeners of one notification (cards, lists, view): median %.2f ms, p90 %.2f ms, max %.2f ms\n",
        listening.median, listening.p90, listening.max);
    // frame.count counts notifications, not cycles: one cycle may notify several times or not at
    // all.
    std::printf(
        "notification to next frame, %lld notifications in %d refresh cycles: median %.1f ms, p90 %.1f ms, "
        "max %.1f ms\n",
        frame.count, cycles, frame.median, frame.p90, frame.max);
    std::printf(
        "  of which notification to start of synchronisation: median %.1f ms, p90 %.1f ms, max %.1f ms\n",
        sync.median, sync.p90, sync.max);
    std::printf("  of which rendering the scene: median %.1f ms, p90 %.1f ms, max %.1f ms\n", render.median,
        render.p90, render.max);
    std::printf("refresh cycle (request, parse, merge, notifications): median %.0f ms, max %.0f ms\n",
        cycle.median, cycle.max);
    view->hide();

    // --- 2. scrolling 200 factor cards ---
    SystemService system;
    // A separate service pair with no dev stack behind it: the factors come from ManyFactorsApi.
    system.applyStoredPreferences({ { QStringLiteral("Locale"), QStringLiteral("en_US") } });
    SituationService many(std::make_unique<ManyFactorsApi>(cards));
    many.setSystemService(&system);
    runTask(many.refresh());
    QQuickView scrollView;
    scrollView.engine()->addImportPath(QStringLiteral("qrc:/"));
    scrollView.setResizeMode(QQuickView::SizeRootObjectToView);
    scrollView.resize(1050, 672);
    scrollView.setSource(QUrl(QStringLiteral("qrc:/Vantra/pages/situation/SituationView.qml")));
    auto *controller
        = scrollView.rootObject() ? scrollView.rootObject()->findChild<SituationViewController *>() : nullptr;
    if (!controller) {
        std::fprintf(stderr, "no situation view\n");
        return 1;
    }
    controller->setServices(&many, &system);
    scrollView.show();
    QQuickItem *grid = nullptr;
    waitFor(
        [&] {
            // The assignment inside the condition keeps the item found, so grid is already set
            // when the wait ends.
            return (grid = findItem(scrollView.rootObject(), QStringLiteral("SituationView_List_Factors")));
        },
        10000);
    // A timeout leaves grid null; that, or a card count other than cards, ends the run.
    if (!grid || controller->factorModel()->rowCount() != cards) {
        std::fprintf(stderr, "no factor cards\n");
        return 1;
    }
    wait(300);
    // Largest scroll offset: for example, 5000 px of content in a 672 px view gives 4328.
    const double maxY = grid->property("contentHeight").toDouble() - grid->height();
    double y = 0;
    double step = 24;
    QList<double> frameTimes;
    qint64 last = -1;
    QObject::connect(
        &scrollView, &QQuickWindow::frameSwapped, &scrollView,
        [&] {
            const qint64 now = clock.nsecsElapsed();
            // The first swap only sets the starting point, so N swaps give N-1 frame times.
            if (last >= 0)
                frameTimes << double(now - last) / 1e6;
            last = now;
        },
        Qt::DirectConnection);
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        // Moves 24 px per timer shot and bounces at the ends: with maxY 1000 and y 984, y becomes
        // 1008, the step turns to -24 and y goes back to 960.
        y += step;
        if (y > maxY || y < 0) {
            step = -step;
            y += 2 * step;
        }
        grid->setProperty("contentY", y);
    });
    // A zero interval fires on every pass of the event loop, so the content moves as fast as the
    // loop turns.
    mover.start(0);
    QElapsedTimer scrollTimer;
    scrollTimer.start();
    wait(scrollSeconds * 1000);
    mover.stop();
    const double seconds = double(scrollTimer.elapsed()) / 1000.0;
    const Stats frames = stats(frameTimes);
    // Frames per second is the number of frame intervals divided by the whole scroll time.
    std::printf(
        "scrolling %d factor cards (%.0f px of content): %.1f frames per second, frame time median %.1f ms, "
        "p90 %.1f ms, max %.1f ms\n",
        cards, maxY + grid->height(), double(frames.count) / seconds, frames.median, frames.p90, frames.max);
    // The first part's view was created with new and no parent, so it is deleted here. scrollView
    // is declared after the services it shows, so it is destroyed before them.
    delete view;
    return 0;
}

// Screenshots of the dashboard against the dev stack's demo profile, as a signed-in demo user with a
// few favourites whose status changed recently: wide and narrow, at the area level and inside a
// factor group. Run under a display server (xvfb-run) to get the Material shadows:
//   xvfb-run -a build/bench/dashboard_showcase --out DIR [--theme dark] [--language de]
#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "main.h"
#include "memory_secure_store.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "token_provider.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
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

// Runs a nested event loop for ms milliseconds, so timers, network replies and QML rendering keep
// going while the caller blocks.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Checks the condition, then spins the event loop for 20 ms between checks; returns false once
// more than timeoutMs has passed without it holding, so a 60000 ms limit allows roughly 3000
// checks.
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

// Drives a coroutine to its end from plain synchronous code: the wrapper awaits the task, swallows
// any exception it throws, then sets done and quits the local loop.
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
    // Keeps the wrapper coroutine alive while the loop below runs.
    auto running = run();
    // If the task finished without suspending, done is already true and quit() ran before the loop
    // existed, so exec() would wait with nothing left to end it; the flag skips the loop in that
    // case.
    if (!done)
        loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption outOption(
        QStringLiteral("out"), QStringLiteral("folder for the screenshots"), QStringLiteral("DIR"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("light or dark"),
        QStringLiteral("THEME"), QStringLiteral("light"));
    const QCommandLineOption languageOption(
        QStringLiteral("language"), QStringLiteral("en or de"), QStringLiteral("LANG"), QStringLiteral("en"));
    const QCommandLineOption favouritesOption(QStringLiteral("favourites"), QStringLiteral("favourite areas"),
        QStringLiteral("N"), QStringLiteral("6"));
    parser.addOptions({ outOption, themeOption, languageOption, favouritesOption });
    parser.process(app);
    const QString out = parser.value(outOption);
    // mkpath creates missing parent folders and also succeeds when the folder already exists; an
    // empty or uncreatable path exits with status 2.
    if (out.isEmpty() || !QDir().mkpath(out)) {
        std::fprintf(stderr, "--out DIR is needed\n");
        return 2;
    }
    const QString theme = parser.value(themeOption);
    const QString language = parser.value(languageOption);
    // toInt gives 0 for text that is not a number, and negative counts are clamped to 0; either
    // way no favourites are chosen.
    const int favourites = std::max(0, parser.value(favouritesOption).toInt());

    DevstackFixture::Options options;
    options.profile = QStringLiteral("demo");
    options.clockSpeed = 60;
    DevstackFixture devstack(options);
    if (!devstack.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    QTemporaryDir home;
    // Points the app's local data at a throwaway temporary folder, and its server, extra CA file
    // and geocoder at the dev stack.
    SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), home.path() },
        { QStringLiteral("VANTRA_INSTANCE_URL"), devstack.baseUrl() },
        { QStringLiteral("VANTRA_EXTRA_CA_FILE"), devstack.caPath() },
        { QStringLiteral("VANTRA_GEOCODER_URL"), devstack.geocoderUrl() } });
    auto *provider = new TokenProvider();
    provider->token = devstack.signIn(QStringLiteral("demo@vantra.test"));
    // An empty token means the dev stack refused the demo user; the run stops before any window is
    // created.
    if (provider->token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(devstack.lastError()));
        return 1;
    }
    AuthenticationService::installInstance(provider);

    // Favourites: the counties whose colour changed last, so that highlighting shows.
    const QJsonObject document = devstack.api("GET", QStringLiteral("/areas"), provider->token).object();
    // The user's home area is excluded from the favourites.
    const QString homeName = document.value(QStringLiteral("home")).toString();
    QList<QJsonObject> counties;
    for (const QJsonValue &value : document.value(QStringLiteral("areas")).toArray()) {
        const QJsonObject area = value.toObject();
        const QString name = area.value(QStringLiteral("canonicalName")).toString();
        if (name.startsWith(QLatin1String("K:")) && name != homeName)
            counties << area;
    }
    // Compares the timestamps as text, newest first, so the order is chronological only when every
    // value has the same fixed-width form; an area without the field gets an empty string and
    // sorts last, and stable_sort keeps ties in document order.
    std::stable_sort(counties.begin(), counties.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("statusLastColorChangeTimestamp")).toString()
            > b.value(QStringLiteral("statusLastColorChangeTimestamp")).toString();
    });
    QStringList favouriteNames;
    // Takes at most favourites names: with the default 6 and only four counties, all four are
    // used.
    for (qsizetype i = 0; i < counties.size() && favouriteNames.size() < favourites; ++i)
        favouriteNames << counties[i].value(QStringLiteral("canonicalName")).toString();

    platform::MemorySecureStore store;
    // Any language other than "de" falls back to en_US.
    store.write(QStringLiteral("Locale"),
        language == QLatin1String("de") ? QStringLiteral("de_DE") : QStringLiteral("en_US"));
    store.write(QStringLiteral("UiTheme"), theme);
    // The favourites are stored as one comma-joined value; an empty list stores an empty string.
    store.write(QStringLiteral("FavoriteAreas"), favouriteNames.join(QLatin1Char(',')));

    auto *view = new QQuickView;
    view->resize(1280, 720);
    VantraHostContext context;
    context.view = view;
    context.secureStore = &store;
    // The context holds the address of store, so store must stay alive as long as the app uses it.
    if (!vantra_app_main(&context))
        return 1;
    view->show();
    if (!waitFor([] { return Navigator::instance()->currentNavigator() != nullptr; }, 60000))
        return 1;
    SituationService *situation = SituationService::getInstance();
    provider->signIn();
    situation->start();
    // Both conditions are required: loading must be finished and an area must be selected, because
    // the factor steps below read getSelectedArea().
    if (!waitFor([&] { return !situation->isLoading() && situation->getSelectedArea(); }, 60000)) {
        std::fprintf(stderr, "the areas did not load\n");
        return 1;
    }
    // Each shot waits 1.2 s for the view to settle, then saves to out/name_theme.png, for example
    // out/dashboard_wide_dark.png, and prints that path.
    auto shot = [&](const QString &name) {
        wait(1200);
        const QString path
            = out + QLatin1Char('/') + name + QLatin1Char('_') + theme + QStringLiteral(".png");
        view->grabWindow().save(path);
        std::printf("%s\n", qPrintable(path));
    };
    shot(QStringLiteral("dashboard_wide"));

    // Inside the first factor group of the home area.
    if (Area *area = situation->getSelectedArea(); area && !area->factors().isEmpty()) {
        // Sorting by display name makes the choice repeatable across runs; last() takes the group
        // whose name sorts last.
        QList<Factor *> groups = area->factors();
        std::sort(groups.begin(), groups.end(),
            [](const Factor *a, const Factor *b) { return a->displayName() < b->displayName(); });
        runTask(situation->addFactorToStack(groups.last()));
        shot(QStringLiteral("situation_group"));
        if (Factor *group = situation->getSelectedFactor(); group && !group->factors().isEmpty()) {
            runTask(situation->addFactorToStack(group->factors().first()));
            shot(QStringLiteral("situation_signals"));
        }
        // Pops two entries off the factor stack before the narrow shot.
        runTask(situation->removeFactorsFromStack(2));
    }

    // The narrow shot reuses the same view at a width of 500 px.
    view->resize(500, 720);
    shot(QStringLiteral("dashboard_narrow"));
    delete view;
    return 0;
}

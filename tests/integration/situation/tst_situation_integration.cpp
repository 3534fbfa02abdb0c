// The situation service against the dev stack's test profile, over HTTPS with a
// signed-in user: requests, parsers, refresh cycle, faults.
#include "authentication/authentication_service.h"
#include "devstack_fixture.h"
#include "platform/platform_plugins.h"
#include "situation_test_support.h"
#include "src/account/account_service.h"
#include "src/notifications/desktop_alerts.h"
#include "src/notifications/desktop_notifier.h"
#include "src/notifications/tray_status.h"
#include "src/situation/situation_models.h"
#include "src/situation/situation_requests.h"
#include "src/system/system_service.h"
#include "token_provider.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QTranslator>

using namespace vantra;
using namespace vantra::testing;
using namespace std::chrono_literals;

namespace {

// The account signed in at the dev stack in initTestCase. Its token goes to the TokenProvider,
// desktop_alerts signs it in silently with that same token, and its address is the path that
// names_stay_in_their_segment must keep out of reach.
const QString kDemo = QStringLiteral("demo@vantra.test");

// Keeps only the last tooltip and menu set, so desktop_alerts can compare them with what
// TrayStatus should show. Icon and balloon calls are dropped because nothing checks them.
class RecordingTray : public platform::StatusTray {
public:
    void setIcon(const QIcon &) override { }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setMenu(const Menu &m) override { menu = m; }
    void showMessage(const QString &, const QString &) override { }
    QString toolTip;
    Menu menu;
};

// Records each notification's summary, in order, so desktop_alerts can count alerts and check
// their wording. desktop_alerts also emits this object's showRequested signal to act as the "Show"
// action.
class RecordingNotifier : public DesktopNotifier {
public:
    void notify(const QString &summary, const QString &, const QString &) override { shown << summary; }
    QStringList shown;
};

// Turns factors into their canonical names, so one QCOMPARE checks both members and order and
// prints readable lists on failure. An empty list gives an empty list.
QStringList namesOf(const QList<Factor *> &factors)
{
    QStringList names;
    for (const Factor *factor : factors)
        names << factor->canonicalName();
    return names;
}

} // namespace

// initTestCase runs once, init before each test and cleanup after each one. The dev stack and the
// token provider live for the whole class. The system service, the clock and the situation service
// are rebuilt for every test, so no selection, stack or timer carries over.
class TestSituationIntegration : public QObject {
    Q_OBJECT

private:
    // init calls mark before each test, and refresh_every_minute calls it again after the start,
    // so the log checks look at the lines written after that point.
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<DevstackFixture> m_devstack;
    // This is a plain pointer, installed once as the authentication service instance and used by
    // every test. desktop_alerts signs it in and hands it to the account service.
    testing::TokenProvider *m_provider = nullptr;
    // Rebuilt in init and released in cleanup only after m_service, so the situation service never
    // outlives the system service it was given.
    std::unique_ptr<SystemService> m_system;
    // Created in init at the current wall time and stays there until a test calls advance. Moving
    // it is what fires the timer-driven refresh cycles in faults_keep_what_is_shown and
    // refresh_every_minute.
    std::unique_ptr<StillClock> m_time;
    std::unique_ptr<SituationService> m_service;

    // The API object is bound to the system service, so requests use the APIBaseURL and locale
    // that init stored.
    void startService()
    {
        m_service = std::make_unique<SituationService>(std::make_unique<QelSituationApi>(m_system.get()));
        m_service->setSystemService(m_system.get());
        m_service->start();
        // Both conditions are needed because every caller reads or indexes the areas right after
        // this returns. The 20 s limit covers the first HTTPS round trip to the dev stack.
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->isLoading() && !m_service->getAreas().isEmpty(), 20000);
    }
    // Runs one refresh to completion, so the checks after it see its finished result without
    // polling.
    void cycle() { runToEnd(m_service->refresh()); }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        m_devstack = std::make_unique<DevstackFixture>();
        QVERIFY2(m_devstack->start(), qPrintable(m_devstack->lastError()));
        // The dev stack's CA is added to the default TLS configuration before any request exists.
        // Qt applies a default configuration only to sockets created after it is set, so this has
        // to come first.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(m_devstack->caPath()));
        QSslConfiguration::setDefaultConfiguration(tls);
        m_provider = new testing::TokenProvider();
        // An empty token means the sign-in at the dev stack failed. Every test needs a signed-in
        // user, so the whole class stops here.
        const QByteArray token = m_devstack->signIn(kDemo);
        QVERIFY(!token.isEmpty());
        m_provider->token = token;
        AuthenticationService::installInstance(m_provider);
    }

    // The dev stack is reset first, so situation values that an earlier test set through
    // setSituationValue or the admin API are gone. The en_US locale is what makes requests carry
    // locale=en-US, which later log and URL checks expect.
    void init()
    {
        QVERIFY(m_devstack->resetState());
        m_system = std::make_unique<SystemService>();
        m_system->applyStoredPreferences({ { QStringLiteral("APIBaseURL"), m_devstack->baseUrl() },
            { QStringLiteral("Locale"), QStringLiteral("en_US") } });
        m_time = std::make_unique<StillClock>(QDateTime::currentMSecsSinceEpoch());
        m_log->mark();
    }

    // The order matters. The service goes first, then deferred deletions are flushed so objects it
    // scheduled with deleteLater are destroyed while the clock and system service still exist.
    // clearFaults keeps an injected rule from reaching the next test.
    void cleanup()
    {
        m_service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_time.reset();
        m_system.reset();
        m_devstack->clearFaults();
    }

    // The profile has 13 areas. The one at index 6 fails to parse, yet it keeps its slot as a
    // placeholder, and the log names it. The selected area is the home county K:09162 with value
    // 0.6.
    void first_cycle()
    {
        startService();
        const AreaMap &areas = m_service->areas();
        QCOMPARE(areas.size(), 13);
        QCOMPARE(areas.keyAt(6), QStringLiteral("K:09999 7"));
        QVERIFY(areas.at(6)->isPlaceholder());
        QCOMPARE(m_service->selectedAreaCN(), QStringLiteral("K:09162"));
        Area *home = m_service->getSelectedArea();
        QVERIFY(home->isHome());
        QCOMPARE(home->displayName(), QStringLiteral("München (urban district)"));
        QCOMPARE(home->statusValue(), 0.6);
        QCOMPARE(namesOf(home->factors()),
            QStringList({ QStringLiteral("K:09162.weather"), QStringLiteral("K:09162.water"),
                QStringLiteral("K:09162.infrastructure"), QStringLiteral("K:09162.health") }));
        // The child of an unknown class is left out of the weather group.
        QCOMPARE(namesOf(home->factors().at(0)->factors()),
            QStringList({ QStringLiteral("K:09162.weather.heat"), QStringLiteral("K:09162.weather.rain"),
                QStringLiteral("K:09162.weather.storm") }));
        // Each log check must match the whole line, including the request URL with its locale and
        // the status after " : ".
        const QString log = m_log->text();
        QVERIFY2(log.contains(QStringLiteral("Starting situation refresh background refresh task")),
            qPrintable(log));
        QVERIFY(log.contains(
            QStringLiteral("GET ") + m_devstack->apiUrl() + QStringLiteral("/areas?locale=en-US : 200")));
        QVERIFY(log.contains(QStringLiteral("Failed to parse area:\r\n{\"canonicalName\":\"K:09999\"")));
        QVERIFY(log.contains(QStringLiteral("Failed to parse factor:\r\n")));
        // A good first cycle must leave the connection-lost flag clear, because the fault tests
        // treat it as their signal.
        QVERIFY(!m_system->connectionLost());
    }

    // Pushing factors builds a path from the area down to a leaf. Popping the leaf and pushing a
    // sibling replaces only the leaf, and the ancestors list holds the area and the inner factor
    // but not the leaf.
    void factor_navigation()
    {
        startService();
        Area *home = m_service->getSelectedArea();
        Factor *weather = home->factors().at(0);
        runToEnd(m_service->addFactorToStack(weather));
        Factor *heat = weather->factors().at(0);
        Factor *storm = weather->factors().at(2);
        runToEnd(m_service->addFactorToStack(heat));
        QCOMPARE(m_service->factorStack(), QList<Factor *>({ weather, heat }));
        const FactorSignalDataList measurements = m_service->getFactorSignalData(heat->canonicalName());
        QVERIFY(!measurements.isEmpty());
        // Checks each neighbouring pair for order, so a list of one passes trivially. That is why
        // the measurements were first checked to be non-empty.
        for (qsizetype i = 1; i < measurements.size(); ++i)
            QVERIFY(measurements[i - 1]->compareTo(*measurements[i]) <= 0);
        runToEnd(m_service->removeLastFactorFromStack());
        runToEnd(m_service->addFactorToStack(storm));
        const FactorSignalDataList events = m_service->getFactorSignalData(storm->canonicalName());
        for (qsizetype i = 1; i < events.size(); ++i)
            QVERIFY(events[i - 1]->compareTo(*events[i]) <= 0);
        QCOMPARE(m_service->getSelectedFactorAncestors(), QList<SituationData *>({ home, weather }));

        // A refresh keeps the path and merges into it.
        cycle();
        // Compared by pointer: the same weather and storm objects are still on the stack after the
        // refresh, which shows the cycle merged new data into them instead of replacing them.
        QCOMPARE(m_service->factorStack(), QList<Factor *>({ weather, storm }));
    }

    void selected_factor_gone()
    {
        startService();
        Factor *water = m_service->getSelectedArea()->factors().at(1);
        runToEnd(m_service->addFactorToStack(water));
        QCOMPARE(m_service->factorStack().size(), 1);
        // A negative return from injectFault counts as failure. The 404 hits only the water
        // factor's own path.
        QVERIFY(m_devstack->injectFault(QJsonObject {
                    { QStringLiteral("path"), QStringLiteral("/clientv1/factors/K:09162.water") },
                    { QStringLiteral("status"), 404 } })
            >= 0);
        cycle();
        // The stacked factor is gone from the server, so the cycle empties the stack. The selected
        // area stays, as the next line checks.
        QVERIFY(m_service->factorStack().isEmpty());
        QCOMPARE(m_service->selectedAreaCN(), QStringLiteral("K:09162"));
    }

    void connection_failure_keeps_areas()
    {
        startService();
        QList<Area *> before = m_service->getAreas();
        // The spy is connected before the fault, so a row removal during the failing cycle would
        // be counted.
        QSignalSpy rows(m_service->areaModel(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(m_devstack->injectFault(
                    QJsonObject { { QStringLiteral("path"), QStringLiteral("/clientv1/areas") },
                        { QStringLiteral("action"), QStringLiteral("drop") } })
            >= 0);
        cycle();
        QCOMPARE(m_service->getAreas(), before);
        QCOMPARE(rows.count(), 0);
        QVERIFY(!m_service->isLoading());
        QVERIFY(m_system->connectionLost());
        // A dropped connection shows up in the log with this message and raises connectionLost. It
        // does not touch the area list.
        QVERIFY(m_log->text().contains(QStringLiteral("Failed to connect to host. ")));
        // Back again: the next cycle reports the connection as working.
        m_devstack->clearFaults();
        cycle();
        QVERIFY(!m_system->connectionLost());
    }

    // A user sits on the signal table of a leaf factor while one path fails for two cycles and
    // a navigation step: nothing shown goes away, the connection-lost indicator comes, and after
    // the recovery it goes and the next good cycle brings the new values.
    void faults_keep_what_is_shown_data()
    {
        // Builds 3 paths times 7 faults, giving 21 rows named like "signals 503". The factors path
        // is a prefix rule, so it covers every factor request, including the signals path.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<QJsonObject>("fault");
        const QList<std::tuple<const char *, QString, bool>> paths {
            { "areas", QStringLiteral("/clientv1/areas"), false },
            { "factors", QStringLiteral("/clientv1/factors/"), true },
            { "signals", QStringLiteral("/clientv1/factors/K:09162.weather.heat/signals"), false },
        };
        const QList<std::pair<const char *, QJsonObject>> faults {
            { "500", QJsonObject { { QStringLiteral("status"), 500 } } },
            { "502", QJsonObject { { QStringLiteral("status"), 502 } } },
            { "503", QJsonObject { { QStringLiteral("status"), 503 } } },
            { "drop", QJsonObject { { QStringLiteral("action"), QStringLiteral("drop") } } },
            { "malformed", QJsonObject { { QStringLiteral("action"), QStringLiteral("malformed") } } },
            { "truncate", QJsonObject { { QStringLiteral("action"), QStringLiteral("truncate") } } },
            // Longer than the transfer timeout the test sets.
            { "timeout", QJsonObject { { QStringLiteral("latencyMs"), 4000 } } },
        };
        for (const auto &[pathName, path, prefix] : paths) {
            for (const auto &[faultName, fault] : faults)
                QTest::addRow("%s %s", pathName, faultName) << path << prefix << fault;
        }
    }
    void faults_keep_what_is_shown()
    {
        QFETCH(QString, path);
        QFETCH(bool, prefix);
        QFETCH(QJsonObject, fault);
        // The current timeout is saved. RestoreTimeout puts it back in its destructor, so a failed
        // QVERIFY that returns early from the test still restores it.
        const int transferTimeout = AbstractSimpleRequest::transferTimeout();
        struct RestoreTimeout {
            int ms;
            ~RestoreTimeout() { AbstractSimpleRequest::setTransferTimeoutForTesting(ms); }
        } restore { transferTimeout };
        // Only the timeout row shortens the limit. At 1500 ms, the 4000 ms delay makes the request
        // time out instead of just arriving late.
        if (fault.contains(QStringLiteral("latencyMs")))
            AbstractSimpleRequest::setTransferTimeoutForTesting(1500);

        startService();
        Area *home = m_service->getSelectedArea();
        // QPointer becomes null if the service deletes the factor. shownStays then fails on
        // `weather && heat` instead of dereferencing a deleted object.
        QPointer<Factor> weather = home->factors().at(0);
        runToEnd(m_service->addFactorToStack(weather));
        QPointer<Factor> heat = weather->factors().at(0);
        runToEnd(m_service->addFactorToStack(heat));
        // The name is saved before any fault, so later signal lookups do not depend on the factor
        // object.
        const QString heatName = heat->canonicalName();
        const qsizetype signalCount = m_service->getFactorSignalData(heatName).size();
        QVERIFY(signalCount > 0);
        m_service->setSelectedSignalID(m_service->getFactorSignalData(heatName).at(0).get(), false);
        const std::optional<QString> signalId = m_service->selectedSignalID();
        const QList<Area *> areas = m_service->getAreas();
        // Kept so the recovery step can show that the home area's value changed after the heat
        // factor got a new value.
        const std::optional<double> homeValue = home->statusValue();
        QSignalSpy removed(m_service->areaModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(m_service->areaModel(), &QAbstractItemModel::modelReset);
        // The flag is ORed at every changed signal, so a lost indicator that came and went between
        // checks still counts. Watch disconnects when the test returns, because the lambda
        // captures locals by reference while m_system lives until cleanup.
        bool sawLost = false;
        struct Watch {
            QMetaObject::Connection connection;
            ~Watch() { QObject::disconnect(connection); }
        } watch { connect(
            m_system.get(), &SystemService::changed, this, [&] { sawLost |= m_system->connectionLost(); }) };

        auto shownStays = [&] {
            QCOMPARE(m_service->getAreas(), areas);
            QCOMPARE(m_service->getSelectedArea(), home);
            QVERIFY(weather && heat);
            QCOMPARE(m_service->factorStack(), QList<Factor *>({ weather.data(), heat.data() }));
            QCOMPARE(m_service->getFactorSignalData(heatName).size(), signalCount);
            QCOMPARE(m_service->selectedSignalID(), signalId);
            QCOMPARE(home->factors().size(), 4);
            QCOMPARE(removed.count(), 0);
            QCOMPARE(reset.count(), 0);
        };

        // Example for row "factors 502": the rule becomes {"status":502,
        // "path":"/clientv1/factors/", "match":"prefix"}.
        QJsonObject rule = fault;
        rule.insert(QStringLiteral("path"), path);
        if (prefix)
            rule.insert(QStringLiteral("match"), QStringLiteral("prefix"));
        QVERIFY(m_devstack->injectFault(rule) >= 0);
        // Two failing cycles in a row must both leave the areas, the stack, the signal table and
        // the selection untouched.
        cycle();
        shownStays();
        cycle();
        shownStays();
        // The way up and down again, as the breadcrumbs and a card tap do. Moving the clock also
        // runs the timer's cycles (under the fault); they end before the recovery.
        m_time->clock.advance(120s);
        // Advancing 120 s fires the timer's cycles under the fault. Waiting until loading ends
        // keeps them from overlapping the navigation and the recovery below.
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->isLoading(), 20000);
        // Pops the leaf and pushes the same object again, as breadcrumbs and a card tap would. The
        // stack must still hold the same two pointers.
        runToEnd(m_service->removeLastFactorFromStack());
        runToEnd(m_service->addFactorToStack(heat));
        shownStays();
        QVERIFY(sawLost);
        QVERIFY(!m_service->isLoading());

        // Recovery: the indicator goes, the next good cycle updates the values in place.
        QVERIFY(m_devstack->clearFaults());
        // A new value is set before the good cycle, so that cycle has something to bring and the
        // in-place update can be seen.
        QVERIFY(m_devstack->setSituationValue(heatName, 0.97));
        cycle();
        QVERIFY(!m_system->connectionLost());
        shownStays();
        QCOMPARE(heat->statusValue(), 0.97);
        QVERIFY(home->statusValue() != homeValue);
        // Looking the area up by name returns the same object, so recovery updated the existing
        // area rather than building a new one.
        QCOMPARE(m_service->getAreaByCN(QStringLiteral("K:09162")), home);
    }

    void one_change_one_row()
    {
        startService();
        // The row is taken once. The checks below require the same object to remain at that row.
        const qsizetype row = m_service->areas().indexOf(QStringLiteral("G:09184119"));
        QPointer<Area> garching = m_service->areas().at(row);
        QSignalSpy changed(m_service->areaModel(), &QAbstractItemModel::dataChanged);
        cycle();
        QCOMPARE(changed.count(), 0); // the clock of the dev stack stands still

        QVERIFY(m_devstack->setSituationValue(QStringLiteral("G:09184119"), 0.9));
        cycle();
        QCOMPARE(changed.count(), 1);
        // The first argument of the first dataChanged emission is its top-left index, and it must
        // point at the changed area's row only.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), int(row));
        QCOMPARE(m_service->areas().at(row), garching.data());
        QCOMPARE(garching->statusValue(), 0.9);
        // A value of 0.9 gives the label "Red" here. The same label follows in desktop_alerts for
        // 0.85.
        QCOMPARE(garching->getStatusLabel(), QStringLiteral("Red"));
        QVERIFY(garching->statusLastValue().has_value());
    }

    // Changing the locale preference triggers a reload on its own, without cycle(). Its requests
    // carry locale=de-DE, and the names arrive in German.
    void language_follows_preference()
    {
        startService();
        QCOMPARE(m_service->getAreaByCN(QStringLiteral("L:DE"))->displayName(), QStringLiteral("Germany"));
        QSignalSpy changed(m_service->areaModel(), &QAbstractItemModel::dataChanged);
        m_system->setLocaleCode(QStringLiteral("de"));
        // Polled with a limit because the reload is asynchronous and started by the preference
        // change.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->getAreaByCN(QStringLiteral("L:DE"))->displayName(),
            QStringLiteral("Deutschland"), 20000);
        QTRY_VERIFY(!m_service->isLoading());
        QVERIFY(m_log->text().contains(QStringLiteral("/areas?locale=de-DE : 200")));
        QVERIFY(changed.count() >= 1);
    }

    // Every ':', '/', '@' and '?' in the name is percent-encoded, so it stays one path segment.
    // The dev stack answers 404 for that single unknown factor, and the request yields no result.
    void names_stay_in_their_segment()
    {
        // A name with a slash and a question mark cannot reach another path.
        GetFactorRequest request(
            QStringLiteral("K:09162.root/../../users/demo@vantra.test?x"), m_system.get());
        QVERIFY(request.url().contains(QStringLiteral(
            "/factors/K%3A09162.root%2F..%2F..%2Fusers%2Fdemo%40vantra.test%3Fx?locale=en-US")));
        runToEnd(request.run());
        QCOMPARE(request.statusCode(), 404);
        QVERIFY(!request.result());
        GetFactorSignalDataRequest signalRequest(
            QStringLiteral("K:09162.weather.heat"), FactorClass::measurement, m_system.get());
        // The signals URL ends with the encoded name, then /signals, then the locale query. A real
        // leaf factor returns data with status 200.
        QVERIFY(signalRequest.url().endsWith(
            QStringLiteral("/factors/K%3A09162.weather.heat/signals?locale=en-US")));
        runToEnd(signalRequest.run());
        QCOMPARE(signalRequest.statusCode(), 200);
        QVERIFY(!signalRequest.result().isEmpty());
    }

    // The demo user follows the home county (every change), its state and the country. A followed
    // area that turns red is told once, its all-clear too; nothing with the switch off or after
    // sign-out; "Show" selects the area.
    void desktop_alerts()
    {
        startService();
        // Signs in with the token from initTestCase, so the account service sees a signed-in user
        // without another round trip.
        m_provider->signInSilently(kDemo, m_provider->token);
        // The stubs make account.init finish in one runToEnd. pause returns at once, schedule
        // drops its callbacks, refreshSituation does nothing, and area lookups read the running
        // service.
        AccountService::Dependencies dependencies;
        dependencies.api = std::make_shared<QelAccountApi>(m_system.get());
        dependencies.provider = m_provider;
        dependencies.pause = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        dependencies.schedule = [](std::chrono::milliseconds, std::function<void()>) {};
        dependencies.refreshSituation = [] {};
        dependencies.areaByCN = [this](const QString &name) { return m_service->getAreaByCN(name); };
        dependencies.navigatorAvailable = [] { return false; };
        AccountService account(std::move(dependencies));
        runToEnd(account.init());
        QCOMPARE(account.userHomeCnText(), QStringLiteral("K:09162"));

        auto *notifier = new RecordingNotifier;
        DesktopAlerts alerts(notifier);
        RecordingTray trayIcon;
        QStringList refreshed;
        // Only the second callback is given, and it records "refresh". That lets the test count
        // Refresh actions that reach it while signed in and after stop.
        TrayStatus tray(&trayIcon, &alerts, { {}, [&] { refreshed << QStringLiteral("refresh"); }, {}, {} });
        // The tray's dot is the worst status among the followed areas as the last look saw them.
        auto trayShowsWorst = [&] {
            // The dot must match the worst status in the alerts summary, the tooltip must match
            // the signed-in form for that summary, and the menu must be in its signed-in state.
            const FollowedSummary summary = alerts.summary();
            return tray.dotColor() == TrayStatus::colorOf(summary.worst)
                && trayIcon.toolTip == TrayStatus::toolTipOf(true, summary) && trayIcon.menu.signedIn;
        };
        const QString home = QStringLiteral("K:09162");
        // Sets an area's value through the dev stack's admin API. Any status other than 200 fails
        // the check.
        auto setIndex = [this](const QString &area, double value) {
            QVERIFY(m_devstack
                        ->admin("POST", QStringLiteral("situation"),
                            QJsonObject { { QStringLiteral("canonicalName"), area },
                                { QStringLiteral("value"), value } })
                        .status
                == 200);
        };
        // Home is made red before alerts.start, so the baseline already holds red, and the first
        // check must show nothing.
        setIndex(home, 0.9);
        cycle();
        // The first look after the start is the baseline, red or not.
        alerts.start(m_service.get(), &account, m_system.get());
        alerts.check();
        QCOMPARE(notifier->shown, QStringList());
        // Home, its state and the country are followed; home is red, so the tray is.
        QCOMPARE(alerts.summary().red + alerts.summary().yellow + alerts.summary().green, 3);
        QCOMPARE(tray.dotColor(), TrayStatus::colorOf(AlertStatus::red));
        QVERIFY(trayShowsWorst());
        trayIcon.onAction(platform::StatusTray::Action::Refresh);
        QCOMPARE(refreshed.size(), 1);

        // Red to green gives one alert worded with the status and two decimals. The second cycle
        // at the same value gives none.
        setIndex(home, 0.1);
        cycle();
        QCOMPARE(notifier->shown, QStringList({ QStringLiteral("München (urban district): Green (0.10)") }));
        cycle();
        QCOMPARE(notifier->shown.size(), 1);
        QVERIFY(trayShowsWorst());
        setIndex(home, 0.85);
        cycle();
        QCOMPARE(notifier->shown.last(), QStringLiteral("München (urban district): Red (0.85)"));
        QCOMPARE(tray.dotColor(), TrayStatus::colorOf(AlertStatus::red));
        QVERIFY(trayShowsWorst());
        // An area nobody follows is not told.
        QString other;
        // Picks a non-placeholder county other than home; if several match, the last one in the
        // list is used. A red value there must not change the alert count.
        for (const Area *area : m_service->getAreas())
            if (!area->isPlaceholder() && area->canonicalName().startsWith(QStringLiteral("K:"))
                && area->canonicalName() != home)
                other = area->canonicalName();
        QVERIFY(!other.isEmpty());
        setIndex(other, 0.95);
        cycle();
        QCOMPARE(notifier->shown.size(), 2);

        // With notifications off, home turning green gives no alert. Home is green again when they
        // come back on, so 0.81 below is a new red.
        m_system->setDesktopNotifications(false);
        setIndex(home, 0.1);
        cycle();
        QCOMPARE(notifier->shown.size(), 2);
        m_system->setDesktopNotifications(true);

        // In German: the service's German name and the German status word.
        QTranslator german;
        // Loaded from the resource. The check fails if the German translation is not built into
        // the binary.
        QVERIFY(german.load(QStringLiteral(":/i18n/vantra_de.qm")));
        QCoreApplication::installTranslator(&german);
        m_system->setLocaleCode(QStringLiteral("de"));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->getAreaByCN(QStringLiteral("L:DE"))->displayName(),
            QStringLiteral("Deutschland"), 20000);
        QTRY_VERIFY(!m_service->isLoading());
        const QString germanHome = m_service->getAreaByCN(home)->displayName();
        QVERIFY(germanHome.startsWith(QStringLiteral("München")));
        setIndex(home, 0.81);
        cycle();
        QCOMPARE(notifier->shown.size(), 3);
        // The number's format follows the process's own system service, which this test does not
        // start; the status label's German number format is checked with the situation data.
        QCOMPARE(notifier->shown.last(),
            germanHome + QStringLiteral(": ") + m_service->getAreaByCN(home)->getStatusLabel(true));
        // The German status word must appear in the alert. The number itself is not compared,
        // because its format follows a system service this test does not start.
        QVERIFY2(
            notifier->shown.last().contains(QStringLiteral(": Rot (0")), qPrintable(notifier->shown.last()));
        // Restores the English translator and locale, and waits for the reload to end, so the
        // steps below run in English.
        QCoreApplication::removeTranslator(&german);
        m_system->setLocaleCode(QStringLiteral("en"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_service->getAreaByCN(QStringLiteral("L:DE"))->displayName(), QStringLiteral("Germany"), 20000);
        QTRY_VERIFY(!m_service->isLoading());

        // Emitting the notifier's signal acts as the "Show" action. The selection must move to
        // that area.
        emit notifier->showRequested(QStringLiteral("B:09"));
        QTRY_COMPARE(m_service->selectedAreaCN(), QStringLiteral("B:09"));

        // After stop, home turning green is not told, and the tray shows the signed-out state. A
        // Refresh action no longer reaches the callback, so the count stays at 1.
        alerts.stop();
        setIndex(home, 0.1);
        cycle();
        QCOMPARE(notifier->shown.size(), 3);
        // Signed out: no dot, the plain name, no refresh.
        QVERIFY(!tray.dotColor().isValid());
        QCOMPARE(trayIcon.toolTip, QStringLiteral("Vantra"));
        QVERIFY(!trayIcon.menu.signedIn);
        trayIcon.onAction(platform::StatusTray::Action::Refresh);
        QCOMPARE(refreshed.size(), 1);
    }

    void refresh_every_minute()
    {
        startService();
        // The mark comes after the start, so the count covers only cycles fired by the timer, not
        // the first load.
        m_log->mark();
        const QString line
            = QStringLiteral("GET ") + m_devstack->apiUrl() + QStringLiteral("/areas?locale=en-US : 200");
        // At 59 s, no request may appear during the 50 ms wait. At 60 s, exactly one must appear,
        // and one more after another 60 s.
        m_time->clock.advance(59s);
        QTest::qWait(50);
        QCOMPARE(m_log->text().count(line), 0);
        m_time->clock.advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->text().count(line), 1, 20000);
        QTRY_VERIFY(!m_service->isLoading());
        m_time->clock.advance(60s);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->text().count(line), 2, 20000);
        QTRY_VERIFY(!m_service->isLoading());
        // After reset, even 120 s of clock movement must bring no request, so the count stays at
        // 2.
        m_service->reset();
        m_time->clock.advance(120s);
        QTest::qWait(50);
        QCOMPARE(m_log->text().count(line), 2);
    }
};

QTEST_MAIN(TestSituationIntegration)
#include "tst_situation_integration.moc"

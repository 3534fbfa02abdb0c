// The alerts page's rules, without a window.

#include "account_test_support.h"
#include "common/styling/styles.h"
#include "display_test_support.h"
#include "pages/all_areas/all_areas_page.h"
#include "pages/notification_configuration/notification_configuration_page.h"
#include "request_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Identity passed to SignedInProvider::signIn in init(), so the account service starts each test
// with a signed-in user.
const QString kDemo = QStringLiteral("demo@vantra.test");

// Records every dialog and answers it from a queue (none left: dismissed).
class AnsweringUiPort : public UiPort {
public:
    // Spec of every dialog presented, in order; the leaving tests read the kind, title and message
    // of the first one.
    QList<DialogRequest::Spec> shown;
    // Answers are used front first, one per dialog; tests push them before the action that raises
    // the dialog.
    QList<QVariant> answers;

    void presentDialog(DialogRequest *request) override
    {
        shown << request->spec();
        // The request is finished inside presentDialog, before it returns, so the page gets its
        // answer at once; an empty queue finishes it with an invalid QVariant, which the leaving
        // rows treat as a dismissed dialog.
        request->finish(answers.isEmpty() ? QVariant() : answers.takeFirst());
    }
    // Snackbars are accepted and dropped; no test here inspects them.
    bool presentSnackbar(const SnackbarSpec &, QObject *) override { return true; }
    bool hasRootMessenger() const override { return true; }
};

// "MP" per transition in wire order: greenToYellow yellowToRed greenToRed redToYellow yellowToGreen
// redToGreen.
QString choices(const AreaNotificationSettings &block)
{
    // Example: block("100101") gives "MP -- -- MP -- MP", because each on transition has both mail
    // and push set.
    QStringList parts;
    for (const NotificationSettings *choice :
        { &block.notificationSettingsGreenToYellow, &block.notificationSettingsYellowToRed,
            &block.notificationSettingsGreenToRed, &block.notificationSettingsRedToYellow,
            &block.notificationSettingsYellowToGreen, &block.notificationSettingsRedToGreen })
        parts << QStringLiteral("%1%2").arg(choice->mail ? 'M' : '-').arg(choice->push ? 'P' : '-');
    return parts.join(QLatin1Char(' '));
}

// The pattern must hold at least six characters; any character other than '1' counts as off.
AreaNotificationSettings block(const QString &pattern)
{
    // Six letters, one per transition in wire order: 1 on, 0 off (mail and push alike).
    auto at = [&pattern](int i) { return NotificationSettings(pattern[i] == '1', pattern[i] == '1'); };
    AreaNotificationSettings::Choices c;
    c.greenToYellow = at(0);
    c.yellowToRed = at(1);
    c.greenToRed = at(2);
    c.redToYellow = at(3);
    c.yellowToGreen = at(4);
    c.redToGreen = at(5);
    // Every block gets the same key; these tests only compare its choices and the levels derived
    // from them.
    return AreaNotificationSettings(QStringLiteral("K:1"), c);
}

} // namespace

// Each test gets a fresh rig, account service and page from init(), while the log capture and the
// dialog port live for the whole run.
class TestNotificationConfigurationPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    AnsweringUiPort m_ui;
    // Situation service rig; cycle() makes it load whatever areasBody holds, which is how tests
    // change the known areas.
    std::unique_ptr<ServiceRig> m_rig;
    // Shared because the account service keeps its own reference through its dependencies; stored
    // holds the composed settings text that reads and writes go through.
    std::shared_ptr<ScriptedAccountApi> m_api;
    std::unique_ptr<SignedInProvider> m_provider;
    std::unique_ptr<AccountService> m_service;
    // Built last in init(), after the service has loaded settings, and destroyed first in
    // cleanup().
    std::unique_ptr<NotificationConfigurationPageController> m_page;

    AlertAreaListModel *panels() { return m_page->panels(); }
    // Linear search over the panel rows by key (such as "area:B:09"); returns -1 when no panel has
    // that key.
    int rowOf(const QString &key)
    {
        const auto &rows = panels()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].key == key)
                return i;
        return -1;
    }
    QVariant role(int row, AlertAreaListModel::Role role)
    {
        return panels()->data(panels()->index(row), role);
    }
    // Reads back what was last written to the scripted API, as opposed to the service's in-memory
    // copy, so tests can tell an edit from a completed save.
    AccountSettings stored() { return *AccountSettingsParser::parseText(m_api->stored); }
    // A fixed 20 ms wait that lets queued writes and replies run before the next step.
    void settle() { QTest::qWait(20); }

    // Leaves through the controller and tells whether the page asked to close.
    bool leave()
    {
        // The spy is set up before tryToLeave, so a closeRequested emitted synchronously inside it
        // is still counted.
        QSignalSpy close(m_page.get(), &NotificationConfigurationPageController::closeRequested);
        m_page->tryToLeave();
        // Waits up to 5 s for the leave to finish; on timeout it only warns, and the result still
        // comes from the spy.
        if (!QTest::qWaitFor([this] { return !m_page->leaving(); }, 5000))
            qWarning("still leaving");
        // True only for exactly one close request; none means the page stayed open.
        return close.count() == 1;
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        // Installed once for the run; init() clears its recorded dialogs and queued answers per
        // test.
        UiPort::install(&m_ui);
    }

    void init()
    {
        m_rig = std::make_unique<ServiceRig>();
        // Five known areas with K:09162 as home; the account subscriptions set up below use only
        // two of them.
        m_rig->api->areasBody = areasDocument(
            { areaJson("K:09162", "Regensburg"), areaJson("B:09", "Bayern"), areaJson("L:DE", "Deutschland"),
                areaJson("K:05334", "Aachen"), areaJson("K:1", "Zwickau") },
            "K:09162");
        m_rig->cycle();
        m_api = std::make_shared<ScriptedAccountApi>();
        // Subscribed: Deutschland, Bayern and two areas the situation service does not have.
        AccountSettings settings(QStringLiteral("K:09162"));
        // X:gone and A:old are missing from the areas document above, so they become the page's
        // unmatched areas.
        for (const char *name : { "L:DE", "X:gone", "B:09", "A:old" })
            settings.addNewAreaNotificationSettings(QString::fromLatin1(name));
        // The composed text becomes the stored state, so init() of the service reads these
        // subscriptions back.
        m_api->stored = AccountSettingsComposer::compose(settings);
        m_provider = std::make_unique<SignedInProvider>();
        m_provider->signIn(kDemo);
        AccountService::Dependencies dependencies;
        dependencies.api = m_api;
        dependencies.provider = m_provider.get();
        SituationService *situation = m_rig->service.get();
        // Captures the rig's service by raw pointer, which is why cleanup() destroys the rig only
        // after the account service.
        dependencies.areaByCN = [situation](const QString &cn) { return situation->getAreaByCN(cn); };
        dependencies.navigatorAvailable = [] { return false; };
        m_service = std::make_unique<AccountService>(dependencies);
        // init() is a coroutine; runToEnd drives it to completion before the settings are checked.
        runToEnd(m_service->init());
        QVERIFY(m_service->areSettingAvailable());
        m_page = std::make_unique<NotificationConfigurationPageController>();
        m_page->setAccountService(m_service.get());
        m_page->setSituationService(situation);
        // Cleared after the page is wired up, so only dialogs raised by the test itself are
        // counted.
        m_ui.shown.clear();
        m_ui.answers.clear();
    }

    void cleanup()
    {
        // Lets pending writes finish before the objects they use are destroyed; the order below
        // then frees users before what they use.
        settle();
        m_page.reset();
        m_service.reset();
        m_provider.reset();
        m_rig.reset();
    }

    // Per these rows greenToYellow alone gives level 2 and greenToRed alone gives 1, while
    // yellowToRed alone ("010000") gives 0; all-clears is reported apart from the level, as
    // "000111" shows with level 0 and all-clears on.
    void level_derivation_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allClears");
        QTest::newRow("all on") << "111111" << 2 << true;
        QTest::newRow("yellow on, red off") << "100000" << 2 << false;
        QTest::newRow("red only") << "011000" << 1 << false;
        QTest::newRow("red from green only") << "001000" << 1 << false;
        QTest::newRow("red from yellow only") << "010000" << 0 << false;
        QTest::newRow("all-clears without level") << "000111" << 0 << true;
        QTest::newRow("red with all-clears") << "011101" << 1 << true;
        QTest::newRow("off") << "000000" << 0 << false;
    }
    void level_derivation()
    {
        QFETCH(QString, pattern);
        QFETCH(int, level);
        QFETCH(bool, allClears);
        QCOMPARE(AlertLevels::level(block(pattern)), level);
        QCOMPARE(AlertLevels::allClears(block(pattern)), allClears);
        // Only the mail choice decides.
        AreaNotificationSettings pushOnly = block("000000");
        pushOnly.notificationSettingsGreenToYellow.push = true;
        pushOnly.notificationSettingsRedToGreen.push = true;
        QCOMPARE(AlertLevels::level(pushOnly), 0);
        QVERIFY(!AlertLevels::allClears(pushOnly));
    }

    // Each row lists the full table written for a level and switch, read as in choices(); level 1
    // with all-clears leaves yellowToGreen off, and level 0 clears everything whatever the switch.
    void write_table_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allClears");
        QTest::addColumn<QString>("written");
        //                                        G>Y Y>R G>R R>Y Y>G R>G
        QTest::newRow("2 with all-clears") << 2 << true << "MP MP MP MP MP MP";
        QTest::newRow("2 without") << 2 << false << "MP MP MP -- -- --";
        QTest::newRow("1 with all-clears") << 1 << true << "-- MP MP MP -- MP";
        QTest::newRow("1 without") << 1 << false << "-- MP MP -- -- --";
        QTest::newRow("0 with all-clears") << 0 << true << "-- -- -- -- -- --";
        QTest::newRow("0 without") << 0 << false << "-- -- -- -- -- --";
    }
    void write_table()
    {
        QFETCH(int, level);
        QFETCH(bool, allClears);
        QFETCH(QString, written);
        // Three different starting blocks prove that write sets every transition instead of
        // merging with what was there.
        for (const char *start : { "111111", "000000", "100101" }) {
            AreaNotificationSettings settings = block(QString::fromLatin1(start));
            AlertLevels::write(settings, level, allClears);
            QCOMPARE(choices(settings), written);
            QCOMPARE(AlertLevels::level(settings), level);
            // The switch reads back as on only from level 1 up; asking for all-clears at level 0
            // is not kept, as the last table row shows.
            QCOMPARE(AlertLevels::allClears(settings), level >= 1 && allClears);
        }
    }

    void panels_and_unmatched()
    {
        QVERIFY(m_page->settingsAvailable());
        // Home first, then by display name; unknown areas by canonical name.
        QCOMPARE(panels()->titles(), (QStringList { "Regensburg", "Bayern", "Deutschland" }));
        // Row 0 is the home area, Regensburg, the only row with the home icon.
        QCOMPARE(role(0, AlertAreaListModel::HomeIconRole).toBool(), true);
        QCOMPARE(role(1, AlertAreaListModel::HomeIconRole).toBool(), false);
        // Panel keys carry an "area:" prefix in front of the canonical name.
        QCOMPARE(role(1, AlertAreaListModel::KeyRole).toString(), "area:B:09");
        // The two subscriptions without a known area are listed apart, ordered by canonical name.
        QCOMPARE(m_page->unmatchedAreas(), (QStringList { "A:old", "X:gone" }));
        // A new area: level 2 with all-clears, collapsed.
        QCOMPARE(role(1, AlertAreaListModel::LevelRole).toInt(), 2);
        QCOMPARE(role(1, AlertAreaListModel::AllClearsRole).toBool(), true);
        QCOMPARE(role(1, AlertAreaListModel::ExpandedRole).toBool(), false);
        QCOMPARE(
            role(1, AlertAreaListModel::LevelTextRole).toString(), "Alerts: situation status yellow and red");
        QCOMPARE(role(1, AlertAreaListModel::RedLightColorRole).value<QColor>(), StatusColors::statusRed);
        QCOMPARE(role(1, AlertAreaListModel::YellowLightVisibleRole).toBool(), true);
        QCOMPARE(role(1, AlertAreaListModel::AllClearsColorRole).value<QColor>(), StatusColors::statusGreen);

        // Expanding keeps across redraws.
        m_page->toggleExpanded(2);
        m_page->rebuild();
        QCOMPARE(role(2, AlertAreaListModel::ExpandedRole).toBool(), true);
        QCOMPARE(role(1, AlertAreaListModel::ExpandedRole).toBool(), false);
        m_page->toggleExpanded(2);
        QCOMPARE(role(2, AlertAreaListModel::ExpandedRole).toBool(), false);

        // Without a known home area there is no home panel.
        m_rig->api->areasBody
            = areasDocument({ areaJson("B:09", "Bayern"), areaJson("L:DE", "Deutschland") });
        m_rig->cycle();
        QCOMPARE(panels()->titles(), (QStringList { "Bayern", "Deutschland" }));

        // Without settings: nothing to change.
        m_service->reset();
        QVERIFY(!m_page->settingsAvailable());
        QCOMPARE(panels()->rowCount(), 0);
        QVERIFY(m_page->unmatchedAreas().isEmpty());
    }

    void slider_and_switch()
    {
        // Row index looked up by key, since the home panel comes first and shifts the other rows.
        const int bayern = rowOf("area:B:09");
        // Moving to 1 with all-clears on: red-to-green and red-to-yellow on, yellow-to-green off.
        m_page->sliderMoved(bayern, 0.8);
        m_page->sliderReleased(bayern, 1);
        QCOMPARE(
            choices(*m_service->accountSettings()->areaNotificationSettings("B:09")), "-- MP MP MP -- MP");
        QCOMPARE(role(bayern, AlertAreaListModel::LevelTextRole).toString(), "Alerts: situation status red");
        QCOMPARE(role(bayern, AlertAreaListModel::YellowLightVisibleRole).toBool(), false);
        // The save runs asynchronously, hence the polling wait before reading the stored text.
        QTRY_VERIFY(!m_service->hasUnsavedChanges());
        QCOMPARE(choices(*stored().areaNotificationSettings("B:09")), "-- MP MP MP -- MP");
        // Moving and then releasing results in a single set request.
        QCOMPARE(m_api->count("set "), 1);

        // Level 0 and back: the all-clears are gone.
        m_page->sliderMoved(bayern, 0);
        QCOMPARE(role(bayern, AlertAreaListModel::LevelTextRole).toString(), "Alerts: off");
        QCOMPARE(role(bayern, AlertAreaListModel::RedLightColorRole).value<QColor>(),
            StatusColors::statusNotAvaliable);
        QCOMPARE(role(bayern, AlertAreaListModel::AllClearsColorRole).value<QColor>(),
            StatusColors::statusNotAvaliable);
        // Coming back from level 0 to 2, the all-clears are off, because level 0 wiped those
        // transitions.
        m_page->sliderMoved(bayern, 2);
        m_page->sliderReleased(bayern, 2);
        QCOMPARE(
            choices(*m_service->accountSettings()->areaNotificationSettings("B:09")), "MP MP MP -- -- --");
        QCOMPARE(role(bayern, AlertAreaListModel::AllClearsRole).toBool(), false);

        // The switch at level 2.
        m_page->setAllClears(bayern, true);
        QCOMPARE(
            choices(*m_service->accountSettings()->areaNotificationSettings("B:09")), "MP MP MP MP MP MP");
        QTRY_COMPARE(choices(*stored().areaNotificationSettings("B:09")), "MP MP MP MP MP MP");

        // The home panel edits the home-area block.
        m_page->sliderMoved(0, 1);
        QCOMPARE(choices(*m_service->getHomeAreaNotificationSettings()), "-- MP MP MP -- MP");
        QTRY_COMPARE(choices(*stored().homeAreaNotificationSettings), "-- MP MP MP -- MP");
    }

    void tap_on_same_level_writes()
    {
        // Yellow on, red off: shown at level 2; setting 2 again turns green-to-red on.
        const int bayern = rowOf("area:B:09");
        // Turning greenToRed off in place, without the page, leaves greenToYellow on, so the
        // derived level stays 2.
        m_service->accountSettings()->areaNotificationSettings("B:09")->notificationSettingsGreenToRed
            = NotificationSettings(false, false);
        m_page->rebuild();
        QCOMPARE(role(bayern, AlertAreaListModel::LevelRole).toInt(), 2);
        // Releasing at the level already shown still writes the full table, restoring greenToRed,
        // with one set request.
        m_page->sliderReleased(bayern, 2);
        QCOMPARE(
            choices(*m_service->accountSettings()->areaNotificationSettings("B:09")), "MP MP MP MP MP MP");
        QTRY_COMPARE(m_api->count("set "), 1);
    }

    void remove_unmatched()
    {
        // Removal updates both the unmatched list and the stored settings; A:old shows the other
        // entry is left alone.
        m_page->removeUnmatched("X:gone");
        QCOMPARE(m_page->unmatchedAreas(), QStringList { "A:old" });
        QTRY_VERIFY(!stored().hasAreaNotificationSettings("X:gone"));
        QVERIFY(stored().hasAreaNotificationSettings("A:old"));
    }

    void area_choice()
    {
        // The caller owns the returned controller, held here so it lives while the bells are
        // toggled.
        std::unique_ptr<AllAreasPageController> choice(m_page->createAreaChoice(nullptr));
        QCOMPARE(choice->title(), "Select areas");
        QVERIFY(!choice->selectable());
        // The home area is left out; areas with alerts first, each group by name.
        QCOMPARE(
            choice->areas()->displayNames(), (QStringList { "Bayern", "Deutschland", "Aachen", "Zwickau" }));
        QVERIFY(m_page->hasAlerts("B:09"));
        // Glyph and colour differ between an area with alerts (B:09) and one without (K:05334).
        QCOMPARE(m_page->bellGlyph("B:09"), QString(QChar(0xe7f4)));
        QCOMPARE(m_page->bellColor("B:09"), QColor(0xF0, 0xC0, 0x80));
        QCOMPARE(m_page->bellGlyph("K:05334"), QString(QChar(0xe7f5)));
        QCOMPARE(m_page->bellColor("K:05334"), QColor(0x60, 0x7D, 0x8B));

        // A bell adds default alerts, a second press removes them; each is written at once.
        const int before = m_page->revision();
        m_page->toggleBell("K:05334");
        QVERIFY(m_page->revision() > before);
        QVERIFY(m_page->hasAlerts("K:05334"));
        QTRY_VERIFY(stored().hasAreaNotificationSettings("K:05334"));
        // A bell adds the full table, the same as level 2 with all-clears.
        QCOMPARE(choices(*stored().areaNotificationSettings("K:05334")), "MP MP MP MP MP MP");
        // The new subscription appears as a panel at once, placed after the home panel and sorted
        // by name.
        QCOMPARE(panels()->titles(), (QStringList { "Regensburg", "Aachen", "Bayern", "Deutschland" }));
        // The open choice keeps its order.
        QCOMPARE(
            choice->areas()->displayNames(), (QStringList { "Bayern", "Deutschland", "Aachen", "Zwickau" }));
        m_page->toggleBell("B:09");
        QVERIFY(!m_page->hasAlerts("B:09"));
        QTRY_VERIFY(!stored().hasAreaNotificationSettings("B:09"));

        // Without a known home area nothing is left out.
        m_service->reset();
        // With settings reset there is no home area, so nothing is excluded from the choice.
        QVERIFY(m_page->getIgnoredAreas().isEmpty());
    }

    void leaving_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("reachable");
        // An invalid QVariant is what AnsweringUiPort also gives when its queue is empty, so such
        // answers are not queued.
        QTest::addColumn<QVariant>("answer"); // invalid: dismissed
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nothing changed") << false << false << QVariant() << false << true;
        QTest::newRow("saved on leaving") << true << true << QVariant() << false << true;
        QTest::newRow("failed, No") << true << false << QVariant(false) << true << false;
        QTest::newRow("failed, dismissed") << true << false << QVariant() << true << false;
        QTest::newRow("failed, Yes") << true << false << QVariant(true) << true << true;
    }
    void leaving()
    {
        QFETCH(bool, changed);
        QFETCH(bool, reachable);
        QFETCH(QVariant, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closes);
        // Snapshot of the settings before the edit, to check that answering Yes puts them back.
        const AccountSettings saved = m_service->accountSettings()->clone();
        m_api->reachable = reachable;
        // A change whose write fails (or, reachable, one the page saves when leaving).
        if (changed) {
            // The block is edited in place, bypassing the page, so the only set request in this
            // test is the one sent on leaving.
            m_service->cacheUserSettings();
            // Level 1 without all-clears; this is the "-- MP MP -- -- --" expected below while the
            // edit is kept.
            AlertLevels::write(*m_service->accountSettings()->areaNotificationSettings("B:09"), 1, false);
        }
        if (answer.isValid())
            m_ui.answers << answer;
        QCOMPARE(leave(), closes);
        QCOMPARE(m_ui.shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_ui.shown.first().kind, DialogRequest::Kind::YesNo);
            QCOMPARE(m_ui.shown.first().title, "Unsaved Changes");
            QCOMPARE(m_ui.shown.first().message,
                "Your changes could not be saved. Are you sure you want to leave this page?");
        }
        const QString bayern = choices(*m_service->accountSettings()->areaNotificationSettings("B:09"));
        // Leaving with unsaved changes after Yes drops them: the settings equal the snapshot and
        // nothing is left unsaved.
        if (asked && closes) {
            // Yes: back to the last saved state.
            QVERIFY(m_service->accountSettings()->sameContent(saved));
            QVERIFY(!m_service->hasUnsavedChanges());
        } else if (changed) {
            QCOMPARE(bayern, "-- MP MP -- -- --");
            // When the API is reachable the save on leaving succeeds; otherwise the change stays
            // unsaved.
            QCOMPARE(m_service->hasUnsavedChanges(), !reachable);
        }
        // Exactly one write attempt when there was a change, and none otherwise.
        QCOMPARE(m_api->count("set "), changed ? 1 : 0);
    }

    void leaving_twice_asks_once()
    {
        m_api->reachable = false;
        // The latency keeps the write in flight, so the second tryToLeave arrives while the first
        // one is still leaving.
        m_api->latency = std::chrono::milliseconds(20);
        m_page->sliderMoved(rowOf("area:B:09"), 0);
        settle();
        m_page->tryToLeave();
        m_page->tryToLeave();
        // The page is still leaving right after both calls; only one question is shown for the two
        // attempts.
        QVERIFY(m_page->leaving());
        QTRY_VERIFY(!m_page->leaving());
        QCOMPARE(m_ui.shown.size(), 1);
    }

    void german_texts()
    {
        // German texts are checked while this object exists; loaded() confirms the translation was
        // found.
        Language german(true);
        QVERIFY(german.loaded());
        QCOMPARE(AlertLevels::levelText(2), "Warnungen: Lagestatus Gelb und Rot");
        QCOMPARE(AlertLevels::levelText(1), "Warnungen: Lagestatus Rot");
        QCOMPARE(AlertLevels::levelText(0), "Warnungen: aus");
        // An unreachable API makes the save on leaving fail, so the question is asked in German
        // and No keeps the page open.
        m_api->reachable = false;
        m_page->sliderMoved(rowOf("area:B:09"), 1);
        settle();
        m_ui.answers << QVariant(false);
        QVERIFY(!leave());
        QCOMPARE(m_ui.shown.first().title, "Nicht gespeicherte Änderungen");
        QCOMPARE(m_ui.shown.first().message,
            "Ihre Änderungen konnten nicht gespeichert werden. Sind Sie sicher, dass Sie diese Seite "
            "verlassen möchten?");
    }

    void marker_offsets()
    {
        // The three points lie on one line, 9 + 252 × fraction for a width of 300, so the marker
        // travels 252 across the track from 9 to 261.
        QCOMPARE(AlertLevels::markerLeft(300, 0), 9.0);
        QCOMPARE(AlertLevels::markerLeft(300, 0.5), 135.0);
        QCOMPARE(AlertLevels::markerLeft(300, 1), 261.0);
    }
};

// Generates main(), which runs every private slot in order with init() and cleanup() around each.
QTEST_MAIN(TestNotificationConfigurationPage)
#include "tst_notification_configuration_page.moc"

// The navigation drawer offscreen in the running application, signed in at the dev stack: it
// opens from the dashboard's top bar, each entry reaches its page or address, the user
// management entry follows the manageable groups, and "Log out" returns to the login page.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "common/widgets/drawer/drawer_menu.h"
#include "common/widgets/status_indicators.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "platform/platform_plugins.h"
#include "running_app.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QQmlProperty>
#include <QTemporaryDir>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Drives one application instance that initTestCase starts against the dev stack, with an
// in-memory secure store and a recording URL launcher. All three test slots share that instance,
// so sign-in state, theme and page stack carry over from one slot to the next in declaration
// order. The private helpers build on each other. signIn waits for authentication and the drawer
// button. openDrawer waits until no drawer is shown, opens one and waits for its header to reach
// scene x 0. reach adds a page visit and that page's back button.
const QString kManager = QStringLiteral("demo@vantra.test");
const QString kMember = QStringLiteral("member@vantra.test");

// Accepts only https URLs and, instead of opening them, appends each launched URL to launched and
// reports success, so the test can compare the URLs in call order.
class RecordingUrlLauncher : public platform::UrlLauncher {
public:
    // Filled in call order and never cleared; every_entry_leads_somewhere expects exactly the help
    // URL, then the about URL.
    QList<QUrl> launched;
    bool canLaunch(const QUrl &url) override { return url.scheme() == QStringLiteral("https"); }
    bool launch(const QUrl &url) override
    {
        launched << url;
        return true;
    }
};

} // namespace

class TestDrawerUi : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    // Handed to startApp; Locale and UiTheme are written to it before the app starts.
    platform::MemorySecureStore m_store;
    RecordingUrlLauncher m_launcher;
    // Owned here: created in initTestCase, deleted in cleanupTestCase.
    QQuickView *m_view = nullptr;
    UiDriver m_ui;
    // Set once after startApp; signIn and the tests poll isAuthenticated on it.
    AuthenticationService *m_provider = nullptr;

    // Looked up on each call rather than cached.
    SystemService *system() const { return SystemService::instanceIfReady(); }

    void signIn(const QString &user)
    {
        // The user's fixture password comes from DevstackFixture; the waits allow up to 20 s for
        // the provider to report authenticated and for the drawer's open button to appear.
        system()->login(user, DevstackFixture::fixturePassword(user), false);
        QTRY_VERIFY_WITH_TIMEOUT(m_provider->isAuthenticated(), 20000);
        QVERIFY(m_ui.waitFor("DrawerMenu_Button_Open", 20000));
    }

    void openDrawer()
    {
        // A drawer still sliding out would take the click on its overlay and close.
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_Settings"));
        m_ui.click(m_ui.waitFor("DrawerMenu_Button_Open"));
        QVERIFY(m_ui.waitFor("DrawerMenu_To_Settings"));
        // Fully slid in.
        QTRY_VERIFY(slidIn());
    }

    bool slidIn() const
    {
        QQuickItem *header = m_ui.find("DrawerMenu_Header");
        // True only when the header exists and its top-left maps exactly to scene x 0; while the
        // drawer is still moving, x differs from 0.
        return header && header->mapToScene(QPointF(0, 0)).x() == 0.0;
    }

    // No page transition under way.
    void settled()
    {
        QQuickItem *navigator = Navigator::instance()->currentNavigator();
        // The back click in the callers is issued only after busy turns false, so a running
        // transition cannot swallow it.
        QTRY_VERIFY(!navigator->property("busy").toBool());
    }

    // Opens the drawer, taps the entry and waits for the page; then goes back to the dashboard.
    void reach(const QString &entry, const QString &page, const QString &back)
    {
        openDrawer();
        m_ui.click(m_ui.find(entry));
        QVERIFY(m_ui.waitFor(page, 20000));
        // Tapping an entry closes the drawer; waiting for that keeps the next openDrawer from
        // clicking a drawer that is still sliding.
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_Settings"));
        settled();
        m_ui.click(m_ui.waitFor(back));
        QTRY_VERIFY(!m_ui.find(page));
        // Each back button must lead straight to the dashboard.
        QVERIFY(m_ui.find("DashboardPage"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // lastError explains a failed start in the test log.
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool);
        // Written before startApp so the app comes up with the en_US locale and the light theme,
        // which the drawer_light screenshot relies on.
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_store.write(QStringLiteral("UiTheme"), QStringLiteral("light"));
        m_view = new QQuickView;
        m_ui.view = m_view;
        QVERIFY(startApp(m_view, &m_store, &m_launcher));
        // settled and the tests dereference this navigator without a null check, so it must exist
        // before any slot runs.
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance()->currentNavigator(), 20000);
        m_provider = AuthenticationService::instanceIfReady();
        QVERIFY(m_provider);
    }

    void cleanupTestCase()
    {
        // Tears down the QML scene while the store and launcher it was started with still exist.
        delete m_view;
        m_view = nullptr;
    }

    void every_entry_leads_somewhere()
    {
        signIn(kManager);
        openDrawer();
        // The groups arrive after the drawer asked for them.
        QTRY_VERIFY_WITH_TIMEOUT(shownWith(m_ui.find("DrawerMenu_To_UserMngt"), "enabled", true), 20000);
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_UserMngt_Progress"));
        // Built from the same values the system service reports; for example, version 1.2 and
        // build 34 give "Vantra 1.2 (Build 34)".
        QCOMPARE(m_ui.textOf("DrawerMenu_Version"),
            QStringLiteral("Vantra %1 (Build %2)").arg(system()->appVersion(), system()->buildNumber()));
        QVERIFY(m_ui.textOf("DrawerMenu_Notice").contains(QString::number(QDate::currentDate().year())));
        m_ui.screenshot("drawer_light");
        // Escape closes the drawer without navigating; the wait below confirms this before reach
        // opens it again.
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_Settings"));

        reach("DrawerMenu_To_Settings", "SettingsPage", "SettingsPage_Button_Back");
        reach("DrawerMenu_To_Notification_Settings", "NotificationConfigurationPage",
            "NotificationConfigurationPage_Button_Back");
        reach("DrawerMenu_To_AccMngt", "ManageAccountPage", "ManageAccountPage_Button_Back");

        // User management: the identity first; cancelling keeps the drawer open.
        openDrawer();
        m_ui.click(m_ui.find("DrawerMenu_To_UserMngt"));
        m_ui.click(m_ui.waitFor("ConfirmIdentifyDialog_Cancel_Button"));
        QTRY_VERIFY(!m_ui.find("ConfirmIdentifyDialog"));
        QVERIFY(m_ui.find("DrawerMenu_To_Settings"));
        m_ui.click(m_ui.find("DrawerMenu_To_UserMngt"));
        // The password field must hold focus so that typeText lands in it; Return then submits the
        // dialog.
        QTRY_VERIFY(m_ui.waitFor("ConfirmIdentifyDialog_TextField_Password")->hasActiveFocus());
        m_ui.typeText(DevstackFixture::fixturePassword(kManager));
        QTest::keyClick(m_view, Qt::Key_Return);
        QVERIFY(m_ui.waitFor("UserManagementPage", 20000));
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_Settings"));
        settled();
        m_ui.click(m_ui.waitFor("UserManagementPage_Button_Back"));
        QTRY_VERIFY(!m_ui.find("UserManagementPage"));

        // Help and about in the external browser.
        openDrawer();
        m_ui.click(m_ui.find("DrawerMenu_Help"));
        // Help also closes the drawer; both URLs are checked after about, because both go through
        // the launcher.
        QTRY_VERIFY(!m_ui.find("DrawerMenu_To_Settings"));
        openDrawer();
        m_ui.click(m_ui.find("DrawerMenu_About"));
        // Two launches, help first; this count holds only because nothing earlier launched a URL.
        QTRY_COMPARE(m_launcher.launched.size(), 2);
        QCOMPARE(m_launcher.launched.at(0), DrawerMenuController::helpUrl());
        QCOMPARE(m_launcher.launched.at(1), DrawerMenuController::aboutUrl(system()->appVersion()));

        // Dark theme.
        system()->setThemeMode(SystemService::ThemeMode::Dark);
        openDrawer();
        m_ui.screenshot("drawer_dark");
        // Light is restored at once; the drawer stays open for the logout tap below.
        system()->setThemeMode(SystemService::ThemeMode::Light);

        // Log out: back at the login page.
        m_ui.click(m_ui.find("DrawerMenu_Logout"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_provider->isAuthenticated(), 20000);
        QVERIFY(m_ui.waitFor("LoginPage", 20000));
        QTRY_VERIFY(!m_ui.find("DrawerMenu_Logout_Progress"));
    }

    void user_without_groups()
    {
        signIn(kMember);
        openDrawer();
        // The progress indicator goes away once the group request is answered; for this user, the
        // answer holds no manageable groups.
        QTRY_VERIFY_WITH_TIMEOUT(!m_ui.find("DrawerMenu_To_UserMngt_Progress"), 20000);
        // The pause gives a late change to enabled time to show before the one-time check.
        QTest::qWait(200);
        QVERIFY(shownWith(m_ui.find("DrawerMenu_To_UserMngt"), "enabled", false));
        m_ui.click(m_ui.find("DrawerMenu_To_UserMngt"));
        // A tap on the disabled entry must open no identity dialog and must leave the drawer open;
        // the pause gives a dialog time to appear if one would.
        QTest::qWait(200);
        QVERIFY(!m_ui.find("ConfirmIdentifyDialog"));
        QVERIFY(m_ui.find("DrawerMenu_To_Settings"));
    }

    // With the platform asking for reduced motion the theme changes at once, without the
    // cross-fade, and the drawer is there without sliding in.
    void reduced_motion()
    {
        // Forces reduced motion; std::nullopt at the end restores the platform's own preference.
        MotionPreference::overrideForTesting(true);
        signIn(kManager);
        QObject *app = nullptr;
        // Among the items named MyApp, takes the one that has an appliedDark property; if there
        // are several, the last one wins.
        for (QQuickItem *item : findItems(m_view->contentItem(), QStringLiteral("MyApp")))
            if (item->property("appliedDark").isValid())
                app = item;
        QVERIFY(app);
        const QList<QQuickItem *> snapshot = findItems(m_view->contentItem(), "MyApp_ThemeSnapshot");
        QCOMPARE(snapshot.size(), 1);
        system()->setThemeMode(SystemService::ThemeMode::Dark);
        // Polls up to 50 times at 10 ms (about 0.5 s) for the dark theme, checking on every pass
        // that the snapshot used for the cross-fade stays hidden.
        for (int i = 0; i < 50 && !app->property("appliedDark").toBool(); ++i) {
            QVERIFY(!snapshot.first()->isVisible());
            QTest::qWait(10);
        }
        QVERIFY(app->property("appliedDark").toBool());
        QVERIFY(!snapshot.first()->isVisible());

        m_ui.click(m_ui.waitFor("DrawerMenu_Button_Open"));
        QQuickItem *header = nullptr;
        // The header's popup, found below, is the drawer whose position is sampled.
        QTRY_VERIFY((header = findItems(m_view->contentItem(), "DrawerMenu_Header").value(0)));
        QObject *drawer = popupOf(header);
        QVERIFY(drawer);
        QList<qreal> positions;
        // Samples position every 2 ms, up to 100 times, until it reaches 1.0; value() yields 0 for
        // the empty list, so the first pass runs. Every sample must be exactly 0 or 1, for example
        // [0, 0, 1]; a value such as 0.4 would show that the drawer slid.
        for (int i = 0; i < 100 && positions.value(positions.size() - 1) < 1.0; ++i) {
            positions << QQmlProperty::read(drawer, QStringLiteral("position")).toReal();
            QTest::qWait(2);
        }
        QCOMPARE(positions.last(), 1.0);
        for (const qreal position : positions)
            QVERIFY2(position == 0.0 || position == 1.0, qPrintable(QString::number(position)));
        system()->setThemeMode(SystemService::ThemeMode::Light);
        MotionPreference::overrideForTesting(std::nullopt);
    }
};

QTEST_MAIN(TestDrawerUi)
#include "tst_drawer_ui.moc"

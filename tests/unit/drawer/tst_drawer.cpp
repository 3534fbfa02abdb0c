// The navigation drawer's rules without a window: which entries are enabled, what each entry
// asks the navigator to open, the addresses of help and about, the footer lines and the three
// outcomes of logging out.

#include "common/mfa_check.h"
#include "common/safeplatformaccess.h"
#include "common/widgets/drawer/drawer_menu.h"
#include "log_capture.h"
#include "sign_in_test_support.h"
#include "src/system/monitors.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

class FakeDrawerServices : public DrawerServices {
public:
    QStringList calls;
    QList<QUrl> launched;
    bool groups = false;
    bool loading = false;
    bool launchable = true;
    bool logoutResult = true;
    bool logoutThrows = false;
    bool lost = false;
    Gate gate; // while closed, logout waits

    // Pages open through the navigator; its requests are recorded with the calls.
    void followNavigator()
    {
        // Passing this as the context object means Qt drops the connection when the services
        // object is deleted in cleanup, so later tests' navigator pushes are not recorded into a
        // freed object.
        connect(Navigator::instance(), &Navigator::pushRequested, this,
            [this](Navigator::Route route, const QVariantMap &properties) {
                // Routes missing from the map are recorded as "unknown page", so a wrong route
                // fails the comparison instead of vanishing; the map is static and built on first
                // use.
                static const QMap<Navigator::Route, QString> names { { Route::Settings, "settings" },
                    { Route::Alerts, "alerts" }, { Route::ManageAccount, "account" },
                    { Route::UserManagement, "userManagement" } };
                calls << names.value(route, "unknown page");
                // A push that carries properties adds a second entry, so tests expecting a
                // one-item list also prove that no properties were passed.
                if (!properties.isEmpty())
                    calls << QStringLiteral("with properties");
            });
    }
    // The URL is recorded before the answer, so tests see the address even when launchable is
    // false and the controller goes on to offer it for copying.
    bool launchUrl(const QUrl &url) override
    {
        launched << url;
        return launchable;
    }
    void copyToClipboard(const QString &text) override { calls << QStringLiteral("copy(%1)").arg(text); }
    void requestManageableGroups() override { calls << QStringLiteral("requestGroups"); }
    bool hasManageableGroups() const override { return groups; }
    bool userManagementLoading() const override { return loading; }
    // Fixed version, build and year make the derived texts predictable: the about path ends in
    // "about/1.2.3/about.html" and the footer reads "Vantra 1.2.3 (Build 45)" with 2031 in the
    // notice.
    QString appVersion() const override { return QStringLiteral("1.2.3"); }
    QString buildNumber() const override { return QStringLiteral("45"); }
    int currentYear() const override { return 2031; }
    // "logout" is recorded before any waiting, so a second tap during the wait would show up as a
    // second entry; the throw or result comes only after the gate opens, which lets tests inspect
    // the controller mid-run.
    QCoro::Task<bool> logout() override
    {
        calls << QStringLiteral("logout");
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        if (logoutThrows)
            throw StateError(QStringLiteral("broken"));
        co_return logoutResult;
    }
    bool connectionLost() const override { return lost; }
    void showConnectionLostSnackbar() override { calls << QStringLiteral("connectionLostSnackbar"); }
};

} // namespace

// Each test gets new services and UI from init, which are uninstalled and deleted in cleanup, so
// recorded calls, dialogs and flags never carry over between rows.
class TestDrawer : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase and shared by every test of the run.
    std::unique_ptr<LogCapture> m_log;
    FakeDrawerServices *m_services = nullptr;
    FakeUi *m_ui = nullptr;
    QObject m_page; // stands in for the drawer

private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    void init()
    {
        m_services = new FakeDrawerServices;
        m_services->followNavigator();
        m_ui = new FakeUi;
        DrawerServices::install(m_services);
        UiPort::install(m_ui);
    }

    // The gate is opened and every non-null dialog is finished with an empty answer, so suspended
    // coroutines can run to their end while services and UI are still installed; deleting them
    // first would leave those coroutines resuming against freed objects.
    void cleanup()
    {
        m_services->gate.open();
        for (auto &dialog : m_ui->dialogs)
            if (dialog)
                dialog->finish(QVariant());
        settle();
        // Uninstalling before deleting keeps the installed pointers from referring to freed
        // objects.
        UiPort::install(nullptr);
        DrawerServices::install(nullptr);
        delete m_ui;
        delete m_services;
    }

    // The four rows cover every combination of having manageable groups and loading them.
    void user_management_entry_data()
    {
        QTest::addColumn<bool>("groups");
        QTest::addColumn<bool>("loading");
        QTest::newRow("no manageable groups") << false << false;
        QTest::newRow("no groups yet, loading") << false << true;
        QTest::newRow("groups") << true << false;
        QTest::newRow("groups, reloading") << true << true;
    }

    // refresh must ask for groups and do nothing else; the services' changed signal must reach the
    // controller's own changed signal, and its two properties mirror the services' values
    // afterwards.
    void user_management_entry()
    {
        QFETCH(bool, groups);
        QFETCH(bool, loading);
        DrawerMenuController drawer;
        drawer.setPage(&m_page);
        QSignalSpy changed(&drawer, &DrawerMenuController::changed);
        drawer.refresh();
        QCOMPARE(m_services->calls, QStringList { "requestGroups" });
        m_services->groups = groups;
        m_services->loading = loading;
        emit m_services->changed();
        // At least one emission is required; the check allows several per change.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(drawer.userManagementEnabled(), groups);
        QCOMPARE(drawer.userManagementLoading(), loading);

        // A disabled entry does nothing, not even ask for the identity.
        QSignalSpy closed(&drawer, &DrawerMenuController::closeRequested);
        drawer.openUserManagement();
        settle();
        // An enabled entry first opens exactly one dialog, the identity check, and keeps the
        // drawer open; a disabled entry opens nothing.
        QCOMPARE(m_ui->dialogs.size(), groups ? 1 : 0);
        QCOMPARE(closed.count(), 0);
    }

    // Each row pairs a controller slot name with the name followNavigator records for the route it
    // pushes.
    void entries_open_pages_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("call");
        QTest::newRow("local settings") << "openSettings"
                                        << "settings";
        QTest::newRow("alerts") << "openAlerts"
                                << "alerts";
        QTest::newRow("account management") << "openAccount"
                                            << "account";
    }

    void entries_open_pages()
    {
        QFETCH(QString, entry);
        QFETCH(QString, call);
        DrawerMenuController drawer;
        QSignalSpy closed(&drawer, &DrawerMenuController::closeRequested);
        // The entry is called by name through the meta-object system, so it must be invokable;
        // invokeMethod returns false for an unknown name, which fails the test.
        QVERIFY(QMetaObject::invokeMethod(&drawer, entry.toLatin1().constData()));
        // Each of these entries closes the drawer once and pushes exactly one page, without
        // properties and without any dialog.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(m_services->calls, QStringList { call });
        QVERIFY(m_ui->dialogs.isEmpty());
    }

    // answer is the identity dialog's result: true confirms, a null QVariant cancels and false is
    // a tap outside; drawerGone hides the drawer before the answer arrives.
    void user_management_after_identity_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("drawerGone");
        QTest::addColumn<bool>("opens");
        QTest::newRow("confirmed") << QVariant(true) << false << true;
        QTest::newRow("cancelled: the drawer stays open") << QVariant() << false << false;
        QTest::newRow("tap outside") << QVariant(false) << false << false;
        QTest::newRow("confirmed after the drawer went") << QVariant(true) << true << false;
    }

    void user_management_after_identity()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, drawerGone);
        QFETCH(bool, opens);
        m_services->groups = true;
        DrawerMenuController drawer;
        drawer.setPage(&m_page);
        QSignalSpy closed(&drawer, &DrawerMenuController::closeRequested);
        drawer.openUserManagement();
        settle();
        // Exactly one dialog is up, showing the confirm-identity content and attached to the page
        // given through setPage.
        QCOMPARE(m_ui->open().size(), 1);
        DialogRequest *identity = m_ui->open().first();
        QCOMPARE(identity->contentUrl(), mfa_check::confirmIdentifyDialogUrl());
        QCOMPARE(identity->page(), &m_page);
        QCOMPARE(closed.count(), 0);
        if (drawerGone)
            drawer.setShown(false);
        identity->finish(answer);
        settle();
        // Only a true answer while the drawer is still shown closes it and pushes userManagement;
        // the other three rows leave both the close count and the calls empty.
        QCOMPARE(closed.count(), opens ? 1 : 0);
        QCOMPARE(m_services->calls, opens ? QStringList { "userManagement" } : QStringList());
    }

    void help_and_about_data()
    {
        QTest::addColumn<bool>("launchable");
        QTest::newRow("browser opens") << true;
        QTest::newRow("no browser: the address to copy") << false;
    }

    void help_and_about()
    {
        QFETCH(bool, launchable);
        DrawerMenuController drawer;
        QSignalSpy closed(&drawer, &DrawerMenuController::closeRequested);
        m_services->launchable = launchable;
        drawer.openHelp();
        drawer.openAbout();
        QCOMPARE(closed.count(), 2);
        const QString site = QStringLiteral(VANTRA_HELP_SITE_URL);
        // The base gets exactly one slash before "about/" whether or not the configured site
        // already ends in one.
        const QString base = site.endsWith(QLatin1Char('/')) ? site : site + QLatin1Char('/');
        const QString about = base + QStringLiteral("about/1.2.3/about.html");
        // Help is launched before about, and both are recorded even in the row where launching
        // fails.
        QCOMPARE(m_services->launched, (QList<QUrl> { QUrl(site), QUrl(about) }));
        QVERIFY(m_ui->dialogs.isEmpty());
        if (launchable) {
            QVERIFY(m_ui->snackbars.isEmpty());
            return;
        }
        // Each address in a snackbar of the root messenger, with a button that copies it.
        QCOMPARE(m_ui->snackbars,
            (QStringList { "No browser could be opened. The address is " + QUrl(site).toString(),
                "No browser could be opened. The address is " + about }));
        // The last spec belongs to the about snackbar, so its action is expected to copy the about
        // address.
        const SnackbarSpec offer = m_ui->snackbarSpecs.last();
        QCOMPARE(offer.actionLabel, QStringLiteral("Copy"));
        QVERIFY(offer.showCloseIcon);
        QCOMPARE(m_ui->snackbarPages.last(), nullptr);
        // Nothing is copied until the button's action runs.
        QVERIFY(m_services->calls.isEmpty());
        offer.action();
        QCOMPARE(m_services->calls, QStringList { "copy(" + about + ")" });
        QCOMPARE(m_ui->snackbars.last(), QStringLiteral("Address copied."));
    }

    void about_address_keeps_the_version_in_its_segment()
    {
        // The version must stay inside one path segment: "1.0/../../x?y#z" becomes
        // "1.0%2F..%2F..%2Fx%3Fy%23z", so it cannot climb out of the path or add a query or
        // fragment.
        const QUrl url = DrawerMenuController::aboutUrl(QStringLiteral("1.0/../../x?y#z"));
        QVERIFY(url.isValid());
        QVERIFY(url.path().endsWith(QStringLiteral("/about.html")));
        QVERIFY(url.query().isEmpty());
        QVERIFY(url.fragment().isEmpty());
        QVERIFY(url.toString().contains(QStringLiteral("about/1.0%2F..%2F..%2Fx%3Fy%23z/about.html")));
    }

    void footer()
    {
        DrawerMenuController drawer;
        QCOMPARE(drawer.versionLine(), QStringLiteral("Vantra 1.2.3 (Build 45)"));
        // The notice is makerNotice with %1 filled from currentYear; the last check fails if the
        // placeholder survives.
        QCOMPARE(drawer.noticeLine(), DrawerMenuController::makerNotice().arg(2031));
        QVERIFY(drawer.noticeLine().contains(QStringLiteral("2031")));
        QVERIFY(!drawer.noticeLine().contains(QStringLiteral("%1")));
    }

    // Per row: the logout result, whether it throws and whether the connection is lost, then the
    // expected calls, the message of the dialog left open and whether the drawer closes.
    void logout_data()
    {
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        QTest::newRow("logged out") << true << false << false << QStringList { "logout" } << "" << true;
        // A failure while the connection is lost asks the services for their snackbar, shows no
        // failure dialog and still closes the drawer.
        QTest::newRow("failure while the connection is lost shows only the connection-lost snackbar")
            << false << false << true << QStringList { "logout", "connectionLostSnackbar" } << "" << true;
        QTest::newRow("failure") << false << false << false << QStringList { "logout" }
                                 << "Log out failed. Please try again later." << false;
        // A throw counts as a failure even though logoutResult is true.
        QTest::newRow("error: reported as a failure") << true << true << false << QStringList { "logout" }
                                                      << "Log out failed. Please try again later." << false;
    }

    void logout()
    {
        QFETCH(bool, result);
        QFETCH(bool, throws);
        QFETCH(bool, lost);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        m_services->logoutResult = result;
        m_services->logoutThrows = throws;
        m_services->lost = lost;
        // The closed gate keeps logout suspended, so the test can look at loggingOut and tap a
        // second time mid-run.
        m_services->gate.closed = true;
        DrawerMenuController drawer;
        drawer.setPage(&m_page);
        QSignalSpy closed(&drawer, &DrawerMenuController::closeRequested);
        drawer.logout();
        settle();
        // The modal progress is up while the logout runs; a second tap starts nothing.
        QVERIFY(drawer.loggingOut());
        // The expected calls contain "logout" only once, which shows that this second tap started
        // nothing.
        drawer.logout();
        settle();
        m_services->gate.open();
        settle();
        QVERIFY(!drawer.loggingOut());
        QTEST(m_services->calls, "calls");
        // The failure message goes into a dialog, and the connection-lost snackbar goes through
        // the services, so the UI's snackbar list stays empty in every row.
        QCOMPARE(m_ui->snackbars, QStringList());
        const QList<DialogRequest *> open = m_ui->open();
        // With no dialog open, a null QString is compared; it equals the "" of the rows that
        // expect no message.
        QCOMPARE(open.isEmpty() ? QString() : open.first()->message(), message);
        QCOMPARE(closed.count(), closes ? 1 : 0);
    }

    void logout_after_drawer_gone_data()
    {
        QTest::addColumn<bool>("loggedOut");
        QTest::addColumn<QString>("level");
        QTest::newRow("failed") << false << "ERROR";
        QTest::newRow("ordinary logout") << true << "INFO";
    }
    // The drawer is hidden while logout is suspended; once it ends, the controller must neither
    // close nor show a dialog, and it must log the unmounted-context line at the row's level.
    void logout_after_drawer_gone()
    {
        QFETCH(bool, loggedOut);
        QFETCH(QString, level);
        m_services->logoutResult = loggedOut;
        m_services->gate.closed = true;
        m_log->mark();
        DrawerMenuController drawer;
        drawer.setPage(&m_page);
        QSignalSpy closed(&drawer, &DrawerMenuController::closeRequested);
        drawer.logout();
        settle();
        drawer.setShown(false);
        m_services->gate.open();
        settle();
        QCOMPARE(closed.count(), 0);
        QVERIFY(m_ui->dialogs.isEmpty());
        // QTRY_VERIFY keeps running the event loop until the line appears or the timeout passes,
        // since the log may trail the last settle.
        QTRY_VERIFY(m_log->text().contains(QStringLiteral("Context was unmounted after logout.")));
        const QStringList lines = m_log->text().split(QLatin1Char('\n'));
        // Every captured line carrying the message must start with the expected level, so the same
        // message at another level fails the row.
        for (const QString &line : lines) {
            if (line.contains(QStringLiteral("Context was unmounted after logout.")))
                QVERIFY2(line.startsWith(level), qPrintable(line));
        }
    }
};

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestDrawer)
#include "tst_drawer.moc"

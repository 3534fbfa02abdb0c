// The alerts page offscreen against the dev stack: opened through the navigator as the drawer
// does, an area added from the area selection, its level set, stored on the server; leaving
// while the service refuses the write asks about the unsaved changes.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/account/account_service.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "token_provider.h"
#include "ui_driver.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

// Drives the alerts page of the running app offscreen against a started dev stack, through the
// find, click, textOf and screenshot helpers of UiDriver. initTestCase starts the stack, signs in
// through a TokenProvider installed as the authentication instance, starts the app in a QQuickView
// and waits until the situation areas and the account settings have loaded. The test slots then
// share that one app and run in declared order, so each one leaves the page closed with nothing
// unsaved. What reached the server is checked by reading the user document back through the
// stack's API with the provider's token.
const QString kDemo = QStringLiteral("demo@vantra.test");
// The area the tests add and configure; nameOf looks it up through the situation service, so it
// must be among the loaded areas, which initTestCase waits for.
const QString kIsmaning = QStringLiteral("G:09184130");

// Handed to UiDriver as its visibility test: null, hidden, fully transparent or zero-sized items
// fail, and so does any item with a hidden ancestor.
bool reallyShown(QQuickItem *item)
{
    if (!item || !item->isVisible() || item->opacity() <= 0 || item->width() <= 0 || item->height() <= 0)
        return false;
    // Pages below the top of the navigator stay visible during a transition only.
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible())
            return false;
    return true;
}

} // namespace

// QObject gives the QtTest slots; UiDriver's view and shown members are filled in by initTestCase
// before any find or click.
class TestNotificationConfigurationUi : public QObject, public UiDriver {
    Q_OBJECT

private:
    // Its path is handed to useDevstack; a failed creation stops initTestCase at its first check.
    QTemporaryDir m_dir;
    // Started once for all slots; it also serves sign-in, direct API reads and the injected write
    // faults.
    DevstackFixture m_devstack;
    // Preset with Locale and UiTheme before startApp, so every compared text is English and the
    // screenshots start light.
    platform::MemorySecureStore m_store;
    // Holds the token for the direct API reads in serverArea.
    TokenProvider *m_provider = nullptr;
    // Created in initTestCase and deleted in cleanupTestCase.
    QQuickView *m_view = nullptr;

    // Null until the app has built its navigator, which is why initTestCase polls it.
    QQuickItem *navigator() { return Navigator::instance()->currentNavigator(); }
    // Dereferences the area unchecked, so cn must name a loaded area.
    static QString nameOf(const QString &cn)
    {
        return SituationService::getInstance()->getAreaByCN(cn)->displayName();
    }
    // 1 means only the navigator's first page is left.
    int depth() { return QQmlProperty::read(navigator(), "depth").toInt(); }
    // busy stays true while a push or pop runs; waiting here keeps later finds and clicks off
    // pages that are still moving.
    void waitForNavigator() { QTRY_VERIFY(!navigator()->property("busy").toBool()); }

    // Runs the push in the navigator's own QML context, the same call the drawer makes, then waits
    // for the page and for the transition to end.
    void openAlerts()
    {
        // As the drawer does it.
        QQmlExpression open(qmlContext(navigator()), navigator(), "NavigatorKey.push(NavigatorKey.Alerts)");
        // The expression yields push's result; true means the navigator accepted the page.
        QCOMPARE(open.evaluate().toBool(), true);
        QVERIFY2(!open.hasError(), qPrintable(open.error().toString()));
        QTRY_VERIFY(find("NotificationConfigurationPage"));
        waitForNavigator();
    }

    void back() { click(find("NotificationConfigurationPage_Button_Back")); }

    // The panel titles top to bottom.
    QStringList panelTitles()
    {
        QStringList names;
        QList<QPair<qreal, QString>> found;
        // Held in a std::function because the lambda calls itself for each child.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            // The prefix matches every panel title; reallyShown drops the titles of pages lying
            // under the top page.
            if (item->objectName().startsWith("NotificationConfigurationArea_Title_") && reallyShown(item))
                found.append(
                    { item->mapToScene(QPointF()).y(), QQmlProperty::read(item, "text").toString() });
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(m_view->contentItem());
        // Pairs sort by scene y first, so titles at y 120 and 80 come out as the one at 80, then
        // the one at 120.
        std::sort(found.begin(), found.end());
        for (const auto &entry : found)
            names << entry.second;
        return names;
    }

    // Returns the entry whose "area" equals cn from the stored subscriptions, or an empty object,
    // so one call checks both presence and removal.
    QJsonObject serverArea(const QString &cn)
    {
        const QJsonObject document = m_devstack.api("GET", "/users/" + kDemo, m_provider->token).object();
        for (const QJsonValue &area :
            document.value("notificationSubscriptions").toObject().value("areas").toArray())
            if (area.toObject().value("area").toString() == cn)
                return area.toObject();
        return {};
    }

private slots:
    // The order matters: stack, token, provider, store, view, app, then the sign-in work the app
    // expects.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithGeocoder);
        m_provider = new TokenProvider();
        m_provider->token = m_devstack.signIn(kDemo);
        QVERIFY2(!m_provider->token.isEmpty(), qPrintable(m_devstack.lastError()));
        // Installed before startApp, so the app's requests carry this provider's token.
        AuthenticationService::installInstance(m_provider);

        m_store.write("Locale", "en_US");
        m_store.write("UiTheme", "light");
        m_view = new QQuickView;
        view = m_view;
        shown = reallyShown;
        QVERIFY(startApp(m_view, &m_store));
        // Starting the app takes a while, hence 20 seconds instead of the default timeout.
        QTRY_VERIFY_WITH_TIMEOUT(navigator(), 20000);

        // What a sign-in leaves behind: the situation refresh runs, the account settings load.
        m_provider->signIn(kDemo);
        SituationService::getInstance()->start();
        // The page's panels and nameOf need this area, and the refresh must have finished.
        QTRY_VERIFY_WITH_TIMEOUT(SituationService::getInstance()->getAreaByCN(kIsmaning), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!SituationService::getInstance()->isLoading(), 20000);
        SystemService::instanceIfReady()->loadAccountSettings();
        QTRY_VERIFY_WITH_TIMEOUT(AccountService::getInstance()->areSettingAvailable(), 20000);
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void add_area_set_level_reopen()
    {
        // An area the service no longer lists stays in the settings until removed.
        AccountService::getInstance()->addAreaNotificationSettings("X:retired");
        // The write happens asynchronously, so the server is polled until the entry appears.
        QTRY_VERIFY_WITH_TIMEOUT(!serverArea("X:retired").isEmpty(), 10000);
        openAlerts();
        QCOMPARE(textOf("NotificationConfigurationPage_Title"), "Alerts");
        QCOMPARE(textOf("NotificationConfigurationPage_Text_AreaAlerts"), "Area alerts");
        // Home area first, then the followed areas by name.
        const QStringList followed { nameOf("K:09162"), nameOf("B:09"), nameOf("L:DE") };
        // Pins the display names themselves, so a change in naming shows up here and not as a
        // wrong order.
        QCOMPARE(followed, (QStringList { "M\u00fcnchen (urban district)", "Bavaria", "Germany" }));
        QTRY_COMPARE(panelTitles(), followed);
        // An area absent from the service gets its own row with a remove button.
        QTRY_VERIFY(find("NotificationConfigurationPage_Unmatched_X:retired"));
        screenshot("alerts_light");
        click(find("NotificationConfigurationPage_Button_Remove_X:retired"));
        QTRY_VERIFY(!find("NotificationConfigurationPage_Unmatched_X:retired"));
        QTRY_VERIFY_WITH_TIMEOUT(serverArea("X:retired").isEmpty(), 10000);
        click(find("NotificationConfigurationArea_Header_area:B:09"));
        QTRY_VERIFY(find("NotificationConfigurationArea_Slider_area:B:09"));
        screenshot("alerts_expanded_light");

        // The area selection: without the home area, followed areas first, a bell per row.
        click(find("NotificationConfigurationPage_Button_SelectAreas"));
        QTRY_VERIFY(find("AllAreasPage"));
        waitForNavigator();
        QVERIFY(!find("NotificationConfigurationPage_Button_Bell_K:09162"));
        QQuickItem *bell = nullptr;
        // Assigning inside QTRY keeps the pointer once the row has been built.
        QTRY_VERIFY((bell = find("NotificationConfigurationPage_Button_Bell_" + kIsmaning)));
        // The glyph of an unfollowed row; after the click it must switch to the other glyph.
        QCOMPARE(QQmlProperty::read(bell, "text").toString(), QString(QChar(0xe7f5)));
        screenshot("alerts_select_areas_light");
        click(bell);
        QTRY_COMPARE(QQmlProperty::read(bell, "text").toString(), QString(QChar(0xe7f4)));
        // Written at once.
        QTRY_VERIFY_WITH_TIMEOUT(!serverArea(kIsmaning).isEmpty(), 10000);
        click(find("AllAreasPage_Button_Back"));
        QTRY_VERIFY(!find("AllAreasPage"));
        waitForNavigator();
        // The new area is listed after the areas already followed.
        QTRY_COMPARE(panelTitles(), followed + QStringList { nameOf(kIsmaning) });

        // Level 1: the middle stop of the slider.
        const QString key = "area:" + kIsmaning;
        click(find("NotificationConfigurationArea_Header_" + key));
        QQuickItem *slider = nullptr;
        QTRY_VERIFY((slider = find("NotificationConfigurationArea_Slider_" + key)));
        // The level shown before any change, once the panel opens.
        QCOMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key),
            "Alerts: situation status yellow and red");
        click(slider, QPointF(slider->width() / 2, slider->height() / 2));
        QTRY_COMPARE(
            textOf("NotificationConfigurationArea_Text_Level_" + key), "Alerts: situation status red");
        // At any level above off the switch can be used.
        QVERIFY(find("NotificationConfigurationArea_Switch_" + key)->isEnabled());
        screenshot("alerts_level_red_light");

        // Leave, reopen: still level 1, and so on the server.
        back();
        QTRY_VERIFY(!find("NotificationConfigurationPage"));
        waitForNavigator();
        // Leaving the page saves; the server is read only after that save has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!AccountService::getInstance()->hasUnsavedChanges(), 10000);
        const QJsonObject stored = serverArea(kIsmaning);
        // Level 1 is stored as mail on the transitions to and from red only: greenToRed and
        // redToGreen true, the two yellow ones false.
        QCOMPARE(stored.value("greenToRed").toObject().value("mail").toBool(), true);
        QCOMPARE(stored.value("greenToYellow").toObject().value("mail").toBool(), false);
        QCOMPARE(stored.value("redToGreen").toObject().value("mail").toBool(), true);
        QCOMPARE(stored.value("yellowToGreen").toObject().value("mail").toBool(), false);
        openAlerts();
        click(find("NotificationConfigurationArea_Header_" + key));
        QTRY_COMPARE(
            textOf("NotificationConfigurationArea_Text_Level_" + key), "Alerts: situation status red");

        // Level 0: the switch is off limits.
        slider = find("NotificationConfigurationArea_Slider_" + key);
        // x = 10 lands on the slider's left stop, level 0.
        click(slider, QPointF(10, slider->height() / 2));
        QTRY_COMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key), "Alerts: off");
        QVERIFY(!find("NotificationConfigurationArea_Switch_" + key)->isEnabled());
        screenshot("alerts_level_off_light");

        // Theme and locale change on the open page; both go back to English and light before
        // leaving, since later slots compare English texts.
        SystemService::instanceIfReady()->setThemeMode(SystemService::ThemeMode::Dark);
        screenshot("alerts_dark");
        SystemService::instanceIfReady()->setLocaleCode("de_DE");
        QTRY_COMPARE(textOf("NotificationConfigurationPage_Title"), "Benachrichtigungen");
        QTRY_COMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key), "Warnungen: aus");
        screenshot("alerts_german_dark");
        SystemService::instanceIfReady()->setLocaleCode("en_US");
        SystemService::instanceIfReady()->setThemeMode(SystemService::ThemeMode::Light);
        QTRY_COMPARE(textOf("NotificationConfigurationPage_Title"), "Alerts");
        back();
        QTRY_VERIFY(!find("NotificationConfigurationPage"));
        waitForNavigator();
        QTRY_VERIFY_WITH_TIMEOUT(!AccountService::getInstance()->hasUnsavedChanges(), 10000);

        // Signed out, nothing of the settings stays; signed in again, they come back from the server.
        QVERIFY(QCoro::waitFor(SystemService::instanceIfReady()->logout(true)));
        QVERIFY(!AccountService::getInstance()->areSettingAvailable());
        // The same sign-in sequence as in initTestCase, so the settings can only come from the
        // server.
        m_provider->signIn(kDemo);
        SituationService::getInstance()->start();
        SystemService::instanceIfReady()->loadAccountSettings();
        QTRY_VERIFY_WITH_TIMEOUT(AccountService::getInstance()->areSettingAvailable(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(SituationService::getInstance()->getAreaByCN(kIsmaning), 20000);
        openAlerts();
        QTRY_COMPARE(panelTitles(), followed + QStringList { nameOf(kIsmaning) });
        click(find("NotificationConfigurationArea_Header_" + key));
        QTRY_COMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key), "Alerts: off");
        back();
        QTRY_VERIFY(!find("NotificationConfigurationPage"));
        waitForNavigator();
    }

    void leaving_unsaved_asks()
    {
        // Ismaning followed with alerts off, as saved on the server.
        AccountService *account = AccountService::getInstance();
        // Added only when missing, so this slot also runs without the one before it.
        if (!account->hasAreaNotificationSettings(kIsmaning))
            account->addAreaNotificationSettings(kIsmaning);
        QTRY_VERIFY_WITH_TIMEOUT(!account->hasUnsavedChanges(), 10000);
        openAlerts();
        const QString key = "area:" + kIsmaning;
        click(find("NotificationConfigurationArea_Header_" + key));
        QQuickItem *slider = nullptr;
        QTRY_VERIFY((slider = find("NotificationConfigurationArea_Slider_" + key)));
        click(slider, QPointF(10, slider->height() / 2));
        QTRY_COMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key), "Alerts: off");
        // Off must be saved before the fault, so off is what the server holds.
        QTRY_VERIFY_WITH_TIMEOUT(!account->hasUnsavedChanges(), 10000);

        // The service refuses every write from now on.
        QVERIFY(m_devstack.injectFault(
                    { { "path", "/clientv1/users/" + kDemo }, { "method", "PUT" }, { "status", 503 } })
            > 0);
        // The right stop raises the level; its save gets 503, so the change stays unsaved.
        click(slider, QPointF(slider->width() - 10, slider->height() / 2));
        QTRY_COMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key),
            "Alerts: situation status yellow and red");
        QTRY_VERIFY_WITH_TIMEOUT(account->hasUnsavedChanges(), 10000);
        // Gives the failed save time to settle before leaving.
        QTest::qWait(200);

        // "No" keeps the page and the change.
        back();
        QTRY_COMPARE(textOf("QelSimpleDialogs_Message_Text"),
            "Your changes could not be saved. Are you sure you want to leave this page?");
        screenshot("alerts_unsaved_light");
        clickDialogButton("QelSimpleDialogs_No_Button");
        QVERIFY(find("NotificationConfigurationPage"));
        QCOMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key),
            "Alerts: situation status yellow and red");

        // "Yes" goes back to what was saved, and leaves.
        back();
        // Yes drops the change at once, without a new write, so nothing is unsaved when the page
        // is gone.
        clickDialogButton("QelSimpleDialogs_Yes_Button");
        QTRY_VERIFY(!find("NotificationConfigurationPage"));
        QVERIFY(!AccountService::getInstance()->hasUnsavedChanges());
        // Cleared before reopening, so later writes reach the server again.
        QVERIFY(m_devstack.clearFaults());
        waitForNavigator();
        openAlerts();
        click(find("NotificationConfigurationArea_Header_" + key));
        // The server still holds off, which the reopened page shows.
        QTRY_COMPARE(textOf("NotificationConfigurationArea_Text_Level_" + key), "Alerts: off");
        back();
        QTRY_VERIFY(!find("NotificationConfigurationPage"));
    }

    // Back right after opening, while the page still slides in: it leaves once it has arrived.
    void back_while_opening_data()
    {
        // Stored as int for the data table and cast back to key and modifiers when sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
    }

    void back_while_opening()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QTRY_VERIFY_WITH_TIMEOUT(!AccountService::getInstance()->hasUnsavedChanges(), 10000);
        // No waitForNavigator here: the key has to arrive while the page is still sliding in.
        QQmlExpression open(qmlContext(navigator()), navigator(), "NavigatorKey.push(NavigatorKey.Alerts)");
        QCOMPARE(open.evaluate().toBool(), true);
        QQuickItem *page = find("NotificationConfigurationPage");
        QVERIFY(page);
        // Focus on the page, so the key reaches its own handlers.
        page->forceActiveFocus();
        // Proves the transition is still running when the key is sent.
        QVERIFY(navigator()->property("busy").toBool());
        QTest::keyClick(m_view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!find("NotificationConfigurationPage"));
        waitForNavigator();
        // Only the root page is left, so the page did not stay behind the pop.
        QCOMPARE(depth(), 1);
    }
};

// Creates the application object and runs the slots in declared order.
QTEST_MAIN(TestNotificationConfigurationUi)
#include "tst_notification_configuration_ui.moc"

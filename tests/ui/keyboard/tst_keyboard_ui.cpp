// The whole program offscreen against the dev stack, operated with the keyboard alone: signing
// in, the area choice, down to a signal table and back, the alerts page; Enter and Escape in the
// dialogs; the window's shortcuts. Not one mouse event reaches the window.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/account/account_service.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kDemo = QStringLiteral("demo@vantra.test");

// Counts what the pointer does to the window.
class PointerCounter : public QObject {
public:
    int events = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::Wheel:
            ++events;
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

class TestKeyboardUi : public QObject, public UiDriver {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    QQuickView *m_view = nullptr;
    PointerCounter m_pointer;

    SituationService *situation() { return SituationService::getInstance(); }

    QString focused() const
    {
        QQuickItem *item = m_view->activeFocusItem();
        return item ? item->objectName() : QString();
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_view, Qt::Key(key), modifiers);
    }

    // Tab until the named item has the focus; false when the tab chain does not lead there.
    bool tabTo(const QString &name, int limit = 80)
    {
        if (!waitFor(name, 20000))
            return false;
        for (int i = 0; i < limit; ++i) {
            if (focused() == name)
                return true;
            key(Qt::Key_Tab);
        }
        qWarning("Tab never reached %s", qPrintable(name));
        return false;
    }

    // Waits until the named item has the focus.
    bool focusOn(const QString &name)
    {
        if (QTest::qWaitFor([&] { return focused() == name; }, 20000))
            return true;
        QQuickItem *item = m_view->activeFocusItem();
        qWarning("The focus is on %s, not on %s", item ? item->metaObject()->className() : "nothing",
            qPrintable(focused()));
        return false;
    }

    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!situation()->isLoading(), 20000); }

    QString areaTitle() const { return textOf(QStringLiteral("SituationView_Text_Area")); }

    // Signs in as the demo user: Enter in the address moves on, Enter in the password signs in.
    void signIn()
    {
        QVERIFY(tabTo(QStringLiteral("LoginPage_TextField_Username")));
        QTest::keySequence(m_view, QKeySequence::SelectAll);
        typeText(kDemo);
        key(Qt::Key_Return);
        QVERIFY(focusOn(QStringLiteral("LoginPage_TextField_Password")));
        typeText(DevstackFixture::fixturePassword(kDemo));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(AuthenticationService::instanceIfReady()->isAuthenticated(), 20000);
        QVERIFY(waitFor(QStringLiteral("DashboardPage"), 20000));
        QTRY_COMPARE_WITH_TIMEOUT(areaTitle(), QStringLiteral("M\u00fcnchen (urban district)"), 20000);
        waitIdle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool | WithGeocoder);
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_view = new QQuickView;
        view = m_view;
        m_view->installEventFilter(&m_pointer);
        QVERIFY(startApp(m_view, &m_store));
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view));
        // The login page opens with the keyboard in its first field.
        QVERIFY(focusOn(QStringLiteral("LoginPage_TextField_Username")));
    }

    void cleanupTestCase()
    {
        QCOMPARE(m_pointer.events, 0);
        delete m_view;
        m_view = nullptr;
    }

    // On the login page: Enter presses the focused button, Enter in a dialog's last field
    // submits, Escape cancels, Enter confirms the one-button overview.
    void login_dialogs_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("next");
        QTest::newRow("settings, Escape cancels")
            << "LoginPage_Button_Settings" << int(Qt::Key_Escape) << "SettingsDialog_Textfield_Proxy"
            << "";
        QTest::newRow("reset password, Escape cancels")
            << "LoginPage_Button_ResetPassword" << int(Qt::Key_Escape) << "StartResetPasswordDialog"
            << "";
        QTest::newRow("reset password, Enter submits")
            << "LoginPage_Button_ResetPassword" << int(Qt::Key_Return) << "StartResetPasswordDialog"
            << "FinishResetPasswordDialog";
        QTest::newRow("shortcuts, Enter closes")
            << "F1" << int(Qt::Key_Return) << "ShortcutsDialog_Button_Close"
            << "";
        QTest::newRow("shortcuts, Escape closes")
            << "F1" << int(Qt::Key_Escape) << "ShortcutsDialog_Button_Close"
            << "";
    }

    void login_dialogs()
    {
        QFETCH(QString, opener);
        QFETCH(int, key);
        QFETCH(QString, dialog);
        QFETCH(QString, next);

        // The reset dialogs take the address from the form.
        QVERIFY(tabTo(QStringLiteral("LoginPage_TextField_Username")));
        QTest::keySequence(m_view, QKeySequence::SelectAll);
        typeText(QStringLiteral("member@vantra.test"));
        if (opener == QLatin1String("F1")) {
            this->key(Qt::Key_F1);
        } else {
            QVERIFY(tabTo(opener));
            this->key(Qt::Key_Return);
        }
        QVERIFY(waitFor(dialog));
        // The keyboard is inside the dialog.
        QTRY_VERIFY(m_view->activeFocusItem() && popupOf(m_view->activeFocusItem()));
        screenshot(QStringLiteral("keyboard_") + dialog);
        this->key(key);
        QTRY_VERIFY_WITH_TIMEOUT(!find(dialog), 20000);
        if (!next.isEmpty()) {
            QVERIFY(waitFor(next, 20000));
            QTRY_VERIFY(m_view->activeFocusItem() && popupOf(m_view->activeFocusItem()));
            this->key(Qt::Key_Escape);
            QTRY_VERIFY(!find(next));
        }
        QVERIFY(find(QStringLiteral("LoginPage_TextField_Username")));
        QVERIFY(!AuthenticationService::instanceIfReady()->isAuthenticated());
    }

    void keyboard_only_walk()
    {
        signIn();

        // The area choice opens with the keyboard in the filter; Down goes to the list, whose
        // first row is the home area; typed letters jump to the first name starting with them.
        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(focusOn(QStringLiteral("AllAreasPage_TextField_Search")));
        QVERIFY(waitFor(QStringLiteral("K:09162")));
        key(Qt::Key_Down);
        QVERIFY(focusOn(QStringLiteral("K:09162")));
        typeText(QStringLiteral("garc"));
        QTRY_VERIFY(focused().startsWith(QLatin1String("G:")));
        const QString chosen = QQmlProperty::read(m_view->activeFocusItem(), "displayName").toString();
        QVERIFY2(chosen.startsWith(QLatin1String("Garc")), qPrintable(chosen));
        screenshot(QStringLiteral("keyboard_area_choice"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("AllAreasPage")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(areaTitle(), chosen, 20000);
        waitIdle();

        // Back to the home area, through the filter this time.
        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(focusOn(QStringLiteral("AllAreasPage_TextField_Search")));
        typeText(QStringLiteral("urban district"));
        QTRY_VERIFY(find(QStringLiteral("K:09162")));
        QTRY_VERIFY(!find(QStringLiteral("G:09184119")));
        key(Qt::Key_Down);
        QVERIFY(focusOn(QStringLiteral("K:09162")));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("AllAreasPage")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(areaTitle(), QStringLiteral("M\u00fcnchen (urban district)"), 20000);
        waitIdle();

        // Down a factor group to a measurement: Enter opens the card, the keyboard stays in the view.
        QVERIFY(tabTo(QStringLiteral("SituationView_Card_K:09162.weather")));
        screenshot(QStringLiteral("keyboard_card_focused"));
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(areaTitle(), QStringLiteral("Weather"), 20000);
        waitIdle();
        QVERIFY(tabTo(QStringLiteral("SituationView_Card_K:09162.weather.heat")));
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(areaTitle(), QStringLiteral("Heat"), 20000);
        waitIdle();
        const FactorSignalDataList heat
            = situation()->getFactorSignalData(QStringLiteral("K:09162.weather.heat"));
        QVERIFY(heat.size() >= 2);
        QVERIFY(tabTo(QStringLiteral("SituationView_SignalCard_0")));
        key(Qt::Key_Return);

        // The table has the keyboard: the arrows page.
        QVERIFY(focusOn(QStringLiteral("SignalTable")));
        QTRY_COMPARE(
            textOf(QStringLiteral("SignalTable_Text_PageCount")), QStringLiteral("1 / %1").arg(heat.size()));
        key(Qt::Key_Right);
        QTRY_COMPARE(
            textOf(QStringLiteral("SignalTable_Text_PageCount")), QStringLiteral("2 / %1").arg(heat.size()));
        QTRY_COMPARE(situation()->selectedSignalID(), heat[1]->signalId);
        screenshot(QStringLiteral("keyboard_signal_table"));
        key(Qt::Key_Left);
        QTRY_COMPARE(
            textOf(QStringLiteral("SignalTable_Text_PageCount")), QStringLiteral("1 / %1").arg(heat.size()));
        QTRY_COMPARE(situation()->selectedSignalID(), heat[0]->signalId);

        // Back: Alt+Left from the table to the signal cards, Backspace up to the group.
        key(Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(find(QStringLiteral("SituationView_SignalCard_0")));
        QVERIFY(!find(QStringLiteral("SignalTable_Table")));
        QCOMPARE(areaTitle(), QStringLiteral("Heat"));
        key(Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(areaTitle(), QStringLiteral("Weather"), 20000);
        waitIdle();

        // The alerts page through the drawer; a level changed with the slider's arrows.
        QVERIFY(tabTo(QStringLiteral("DrawerMenu_Button_Open")));
        key(Qt::Key_Return);
        QVERIFY(focusOn(QStringLiteral("DrawerMenu_To_Settings")));
        screenshot(QStringLiteral("keyboard_drawer"));
        QVERIFY(tabTo(QStringLiteral("DrawerMenu_To_Notification_Settings")));
        key(Qt::Key_Return);
        QVERIFY(waitFor(QStringLiteral("NotificationConfigurationPage"), 20000));
        QTRY_VERIFY_WITH_TIMEOUT(AccountService::getInstance()->areSettingAvailable(), 20000);
        const QString panel = QStringLiteral("home");
        QVERIFY(tabTo(QStringLiteral("NotificationConfigurationArea_Header_") + panel));
        key(Qt::Key_Return);
        QVERIFY(tabTo(QStringLiteral("NotificationConfigurationArea_Slider_") + panel));
        const QString level = QStringLiteral("NotificationConfigurationArea_Text_Level_") + panel;
        const QString before = textOf(level);
        QQuickItem *slider = find(QStringLiteral("NotificationConfigurationArea_Slider_") + panel);
        const int stop = QQmlProperty::read(slider, "value").toInt();
        key(stop > 0 ? Qt::Key_Left : Qt::Key_Right);
        QTRY_VERIFY(textOf(level) != before);
        QTRY_VERIFY_WITH_TIMEOUT(!AccountService::getInstance()->hasUnsavedChanges(), 10000);
        screenshot(QStringLiteral("keyboard_alerts"));
        // The slider keeps the keyboard; one Escape leaves the page, even before it has fully slid in.
        QVERIFY(focusOn(QStringLiteral("NotificationConfigurationArea_Slider_") + panel));
        QVERIFY(!slider->property("pressed").toBool());
        const QString after = textOf(level);
        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("NotificationConfigurationPage")), 20000);
        QVERIFY(find(QStringLiteral("DashboardPage")));
        QCOMPARE(m_pointer.events, 0);
        QVERIFY(after != before);
    }

    // Signed in: the exit question is a dialog like the others.
    void signed_in_dialogs_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape dismisses") << true;
        QTest::newRow("Enter on No") << false;
    }

    void signed_in_dialogs()
    {
        if (!AuthenticationService::instanceIfReady()->isAuthenticated())
            signIn();
        QFETCH(bool, escape);
        QVERIFY(waitFor(QStringLiteral("DashboardPage")));
        key(Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(waitFor(QStringLiteral("QelSimpleDialogs_No_Button")));
        QTRY_VERIFY(m_view->activeFocusItem() && popupOf(m_view->activeFocusItem()));
        if (escape) {
            key(Qt::Key_Escape);
        } else {
            QVERIFY(tabTo(QStringLiteral("QelSimpleDialogs_No_Button"), 6));
            key(Qt::Key_Return);
        }
        QTRY_VERIFY(!find(QStringLiteral("QelSimpleDialogs_No_Button")));
        QVERIFY(m_view->isVisible());
        QVERIFY(find(QStringLiteral("DashboardPage")));
    }

    void refresh_shortcuts_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5);
        QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R);
    }

    void refresh_shortcuts()
    {
        if (!AuthenticationService::instanceIfReady()->isAuthenticated())
            signIn();
        QFETCH(QKeySequence, keys);
        waitIdle();
        bool loaded = false;
        const auto connection = connect(situation(), &SituationService::changed, this,
            [&] { loaded = loaded || situation()->isLoading(); });
        QTest::keySequence(m_view, keys);
        QTRY_VERIFY(loaded);
        disconnect(connection);
        waitIdle();
    }

    // Ctrl+F opens the area choice; Backspace edits the filter there, Alt+Left and Backspace
    // outside a text field go back; no shortcut reaches past an open dialog.
    void area_choice_shortcuts()
    {
        if (!AuthenticationService::instanceIfReady()->isAuthenticated())
            signIn();
        QVERIFY(waitFor(QStringLiteral("DashboardPage")));
        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(focusOn(QStringLiteral("AllAreasPage_TextField_Search")));
        typeText(QStringLiteral("ab"));
        key(Qt::Key_Backspace);
        QCOMPARE(textOf(QStringLiteral("AllAreasPage_TextField_Search")), QStringLiteral("a"));
        QVERIFY(find(QStringLiteral("AllAreasPage")));
        key(Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(!find(QStringLiteral("AllAreasPage")));

        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(focusOn(QStringLiteral("AllAreasPage_TextField_Search")));
        key(Qt::Key_Down);
        QTRY_VERIFY(!focused().isEmpty() && focused() != QLatin1String("AllAreasPage_TextField_Search"));
        key(Qt::Key_Backspace);
        QTRY_VERIFY(!find(QStringLiteral("AllAreasPage")));

        // Behind the shortcuts overview the page does not react.
        QTRY_VERIFY(!QQmlProperty::read(Navigator::instance()->currentNavigator(), "busy").toBool());
        key(Qt::Key_F1);
        QVERIFY(waitFor(QStringLiteral("ShortcutsDialog_Button_Close")));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::qWait(300);
        QVERIFY(!find(QStringLiteral("AllAreasPage")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("ShortcutsDialog_Button_Close")));
    }
};

QTEST_MAIN(TestKeyboardUi)
#include "tst_keyboard_ui.moc"

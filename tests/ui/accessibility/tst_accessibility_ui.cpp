// What a screen reader finds on each page and dialog: every element a user can focus or press has a
// name (not an icon-font glyph), in English and in German after the language switch.

#include "authentication/authentication_service.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kUser = QStringLiteral("demo@vantra.test");

// Icon-font glyphs live in the private use area; read aloud they are noise.
bool onlyGlyphs(const QString &text)
{
    // Empty or all-space text gives false, because any turns true only on a private-use character:
    // "U+E001 U+E002" gives true, and "A U+E001" returns false at the A.
    bool any = false;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c.unicode() < 0xE000 || c.unicode() > 0xF8FF)
            return false;
        any = true;
    }
    return any;
}

// Decides whether an element must carry a name. Control roles always must, container and scroll
// bar roles never must, and any other role must if it can take focus or offers a press or toggle
// action.
bool interactive(QAccessibleInterface *iface)
{
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        break;
    }
    switch (iface->role()) {
    // Focus scopes that hold the controls, and scroll bars, which are read by role and value and
    // take no focus: none needs a name of its own.
    case QAccessible::PageTab:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Client:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::PopupMenu:
    case QAccessible::List:
    case QAccessible::ScrollBar:
        return false;
    default:
        break;
    }
    // Roles in neither list fall through to the element's own state and actions. A focusable
    // static text, for example, still needs a name.
    if (iface->state().focusable)
        return true;
    // An element with no action interface and no focus is taken as decoration and needs no name.
    if (QAccessibleActionInterface *actions = iface->actionInterface()) {
        const QStringList names = actions->actionNames();
        return names.contains(QAccessibleActionInterface::pressAction())
            || names.contains(QAccessibleActionInterface::toggleAction());
    }
    return false;
}

// Builds one failure line: the role in hex, the object's class and objectName, any name, then the
// ancestors joined by " < ". Each ancestor is given by its objectName, or else by its class name.
QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    QString text = QStringLiteral("role 0x%1").arg(int(iface->role()), 0, 16);
    if (object)
        text += QStringLiteral(" %1 '%2'")
                    .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
    const QString name = iface->text(QAccessible::Name);
    if (!name.isEmpty())
        text += QStringLiteral(" named '%1'").arg(name);
    QStringList chain;
    // The limit counts only entries pushed, so ancestors without an object add nothing and do not
    // use up the eight.
    for (QAccessibleInterface *p = iface->parent(); p && chain.size() < 8; p = p->parent()) {
        QObject *o = p->object();
        if (o && !o->objectName().isEmpty())
            chain << o->objectName();
        else if (o)
            chain << QString::fromLatin1(o->metaObject()->className());
    }
    // With no named ancestors the text ends in " in " followed by nothing.
    return text + QStringLiteral(" in ") + chain.join(QStringLiteral(" < "));
}

// The elements on show without a usable name.
void collectNameless(QAccessibleInterface *iface, QStringList &faults, QSet<QObject *> &seen, int depth = 0)
{
    // Walks depth first from iface and stops 200 levels down. The seen set stops a second visit to
    // an object reached through another parent, which also ends any cycle.
    if (!iface || !iface->isValid() || depth > 200)
        return;
    if (iface->object()) {
        if (seen.contains(iface->object()))
            return;
        // An object is marked seen before the visibility check, so seen also holds objects that
        // are then skipped as invisible.
        seen.insert(iface->object());
    }
    // An invisible element is left together with its whole subtree, so hidden pages and closed
    // popups add no faults.
    if (iface->state().invisible)
        return;
    QString name = iface->text(QAccessible::Name).trimmed();
    // Qt 6.4 keeps a password field's name empty whatever is set; it is read by its description.
    if (name.isEmpty() && iface->state().passwordEdit)
        name = iface->text(QAccessible::Description).trimmed();
    // A glyph-only name is a fault on any element, interactive or not. An empty name is a fault
    // only on an element that interactive() accepts.
    if (onlyGlyphs(name))
        faults << QStringLiteral("glyph as name: ") + describe(iface);
    else if (name.isEmpty() && interactive(iface))
        faults << QStringLiteral("no name: ") + describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collectNameless(iface->child(i), faults, seen, depth + 1);
}

} // namespace

// Each test slot runs once per row of languages(), en first, then de. A page or dialog opened in
// the en row is still open in the de row, so each slot opens it only when find() does not see it,
// and the de row then just switches the language.
class TestAccessibilityUi : public QObject, public UiDriver {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    // Created in initTestCase, where it is also handed to the UiDriver's view, and deleted in
    // cleanupTestCase.
    QQuickView *m_view = nullptr;

    SystemService *system() const { return SystemService::instanceIfReady(); }

    void signIn()
    {
        // Logs in only when not yet authenticated, so calling it again from later slots costs
        // little. It then waits for the dashboard and for a selected area that has finished
        // loading, each up to 20 s.
        if (!AuthenticationService::instanceIfReady()->isAuthenticated())
            system()->login(kUser, DevstackFixture::fixturePassword(kUser), false);
        QTRY_VERIFY_WITH_TIMEOUT(AuthenticationService::instanceIfReady()->isAuthenticated(), 20000);
        QVERIFY(waitFor(QStringLiteral("DashboardPage"), 20000));
        SituationService *situation = SituationService::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(situation->getSelectedArea() && !situation->isLoading(), 20000);
    }

    void settled()
    {
        // Waits until the current navigator's busy property is false, so a push transition has
        // ended before the walk.
        QQuickItem *navigator = Navigator::instance()->currentNavigator();
        QTRY_VERIFY(!navigator->property("busy").toBool());
    }

    void open(Navigator::Route route, const QString &page)
    {
        // Signs in first, because every route opened through here lies behind the login.
        signIn();
        QVERIFY(Navigator::instance()->push(route));
        QVERIFY(waitFor(page, 20000));
        settled();
    }

    QString accessibleName(const QString &objectName)
    {
        // Gives the literal "<missing>" when no item or interface is found. A QTRY_COMPARE against
        // an expected name then keeps retrying and shows that text on failure.
        QQuickItem *item = find(objectName);
        QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QStringLiteral("<missing>");
    }

    // The row's language, before the page or dialog opens: a switch may rebuild what is open.
    void useLanguage()
    {
        // Reads the current row's locale column, so it can only be called inside a data-driven
        // slot.
        QFETCH(QString, locale);
        system()->setLocaleCode(locale);
    }

    // Waits until `sample` carries its name in the row's language, then walks the window.
    void walk(const QString &sample, const char *english, const char *german)
    {
        QFETCH(QString, locale);
        // Any locale starting with "de" picks the German text: de_DE gives german, en_US gives
        // english.
        const QString expected = QString::fromUtf8(locale.startsWith(QLatin1String("de")) ? german : english);
        // Waiting for the sample's translated name first makes sure the language switch has
        // reached the open page before any faults are counted.
        QTRY_COMPARE_WITH_TIMEOUT(accessibleName(sample), expected, 10000);
        QStringList faults;
        QSet<QObject *> seen;
        const auto walkWindow = [&] {
            // Both are cleared on each retry, so the failure message lists only the last walk's
            // faults.
            faults.clear();
            seen.clear();
            // Starts at the view's window interface, so dialogs and popups are checked only if
            // they hang under it.
            collectNameless(QAccessible::queryAccessibleInterface(m_view), faults, seen);
            return faults.isEmpty();
        };
        // Names that follow a switch of language or of accessibility arrive with the event loop.
        QTRY_VERIFY2_WITH_TIMEOUT(walkWindow(), qPrintable(faults.join(QLatin1Char('\n'))), 5000);
        // If the sample is missing from seen, the walk never got to the page, and an empty fault
        // list would prove nothing.
        QVERIFY2(seen.contains(find(sample)), "the walk does not reach the page or dialog");
    }

    void languages()
    {
        // Two rows; each locale code is passed to SystemService::setLocaleCode by useLanguage.
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << QStringLiteral("en_US");
        QTest::newRow("de") << QStringLiteral("de_DE");
    }

private slots:
    void initTestCase()
    {
        // Only with the platform's bridge up do the controls fill in their roles and names (run by
        // atspi_session.sh with QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
        QTRY_VERIFY2_WITH_TIMEOUT(
            QAccessible::isActive(), "accessibility is not active: run through atspi_session.sh", 20000);
        // The dev stack with its pool and geocoder must be up before the app starts, and its files
        // go under the temporary directory.
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool | WithGeocoder);
        // Written before startApp, so the app starts in English with the light theme, which
        // matches the en row of the first slot.
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_store.write(QStringLiteral("UiTheme"), QStringLiteral("light"));
        // view is the UiDriver field that find, click and waitFor work on.
        m_view = new QQuickView;
        view = m_view;
        QVERIFY(startApp(m_view, &m_store));
        // The username field of the login page marks that the app has loaded.
        QVERIFY(waitFor(QStringLiteral("LoginPage_TextField_Username"), 20000));
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void login_page_data() { languages(); }
    void login_page()
    {
        useLanguage();
        walk(QStringLiteral("LoginPage_Button_Settings"), "Open system settings",
            "Systemeinstellungen öffnen");
        // The checkbox's name is compared directly by data tag, apart from walk's expected text.
        QCOMPARE(accessibleName(QStringLiteral("LoginPage_Checkbox_SaveCredentials")),
            QString::fromUtf8(
                QTest::currentDataTag() == QByteArray("de") ? "Anmeldedaten merken" : "Save credentials"));
        QVERIFY(!accessibleName(QStringLiteral("LoginPage_TextField_Username")).isEmpty());
    }

    void system_settings_dialog_data() { languages(); }
    void system_settings_dialog()
    {
        useLanguage();
        // In the de row the dialog is still open from the en row, so the button is not clicked
        // again.
        if (!find(QStringLiteral("SettingsDialog_Textfield_Proxy")))
            QVERIFY(click(find(QStringLiteral("LoginPage_Button_Settings"))));
        QVERIFY(waitFor(QStringLiteral("SettingsDialog_Textfield_Proxy")));
        // The sample is the login page button beneath the dialog, so the walk must reach both the
        // page and the dialog on top of it.
        walk(QStringLiteral("LoginPage_Button_Settings"), "Open system settings",
            "Systemeinstellungen öffnen");
    }

    void password_reset_dialog_data() { languages(); }
    void password_reset_dialog()
    {
        useLanguage();
        // The username is typed in before the reset button opens the dialog.
        if (!find(QStringLiteral("StartResetPasswordDialog"))) {
            typeInto(QStringLiteral("LoginPage_TextField_Username"), kUser);
            QVERIFY(click(find(QStringLiteral("LoginPage_Button_ResetPassword"))));
        }
        QVERIFY(waitFor(QStringLiteral("StartResetPasswordDialog_TextField_Email"), 20000));
        // The German sample has the character U+2011 after the E, not a plain hyphen, so the text
        // must match that character exactly.
        walk(QStringLiteral("StartResetPasswordDialog_TextField_Email"), "E-mail address",
            "E\u2011Mail-Adresse");
    }

    void dashboard_data() { languages(); }
    void dashboard()
    {
        useLanguage();
        if (!find(QStringLiteral("DashboardPage")))
            signIn();
        walk(QStringLiteral("DashboardPage_Button_Refresh"), "Refresh", "Aktualisieren");
    }

    void drawer_data() { languages(); }
    void drawer()
    {
        useLanguage();
        if (!find(QStringLiteral("DrawerMenu_To_Settings"))) {
            signIn();
            QVERIFY(click(waitFor(QStringLiteral("DrawerMenu_Button_Open"))));
            QVERIFY(waitFor(QStringLiteral("DrawerMenu_To_Settings")));
        }
        // Fully slid in.
        QTRY_VERIFY(find(QStringLiteral("DrawerMenu_Header"))
            && find(QStringLiteral("DrawerMenu_Header"))->mapToScene(QPointF(0, 0)).x() == 0.0);
        walk(QStringLiteral("DrawerMenu_To_Settings"), "Local settings", "Lokale Einstellungen");
    }

    void signal_table_data() { languages(); }
    void signal_table()
    {
        useLanguage();
        if (!find(QStringLiteral("SignalTable_Table"))) {
            signIn();
            // With no selected area, the card names are built with an empty area part.
            const QString area = SituationService::getInstance()->selectedAreaCN().value_or(QString());
            // The three clicks go down one level each: first the area's .weather card, then its
            // .weather.heat card, then SignalCard_0, after which the table is awaited.
            clickWhenThere(QStringLiteral("SituationView_Card_") + area + QStringLiteral(".weather"));
            clickWhenThere(QStringLiteral("SituationView_Card_") + area + QStringLiteral(".weather.heat"));
            clickWhenThere(QStringLiteral("SituationView_SignalCard_0"));
            QVERIFY(waitFor(QStringLiteral("SignalTable_Table"), 20000));
        }
        walk(QStringLiteral("SignalTable_Button_NextPage"), "Next page", "Nächste Seite");
    }

    void card_details_data() { languages(); }
    void card_details()
    {
        useLanguage();
        if (!find(QStringLiteral("QelSimpleDialogs_Buttons"))) {
            signIn();
            const QString area = SituationService::getInstance()->selectedAreaCN().value_or(QString());
            QQuickItem *card
                = waitFor(QStringLiteral("SituationView_Card_") + area + QStringLiteral(".weather"));
            QVERIFY(card);
            // Scrolled into view first, so the card's centre lies inside the window when the right
            // click is sent.
            scrollIntoView(card);
            // A right click at the card's centre, mapped to scene coordinates, is what opens the
            // dialog whose buttons are awaited below.
            QTest::mouseClick(m_view, Qt::RightButton, Qt::NoModifier,
                card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
            QVERIFY(waitFor(QStringLiteral("QelSimpleDialogs_Buttons"), 20000));
        }
        // The sample is the dashboard's refresh button behind the dialog.
        walk(QStringLiteral("DashboardPage_Button_Refresh"), "Refresh", "Aktualisieren");
    }

    void all_areas_data() { languages(); }
    void all_areas()
    {
        useLanguage();
        if (!find(QStringLiteral("AllAreasPage"))) {
            signIn();
            clickWhenThere(QStringLiteral("DashboardPage_Button_AllAreas"));
            QVERIFY(waitFor(QStringLiteral("AllAreasPage"), 20000));
            // settled() is called here because this page is reached by a click, not through
            // open().
            settled();
        }
        walk(QStringLiteral("AllAreasPage_Button_Back"), "Back", "Zurück");
    }

    void settings_data() { languages(); }
    void settings()
    {
        useLanguage();
        if (!find(QStringLiteral("SettingsPage")))
            open(Navigator::Route::Settings, QStringLiteral("SettingsPage"));
        walk(QStringLiteral("SettingsPage_Button_Back"), "Back", "Zurück");
    }

    void alerts_data() { languages(); }
    void alerts()
    {
        useLanguage();
        if (!find(QStringLiteral("NotificationConfigurationPage")))
            open(Navigator::Route::Alerts, QStringLiteral("NotificationConfigurationPage"));
        walk(QStringLiteral("NotificationConfigurationPage_Button_Back"), "Back", "Zurück");
    }

    void manage_account_data() { languages(); }
    void manage_account()
    {
        useLanguage();
        if (!find(QStringLiteral("ManageAccountPage")))
            open(Navigator::Route::ManageAccount, QStringLiteral("ManageAccountPage"));
        walk(QStringLiteral("ManageAccountPage_Button_Back"), "Back", "Zurück");
    }

    void user_management_data() { languages(); }
    void user_management()
    {
        useLanguage();
        if (!find(QStringLiteral("UserManagementPage")))
            open(Navigator::Route::UserManagement, QStringLiteral("UserManagementPage"));
        walk(QStringLiteral("UserManagementPage_Button_Back"), "Back", "Zurück");
    }
};

QTEST_MAIN(TestAccessibilityUi)
#include "tst_accessibility_ui.moc"

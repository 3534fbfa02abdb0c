// The user management page offscreen against the dev stack, as a group manager.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "src/usermanagement/usermanagement_service.h"
#include "token_provider.h"
#include "ui_driver.h"

#include <QJsonArray>
#include <QProcessEnvironment>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

// The group the page selects first; it appears in the combo, in the dialog texts and, spelled out,
// in serviceMembers' request path.
const QString kNord = QStringLiteral("Krisenstab Nord");

} // namespace

// Inherits UiDriver so find, click, textOf, typeText, screenshot and the view member are used
// directly.
class TestUserManagementUi : public QObject, public UiDriver {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    platform::MemorySecureStore m_store;
    // Handed to AuthenticationService in initTestCase and not deleted here.
    TokenProvider *m_provider = nullptr;
    QQuickView *m_view = nullptr;
    // The demo user's token, used both by the application through the provider and by
    // serviceMembers for direct requests.
    QByteArray m_token;

    // Every member row the list shows, top to bottom.
    QStringList listedUsers()
    {
        QQuickItem *list = find(QStringLiteral("UserManagementPage_List_Users"));
        // An empty list while the list is not yet there lets the QTRY comparisons keep retrying.
        if (!list)
            return {};
        QList<QQuickItem *> rows;
        QQuickItem *content = qvariant_cast<QQuickItem *>(list->property("contentItem"));
        // Member rows are told apart by an '@' in their objectName; hidden children are skipped.
        for (QQuickItem *row : content->childItems())
            if (row->isVisible() && row->objectName().contains(QLatin1Char('@')))
                rows << row;
        // Sorted by y so the result follows on-screen order rather than child order.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList names;
        for (QQuickItem *row : rows)
            names << row->objectName();
        return names;
    }

    QStringList serviceMembers()
    {
        QStringList emails;
        // Asks the dev stack directly, bypassing the page, so membership is checked where it is
        // stored.
        const auto reply = m_devstack.api("GET", QStringLiteral("/groups/Krisenstab Nord/users"), m_token);
        for (const QJsonValue &entry : reply.json().array())
            emails << entry.toObject().value(QStringLiteral("email")).toString();
        return emails;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), ServiceOnly);
        // Signs in as the demo user, who manages both groups listed later.
        m_token = m_devstack.signIn(QStringLiteral("demo@vantra.test"));
        QVERIFY2(!m_token.isEmpty(), qPrintable(m_devstack.lastError()));
        m_provider = new TokenProvider();
        m_provider->token = m_token;
        // Installed before startApp so the application calls the dev stack with this token.
        AuthenticationService::installInstance(m_provider);

        // English so the text comparisons below match.
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_view = new QQuickView;
        view = m_view;
        QVERIFY(startApp(m_view, &m_store));
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance()->currentNavigator(), 20000);
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void add_two_remove_one()
    {
        // The drawer asks for the manageable groups before it offers the page.
        UserManagementService *service = UserManagementService::getInstance();
        // The call is expected to give an empty result here; the groups arrive later, waited for
        // up to 20 s.
        QVERIFY(service->requestManageableGroupsThrottled().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(service->hasGroups() && !service->isLoading(), 20000);
        QCOMPARE(service->groupNames(), (QStringList { kNord, QStringLiteral("Lagezentrum S\u00fcd") }));

        QQuickItem *navigator = Navigator::instance()->currentNavigator();
        QVERIFY(Navigator::instance()->push(Route::UserManagement));
        QTRY_VERIFY(find(QStringLiteral("UserManagementPage")));
        QTRY_VERIFY(!navigator->property("busy").toBool());
        // QML's UserManagementService is the one instance.
        QQmlExpression published(qmlContext(navigator), navigator, QStringLiteral("UserManagementService"));
        QCOMPARE(qvariant_cast<QObject *>(published.evaluate()), service);
        QTRY_COMPARE(textOf(QStringLiteral("UserManagementPage_Combo_Managed_Groups")), kNord);
        const QStringList initial { QStringLiteral("anna.becker@vantra.test"),
            QStringLiteral("demo@vantra.test"), QStringLiteral("jonas.weber@vantra.test"),
            QStringLiteral("lea.hoffmann@vantra.test"), QStringLiteral("member@vantra.test") };
        // The initial members are listed alphabetically; the expected lists below are sorted to
        // match.
        QTRY_COMPARE_WITH_TIMEOUT(listedUsers(), initial, 20000);
        // The background refresh runs while the page is open; closing the page must stop it.
        QVERIFY(service->isBackgroundRefreshRunning());
        // With the field empty the add button is disabled, and with no row ticked the actions menu
        // is disabled.
        QCOMPARE(textOf(QStringLiteral("UserManagementPage_Text_Add_User")), QString());
        QVERIFY(shownWith(find(QStringLiteral("UserManagementPage_Button_Add_User")), "enabled", false));
        QVERIFY(shownWith(find(QStringLiteral("UserManagementPage_Menu_Button")), "enabled", false));
        screenshot(QStringLiteral("user_management_opened"));

        // Two addresses at once.
        QQuickItem *addField = find(QStringLiteral("UserManagementPage_Text_Add_User"));
        click(addField);
        // Waits for focus first, otherwise the typed keys would go elsewhere.
        QTRY_VERIFY(addField->hasActiveFocus());
        // Two addresses separated by a semicolon, so the question counts 2 users.
        typeText(QStringLiteral("a@example.org; b@example.org"));
        QCOMPARE(textOf(QStringLiteral("UserManagementPage_Text_Add_User")),
            QStringLiteral("a@example.org; b@example.org"));
        QTRY_VERIFY(shownWith(find(QStringLiteral("UserManagementPage_Button_Add_User")), "enabled", true));
        click(find(QStringLiteral("UserManagementPage_Button_Add_User")));
        QTRY_COMPARE(textOf(QStringLiteral("QelSimpleDialogs_Message_Text")),
            QStringLiteral("Do you want to add 2 users to group Krisenstab Nord?"));
        screenshot(QStringLiteral("user_management_add_question"));
        clickDialogButton(QStringLiteral("QelSimpleDialogs_Yes_Button"));
        QStringList expected = initial;
        expected << QStringLiteral("a@example.org") << QStringLiteral("b@example.org");
        std::sort(expected.begin(), expected.end());
        // The new addresses fall into alphabetical order among the others, not at the end.
        QTRY_COMPARE_WITH_TIMEOUT(listedUsers(), expected, 20000);
        // Checked against the service too, not only the list.
        QVERIFY(serviceMembers().contains(QStringLiteral("a@example.org")));
        QVERIFY(serviceMembers().contains(QStringLiteral("b@example.org")));
        // The field is emptied for the next addresses (the user is told by a snackbar).
        QTRY_COMPARE(textOf(QStringLiteral("UserManagementPage_Text_Add_User")), QString());
        QVERIFY(shownWith(find(QStringLiteral("UserManagementPage_Button_Add_User")), "enabled", false));
        screenshot(QStringLiteral("user_management_added"));

        // Tick one and remove it through the actions menu.
        click(find(QStringLiteral("a@example.org")));
        QTRY_VERIFY(find(QStringLiteral("UserManagementPage_Menu_Badge")));
        QCOMPARE(QQmlProperty::read(find(QStringLiteral("UserManagementPage_Checkbox_a@example.org")),
                     QStringLiteral("checked"))
                     .toBool(),
            true);
        QVERIFY(shownWith(find(QStringLiteral("UserManagementPage_Menu_Button")), "enabled", true));
        screenshot(QStringLiteral("user_management_selected"));
        click(find(QStringLiteral("UserManagementPage_Menu_Button")));
        QQuickItem *removeItem = nullptr;
        // The found item is assigned inside the retry loop so it can be used afterwards.
        QTRY_VERIFY((removeItem = find(QStringLiteral("UserManagementPage_Menu_Delete_User"))));
        // Waits until the menu's popup is open, so the click reaches the item.
        QTRY_VERIFY(QQmlProperty::read(popupOf(removeItem), QStringLiteral("opened")).toBool());
        QCOMPARE(
            textOf(QStringLiteral("UserManagementPage_Menu_Delete_User")), QStringLiteral("Remove User"));
        click(removeItem);
        QTRY_COMPARE(textOf(QStringLiteral("QelSimpleDialogs_Message_Text")),
            QStringLiteral("Do you want to remove user a@example.org from group Krisenstab Nord?"));
        clickDialogButton(QStringLiteral("QelSimpleDialogs_Yes_Button"));
        // Only a goes; b stays, both in the list and in the service.
        expected.removeAll(QStringLiteral("a@example.org"));
        QTRY_COMPARE_WITH_TIMEOUT(listedUsers(), expected, 20000);
        QVERIFY(!serviceMembers().contains(QStringLiteral("a@example.org")));
        QVERIFY(serviceMembers().contains(QStringLiteral("b@example.org")));
        // The badge disappears once no row is ticked.
        QTRY_VERIFY(!find(QStringLiteral("UserManagementPage_Menu_Badge")));

        // The filter hides the others.
        QQuickItem *filter = find(QStringLiteral("UserManagementPage_Text_Filter_User"));
        click(filter);
        typeText(QStringLiteral("example"));
        QTRY_COMPARE(listedUsers(), QStringList { QStringLiteral("b@example.org") });
        screenshot(QStringLiteral("user_management_filtered"));

        // Another group from the selector's menu.
        click(filter);
        // Select all and backspace clear the filter; 6 rows are the five initial members plus b.
        QTest::keySequence(m_view, QKeySequence::SelectAll);
        QTest::keyClick(m_view, Qt::Key_Backspace);
        QTRY_COMPARE(listedUsers().size(), 6);
        click(find(QStringLiteral("UserManagementPage_Button_Managed_Groups_Menu")));
        QQuickItem *sued = nullptr;
        // Each group in the menu is named after the group.
        QTRY_VERIFY((sued = find(QStringLiteral("UserManagementPage_Group_Lagezentrum S\u00fcd"))));
        QTRY_VERIFY(QQmlProperty::read(popupOf(sued), QStringLiteral("opened")).toBool());
        screenshot(QStringLiteral("user_management_group_menu"));
        click(sued);
        QTRY_COMPARE(textOf(QStringLiteral("UserManagementPage_Combo_Managed_Groups")),
            QStringLiteral("Lagezentrum S\u00fcd"));
        // Switching the group reloads the list with that group's members.
        QTRY_COMPARE_WITH_TIMEOUT(listedUsers(),
            (QStringList { QStringLiteral("demo@vantra.test"), QStringLiteral("max.fischer@vantra.test"),
                QStringLiteral("sms@vantra.test") }),
            20000);

        // The help of the add field opens on a tap.
        click(find(QStringLiteral("UserManagementPage_Icon_Add_User_Info")));
        QQuickItem *tip = nullptr;
        QTRY_VERIFY((tip = find(QStringLiteral("UserManagementPage_Tooltip_Add_User"))));
        QVERIFY(QQmlProperty::read(popupOf(tip), QStringLiteral("text"))
                    .toString()
                    .contains(QStringLiteral("Invitations are valid for 180 days.")));
        screenshot(QStringLiteral("user_management_help"));
        click(find(QStringLiteral("UserManagementPage_Icon_Add_User_Info")));

        // In German.
        SystemService::instanceIfReady()->setLocaleCode(QStringLiteral("de_DE"));
        QTRY_COMPARE(
            textOf(QStringLiteral("UserManagementPage_Title")), QStringLiteral("Benutzerverwaltung"));
        screenshot(QStringLiteral("user_management_german"));
        SystemService::instanceIfReady()->setThemeMode(SystemService::ThemeMode::Dark);
        screenshot(QStringLiteral("user_management_dark"));
        // Theme and language are set back so the English checks that follow still hold.
        SystemService::instanceIfReady()->setThemeMode(SystemService::ThemeMode::Light);
        SystemService::instanceIfReady()->setLocaleCode(QStringLiteral("en_US"));
        QTRY_COMPARE(textOf(QStringLiteral("UserManagementPage_Title")), QStringLiteral("User management"));

        // An invalid address is reported under the field.
        click(addField);
        // Select all makes the typed text replace the field's content; Return submits it.
        QTest::keySequence(m_view, QKeySequence::SelectAll);
        typeText(QStringLiteral("c@example.org x"));
        QTest::keyClick(m_view, Qt::Key_Return);
        // An invalid part is reported under the field, focus stays there, and no confirmation
        // dialog opens.
        QTRY_COMPARE(textOf(QStringLiteral("UserManagementPage_Text_Add_User_Error")),
            QStringLiteral("'x' is not a valid e-mail address."));
        QVERIFY(shownWith(find(QStringLiteral("UserManagementPage_Text_Add_User")), "activeFocus", true));
        QVERIFY(!find(QStringLiteral("QelSimpleDialogs_Message_Text")));
        screenshot(QStringLiteral("user_management_add_error"));

        // Closing the page resets the service.
        Navigator::instance()->pop();
        QTRY_VERIFY(!find(QStringLiteral("UserManagementPage")));
        QTRY_VERIFY(!service->hasGroups());
        QVERIFY(!service->isBackgroundRefreshRunning());
    }
};

QTEST_MAIN(TestUserManagementUi)
#include "tst_user_management_ui.moc"

// The sign-in pages offscreen, in the whole application against the dev stack.

#include "authentication/authentication_service.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "running_app.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"
#include "ui_driver.h"

#include <QJsonArray>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kTotp = QStringLiteral("totp@vantra.test");

} // namespace

// Derives from UiDriver, so find, textOf, typeInto, typeText, click, screenshot, snackbarText and
// shownWith act on the window this class creates. The private slots run in declaration order
// against one running application, and init signs out between them.
class TestLoginUi : public QObject, public UiDriver {
    Q_OBJECT

private:
    // Data directory handed to useDevstack; initTestCase checks it is valid before the dev stack
    // starts.
    QTemporaryDir m_dir;
    DevstackFixture m_devstack;
    // In-memory store given to startApp; the Locale entry written before the start makes the
    // English texts compared in the cases the starting language.
    platform::MemorySecureStore m_store;
    // Created in initTestCase and deleted in cleanupTestCase.
    QQuickView *m_view = nullptr;

    // The form with the e-mail address typed and Enter pressed in the password field.
    void submitForm(const QString &email, const QString &password)
    {
        typeInto(QStringLiteral("LoginPage_TextField_Username"), email);
        // Enter in the e-mail field moves on without logging in.
        QTest::keyClick(m_view, Qt::Key_Return);
        // Return in the address field must move the keyboard to the password field; QTRY polls
        // because the focus change can land after the key event has returned.
        QQuickItem *passwordField = find(QStringLiteral("LoginPage_TextField_Password"));
        QVERIFY(passwordField);
        QTRY_VERIFY(passwordField->hasActiveFocus());
        QVERIFY(!AuthenticationService::instanceIfReady()->loginInProgress());
        // Select-all plus Backspace empties the password field, so text a case left there
        // (wrong_password leaves its wrong password) is not kept in front of the new one.
        QTest::keySequence(m_view, QKeySequence::SelectAll);
        QTest::keyClick(m_view, Qt::Key_Backspace);
        typeText(password);
        // Returns right after the submit without waiting for the outcome; each caller waits for
        // the dashboard, a dialog or a snackbar itself.
        QTest::keyClick(m_view, Qt::Key_Return);
    }

    QString nextTotpCode(const QString &user)
    {
        // Asks the dev stack's admin endpoint for the user's current authenticator code and
        // returns the object's "code" field; totp_sign_in expects six characters.
        return m_devstack.admin("GET", QStringLiteral("idp/totp/") + user).object().value("code").toString();
    }

    QString lastOutboxCode(const QString &user, const QString &purpose)
    {
        QString code;
        // The outbox is a JSON array of messages; each later match overwrites code, so the newest
        // matching message in array order wins, and the result is empty when none matches.
        for (const QJsonValue &m :
            m_devstack.admin("GET", QStringLiteral("idp/outbox/") + user).json().array())
            if (m.toObject().value("purpose").toString() == purpose)
                code = m.toObject().value("code").toString();
        return code;
    }

private slots:
    // Starts the dev stack with pool and geocoder, fixes the locale to en_US, starts the
    // application in a fresh view and waits up to 20 s for the login form.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        useDevstack(m_devstack, m_dir.path(), WithPool | WithGeocoder);
        m_store.write(QStringLiteral("Locale"), QStringLiteral("en_US"));
        m_view = new QQuickView;
        // view belongs to UiDriver; without it the driver helpers have no window to search or type
        // into.
        view = m_view;
        QVERIFY(startApp(m_view, &m_store));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginPage_TextField_Username")), 20000);
    }

    void init()
    {
        // Each case starts on the login form, signed out.
        AuthenticationService *auth = AuthenticationService::instanceIfReady();
        QVERIFY(auth);
        // logout(true) is called only when a session exists or a login is pending; after
        // cancel_mfa or wrong_password the form is already showing, and the wait below returns at
        // once.
        if (auth->isAuthenticated() || auth->loginInProgress())
            SystemService::instanceIfReady()->logout(true);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginPage_TextField_Username")), 20000);
    }

    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void totp_sign_in()
    {
        // The version label must match "Vantra <text> (Build <text>)" over its whole length, since
        // the pattern is anchored at both ends.
        QCOMPARE(textOf(QStringLiteral("LoginPage_Text_Version"))
                     .contains(QRegularExpression("^Vantra .+ \\(Build .+\\)$")),
            true);
        screenshot(QStringLiteral("login_light"));
        submitForm(kTotp, DevstackFixture::fixturePassword(kTotp));

        // The MFA dialog takes the keyboard.
        QQuickItem *codeField = nullptr;
        // The assignment inside the condition keeps the found field in codeField for the focus
        // check and the later click; QTRY repeats it until the lookup is non-null.
        QTRY_VERIFY_WITH_TIMEOUT(
            (codeField = find(QStringLiteral("LoginInProgressPage_TextField_MfaCode"))), 20000);
        QTRY_VERIFY(codeField->hasActiveFocus());
        QVERIFY(AuthenticationService::instanceIfReady()->loginInProgress());
        QVERIFY(!find(QStringLiteral("LoginPage_TextField_Username")));
        QCOMPARE(
            textOf(QStringLiteral("LoginInProgressPage_MfaDialog_Title")), QStringLiteral("Enter MFA code"));

        // OK without a code is refused at once.
        QVERIFY(click(find(QStringLiteral("LoginInProgressPage_Button_Ok"))));
        QTRY_COMPARE(snackbarText(),
            QStringLiteral("The code you entered is invalid. Please check the code and try again."));
        screenshot(QStringLiteral("login_mfa_dialog"));

        // Fetched only after the refused attempt, just before it is typed.
        const QString code = nextTotpCode(kTotp);
        QCOMPARE(code.size(), 6);
        // The click puts the keyboard back into the code field before typing.
        QVERIFY(click(codeField));
        typeText(code);
        QVERIFY(click(find(QStringLiteral("LoginInProgressPage_Button_Ok"))));
        QTRY_VERIFY_WITH_TIMEOUT(AuthenticationService::instanceIfReady()->isAuthenticated(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("DashboardPage")), 20000);
        QVERIFY(!find(QStringLiteral("LoginInProgressPage")));
        screenshot(QStringLiteral("login_signed_in"));
    }

    void cancel_mfa()
    {
        // Same path as totp_sign_in up to the MFA dialog, then Cancel instead of a code.
        submitForm(kTotp, DevstackFixture::fixturePassword(kTotp));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginInProgressPage_TextField_MfaCode")), 20000);
        QVERIFY(click(find(QStringLiteral("LoginInProgressPage_Button_Cancel"))));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginPage_TextField_Username")), 20000);
        QVERIFY(!AuthenticationService::instanceIfReady()->loginInProgress());
        QVERIFY(!AuthenticationService::instanceIfReady()->isAuthenticated());
        // Cancelling keeps the address that was typed into the form.
        QCOMPARE(textOf(QStringLiteral("LoginPage_TextField_Username")), kTotp);
        QVERIFY(!find(QStringLiteral("LoginInProgressPage_TextField_MfaCode")));
        // The form can be used again.
        QVERIFY(click(find(QStringLiteral("LoginPage_TextField_Password"))));
        QTRY_VERIFY(shownWith(find(QStringLiteral("LoginPage_TextField_Password")), "activeFocus", true));
    }

    void wrong_password()
    {
        // After the refusal both fields keep their text; the next submitForm clears the password
        // by select-all before typing.
        submitForm(QStringLiteral("demo@vantra.test"), QStringLiteral("Wrong#Pass1"));
        QTRY_COMPARE_WITH_TIMEOUT(
            snackbarText(), QStringLiteral("Your login credentials are not correct."), 20000);
        QCOMPARE(textOf(QStringLiteral("LoginPage_TextField_Username")), QStringLiteral("demo@vantra.test"));
        QCOMPARE(textOf(QStringLiteral("LoginPage_TextField_Password")), QStringLiteral("Wrong#Pass1"));
        // No login is left pending, so init has nothing to log out before the next case.
        QVERIFY(!AuthenticationService::instanceIfReady()->loginInProgress());
    }

    // "Forgot password?" through both dialogs with the mailed code; then the new password works.
    void forgot_password()
    {
        const QString user = QStringLiteral("member@vantra.test");
        const QString newPassword = QStringLiteral("Changed#Pass2");
        // A leading space is typed before the address; the start dialog is expected to show the
        // address without it.
        typeInto(QStringLiteral("LoginPage_TextField_Username"), QStringLiteral(" ") + user);
        QVERIFY(click(find(QStringLiteral("LoginPage_Button_ResetPassword"))));
        QTRY_COMPARE_WITH_TIMEOUT(
            textOf(QStringLiteral("StartResetPasswordDialog_TextField_Email")), user, 20000);
        screenshot(QStringLiteral("login_reset_start"));
        QVERIFY(click(find(QStringLiteral("StartResetPasswordDialog_Button_Ok"))));
        QTRY_VERIFY_WITH_TIMEOUT(
            find(QStringLiteral("FinishResetPasswordDialog_TextField_NewPassword")), 20000);
        QTRY_VERIFY(!find(QStringLiteral("StartResetPasswordDialog")));
        // Read only after the finish dialog has appeared, from the outbox messages whose purpose
        // is "forgot".
        const QString code = lastOutboxCode(user, QStringLiteral("forgot"));
        QVERIFY(!code.isEmpty());

        // A mismatch is reported inside the dialog layer.
        typeInto(QStringLiteral("FinishResetPasswordDialog_TextField_NewPassword"), newPassword);
        typeInto(QStringLiteral("FinishResetPasswordDialog_TextField_RepeatPassword"),
            QStringLiteral("Other#Pass2"));
        typeInto(QStringLiteral("FinishResetPasswordDialog_TextField_VerificationCode"), code);
        QVERIFY(click(find(QStringLiteral("FinishResetPasswordDialog_Button_Ok"))));
        QTRY_COMPARE(snackbarText(), QStringLiteral("The passwords have to match."));
        screenshot(QStringLiteral("login_reset_finish"));

        // Only the repeat field is retyped; the new password and the code stay from the refused
        // attempt.
        typeInto(QStringLiteral("FinishResetPasswordDialog_TextField_RepeatPassword"), newPassword);
        QVERIFY(click(find(QStringLiteral("FinishResetPasswordDialog_Button_Ok"))));
        QTRY_COMPARE_WITH_TIMEOUT(snackbarText(),
            QStringLiteral("The password was changed successfully. Please log in again."), 20000);
        QTRY_VERIFY(!find(QStringLiteral("FinishResetPasswordDialog")));

        // Signing in with the new password shows the change reached the dev stack.
        submitForm(user, newPassword);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("DashboardPage")), 20000);
    }

    // An unconfirmed account: the code comes again on request (and the user is told) and confirms
    // the account; back on the form the user is told to sign in.
    void unconfirmed_account()
    {
        const QString user = QStringLiteral("unconfirmed@vantra.test");
        submitForm(user, DevstackFixture::fixturePassword(user));
        QQuickItem *codeField = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (codeField = find(QStringLiteral("LoginInProgressPage_TextField_VerificationCode"))), 20000);
        QCOMPARE(textOf(QStringLiteral("LoginInProgressPage_ConfirmationDialog_Title")),
            QStringLiteral("Enter verification code"));
        // Taken before the resend, so the wait below detects the new code simply by inequality.
        const QString first = lastOutboxCode(user, QStringLiteral("signup"));
        QVERIFY(click(find(QStringLiteral("LoginInProgressPage_Link_SendCodeAgain"))));
        QTRY_VERIFY_WITH_TIMEOUT(lastOutboxCode(user, QStringLiteral("signup")) != first, 20000);
        // The user is told that the code went out.
        QTRY_COMPARE(snackbarText(), QStringLiteral("A new code has been sent."));
        screenshot(QStringLiteral("login_confirmation_dialog"));

        QVERIFY(click(codeField));
        // The code is typed with spaces around it, and confirmation is still expected to succeed.
        typeText(QStringLiteral(" ") + lastOutboxCode(user, QStringLiteral("signup")) + QStringLiteral(" "));
        QVERIFY(click(find(QStringLiteral("LoginInProgressPage_Button_Ok"))));
        // Nothing remembered to restore a session from: back on the form, now confirmed.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginPage_TextField_Username")), 20000);
        QTRY_COMPARE(snackbarText(), QStringLiteral("Account confirmed. Please log in."));
        QCOMPARE(textOf(QStringLiteral("LoginPage_TextField_Username")), user);
        // The now confirmed account signs in with its fixture password and reaches the dashboard.
        submitForm(user, DevstackFixture::fixturePassword(user));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("DashboardPage")), 20000);
    }

    // Switches the running application to de_DE and the dark theme, checks German texts on the
    // form, in the refusal and in the MFA dialog, then restores light and en_US.
    void german_and_dark()
    {
        SystemService *system = SystemService::instanceIfReady();
        system->setLocaleCode(QStringLiteral("de_DE"));
        QTRY_COMPARE(textOf(QStringLiteral("LoginPage_Button_LogIn")), QStringLiteral("Anmelden"));
        QCOMPARE(
            textOf(QStringLiteral("LoginPage_Button_ResetPassword")), QStringLiteral("Passwort vergessen?"));
        QCOMPARE(
            textOf(QStringLiteral("LoginPage_Text_SaveCredentials")), QStringLiteral("Anmeldedaten merken"));
        // The expected label contains U+2011, a non-breaking hyphen, so a plain hyphen in the
        // label would not match.
        QCOMPARE(
            QQmlProperty::read(find(QStringLiteral("LoginPage_TextField_Username")), QStringLiteral("label"))
                .toString(),
            QStringLiteral("E\u2011Mail-Adresse"));
        screenshot(QStringLiteral("login_german"));
        system->setThemeMode(SystemService::ThemeMode::Dark);
        screenshot(QStringLiteral("login_dark"));

        submitForm(QStringLiteral("demo@vantra.test"), QStringLiteral("Wrong#Pass1"));
        // The same wrong-password refusal as in wrong_password, now expected in German.
        QTRY_COMPARE_WITH_TIMEOUT(snackbarText(), QStringLiteral("Die Anmeldedaten sind fehlerhaft."), 20000);

        submitForm(kTotp, DevstackFixture::fixturePassword(kTotp));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("LoginInProgressPage_MfaDialog_Title")),
            QStringLiteral("MFA-Code eingeben"), 20000);
        screenshot(QStringLiteral("login_mfa_dialog_dark"));
        // Cancel returns to the form before theme and locale are restored, so the screenshots
        // above show the German dark dialog.
        QVERIFY(click(find(QStringLiteral("LoginInProgressPage_Button_Cancel"))));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginPage_TextField_Username")), 20000);
        system->setThemeMode(SystemService::ThemeMode::Light);
        system->setLocaleCode(QStringLiteral("en_US"));
    }
};

// QTEST_MAIN supplies main and runs the private slots in order; the moc include is needed because
// a Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestLoginUi)
#include "tst_login_ui.moc"

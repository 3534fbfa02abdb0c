// The login page, the login-in-progress page and the password reset dialogs, driven through
// their controllers with a fake user interface and fake services.

#include "pages/login/login_page.h"
#include "pages/login_in_progress/login_in_progress_page.h"
#include "pages/password_reset/password_reset_dialogs.h"
#include "sign_in_test_support.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

// Registered so the data tables can carry these types as columns.
Q_DECLARE_METATYPE(vantra::PlatformCompatibility)
Q_DECLARE_METATYPE(std::optional<vantra::PlatformCompatibility>)

namespace {

// 0 is never inserted into failures: tests add an entry only when the row's value differs from
// kNone, and kNoCode and kStateError are negative.
const int kNone = 0; // no failure

// An empty text means no snackbar was shown, so rows can expect QString() for none.
QString lastSnackbar(const FakeUi &ui)
{
    return ui.snackbars.isEmpty() ? QString() : ui.snackbars.last();
}

// What an error code becomes on the login page: a snackbar text or a message dialog text.
struct Presentation {
    QString snackbar;
    QString dialog;
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private:
    // Reset in init by assigning a new FakeUi, which clears all recorded dialogs and snackbars.
    FakeUi m_ui;
    // Created in init and deleted in cleanup; installed so the controllers reach it as their
    // services.
    FakeSignInServices *m_services = nullptr;
    // The page the controllers attach to; tests compare the page recorded with dialogs and
    // snackbars against its address.
    QObject m_page;

    // Owned through unique_ptr so a test can destroy the controller while an operation is still
    // running.
    std::unique_ptr<LoginPageController> makePage()
    {
        auto controller = std::make_unique<LoginPageController>();
        controller->setPage(&m_page);
        // Shown from the start; login_after_page_gone_is_silent hides it to check that results
        // arriving later stay silent.
        controller->setShown(true);
        return controller;
    }

    std::unique_ptr<LoginInProgressController> makeProgressPage()
    {
        auto controller = std::make_unique<LoginInProgressController>();
        controller->setPage(&m_page);
        controller->setShown(true);
        return controller;
    }

    // The calls except those starting with prefix, used to drop the setPropertyValue(LastLogin)
    // that each login press records.
    QStringList callsExcept(const QString &prefix) const
    {
        QStringList result;
        for (const QString &c : m_services->calls)
            if (!c.startsWith(prefix))
                result << c;
        return result;
    }

private slots:
    void init()
    {
        m_ui = FakeUi();
        UiPort::install(&m_ui);
        m_services = new FakeSignInServices;
        SignInServices::install(m_services);
    }

    void cleanup()
    {
        // Dismisses open dialogs first and lets the resumed tasks run while the fakes are still
        // installed. Only then are the fakes uninstalled and the services deleted.
        m_ui.dismissOpen();
        settle();
        SignInServices::install(nullptr);
        UiPort::install(nullptr);
        delete m_services;
        m_services = nullptr;
    }

    // Enter in the e-mail field only moves on; Enter in the password field logs in.
    void enter_moves_focus_then_logs_in()
    {
        // submitEmail only emits focusPasswordRequested and calls no service.
        auto page = makePage();
        QSignalSpy focus(page.get(), &LoginPageController::focusPasswordRequested);
        page->setEmail(QStringLiteral("demo@vantra.test"));
        page->submitEmail();
        QCOMPARE(focus.size(), 1);
        QVERIFY(m_services->calls.isEmpty());

        page->setPassword(QStringLiteral("Demo#Vantra1"));
        // login() starts the sign-in without waiting, and settle lets it finish. The remember flag
        // is off by default, so the call ends in |0.
        page->login();
        settle();
        QCOMPARE(callsExcept(QStringLiteral("setPropertyValue")),
            QStringList { QStringLiteral("login(demo@vantra.test|Demo#Vantra1|0)") });
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void credentials_are_trimmed_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("expected");
        // Rows give the form's text and the login call expected: both fields trimmed for the call,
        // inner blanks kept, and the remember box as 0 or 1.
        QTest::newRow("as typed") << "a@b.test"
                                  << "Pw#12345" << false << "login(a@b.test|Pw#12345|0)";
        QTest::newRow("blanks around both") << "  a@b.test "
                                            << " Pw#12345  " << true << "login(a@b.test|Pw#12345|1)";
        // A trailing tab is trimmed like a blank, while the blank inside the password stays.
        QTest::newRow("inner blank kept") << "a@b.test"
                                          << "Pw 12345\t" << false << "login(a@b.test|Pw 12345|0)";
    }

    void credentials_are_trimmed()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, remember);
        QFETCH(QString, expected);
        auto page = makePage();
        page->setEmail(email);
        page->setPassword(password);
        page->setRememberCredentials(remember);
        runToEnd(page->_handleLogin());
        QCOMPARE(callsExcept(QStringLiteral("setPropertyValue")), QStringList { expected });
        // The form keeps what was typed.
        QCOMPARE(page->email(), email);
        QCOMPARE(page->password(), password);
    }

    void compatibility_data()
    {
        QTest::addColumn<PlatformCompatibility>("before");
        // Set only where refreshApiInfos should change the compatibility; refreshed says whether
        // it is called at all.
        QTest::addColumn<std::optional<PlatformCompatibility>>("afterRefresh");
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<QString>("snackbar");
        QTest::addColumn<bool>("signedIn");
        using PC = PlatformCompatibility;
        const std::optional<PC> none;
        // Compatible signs in directly without refreshing, and a known outdated state stops with
        // its own text, also without refreshing.
        QTest::newRow("compatible") << PC::Compatible << none << false << QString() << true;
        QTest::newRow("client outdated")
            << PC::ClientOutdated << none << false << login_page::clientOutdatedText() << false;
        QTest::newRow("platform outdated")
            << PC::PlatformOutdated << none << false << login_page::platformOutdatedText() << false;
        // Only an Unknown state triggers refreshApiInfos, and the state after the refresh then
        // decides. Unknown again means the server is reported unreachable.
        QTest::newRow("unknown stays unknown") << PC::Unknown << std::optional<PC>(PC::Unknown) << true
                                               << login_page::serverUnreachableText() << false;
        QTest::newRow("unknown becomes compatible")
            << PC::Unknown << std::optional<PC>(PC::Compatible) << true << QString() << true;
        QTest::newRow("unknown becomes outdated") << PC::Unknown << std::optional<PC>(PC::ClientOutdated)
                                                  << true << login_page::clientOutdatedText() << false;
    }

    // Every press stores LastLogin first, even when the check then stops the login.
    void compatibility()
    {
        QFETCH(PlatformCompatibility, before);
        QFETCH(std::optional<PlatformCompatibility>, afterRefresh);
        QFETCH(bool, refreshed);
        QFETCH(QString, snackbar);
        QFETCH(bool, signedIn);
        m_services->compatibility = before;
        m_services->compatibilityAfterRefresh = afterRefresh;
        auto page = makePage();
        page->setEmail(QStringLiteral("a@b.test"));
        page->setPassword(QStringLiteral("pw"));
        // The stored time must not be earlier than one second before the press.
        const QDateTime before_ = QDateTime::currentDateTime().addSecs(-1);
        runToEnd(page->_handleLogin());

        QVERIFY(!m_services->calls.isEmpty());
        // LastLogin is stored first on every row, including those where no login follows.
        QCOMPARE(m_services->calls.first(), QStringLiteral("setPropertyValue(LastLogin)"));
        // The stored value must parse as ISO 8601 with milliseconds.
        const QDateTime stored = QDateTime::fromString(
            m_services->properties.value(QStringLiteral("LastLogin")), Qt::ISODateWithMs);
        QVERIFY2(
            stored.isValid() && stored >= before_, qPrintable(m_services->properties.value("LastLogin")));
        QCOMPARE(m_services->calls.contains(QStringLiteral("refreshApiInfos")), refreshed);
        QCOMPARE(m_services->calls.contains(QStringLiteral("login(a@b.test|pw|0)")), signedIn);
        QCOMPARE(lastSnackbar(m_ui), snackbar);
        // At most one snackbar per press.
        QCOMPARE(m_ui.snackbars.size(), snackbar.isEmpty() ? 0 : 1);
    }

    void login_errors_data()
    {
        // Rows map an AuthenticationException code to the text expected in a snackbar or in a
        // message dialog; exactly one of the two is set.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("snackbar");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("4 wrong credentials") << int(AuthenticationException::IncorrectUsernameOrPassword)
                                             << "Your login credentials are not correct." << QString();
        QTest::newRow("5 disabled") << int(AuthenticationException::UserDisabled)
                                    << "This user is deactivated," << QString();
        QTest::newRow("9 policy") << int(AuthenticationException::PasswordPolicy)
                                  << "The password must conform to the password policy!" << QString();
        QTest::newRow("11 reset required")
            << int(AuthenticationException::PasswordResetRequired)
            << "For security reasons, you have to reset your password before performing further actions."
            << QString();
        QTest::newRow("19 too many") << int(AuthenticationException::TooManyRequests)
                                     << "There were too many requests. Please try again later." << QString();
        // An unrecoverable session is reported in a message dialog instead of a snackbar.
        QTest::newRow("21 session")
            << int(AuthenticationException::SessionNotRecoverable) << QString()
            << "Your session has expired or could not be restored. Please log in again.";
        // A missing pool is also reported in a dialog, and its text names the server from
        // apiBaseUrl, here the fake's baseUrl.
        QTest::newRow("23 no pool") << int(AuthenticationException::PoolNotInitialized) << QString()
                                    << "Unable to connect to server 'https://server.example/api'. Please "
                                       "check your network connection "
                                       "and app settings. Then try again.";
        QTest::newRow("30 no connection")
            << int(AuthenticationException::ConnectionFailed)
            << "Failed to connect to authentication server. Please check your network "
               "connection and try again."
            << QString();
        // Codes without a text of their own, and an exception without any code, fall back to the
        // generic message.
        QTest::newRow("2 other code")
            << int(AuthenticationException::InvalidMfaCode) << "An error occurred" << QString();
        QTest::newRow("without code") << kNoCode << "An error occurred" << QString();
    }

    void login_errors()
    {
        QFETCH(int, code);
        QFETCH(QString, snackbar);
        QFETCH(QString, dialog);
        // The login operation throws this code after recording its call.
        m_services->failures.insert(QStringLiteral("login"), code);
        auto page = makePage();
        page->setEmail(QStringLiteral("a@b.test"));
        page->setPassword(QStringLiteral("pw"));
        runToEnd(page->_handleLogin());
        QCOMPARE(lastSnackbar(m_ui), snackbar);
        QCOMPARE(m_ui.snackbars.size(), snackbar.isEmpty() ? 0 : 1);
        QCOMPARE(m_ui.dialogs.size(), dialog.isEmpty() ? 0 : 1);
        // Both dialogs and snackbars are tied to m_page; a dialog here is a message dialog.
        if (!dialog.isEmpty()) {
            QCOMPARE(m_ui.dialogs.first()->kind(), DialogRequest::Kind::Message);
            QCOMPARE(m_ui.dialogs.first()->message(), dialog);
            QCOMPARE(m_ui.dialogs.first()->page(), &m_page);
        } else {
            QCOMPARE(m_ui.snackbarPages.last(), &m_page);
        }
        // A failed login leaves the e-mail in the form.
        QCOMPARE(page->email(), QStringLiteral("a@b.test"));
    }

    // A login that ends after the page has gone says nothing.
    void login_after_page_gone_is_silent()
    {
        // The closed gate holds the login after its call is recorded; when the gate opens, the
        // login fails with code 4.
        m_services->failures.insert(QStringLiteral("login"), 4);
        m_services->gate.closed = true;
        auto page = makePage();
        page->setEmail(QStringLiteral("a@b.test"));
        page->setPassword(QStringLiteral("pw"));
        page->login();
        settle();
        // Hidden while the login waits, so the failure arriving afterwards must not show a
        // snackbar.
        page->setShown(false);
        m_services->gate.open();
        settle();
        QVERIFY(m_ui.snackbars.isEmpty());

        // The controller itself destroyed while the login runs.
        m_services->gate.closed = true;
        page = makePage();
        page->setEmail(QStringLiteral("a@b.test"));
        page->login();
        settle();
        // The controller is destroyed while the login waits; opening the gate then resumes the
        // operation without a controller, and nothing may be shown.
        page.reset();
        m_services->gate.open();
        settle();
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void remembered_credentials_fill_the_form()
    {
        // Name, password and remember flag, in that order.
        m_services->remembered = { QStringLiteral("demo@vantra.test"), QStringLiteral("secret"), true };
        auto page = makePage();
        // The version line is available at once, while the remembered credentials arrive only
        // through loadTask.
        QCOMPARE(page->versionLine(), QStringLiteral("Vantra 1.2.3 (Build 45)"));
        runToEnd(page->loadTask());
        QCOMPARE(page->email(), QStringLiteral("demo@vantra.test"));
        QCOMPARE(page->password(), QStringLiteral("secret"));
        QVERIFY(page->rememberCredentials());
    }

    void password_reset_flow_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<PlatformCompatibility>("compatibility");
        // The answer given to the start dialog: true confirms, false cancels, and an invalid
        // QVariant is a dismissal, as in FakeUi::dismissOpen.
        QTest::addColumn<QVariant>("startResult");
        QTest::addColumn<QVariant>("finishResult");
        // How many dialogs the flow is expected to open, 0, 1 or 2; the test answers only that
        // many.
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QString>("snackbar");
        const QString changed = QStringLiteral("The password was changed successfully. Please log in again.");
        using PC = PlatformCompatibility;
        // Confirming both dialogs ends with the success snackbar, and the e-mail passed to the
        // start dialog is trimmed.
        QTest::newRow("both confirmed")
            << " demo@vantra.test " << PC::Compatible << QVariant(true) << QVariant(true) << 2 << changed;
        // An empty address still opens the start dialog.
        QTest::newRow("empty address")
            << "" << PC::Compatible << QVariant(true) << QVariant(true) << 2 << changed;
        QTest::newRow("start cancelled")
            << "x@y.test" << PC::Compatible << QVariant(false) << QVariant() << 1 << QString();
        QTest::newRow("start dismissed")
            << "x@y.test" << PC::Compatible << QVariant() << QVariant() << 1 << QString();
        QTest::newRow("finish cancelled")
            << "x@y.test" << PC::Compatible << QVariant(true) << QVariant(false) << 2 << QString();
        QTest::newRow("finish dismissed")
            << "x@y.test" << PC::Compatible << QVariant(true) << QVariant() << 2 << QString();
        // With an outdated client no dialog opens, only the outdated snackbar.
        QTest::newRow("outdated server") << "x@y.test" << PC::ClientOutdated << QVariant() << QVariant() << 0
                                         << login_page::clientOutdatedText();
    }

    void password_reset_flow()
    {
        QFETCH(QString, email);
        QFETCH(PlatformCompatibility, compatibility);
        QFETCH(QVariant, startResult);
        QFETCH(QVariant, finishResult);
        QFETCH(int, dialogs);
        QFETCH(QString, snackbar);
        m_services->compatibility = compatibility;
        auto page = makePage();
        page->setEmail(email);
        // resetPassword only opens dialogs, so calls stays empty; the services are used by the
        // dialogs' own controllers, tested further down.
        page->resetPassword();
        settle();
        // The start dialog carries the trimmed e-mail as a content property.
        if (dialogs >= 1) {
            QCOMPARE(m_ui.open().size(), 1);
            DialogRequest *start = m_ui.open().first();
            QCOMPARE(start->kind(), DialogRequest::Kind::WithSnackbar);
            QCOMPARE(start->contentUrl(), LoginPageController::startResetPasswordDialogUrl());
            QCOMPARE(start->contentProperties().value(QStringLiteral("email")).toString(), email.trimmed());
            start->finish(startResult);
            settle();
        }
        // The finish dialog appears only after the start dialog is answered with true.
        if (dialogs >= 2) {
            QCOMPARE(m_ui.open().size(), 1);
            DialogRequest *finish = m_ui.open().first();
            QCOMPARE(finish->contentUrl(), LoginPageController::finishResetPasswordDialogUrl());
            finish->finish(finishResult);
            settle();
        }
        QCOMPARE(m_ui.dialogs.size(), dialogs);
        // Every dialog that was opened has been answered.
        QVERIFY(m_ui.open().isEmpty());
        QCOMPARE(lastSnackbar(m_ui), snackbar);
        QVERIFY(m_services->calls.isEmpty());
    }

    // Login-in-progress page.

    void dialog_for_state_data()
    {
        QTest::addColumn<int>("pending"); // -1 none, else MfaType
        QTest::addColumn<bool>("newPassword");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<LoginInProgressController::Dialog>("expected");
        using D = LoginInProgressController::Dialog;
        QTest::newRow("signing in") << -1 << false << false << false << D::None;
        QTest::newRow("sms") << int(MfaType::SMS) << false << false << false << D::MfaCode;
        QTest::newRow("authenticator")
            << int(MfaType::SOFTWARE_AUTHENTICATOR) << false << false << false << D::MfaCode;
        // A pending type of NONE does not ask for a code.
        QTest::newRow("pending NONE is no code") << int(MfaType::NONE) << false << false << false << D::None;
        QTest::newRow("new password") << -1 << true << false << false << D::NewPassword;
        QTest::newRow("confirmation") << -1 << false << true << false << D::Confirmation;
        QTest::newRow("reset") << -1 << false << false << true << D::PasswordReset;
    }

    void dialog_for_state()
    {
        QFETCH(int, pending);
        QFETCH(bool, newPassword);
        QFETCH(bool, confirmation);
        QFETCH(bool, reset);
        QFETCH(LoginInProgressController::Dialog, expected);
        auto page = makeProgressPage();
        // The page starts with no dialog.
        QCOMPARE(page->dialog(), LoginInProgressController::Dialog::None);
        QSignalSpy changed(page.get(), &LoginInProgressController::dialogChanged);
        m_services->state.set(pending < 0 ? std::nullopt : std::optional<MfaType>(MfaType(pending)),
            newPassword, confirmation, reset);
        QCOMPARE(page->dialog(), expected);
        // dialogChanged fires once when a dialog opens; a state that keeps None emits nothing.
        QCOMPARE(changed.size(), expected == LoginInProgressController::Dialog::None ? 0 : 1);
        // The code dialog says where the code comes from.
        const QString source = pending == int(MfaType::SMS)
            ? QStringLiteral("The code was sent to you by SMS.")
            : pending == int(MfaType::SOFTWARE_AUTHENTICATOR)
            ? QStringLiteral("Enter the code from your authenticator app.")
            : QString();
        // The code source text follows the pending type, and other types give an empty text.
        QCOMPARE(page->mfaCodeSource(), source);
        if (pending == int(MfaType::SMS)) {
            // With a destination set, the SMS text names it, with each asterisk shown as a U+2022
            // bullet.
            m_services->state.set(MfaType::SMS, false, false, false, QStringLiteral("+*********5678"));
            QCOMPARE(page->mfaCodeSource(),
                QStringLiteral(
                    "The code was sent by SMS to +\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
                    "5678."));
        }
        // Leaving the challenge closes the dialog.
        m_services->state.set(std::nullopt, false, false, false);
        // A state without a challenge closes the dialog again.
        QCOMPARE(page->dialog(), LoginInProgressController::Dialog::None);
    }

    void mfa_code_data()
    {
        // Rows give the code typed, the failure the service throws, the calls expected and the
        // snackbar.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("snackbar");
        const QString invalid
            = QStringLiteral("The code you entered is invalid. Please check the code and try again.");
        QTest::newRow("accepted") << "123456" << kNone << QStringList { "sendMfaCode(123456)" } << QString();
        // An empty code is rejected before any call, with the invalid-code text.
        QTest::newRow("empty sends nothing") << "" << kNone << QStringList() << invalid;
        // Unlike passwords, MFA codes are sent untrimmed, blanks and all.
        QTest::newRow("blanks sent unchanged")
            << " 123 456 " << kNone << QStringList { "sendMfaCode( 123 456 )" } << QString();
        // A code of only blanks is not empty, so it is sent, and the service's rejection shows the
        // invalid-code text.
        QTest::newRow("only blanks sent") << "  " << int(AuthenticationException::InvalidMfaCode)
                                          << QStringList { "sendMfaCode(  )" } << invalid;
        QTest::newRow("rejected code") << "000000" << int(AuthenticationException::InvalidMfaCode)
                                       << QStringList { "sendMfaCode(000000)" } << invalid;
        QTest::newRow("too many") << "000000" << int(AuthenticationException::TooManyRequests)
                                  << QStringList { "sendMfaCode(000000)" }
                                  << "There were too many requests. Please try again later.";
        QTest::newRow("without code")
            << "000000" << kNoCode << QStringList { "sendMfaCode(000000)" } << "An error occurred";
    }

    void mfa_code()
    {
        QFETCH(QString, code);
        QFETCH(int, failure);
        QFETCH(QStringList, calls);
        QFETCH(QString, snackbar);
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("sendMfaCode"), failure);
        auto page = makeProgressPage();
        runToEnd(page->_sendMfaCode(code));
        QCOMPARE(m_services->calls, calls);
        QCOMPARE(lastSnackbar(m_ui), snackbar);
        QCOMPARE(m_ui.snackbars.size(), snackbar.isEmpty() ? 0 : 1);
        // Errors are shown for m_page.
        if (!snackbar.isEmpty())
            QCOMPARE(m_ui.snackbarPages.last(), &m_page);
    }

    void new_password_data()
    {
        // Rows give both fields, the services' remember setting, the failure, the calls and the
        // snackbar.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("snackbar");
        const QString enter = QStringLiteral("Please enter and confirm your new password.");
        const QString match = QStringLiteral("The passwords have to match.");
        QTest::newRow("accepted") << "New#Pass1"
                                  << "New#Pass1" << true << kNone
                                  << QStringList { "sendNewPassword(New#Pass1|1)" } << QString();
        // Both fields are trimmed for the call, and remember comes from the services'
        // rememberCredentials(), here 0.
        QTest::newRow("sent trimmed")
            << " New#Pass1 "
            << " New#Pass1 " << false << kNone << QStringList { "sendNewPassword(New#Pass1|0)" } << QString();
        QTest::newRow("first empty") << ""
                                     << "New#Pass1" << false << kNone << QStringList() << enter;
        QTest::newRow("second blank") << "New#Pass1"
                                      << "   " << false << kNone << QStringList() << enter;
        // Emptiness after trimming is checked before equality, so an empty and a blank field give
        // the enter text, not the mismatch text.
        QTest::newRow("both empty before mismatch") << ""
                                                    << " " << false << kNone << QStringList() << enter;
        // Equality compares the untrimmed texts, so a trailing blank on one side is a mismatch.
        QTest::newRow("trailing blank differs") << "New#Pass1"
                                                << "New#Pass1 " << false << kNone << QStringList() << match;
        QTest::newRow("policy") << "short"
                                << "short" << false << int(AuthenticationException::PasswordPolicy)
                                << QStringList { "sendNewPassword(short|0)" }
                                << "The password must conform to the password policy!";
    }

    void new_password()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(bool, remember);
        QFETCH(int, failure);
        QFETCH(QStringList, calls);
        QFETCH(QString, snackbar);
        // rememberFlag is what rememberCredentials() returns, and it ends up as the last part of
        // the call.
        m_services->rememberFlag = remember;
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("sendNewPassword"), failure);
        auto page = makeProgressPage();
        runToEnd(page->_sendNewPassword(password, repeated));
        QCOMPARE(m_services->calls, calls);
        QCOMPARE(lastSnackbar(m_ui), snackbar);
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("remembered"); // credentials remembered: the session follows by itself
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("snackbar");
        const QString invalid
            = QStringLiteral("The code you entered is invalid. Please check the code and try again.");
        // The code is trimmed before sending, and without remembered credentials the user is told
        // to log in.
        QTest::newRow("accepted, trimmed")
            << " 4711 " << kNone << false << QStringList { "confirmSignUp(4711)" }
            << "Account confirmed. Please log in.";
        // With remembered credentials no snackbar is shown.
        QTest::newRow("accepted, credentials remembered")
            << "4711" << kNone << true << QStringList { "confirmSignUp(4711)" } << QString();
        QTest::newRow("rejected") << "1" << int(AuthenticationException::InvalidSignUpCode) << false
                                  << QStringList { "confirmSignUp(1)" } << invalid;
        QTest::newRow("connection")
            << "1" << int(AuthenticationException::ConnectionFailed) << false
            << QStringList { "confirmSignUp(1)" }
            << "Failed to connect to authentication server. Please check your network "
               "connection and try again.";
    }

    void confirmation()
    {
        QFETCH(QString, code);
        QFETCH(int, failure);
        QFETCH(bool, remembered);
        QFETCH(QStringList, calls);
        QFETCH(QString, snackbar);
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("confirmSignUp"), failure);
        // Name, password and remember flag that the fake hands to rememberedCredentials().
        if (remembered)
            m_services->remembered = { QStringLiteral("a@b.test"), QStringLiteral("Secret#1"), true };
        auto page = makeProgressPage();
        runToEnd(page->_confirmSignUp(code));
        QCOMPARE(m_services->calls, calls);
        QCOMPARE(lastSnackbar(m_ui), snackbar);
    }

    // "Send code again" in the confirmation and the password-reset dialog says that a code was
    // sent, or why not.
    void resend_reports_data()
    {
        QTest::addColumn<bool>("passwordReset");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("snackbar");
        const QString sent = QStringLiteral("A new code has been sent.");
        const QString tooMany = QStringLiteral("There were too many requests. Please try again later.");
        // The confirmation dialog's resend calls resendSignUpConfirmationMessage, whose failure
        // key is resend. The reset dialog's resend calls resendPasswordResetCode, with key
        // resendReset.
        QTest::newRow("confirmation code")
            << false << kNone << QStringList { "resendSignUpConfirmationMessage" } << sent;
        QTest::newRow("confirmation code, too many")
            << false << int(AuthenticationException::TooManyRequests)
            << QStringList { "resendSignUpConfirmationMessage" } << tooMany;
        QTest::newRow("reset code") << true << kNone << QStringList { "resendPasswordResetCode" } << sent;
        QTest::newRow("reset code, too many") << true << int(AuthenticationException::TooManyRequests)
                                              << QStringList { "resendPasswordResetCode" } << tooMany;
    }
    void resend_reports()
    {
        QFETCH(bool, passwordReset);
        QFETCH(int, failure);
        QFETCH(QStringList, calls);
        QFETCH(QString, snackbar);
        if (failure != kNone)
            m_services->failures.insert(
                passwordReset ? QStringLiteral("resendReset") : QStringLiteral("resend"), failure);
        auto page = makeProgressPage();
        // Both start the resend without waiting, and settle lets it finish.
        if (passwordReset)
            page->resendResetCode();
        else
            page->resendCode();
        settle();
        QCOMPARE(m_services->calls, calls);
        QCOMPARE(lastSnackbar(m_ui), snackbar);
    }

    void cancel_logs_out_without_valid_session()
    {
        auto page = makeProgressPage();
        // Cancelling the sign-in logs out with withoutValidSession true, recorded as logout(1).
        page->cancel();
        settle();
        QCOMPARE(m_services->calls, QStringList { "logout(1)" });
    }

    void reset_in_sign_in_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("snackbar");
        const QString changed = QStringLiteral("The password was changed successfully. Please log in again.");
        // Success completes the reset with the trimmed password and code, then logs out without a
        // valid session and reports the change.
        QTest::newRow("completed") << "New#Pass1"
                                   << "New#Pass1"
                                   << "123" << kNone
                                   << QStringList { "completePasswordReset(New#Pass1|123)", "logout(1)" }
                                   << changed;
        // Unlike the new-password dialog, the trimmed texts are compared.
        QTest::newRow("trailing blank accepted")
            << "New#Pass1"
            << "New#Pass1 "
            << " 123 " << kNone << QStringList { "completePasswordReset(New#Pass1|123)", "logout(1)" }
            << changed;
        // Differing passwords give the mismatch text and no call.
        QTest::newRow("differ") << "New#Pass1"
                                << "New#Pass2"
                                << "123" << kNone << QStringList() << "The passwords have to match.";
        // The mismatch is checked before the empty code.
        QTest::newRow("mismatch before empty code")
            << "a"
            << "b"
            << "" << kNone << QStringList() << "The passwords have to match.";
        // A blank code is empty after trimming and stops before any call.
        QTest::newRow("empty code") << "New#Pass1"
                                    << "New#Pass1"
                                    << " " << kNone << QStringList()
                                    << "Please enter and confirm your new password.";
        QTest::newRow("wrong code") << "New#Pass1"
                                    << "New#Pass1"
                                    << "1" << int(AuthenticationException::InvalidPasswordResetCode)
                                    << QStringList { "completePasswordReset(New#Pass1|1)" }
                                    << "The verification code is invalid. Please try again.";
        // An expired code here explains that a new code was sent.
        QTest::newRow("expired code")
            << "New#Pass1"
            << "New#Pass1"
            << "1" << int(AuthenticationException::OutdatedPasswordResetCode)
            << QStringList { "completePasswordReset(New#Pass1|1)" }
            << "The code has expired. A new code has been sent to your e-mail address.";
        QTest::newRow("policy") << "x"
                                << "x"
                                << "1" << int(AuthenticationException::PasswordPolicy)
                                << QStringList { "completePasswordReset(x|1)" }
                                << "The password must conform to the password policy!";
    }

    void reset_in_sign_in()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, code);
        QFETCH(int, failure);
        QFETCH(QStringList, calls);
        QFETCH(QString, snackbar);
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("completePasswordReset"), failure);
        auto page = makeProgressPage();
        runToEnd(page->_completePasswordReset(password, repeated, code));
        QCOMPARE(m_services->calls, calls);
        QCOMPARE(lastSnackbar(m_ui), snackbar);
        QCOMPARE(m_ui.snackbars.size(), snackbar.isEmpty() ? 0 : 1);
        // The success notice goes to the login form, the others stay in the dialog layer.
        if (!snackbar.isEmpty())
            QCOMPARE(m_ui.snackbarPages.last(), failure == kNone && calls.size() == 2 ? nullptr : &m_page);
    }

    // Password reset dialogs.

    void start_reset_dialog_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariant>("closedWith"); // invalid: stays open
        QTest::addColumn<QString>("snackbar");
        // The address is trimmed for the call, and success closes the dialog with true without a
        // snackbar.
        QTest::newRow("code requested")
            << " demo@vantra.test " << kNone << "requestPasswordReset(demo@vantra.test)" << QVariant(true)
            << QString();
        // Failures keep the dialog open and show their text.
        QTest::newRow("invalid address")
            << "nobody" << int(AuthenticationException::UsernameNotEmail) << "requestPasswordReset(nobody)"
            << QVariant() << "Please enter a valid e-mail address";
        QTest::newRow("too many") << "a@b.test" << int(AuthenticationException::TooManyRequests)
                                  << "requestPasswordReset(a@b.test)" << QVariant()
                                  << "There were too many requests. Please try again later.";
        // A code without a text of its own gives the generic message.
        QTest::newRow("other code") << "a@b.test" << int(AuthenticationException::InvalidMfaCode)
                                    << "requestPasswordReset(a@b.test)" << QVariant() << "An error occurred";
    }

    void start_reset_dialog()
    {
        QFETCH(QString, email);
        QFETCH(int, failure);
        QFETCH(QString, call);
        QFETCH(QVariant, closedWith);
        QFETCH(QString, snackbar);
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("requestPasswordReset"), failure);
        // A dialog controller on the stack that reports through closeRequested, with true or false
        // as its argument.
        StartResetPasswordController dialog;
        dialog.setPage(&m_page);
        dialog.setShown(true);
        dialog.setEmail(email);
        QSignalSpy closed(&dialog, &StartResetPasswordController::closeRequested);
        runToEnd(dialog.okTask());
        QCOMPARE(m_services->calls, QStringList { call });
        // Closes once with true on success, and not at all on failure.
        QCOMPARE(closed.size(), closedWith.isValid() ? 1 : 0);
        if (closedWith.isValid())
            QCOMPARE(closed.first().first(), closedWith);
        QCOMPARE(lastSnackbar(m_ui), snackbar);

        // Cancel closes with false whatever happened before.
        dialog.cancel();
        QCOMPARE(closed.last().first(), QVariant(false));
    }

    void finish_reset_dialog_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("snackbar");
        // Both passwords and the code are trimmed before comparing and sending.
        QTest::newRow("completed") << " New#Pass1"
                                   << "New#Pass1 "
                                   << " 42 " << kNone << QStringList { "completePasswordReset(New#Pass1|42)" }
                                   << true << QString();
        QTest::newRow("differ") << "New#Pass1"
                                << "New#Pass2"
                                << "42" << kNone << QStringList() << false << "The passwords have to match.";
        // Both passwords empty gives the policy text here, unlike the enter text of the sign-in
        // dialog.
        QTest::newRow("both empty") << ""
                                    << " "
                                    << "42" << kNone << QStringList() << false
                                    << "The password must conform to the password policy!";
        // The code is the pool's to judge here.
        QTest::newRow("empty code sent") << "New#Pass1"
                                         << "New#Pass1"
                                         << "" << int(AuthenticationException::InvalidPasswordResetCode)
                                         << QStringList { "completePasswordReset(New#Pass1|)" } << false
                                         << "The verification code is invalid. Please try again.";
        // Here an expired code and an unknown address both give the generic message.
        QTest::newRow("expired code")
            << "New#Pass1"
            << "New#Pass1"
            << "1" << int(AuthenticationException::OutdatedPasswordResetCode)
            << QStringList { "completePasswordReset(New#Pass1|1)" } << false << "An error occurred";
        QTest::newRow("unknown address")
            << "New#Pass1"
            << "New#Pass1"
            << "1" << kStateError << QStringList { "completePasswordReset(New#Pass1|1)" } << false
            << "An error occurred";
    }

    void finish_reset_dialog()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, code);
        QFETCH(int, failure);
        QFETCH(QStringList, calls);
        QFETCH(bool, closed);
        QFETCH(QString, snackbar);
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("completePasswordReset"), failure);
        FinishResetPasswordController dialog;
        dialog.setPage(&m_page);
        dialog.setShown(true);
        dialog.setNewPassword(password);
        dialog.setRepeatedPassword(repeated);
        dialog.setCode(code);
        QSignalSpy closeRequests(&dialog, &FinishResetPasswordController::closeRequested);
        runToEnd(dialog.okTask());
        QCOMPARE(m_services->calls, calls);
        QCOMPARE(closeRequests.size(), closed ? 1 : 0);
        if (closed)
            QCOMPARE(closeRequests.first().first(), QVariant(true));
        QCOMPARE(lastSnackbar(m_ui), snackbar);
        // success() is true exactly when the dialog closed.
        QCOMPARE(dialog.success(), closed);
    }

    // Cancel never reports a reset before its outcome is known.
    void finish_reset_cancel_data()
    {
        // Rows give the outcome of the held reset and the snackbar it should leave.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("snackbar");
        QTest::newRow("reset succeeds") << kNone << QString();
        QTest::newRow("wrong code") << int(AuthenticationException::InvalidPasswordResetCode)
                                    << "The verification code is invalid. Please try again.";
        QTest::newRow("expired code")
            << int(AuthenticationException::OutdatedPasswordResetCode) << "An error occurred";
    }
    void finish_reset_cancel()
    {
        QFETCH(int, failure);
        QFETCH(QString, snackbar);
        FinishResetPasswordController dialog;
        dialog.setPage(&m_page);
        dialog.setShown(true);
        QSignalSpy closeRequests(&dialog, &FinishResetPasswordController::closeRequested);
        // While idle, Cancel closes at once with false.
        dialog.cancel();
        QCOMPARE(closeRequests.size(), 1);
        QCOMPARE(closeRequests.last().first(), QVariant(false));

        dialog.setNewPassword(QStringLiteral("New#Pass1"));
        dialog.setRepeatedPassword(QStringLiteral("New#Pass1"));
        dialog.setCode(QStringLiteral("42"));
        m_services->gate.closed = true;
        // With the gate closed, ok() leaves the reset waiting after its call is recorded.
        dialog.ok();
        settle();
        // Cancel while busy is ignored, so no second close request follows.
        dialog.cancel();
        // Busy until the pool has answered.
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(dialog.busy());
        // The failure can still be set while the reset is held, because the fake reads failures
        // only after the gate opens.
        if (failure != kNone)
            m_services->failures.insert(QStringLiteral("completePasswordReset"), failure);
        m_services->gate.open();
        settle();
        QVERIFY(!dialog.busy());
        // On success the dialog closes itself with true and shows no snackbar.
        if (failure == kNone) {
            QCOMPARE(closeRequests.size(), 2);
            QCOMPARE(closeRequests.last().first(), QVariant(true));
            QVERIFY(m_ui.snackbars.isEmpty());
            return;
        }
        // The failure is shown on the dialog; Cancel then closes without success.
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(!dialog.success());
        QCOMPARE(lastSnackbar(m_ui), snackbar);
        dialog.cancel();
        QCOMPARE(closeRequests.size(), 2);
        QCOMPARE(closeRequests.last().first(), QVariant(false));
    }
};

// Runs the tests under the application object that QTEST_MAIN creates.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"

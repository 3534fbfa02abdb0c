/*
 * Runs the page shown while a sign-in is under way. It maps the authentication provider's state to
 * the one challenge dialog the view shows, refreshing that choice whenever the state emits
 * changed, and turns each dialog button into a detached coroutine on SignInServices. Each
 * coroutine checks its input locally first and takes the page's presence before awaiting. After
 * the await it reports a failure only while the page is still shown, using code-specific snackbars
 * for rejected or expired codes and login_page::handleCommonErrors for every other code. On
 * success the MFA and new-password tasks add nothing, while resending, confirming and completing a
 * reset post a notice.
 */
#include "login_in_progress_page.h"

#include "authentication/authentication_exceptions.h"
#include "authentication/authentication_service.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/mfa_check.h"
#include "common/snackbar.h"
#include "pages/login/login_page.h"
#include "pages/password_reset/password_reset_dialogs.h"

#include <QCoreApplication>

namespace vantra {

namespace login_in_progress {

namespace {
// Every notice below is translated in the LoginInProgressPage context.
QString text(const char *source)
{
    return QCoreApplication::translate("LoginInProgressPage", source);
}
} // namespace

QString invalidCodeText()
{
    return text("The code you entered is invalid. Please check the code and try again.");
}
QString enterAndConfirmPasswordText()
{
    return text("Please enter and confirm your new password.");
}
QString codeExpiredText()
{
    return text("The code has expired. A new code has been sent to your e-mail address.");
}
QString codeSentText()
{
    return text("A new code has been sent.");
}
QString accountConfirmedText()
{
    return text("Account confirmed. Please log in.");
}

} // namespace login_in_progress

LoginInProgressController::LoginInProgressController(QObject *parent)
    : PageController(parent)
{
    // The connection exists only if a state object is there at construction; updateDialog still
    // reads the current state afresh each time it runs.
    if (AuthenticationService *state = SignInServices::current()->authenticationState())
        connect(state, &AuthenticationService::changed, this, &LoginInProgressController::updateDialog);
    // Sets the property once before any change signal, so the view starts with the right dialog.
    updateDialog();
}

LoginInProgressController::Dialog LoginInProgressController::dialogFor(const AuthenticationService *state)
{
    // The checks run in this order, so when several flags are set the first match wins; for
    // example, passwordResetRequired together with newPasswordRequired gives PasswordReset.
    if (!state)
        return Dialog::None;
    if (state->passwordResetRequired())
        return Dialog::PasswordReset;
    if (state->userConfirmationPending())
        return Dialog::Confirmation;
    if (state->newPasswordRequired())
        return Dialog::NewPassword;
    const std::optional<MfaType> pending = state->pendingMfaType();
    // Only SMS and authenticator challenges get the code dialog; no pending type, or any other
    // type, gives None.
    if (pending == MfaType::SMS || pending == MfaType::SOFTWARE_AUTHENTICATOR)
        return Dialog::MfaCode;
    return Dialog::None;
}

void LoginInProgressController::updateDialog()
{
    const AuthenticationService *state = SignInServices::current()->authenticationState();
    const Dialog dialog = dialogFor(state);
    // The dereference relies on dialogFor returning MfaCode only for a non-null state with a
    // pending MFA type.
    const QString source = dialog == Dialog::MfaCode
        ? mfa_check::codeSourceText({ *state->pendingMfaType(), state->pendingMfaDestination() })
        : QString();
    // Both properties share dialogChanged, which is emitted only when either the dialog or the
    // source line really changed.
    if (dialog == m_dialog && source == m_mfaCodeSource)
        return;
    m_dialog = dialog;
    m_mfaCodeSource = source;
    emit dialogChanged();
}

void LoginInProgressController::sendMfaCode(const QString &code)
{
    // detach starts the task without waiting for it; the label names the operation.
    detach(_sendMfaCode(code), QStringLiteral("Sending the MFA code"));
}

void LoginInProgressController::sendNewPassword(const QString &newPassword, const QString &repeatedPassword)
{
    detach(_sendNewPassword(newPassword, repeatedPassword), QStringLiteral("Sending the new password"));
}

void LoginInProgressController::confirmSignUp(const QString &code)
{
    detach(_confirmSignUp(code), QStringLiteral("Confirming the account"));
}

void LoginInProgressController::resendCode()
{
    detach(_resendCode(false), QStringLiteral("Resending the confirmation code"));
}

void LoginInProgressController::resendResetCode()
{
    detach(_resendCode(true), QStringLiteral("Resending the password reset code"));
}

QCoro::Task<void> LoginInProgressController::_resendCode(bool passwordReset)
{
    // Taken before the await, so the check after it tells whether the page is still shown once the
    // request has finished.
    const Presence here = presence();
    SignInServices *services = SignInServices::current();
    // Not a conditional expression: g++ 12 destroys such a temporary twice across a co_await.
    std::optional<AuthenticationFailure> failure;
    if (passwordReset)
        failure = co_await authenticationFailureOf(services->resendPasswordResetCode());
    else
        failure = co_await authenticationFailureOf(services->resendSignUpConfirmationMessage());
    if (!here.shown())
        co_return;
    if (failure)
        login_page::handleCommonErrors(failure->code, m_page);
    else
        showSnackbar(login_in_progress::codeSentText());
}

void LoginInProgressController::completePasswordReset(
    const QString &newPassword, const QString &repeatedPassword, const QString &code)
{
    detach(_completePasswordReset(newPassword, repeatedPassword, code),
        QStringLiteral("Completing the password reset"));
}

void LoginInProgressController::cancel()
{
    // Ends the sign-in with the same logout call that follows a completed password reset.
    detach(SignInServices::current()->logout(true), QStringLiteral("Cancelling the sign-in"));
}

QCoro::Task<void> LoginInProgressController::_sendMfaCode(QString code)
{
    // Only an empty string is caught here, with the same text as a code the pool rejects; a code
    // of blanks is sent on.
    if (code.isEmpty()) {
        showSnackbar(login_in_progress::invalidCodeText());
        co_return;
    }
    const Presence here = presence();
    // As typed: the pool decides what a code with blanks is worth.
    const auto failure = co_await authenticationFailureOf(SignInServices::current()->sendMfaCode(code));
    if (!failure || !here.shown())
        co_return;
    if (failure->code == AuthenticationException::InvalidMfaCode)
        showSnackbar(login_in_progress::invalidCodeText());
    else
        login_page::handleCommonErrors(failure->code, m_page);
}

QCoro::Task<void> LoginInProgressController::_sendNewPassword(QString newPassword, QString repeatedPassword)
{
    // Passwords made of blanks count as missing, but the comparison below uses the untrimmed text:
    // "abc " against "abc" is reported as different, while "abc " twice sends "abc".
    if (newPassword.trimmed().isEmpty() || repeatedPassword.trimmed().isEmpty()) {
        showSnackbar(login_in_progress::enterAndConfirmPasswordText());
        co_return;
    }
    // Compared as typed: a trailing blank in one of them is a difference here.
    if (newPassword != repeatedPassword) {
        showSnackbar(password_reset::passwordsDifferText());
        co_return;
    }
    const Presence here = presence();
    SignInServices *services = SignInServices::current();
    const auto failure = co_await authenticationFailureOf(
        services->sendNewPassword(newPassword.trimmed(), services->rememberCredentials()));
    if (failure && here.shown())
        login_page::handleCommonErrors(failure->code, m_page);
}

QCoro::Task<void> LoginInProgressController::_confirmSignUp(QString code)
{
    const Presence here = presence();
    SignInServices *services = SignInServices::current();
    const auto failure = co_await authenticationFailureOf(services->confirmSignUp(code.trimmed()));
    if (!failure) {
        // A session follows only from remembered credentials; otherwise the user lands on the
        // form and is told what to do next (the notice belongs to the login form).
        const RememberedCredentials remembered = co_await services->rememberedCredentials();
        // An empty remembered password counts as no remembered credentials, so the notice is
        // posted for the login form.
        if (remembered.password.isEmpty())
            showTextSnackbar(login_in_progress::accountConfirmedText(), nullptr);
        co_return;
    }
    if (!here.shown())
        co_return;
    if (failure->code == AuthenticationException::InvalidSignUpCode)
        showSnackbar(login_in_progress::invalidCodeText());
    else
        login_page::handleCommonErrors(failure->code, m_page);
}

QCoro::Task<void> LoginInProgressController::_completePasswordReset(
    QString newPassword, QString repeatedPassword, QString code)
{
    // Unlike _sendNewPassword, all three inputs are trimmed before any check, so "abc " and "abc"
    // match here.
    newPassword = newPassword.trimmed();
    repeatedPassword = repeatedPassword.trimmed();
    code = code.trimmed();
    if (newPassword != repeatedPassword) {
        showSnackbar(password_reset::passwordsDifferText());
        co_return;
    }
    // An empty code gets the enter-and-confirm text; empty but matching passwords pass this check
    // and go to the pool.
    if (code.isEmpty()) {
        showSnackbar(login_in_progress::enterAndConfirmPasswordText());
        co_return;
    }
    const Presence here = presence();
    SignInServices *services = SignInServices::current();
    const auto failure = co_await authenticationFailureOf(services->completePasswordReset(newPassword, code));
    if (!here.shown())
        co_return;
    if (!failure) {
        // The logout is awaited so the notice is posted after the page has gone.
        co_await services->logout(true);
        // The page has gone with the sign-in; the notice belongs to the login form.
        showTextSnackbar(login_page::passwordChangedText(), nullptr);
        co_return;
    }
    // Two reset-code failures get their own texts; an expired code is reported as having been
    // replaced by a new one.
    if (failure->code == AuthenticationException::InvalidPasswordResetCode)
        showSnackbar(password_reset::invalidVerificationCodeText());
    else if (failure->code == AuthenticationException::OutdatedPasswordResetCode)
        showSnackbar(login_in_progress::codeExpiredText());
    else
        login_page::handleCommonErrors(failure->code, m_page);
}

} // namespace vantra

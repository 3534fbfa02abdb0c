#include "login_in_progress_page.h"

#include "authentication/authentication_exceptions.h"
#include "authentication/authentication_service.h"
#include "common/confirm_identity/sign_in_services.h"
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
    : QObject(parent)
{
    if (AuthenticationService *state = SignInServices::current()->authenticationState())
        connect(state, &AuthenticationService::changed, this, &LoginInProgressController::updateDialog);
    updateDialog();
}

LoginInProgressController::Dialog LoginInProgressController::dialogFor(const AuthenticationService *state)
{
    if (!state)
        return Dialog::None;
    if (state->passwordResetRequired())
        return Dialog::PasswordReset;
    if (state->userConfirmationPending())
        return Dialog::Confirmation;
    if (state->newPasswordRequired())
        return Dialog::NewPassword;
    const std::optional<MfaType> pending = state->pendingMfaType();
    if (pending == MfaType::SMS || pending == MfaType::SOFTWARE_AUTHENTICATOR)
        return Dialog::MfaCode;
    return Dialog::None;
}

void LoginInProgressController::updateDialog()
{
    const AuthenticationService *state = SignInServices::current()->authenticationState();
    const Dialog dialog = dialogFor(state);
    const QString source = dialog == Dialog::MfaCode
        ? mfa_check::codeSourceText({ *state->pendingMfaType(), state->pendingMfaDestination() })
        : QString();
    if (dialog == m_dialog && source == m_mfaCodeSource)
        return;
    m_dialog = dialog;
    m_mfaCodeSource = source;
    emit dialogChanged();
}

void LoginInProgressController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

void LoginInProgressController::setPage(QObject *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void LoginInProgressController::sendMfaCode(const QString &code)
{
    runDetached(_sendMfaCode(code), QStringLiteral("Sending the MFA code"));
}

void LoginInProgressController::sendNewPassword(const QString &newPassword, const QString &repeatedPassword)
{
    runDetached(_sendNewPassword(newPassword, repeatedPassword), QStringLiteral("Sending the new password"));
}

void LoginInProgressController::confirmSignUp(const QString &code)
{
    runDetached(_confirmSignUp(code), QStringLiteral("Confirming the account"));
}

void LoginInProgressController::resendCode()
{
    runDetached(_resendCode(false), QStringLiteral("Resending the confirmation code"));
}

void LoginInProgressController::resendResetCode()
{
    runDetached(_resendCode(true), QStringLiteral("Resending the password reset code"));
}

QCoro::Task<void> LoginInProgressController::_resendCode(bool passwordReset)
{
    QPointer<LoginInProgressController> self(this);
    SignInServices *services = SignInServices::current();
    bool failed = false;
    std::optional<int> errorCode;
    try {
        if (passwordReset)
            co_await services->resendPasswordResetCode();
        else
            co_await services->resendSignUpConfirmationMessage();
    } catch (const AuthenticationException &e) {
        failed = true;
        errorCode = e.code();
    }
    if (!self || !self->m_shown)
        co_return;
    if (failed)
        login_page::handleCommonErrors(errorCode, m_page);
    else
        showTextSnackbar(login_in_progress::codeSentText(), m_page);
}

void LoginInProgressController::completePasswordReset(
    const QString &newPassword, const QString &repeatedPassword, const QString &code)
{
    runDetached(_completePasswordReset(newPassword, repeatedPassword, code),
        QStringLiteral("Completing the password reset"));
}

void LoginInProgressController::cancel()
{
    runDetached([](SignInServices *services) -> QCoro::Task<void> { co_await services->logout(true); }(
                                                 SignInServices::current()),
        QStringLiteral("Cancelling the sign-in"));
}

QCoro::Task<void> LoginInProgressController::_sendMfaCode(QString code)
{
    if (code.isEmpty()) {
        showTextSnackbar(login_in_progress::invalidCodeText(), m_page);
        co_return;
    }
    QPointer<LoginInProgressController> self(this);
    bool failed = false;
    std::optional<int> errorCode;
    try {
        // As typed: the pool decides what a code with blanks is worth.
        co_await SignInServices::current()->sendMfaCode(code);
    } catch (const AuthenticationException &e) {
        failed = true;
        errorCode = e.code();
    }
    if (!failed || !self || !self->m_shown)
        co_return;
    if (errorCode == AuthenticationException::InvalidMfaCode)
        showTextSnackbar(login_in_progress::invalidCodeText(), m_page);
    else
        login_page::handleCommonErrors(errorCode, m_page);
}

QCoro::Task<void> LoginInProgressController::_sendNewPassword(QString newPassword, QString repeatedPassword)
{
    if (newPassword.trimmed().isEmpty() || repeatedPassword.trimmed().isEmpty()) {
        showTextSnackbar(login_in_progress::enterAndConfirmPasswordText(), m_page);
        co_return;
    }
    // Compared as typed: a trailing blank in one of them is a difference here.
    if (newPassword != repeatedPassword) {
        showTextSnackbar(password_reset::passwordsDifferText(), m_page);
        co_return;
    }
    QPointer<LoginInProgressController> self(this);
    SignInServices *services = SignInServices::current();
    bool failed = false;
    std::optional<int> errorCode;
    try {
        co_await services->sendNewPassword(newPassword.trimmed(), services->rememberCredentials());
    } catch (const AuthenticationException &e) {
        failed = true;
        errorCode = e.code();
    }
    if (failed && self && self->m_shown)
        login_page::handleCommonErrors(errorCode, m_page);
}

QCoro::Task<void> LoginInProgressController::_confirmSignUp(QString code)
{
    QPointer<LoginInProgressController> self(this);
    bool failed = false;
    std::optional<int> errorCode;
    SignInServices *services = SignInServices::current();
    try {
        co_await services->confirmSignUp(code.trimmed());
    } catch (const AuthenticationException &e) {
        failed = true;
        errorCode = e.code();
    }
    if (!failed) {
        // A session follows only from remembered credentials; otherwise the user lands on the
        // form and is told what to do next (the notice belongs to the login form).
        const RememberedCredentials remembered = co_await services->rememberedCredentials();
        if (remembered.password.isEmpty())
            showTextSnackbar(login_in_progress::accountConfirmedText(), nullptr);
        co_return;
    }
    if (!self || !self->m_shown)
        co_return;
    if (errorCode == AuthenticationException::InvalidSignUpCode)
        showTextSnackbar(login_in_progress::invalidCodeText(), m_page);
    else
        login_page::handleCommonErrors(errorCode, m_page);
}

QCoro::Task<void> LoginInProgressController::_completePasswordReset(
    QString newPassword, QString repeatedPassword, QString code)
{
    newPassword = newPassword.trimmed();
    repeatedPassword = repeatedPassword.trimmed();
    code = code.trimmed();
    if (newPassword != repeatedPassword) {
        showTextSnackbar(password_reset::passwordsDifferText(), m_page);
        co_return;
    }
    if (code.isEmpty()) {
        showTextSnackbar(login_in_progress::enterAndConfirmPasswordText(), m_page);
        co_return;
    }
    QPointer<LoginInProgressController> self(this);
    SignInServices *services = SignInServices::current();
    bool failed = false;
    std::optional<int> errorCode;
    try {
        co_await services->completePasswordReset(newPassword, code);
    } catch (const AuthenticationException &e) {
        failed = true;
        errorCode = e.code();
    }
    if (!self || !self->m_shown)
        co_return;
    if (!failed) {
        co_await services->logout(true);
        // The page has gone with the sign-in; the notice belongs to the login form.
        showTextSnackbar(login_page::passwordChangedText(), nullptr);
        co_return;
    }
    if (errorCode == AuthenticationException::InvalidPasswordResetCode)
        showTextSnackbar(password_reset::invalidVerificationCodeText(), m_page);
    else if (errorCode == AuthenticationException::OutdatedPasswordResetCode)
        showTextSnackbar(login_in_progress::codeExpiredText(), m_page);
    else
        login_page::handleCommonErrors(errorCode, m_page);
}

} // namespace vantra

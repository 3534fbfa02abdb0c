/*
 * Two dialog controllers drive a password reset: the start controller asks the sign-in services to
 * send a reset code to the trimmed e-mail address, and the finish controller checks that the new
 * password was typed the same way twice, then completes the reset with the code. Field setters
 * emit changed only on a real change. ok() detaches a coroutine that awaits the service and checks
 * the page presence captured before the await. Only then does it close with true or show a
 * snackbar.
 */
#include "password_reset_dialogs.h"

#include "authentication/authentication_exceptions.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/snackbar.h"
#include "pages/login/login_page.h"

#include <QCoreApplication>

namespace vantra {

namespace password_reset {

namespace {
// Translations use the "PasswordReset" context, which the three public text functions below share.
QString text(const char *source)
{
    return QCoreApplication::translate("PasswordReset", source);
}
} // namespace

QString passwordsDifferText()
{
    return text("The passwords have to match.");
}
QString validEmailText()
{
    return text("Please enter a valid e-mail address");
}
QString invalidVerificationCodeText()
{
    return text("The verification code is invalid. Please try again.");
}

} // namespace password_reset

StartResetPasswordController::StartResetPasswordController(QObject *parent)
    : PageController(parent)
{
}

void StartResetPasswordController::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit changed();
}

void StartResetPasswordController::ok()
{
    detach(okTask(), QStringLiteral("Password reset request"));
}

void StartResetPasswordController::cancel()
{
    emit closeRequested(false);
}

QCoro::Task<void> StartResetPasswordController::okTask()
{
    const Presence here = presence();
    const auto failure = co_await authenticationFailureOf(
        SignInServices::current()->requestPasswordReset(m_email.trimmed()));
    // The presence is taken before the await. When the dialog is no longer shown afterwards,
    // neither a close nor a snackbar is sent.
    if (!here.shown())
        co_return;
    // An empty failure means the request went through. An address the service rejects as not an
    // e-mail gets its own message, and any other code goes to the login page's common handling.
    if (!failure)
        emit closeRequested(true);
    else if (failure->code == AuthenticationException::UsernameNotEmail)
        showSnackbar(password_reset::validEmailText());
    else
        login_page::handleCommonErrors(failure->code, m_page);
}

FinishResetPasswordController::FinishResetPasswordController(QObject *parent)
    : PageController(parent)
{
}

void FinishResetPasswordController::setNewPassword(const QString &text)
{
    if (m_newPassword == text)
        return;
    m_newPassword = text;
    emit changed();
}

void FinishResetPasswordController::setRepeatedPassword(const QString &text)
{
    if (m_repeatedPassword == text)
        return;
    m_repeatedPassword = text;
    emit changed();
}

void FinishResetPasswordController::setCode(const QString &text)
{
    if (m_code == text)
        return;
    m_code = text;
    emit changed();
}

void FinishResetPasswordController::ok()
{
    detach(okTask(), QStringLiteral("Password reset completion"));
}

void FinishResetPasswordController::cancel()
{
    // The flag stands for a completion under way: its outcome is not known yet,
    // so closing now could report a reset that then fails.
    if (m_success) {
        m_cancelPending = true;
        emit changed();
        return;
    }
    emit closeRequested(false);
}

QCoro::Task<void> FinishResetPasswordController::okTask()
{
    // Trimming happens before the comparison, so "secret " and "secret" count as equal.
    const QString newPassword = m_newPassword.trimmed();
    const QString repeated = m_repeatedPassword.trimmed();
    const QString code = m_code.trimmed();
    if (newPassword != repeated) {
        showSnackbar(password_reset::passwordsDifferText());
        co_return;
    }
    // This is reached only when both fields match, so two empty fields end here with the password
    // policy text instead of a call to the service.
    if (newPassword.isEmpty()) {
        showSnackbar(login_page::passwordPolicyText());
        co_return;
    }
    const Presence here = presence();
    // Set before the await so that a cancel() during the request sets busy instead of closing. It
    // is reset to false on failure.
    m_success = true;
    bool failed = false;
    std::optional<int> errorCode;
    try {
        co_await SignInServices::current()->completePasswordReset(newPassword, code);
    } catch (const AuthenticationException &e) {
        failed = true;
        errorCode = e.code();
    } catch (const StateError &) {
        // No pending user: the address was unknown to the pool, which the start dialog
        // does not reveal. Reported like any other failure, without saying why.
        failed = true;
    }
    if (!here.alive())
        co_return;
    if (m_cancelPending) {
        m_cancelPending = false;
        emit changed();
    }
    if (failed) {
        m_success = false;
        if (!m_shown)
            co_return;
        if (errorCode == AuthenticationException::InvalidPasswordResetCode)
            showSnackbar(password_reset::invalidVerificationCodeText());
        else
            login_page::handleCommonErrors(errorCode, m_page);
        co_return;
    }
    if (m_shown && m_success)
        emit closeRequested(true);
}

} // namespace vantra

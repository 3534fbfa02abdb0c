#include "password_reset_dialogs.h"

#include "authentication/authentication_exceptions.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/snackbar.h"
#include "pages/login/login_page.h"

#include <QCoreApplication>

namespace vantra {

namespace password_reset {

namespace {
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
    : QObject(parent)
{
}

void StartResetPasswordController::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit changed();
}

void StartResetPasswordController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit changed();
}

void StartResetPasswordController::setPage(QObject *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit changed();
}

void StartResetPasswordController::ok()
{
    runDetached(okTask(), QStringLiteral("Password reset request"));
}

void StartResetPasswordController::cancel()
{
    emit closeRequested(false);
}

QCoro::Task<void> StartResetPasswordController::okTask()
{
    QPointer<StartResetPasswordController> self(this);
    bool failed = false;
    std::optional<int> code;
    try {
        co_await SignInServices::current()->requestPasswordReset(m_email.trimmed());
    } catch (const AuthenticationException &e) {
        failed = true;
        code = e.code();
    }
    if (!self || !self->m_shown)
        co_return;
    if (!failed)
        emit closeRequested(true);
    else if (code == AuthenticationException::UsernameNotEmail)
        showTextSnackbar(password_reset::validEmailText(), m_page);
    else
        login_page::handleCommonErrors(code, m_page);
}

FinishResetPasswordController::FinishResetPasswordController(QObject *parent)
    : QObject(parent)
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

void FinishResetPasswordController::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit changed();
}

void FinishResetPasswordController::setPage(QObject *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit changed();
}

void FinishResetPasswordController::ok()
{
    runDetached(okTask(), QStringLiteral("Password reset completion"));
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
    const QString newPassword = m_newPassword.trimmed();
    const QString repeated = m_repeatedPassword.trimmed();
    const QString code = m_code.trimmed();
    if (newPassword != repeated) {
        showTextSnackbar(password_reset::passwordsDifferText(), m_page);
        co_return;
    }
    if (newPassword.isEmpty()) {
        showTextSnackbar(login_page::passwordPolicyText(), m_page);
        co_return;
    }
    QPointer<FinishResetPasswordController> self(this);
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
    if (!self)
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
            showTextSnackbar(password_reset::invalidVerificationCodeText(), m_page);
        else
            login_page::handleCommonErrors(errorCode, m_page);
        co_return;
    }
    if (m_shown && m_success)
        emit closeRequested(true);
}

} // namespace vantra

/*
 * Runs the identity check that guards sensitive account actions. confirmIdentity opens the
 * password dialog and reports true only when that dialog closes with a boolean true. The password
 * dialog's controller passes the password to the sign-in service together with a requester; when
 * the service needs an MFA code, the requester opens the code dialog above it and returns the
 * typed code, or none if the code dialog was cancelled. When the service returns or throws, the
 * outcome reaches the view only if the password dialog is still shown. A thrown error goes to
 * _handleCommonErrors, success closes with true, and a false result shows the failure notice.
 */
#include "mfa_check.h"

#include "authentication/authentication_exceptions.h"
#include "common/account_errors.h"
#include "common/common_texts.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/dialog.h"
#include "common/snackbar.h"

#include <QCoreApplication>

namespace vantra {

namespace mfa_check {

namespace {
QString text(const char *source)
{
    // All strings of this file share the one translation context "ConfirmIdentity".
    return QCoreApplication::translate("ConfirmIdentity", source);
}
} // namespace

QUrl confirmIdentifyDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/common/confirm_identity/ConfirmIdentifyDialog.qml"));
}

QUrl confirmMfaCodeDialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vantra/common/confirm_identity/ConfirmMfaCodeDialog.qml"));
}

QString authenticationFailedText()
{
    return text("Authentication failed. Please check your entries and try again.");
}
QString passwordPolicyText()
{
    return common_texts::passwordPolicy();
}
QString passwordResetRequiredText()
{
    return common_texts::passwordResetRequired();
}
QString incorrectOldPasswordText()
{
    return common_texts::incorrectCurrentPassword();
}
QString tooManyRequestsText()
{
    return common_texts::tooManyRequests();
}
QString sessionExpiredText()
{
    return common_texts::sessionExpired();
}
QString authenticationServerUnreachableText()
{
    return common_texts::authenticationServerUnreachable();
}
QString errorOccurredText()
{
    return common_texts::errorOccurred();
}

QString codeAlreadyUsedText()
{
    return text("This code has already been used. Please wait for the next code of your authenticator app.");
}

QString codeSourceText(const MfaCodeSource &source)
{
    // Every type other than SMS gets the authenticator-app line, whatever its destination.
    if (source.type != MfaType::SMS)
        return text("Enter the code from your authenticator app.");
    if (source.destination.isEmpty())
        return text("The code was sent to you by SMS.");
    // The pool masks with asterisks; dots read as a masked number.
    QString destination = source.destination;
    // Each asterisk becomes a bullet, e.g. "+1***45" shows as "+1•••45".
    destination.replace(QLatin1Char('*'), QChar(0x2022));
    return text("The code was sent by SMS to %1.").arg(destination);
}

QCoro::Task<bool> confirmIdentity(QObject *page)
{
    const QVariant result
        = co_await QelSimpleDialogs::showDialogWithSnackbar(page, confirmIdentifyDialogUrl());
    // Cancel closes with an invalid QVariant, so only a real boolean true counts as confirmed; any
    // other type or false gives false.
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

void _handleCommonErrors(std::optional<int> code, QObject *page)
{
    // A wrong password or code and a used code are the check's own; the rest as on the account page.
    switch (code.value_or(-1)) {
    case AuthenticationException::InvalidMfaCode:
    case AuthenticationException::IncorrectUsernameOrPassword:
        showTextSnackbar(authenticationFailedText(), page);
        break;
    case AuthenticationException::MfaCodeAlreadyUsed:
        showTextSnackbar(codeAlreadyUsedText(), page);
        break;
    default:
        // The original optional is passed on, so an error without a code arrives there as none,
        // not as -1.
        presentAccountError(code, page);
    }
}

} // namespace mfa_check

ConfirmIdentifyDialogController::ConfirmIdentifyDialogController(QObject *parent)
    : PageController(parent)
{
}

void ConfirmIdentifyDialogController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit changed();
}

void ConfirmIdentifyDialogController::ok()
{
    // ok returns at once and the evaluation runs on as a detached task. The password is taken by
    // value, so the coroutine keeps its own copy even if the field is edited meanwhile.
    detach(_evaluatePassword(m_password), QStringLiteral("Identity confirmation"));
}

void ConfirmIdentifyDialogController::cancel()
{
    emit closeRequested(QVariant());
}

QCoro::Task<void> ConfirmIdentifyDialogController::_evaluatePassword(QString password)
{
    // Taken before the first co_await so that every later check can tell whether the controller or
    // its view has gone.
    const Presence here = presence();
    bool confirmed = false;
    bool failed = false;
    std::optional<int> code;
    // A named requester: g++ 12 mishandles temporaries that live across a co_await.
    SignInServices::MfaCodeRequester requester
        = [this, here](MfaCodeSource source) -> QCoro::Task<std::optional<QString>> {
        // This only checks that the controller still exists; if it has gone, no code dialog opens
        // and the service receives none.
        if (!here.alive())
            co_return std::nullopt;
        co_return co_await _showEnterMfaDialog(std::move(source));
    };
    try {
        confirmed = co_await SignInServices::current()->confirmIdentity(password, requester);
    } catch (const AuthenticationException &e) {
        failed = true;
        code = e.code();
    }
    // If the dialog was closed or the controller destroyed during the call, nothing is reported
    // and nothing is touched.
    if (!here.shown())
        co_return;
    // An exception takes precedence; otherwise the service's boolean decides between closing with
    // true and the failure notice.
    if (failed)
        mfa_check::_handleCommonErrors(code, m_page);
    else if (confirmed)
        emit closeRequested(true);
    else
        showSnackbar(mfa_check::authenticationFailedText());
}

QCoro::Task<std::optional<QString>> ConfirmIdentifyDialogController::_showEnterMfaDialog(MfaCodeSource source)
{
    // The text for the source becomes the QML dialog's codeSource property.
    const QVariantMap properties { { QStringLiteral("codeSource"), mfa_check::codeSourceText(source) } };
    const QVariant result = co_await QelSimpleDialogs::showDialogWithSnackbar(
        m_page, mfa_check::confirmMfaCodeDialogUrl(), properties);
    // Cancel closes with an invalid QVariant, which is not a string and becomes none.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

ConfirmMfaCodeDialogController::ConfirmMfaCodeDialogController(QObject *parent)
    : PageController(parent)
{
}

void ConfirmMfaCodeDialogController::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    emit changed();
}

void ConfirmMfaCodeDialogController::ok()
{
    // An empty code never closes the dialog, so _showEnterMfaDialog never receives an empty string
    // from OK.
    if (m_code.isEmpty()) {
        showSnackbar(mfa_check::authenticationFailedText());
        return;
    }
    emit closeRequested(m_code);
}

void ConfirmMfaCodeDialogController::cancel()
{
    emit closeRequested(QVariant());
}

} // namespace vantra

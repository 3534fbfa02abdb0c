/*
 * Turns an authentication error code into what the user sees on the account screens. Errors the
 * user can correct or retry get a snackbar. A password reset that is due, or a session that cannot
 * be recovered, gets a message dialog plus a logout that is started detached through the current
 * SignInServices.
 */
#include "account_errors.h"

#include "authentication/authentication_exceptions.h"
#include "common/common_texts.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/dialog.h"
#include "common/snackbar.h"

namespace vantra {

namespace {

void showMessageThenLogout(const QString &message, QObject *page, bool withoutValidSession)
{
    // The logout starts while the message is still shown, not after it was closed.
    QelSimpleDialogs::showMessageDialog(message, page);
    detach(SignInServices::current()->logout(withoutValidSession),
        QStringLiteral("Logout after an account error"));
}

} // namespace

void presentAccountError(std::optional<int> code, QObject *page)
{
    // A missing code becomes -1, which matches no case and lands on the generic error text.
    switch (code.value_or(-1)) {
    case AuthenticationException::PasswordPolicy:
    // Both codes show the same password-policy text.
    case AuthenticationException::PasswordChangeParameter:
        showTextSnackbar(common_texts::passwordPolicy(), page);
        break;
    case AuthenticationException::PasswordResetRequired:
        // false tells logout the session is still valid. The unrecoverable session below passes
        // true instead.
        showMessageThenLogout(common_texts::passwordResetRequired(), page, false);
        break;
    case AuthenticationException::IncorrectOldPassword:
        showTextSnackbar(common_texts::incorrectCurrentPassword(), page);
        break;
    case AuthenticationException::TooManyRequests:
        showTextSnackbar(common_texts::tooManyRequests(), page);
        break;
    case AuthenticationException::SessionNotRecoverable:
        showMessageThenLogout(common_texts::sessionExpired(), page, true);
        break;
    case AuthenticationException::ConnectionFailed:
        showTextSnackbar(common_texts::authenticationServerUnreachable(), page);
        break;
    default:
        showTextSnackbar(common_texts::errorOccurred(), page);
        break;
    }
}

} // namespace vantra

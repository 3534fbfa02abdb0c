#include "manage_account_errors.h"

#include "authentication/authentication_exceptions.h"
#include "common/confirm_identity/sign_in_services.h"
#include "common/detach.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/snackbar.h"

namespace vantra {

namespace {

void showMessageThenLogout(const QString &message, QObject *page, bool withoutValidSession)
{
    // The logout starts while the message is still shown.
    QelSimpleDialogs::showMessageDialog(message, page);
    detach(SignInServices::current()->logout(withoutValidSession),
        QStringLiteral("Logout after an account error"));
}

} // namespace

void ManageAccountErrors::handleCommonErrors(const AuthenticationException &error, QObject *page)
{
    switch (error.code().value_or(-1)) {
    case AuthenticationException::PasswordPolicy:
    case AuthenticationException::PasswordChangeParameter:
        showTextSnackbar(tr("The password must conform to the password policy!"), page);
        break;
    case AuthenticationException::PasswordResetRequired:
        showMessageThenLogout(tr("For security reasons, you have to reset your password before performing "
                                 "further actions."),
            page, false);
        break;
    case AuthenticationException::IncorrectOldPassword:
        showTextSnackbar(tr("The entered current password is incorrect."), page);
        break;
    case AuthenticationException::TooManyRequests:
        showTextSnackbar(tr("There were too many requests. Please try again later."), page);
        break;
    case AuthenticationException::SessionNotRecoverable:
        showMessageThenLogout(tr("Your session has expired. Please log in again."), page, true);
        break;
    case AuthenticationException::ConnectionFailed:
        showTextSnackbar(
            tr("Failed to connect to authentication server. Please check your network connection "
               "and try again."),
            page);
        break;
    default:
        showTextSnackbar(tr("An error occurred."), page);
        break;
    }
}

void ManageAccountErrors::handleCommonErrors(std::exception_ptr error, QObject *page)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationException &e) {
        handleCommonErrors(e, page);
    } catch (...) {
        logger().e(QStringLiteral("Account operation failed"), describeException(std::current_exception()));
        showTextSnackbar(tr("An error occurred."), page);
    }
}

} // namespace vantra

/*
 * Routes account-operation errors: authentication exceptions go by code to presentAccountError,
 * while any other exception is logged with its description and shown as the general error snackbar
 * on page.
 */
#include "manage_account_errors.h"

#include "authentication/authentication_exceptions.h"
#include "common/account_errors.h"
#include "common/common_texts.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/snackbar.h"

namespace vantra {

void ManageAccountErrors::handleCommonErrors(const AuthenticationException &error, QObject *page)
{
    presentAccountError(error.code(), page);
}

void ManageAccountErrors::handleCommonErrors(std::exception_ptr error, QObject *page)
{
    try {
        // Rethrown only so the catch clauses can sort the stored exception by type.
        std::rethrow_exception(error);
    } catch (const AuthenticationException &e) {
        handleCommonErrors(e, page);
    } catch (...) {
        logger().e(QStringLiteral("Account operation failed"), describeException(std::current_exception()));
        showTextSnackbar(common_texts::errorOccurred(), page);
    }
}

} // namespace vantra

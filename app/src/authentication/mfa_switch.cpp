/*
 * Runs a change of the multi-factor kind and, if it fails, reads back the kind really active and
 * shows it before rethrowing the original error. The generic overload works only through the three
 * injected steps. The provider overload builds those steps around a QPointer. If the provider is
 * destroyed during the switch, change and show then do nothing and readBack throws StateError.
 */
#include "mfa_switch.h"

#include "acid_authentication_provider.h"
#include "authentication/authentication_exceptions.h"
#include "cognito_user_custom_additions.h"
#include "common/exception.h"
#include "common/logger.h"

#include <QPointer>

namespace vantra {

QCoro::Task<void> switchMfaType(MfaSwitchSteps steps, MfaType target)
{
    // The exception is only captured inside the handler, because the language does not allow
    // co_await inside a catch block, and the read-back below needs one.
    std::exception_ptr error;
    try {
        co_await steps.change(target);
    } catch (...) {
        error = std::current_exception();
    }
    // On success the read-back is skipped entirely.
    if (!error)
        co_return;
    // Programming errors skip the read-back and are rethrown at once.
    if (!isProgrammingError(error)) {
        try {
            const MfaType active = co_await steps.readBack();
            logger().w(QStringLiteral("Switching the multi-factor authentication to ") + mfaTypeName(target)
                + QStringLiteral(" failed; active: ") + mfaTypeName(active));
            steps.show(active);
        } catch (...) {
            // The switch's own error is the one to report; this one only explains less.
            logger().w(QStringLiteral("Reading the multi-factor authentication back failed"),
                describeException(std::current_exception()));
        }
    }
    // The change's own exception is rethrown whether or not the read-back succeeded.
    std::rethrow_exception(error);
}

QCoro::Task<void> switchMfaType(CognitoACIDAuthenticationProvider *provider, MfaType target)
{
    QPointer<CognitoACIDAuthenticationProvider> guard(provider);
    MfaSwitchSteps steps;
    // A provider that is already gone turns the change into a no-op that completes normally.
    steps.change = [guard](MfaType kind) -> QCoro::Task<void> {
        if (guard)
            co_await guard->changeMfaType(kind);
    };
    steps.readBack = [guard]() -> QCoro::Task<MfaType> {
        if (!guard)
            throw StateError(QStringLiteral("User is not authenticated"));
        // A fresh authenticated user is fetched for the read-back, rather than reusing one held
        // from before the change.
        const CognitoACIDAuthenticationProvider::User user = co_await guard->_getAuthenticatedUser(false);
        co_return co_await CognitoUserCustomAdditions::getMfaSettings(user);
    };
    steps.show = [guard](MfaType kind) {
        if (guard)
            guard->showMfaTypeReadBack(kind);
    };
    co_await switchMfaType(std::move(steps), target);
}

} // namespace vantra

/*
 * Chooses what the account security dialogs call. install() sets a global override, and current()
 * returns that override or a function-local ProviderOperations. ProviderOperations looks up the
 * authentication service on each call and forwards every request to it as the identity-pool
 * provider. When the service is not ready or is of another kind, the requests throw StateError,
 * while phoneNumber returns an empty string. changeMfaType goes through switchMfaType instead of
 * calling the provider directly.
 */
#include "account_security_operations.h"

#include "authentication/authentication_exceptions.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/authentication/mfa_switch.h"

namespace vantra {

namespace {

// Not owned. install(nullptr) restores the provider operations, and an installed object must
// outlive its use through current().
AccountSecurityOperations *g_installed = nullptr;

// Forwards to the provider that is signed in when the call is made.
class ProviderOperations : public AccountSecurityOperations {
public:
    QString phoneNumber() const override
    {
        auto *service = AuthenticationService::instanceIfReady();
        // Empty while the service is not ready, which the phone number dialog shows as "Not
        // specified".
        return service ? service->phoneNumberText() : QString();
    }
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword) override
    {
        co_await provider()->changePassword(std::move(oldPassword), std::move(newPassword));
    }
    QCoro::Task<void> changePhoneNumber(QString number) override
    {
        co_await provider()->changePhoneNumber(std::move(number));
    }
    QCoro::Task<void> sendPhoneNumberVerificationCode(QString code) override
    {
        co_await provider()->sendPhoneNumberVerificationCode(std::move(code));
    }
    QCoro::Task<void> sendSoftwareTokenAssociationResponse(QString code) override
    {
        co_await provider()->sendSoftwareTokenAssociationResponse(std::move(code));
    }
    // A failure half-way shows the kind the pool really has before it is reported.
    QCoro::Task<void> changeMfaType(MfaType target) override { co_await switchMfaType(provider(), target); }

private:
    static CognitoACIDAuthenticationProvider *provider()
    {
        // qobject_cast yields null both when no service is ready and when the service is another
        // provider type, so both cases throw the same StateError.
        auto *provider
            = qobject_cast<CognitoACIDAuthenticationProvider *>(AuthenticationService::instanceIfReady());
        if (!provider)
            throw StateError(QStringLiteral("User is not authenticated"));
        return provider;
    }
};

} // namespace

AccountSecurityOperations *AccountSecurityOperations::current()
{
    // A function-local static, built on the first call and used whenever nothing is installed.
    static ProviderOperations providerOperations;
    return g_installed ? g_installed : &providerOperations;
}

void AccountSecurityOperations::install(AccountSecurityOperations *operations)
{
    g_installed = operations;
}

} // namespace vantra

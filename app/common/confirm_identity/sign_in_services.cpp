/*
 * Supplies the default SignInServices, which forwards each call to the process-wide SystemService
 * or to the identity-pool authentication provider, plus the slot through which a replacement is
 * installed. Asynchronous system calls first wait for SystemService::getInstance. Synchronous ones
 * use instanceIfReady and fall back to an empty, false or Unknown value while the service does not
 * exist yet. Provider calls go through provider(), which throws StateError when the installed
 * authentication service is not the identity-pool one. current() returns the installed replacement
 * if there is one, else a function-local default.
 */
#include "sign_in_services.h"

#include "authentication/authentication_exceptions.h"
#include "common/exception.h"
#include "common/logger.h"
#include "src/authentication/acid_authentication_provider.h"

namespace vantra {

namespace {

// qobject_cast yields null for any other AuthenticationService subclass. A different installed
// provider therefore makes every provider call throw StateError instead of using a wrong type.
QCoro::Task<CognitoACIDAuthenticationProvider *> provider()
{
    AuthenticationService *service = co_await AuthenticationService::getInstance();
    auto *cognito = qobject_cast<CognitoACIDAuthenticationProvider *>(service);
    if (!cognito)
        throw StateError(QStringLiteral("No identity-pool provider installed"));
    co_return cognito;
}

// The process-wide system service and identity-pool provider.
class DefaultSignInServices : public SignInServices {
public:
    QCoro::Task<RememberedCredentials> rememberedCredentials() override
    {
        SystemService *system = co_await SystemService::getInstance();
        // All three values are read together, after the system service exists.
        co_return RememberedCredentials { system->loginName(), system->password(),
            system->rememberCredentials() };
    }
    bool rememberCredentials() const override
    {
        SystemService *system = SystemService::instanceIfReady();
        // Answers false without waiting while the system service has not been created.
        return system && system->rememberCredentials();
    }
    QString versionLine() const override
    {
        SystemService *system = SystemService::instanceIfReady();
        // Empty before the system service exists; otherwise name, version and build number are
        // joined into one line.
        if (!system)
            return {};
        return QStringLiteral("Vantra ") + system->appVersion() + QStringLiteral(" (Build ")
            + system->buildNumber() + QLatin1Char(')');
    }
    QCoro::Task<void> setPropertyValue(QString key, QString value) override
    {
        SystemService *system = co_await SystemService::getInstance();
        // The write itself is synchronous; only obtaining the service is awaited.
        system->setPropertyValue(key, value);
    }
    PlatformCompatibility platformCompatibility() const override
    {
        SystemService *system = SystemService::instanceIfReady();
        return system ? system->platformCompatibility() : PlatformCompatibility::Unknown;
    }
    QCoro::Task<void> refreshApiInfos() override
    {
        SystemService *system = co_await SystemService::getInstance();
        co_await system->refreshApiInfos();
    }
    QString apiBaseUrl() const override
    {
        SystemService *system = SystemService::instanceIfReady();
        return system ? system->getApiBaseUrl() : QString();
    }
    QCoro::Task<void> login(QString loginName, QString password, bool remember) override
    {
        SystemService *system = co_await SystemService::getInstance();
        co_await system->login(loginName, password, remember);
    }
    QCoro::Task<bool> logout(bool bWithoutValidSession) override
    {
        SystemService *system = co_await SystemService::getInstance();
        // Passes the system service's result through unchanged.
        co_return co_await system->logout(bWithoutValidSession);
    }

    AuthenticationService *authenticationState() const override
    {
        // Null until a provider is installed, so callers must handle a missing state object.
        return AuthenticationService::instanceIfReady();
    }
    QCoro::Task<void> sendMfaCode(QString code) override
    {
        auto *cognito = co_await provider();
        co_await cognito->sendMfaCode(code);
    }
    QCoro::Task<void> sendNewPassword(QString newPassword, bool rememberChoice) override
    {
        auto *cognito = co_await provider();
        co_await cognito->sendNewPassword(newPassword, rememberChoice);
    }
    QCoro::Task<void> confirmSignUp(QString code) override
    {
        auto *cognito = co_await provider();
        co_await cognito->confirmSignUp(code);
    }
    QCoro::Task<void> resendSignUpConfirmationMessage() override
    {
        auto *cognito = co_await provider();
        co_await cognito->resendSignUpConfirmationMessage();
    }
    QCoro::Task<void> resendPasswordResetCode() override
    {
        auto *cognito = co_await provider();
        co_await cognito->resendPasswordResetCode();
    }
    QCoro::Task<void> requestPasswordReset(QString userName) override
    {
        auto *cognito = co_await provider();
        co_await cognito->requestPasswordReset(userName);
    }
    QCoro::Task<void> completePasswordReset(QString newPassword, QString code) override
    {
        auto *cognito = co_await provider();
        co_await cognito->completePasswordReset(newPassword, code);
    }
    QCoro::Task<bool> confirmIdentity(QString password, MfaCodeRequester mfaCodeRequester) override
    {
        auto *cognito = co_await provider();
        // The requester is moved on to the provider; this object keeps no copy.
        co_return co_await cognito->confirmIdentity(password, std::move(mfaCodeRequester));
    }
};

// Not owned: install only stores the pointer, so whoever installs a replacement keeps it alive
// until it installs nullptr again.
SignInServices *g_installed = nullptr;

} // namespace

SignInServices *SignInServices::current()
{
    // Built on the first call and kept until the process exits. It holds no state of its own, so
    // every caller shares it.
    static DefaultSignInServices defaults;
    return g_installed ? g_installed : &defaults;
}

void SignInServices::install(SignInServices *services)
{
    g_installed = services;
}

} // namespace vantra

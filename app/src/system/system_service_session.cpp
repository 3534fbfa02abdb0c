// SystemService: sign-in, restore and sign-out, and what the other services do around a session.

#include "authentication/authentication_service.h"
#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "src/account/account_requests.h"
#include "src/account/account_service.h"
#include "src/authentication/session_clock.h"
#include "src/notifications/desktop_alerts.h"
#include "src/notifications/notification_service.h"
#include "src/requests/qel_api_requests.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"
#include "src/usermanagement/usermanagement_service.h"

#include <chrono>

namespace vantra {

namespace {

// How often waitWhileSigningIn checks the provider again.
constexpr std::chrono::milliseconds kPollInterval { 1000 };

// Returns at once when no sign-in is running; otherwise checks once per interval until the
// provider reports that the sign-in has ended.
QCoro::Task<void> waitWhileSigningIn(AuthenticationService *provider)
{
    while (provider->loginInProgress())
        co_await SessionClock::current().pause(kPollInterval);
}

} // namespace

// The situation service is started before DesktopAlerts is given it. Account settings and device
// registration are started but not awaited, so their results and errors are not seen here.
void SystemService::runPostLoginSteps()
{
    SituationService::getInstance()->start();
    DesktopAlerts::instance()->start(SituationService::getInstance(), AccountService::getInstance(), this);
    loadAccountSettings();
    registerDeviceForNotifications();
}

// Shared by logout and globalLogout after a successful sign-out. The situation service is reset
// only if it is already ready.
void SystemService::resetSessionServices()
{
    DesktopAlerts::instance()->stop();
    if (auto *situation = SituationService::instanceIfReady())
        situation->reset();
    UserManagementService::getInstance()->reset();
    // Notified (unlike a silent reset) so that the title-bar indicator goes at once.
    setConnectionLost(false);
    AccountService::getInstance()->reset();
}

// Unless the last fetched infos were judged Compatible, the sign-in is only logged and ends, so
// Unknown after a failed info fetch also blocks it. The post-login steps run only when the
// provider ends up authenticated.
QCoro::Task<void> SystemService::login(QString loginName, QString password, bool rememberCredentials)
{
    if (m_platformCompatibility != PlatformCompatibility::Compatible) {
        logger().w(QStringLiteral("Incompatible platform version ")
            + m_apiVersion.value_or(QStringLiteral("null")) + QStringLiteral(". Compatibility: ")
            + platformCompatibilityText(m_platformCompatibility));
        co_return;
    }
    AuthenticationService *provider = co_await AuthenticationService::getInstance();
    // Without a keyring nothing would be kept: the login page does not offer it then.
    co_await provider->authenticate(loginName, password, rememberCredentials && m_settingsKept);
    // A challenge keeps the sign-in running until the login-in-progress page has it answered.
    co_await waitWhileSigningIn(provider);
    if (provider->isAuthenticated())
        runPostLoginSteps();
}

QCoro::Task<void> SystemService::tryRestoreSession()
{
    AuthenticationService *provider = co_await AuthenticationService::getInstance();
    co_await provider->tryReauthenticate();
    co_await waitWhileSigningIn(provider);
    if (provider->isAuthenticated())
        runPostLoginSteps();
}

// With a valid session, deregistration has to succeed first; bWithoutValidSession skips it and is
// passed on to the provider. Services are reset only after the provider's sign-out succeeds, so
// false leaves them as they were.
QCoro::Task<bool> SystemService::logout(bool bWithoutValidSession)
{
    AuthenticationService *provider = co_await AuthenticationService::getInstance();
    if (provider->isAuthenticated() && !bWithoutValidSession) {
        if (!co_await deregisterDeviceForNotifications())
            co_return false;
    }
    if (!co_await provider->logOut(bWithoutValidSession))
        co_return false;
    resetSessionServices();
    co_return true;
}

// Push subscriptions are deleted at the server first; if that fails, the provider is not asked.
QCoro::Task<bool> SystemService::globalLogout()
{
    logger().i(QStringLiteral("Global signout..."));
    DeleteAllPushNotificationSubscriptionsRequest request(this);
    co_await request.run();
    if (!request.success()) {
        logger().w(QStringLiteral("... failed. Could not unregister from push messages"));
        co_return false;
    }
    AuthenticationService *provider = co_await AuthenticationService::getInstance();
    bool signedOut = false;
    std::exception_ptr error;
    try {
        signedOut = co_await provider->globalLogOut();
    } catch (...) {
        error = std::current_exception();
    }
    // Programming errors are thrown again; any other exception ends in the same logged false as a
    // plain failed sign-out.
    if (error && isProgrammingError(error))
        std::rethrow_exception(error);
    if (!signedOut) {
        logger().w(
            QStringLiteral("... failed. Could not globally sign off cognito."), describeException(error));
        co_return false;
    }
    logger().i(QStringLiteral("... success. Stopping/Resetting services"));
    resetSessionServices();
    logger().i(QStringLiteral("Services stopped/resetted"));
    co_return true;
}

// Both paths return false; only the warning for platforms with push support differs.
QCoro::Task<bool> SystemService::registerDeviceForNotifications()
{
    // Only the phone builds have a push transport to register with.
    if (!platformSupportsPushNotifications())
        co_return false;
    logger().w(QStringLiteral("No push transport in this build: device not registered"));
    co_return false;
}

// Always true, so logout is never stopped here.
QCoro::Task<bool> SystemService::deregisterDeviceForNotifications()
{
    // Nothing was registered, so nothing remains.
    co_return true;
}

// The initialisation task goes to detach with a label instead of being awaited, so this returns
// before the settings are loaded.
void SystemService::loadAccountSettings()
{
    detach(AccountService::getInstance()->init(), QStringLiteral("Loading the account settings"));
}

} // namespace vantra

/*
 * Supplies the manage account page with its services: an installed set when one is given,
 * otherwise one process-wide ProcessServices created on first use. ProcessServices forwards to the
 * authentication provider, the account service, the situation service and the system service, and
 * relays each followed service's changed signal as its own. current() calls follow() on every
 * call, so a service that comes into existence later is followed from the next call on. State
 * reads fall back to empty values when a service is missing; the MFA operations throw StateError
 * unless the ACID provider is running.
 */
#include "manage_account_services.h"

#include "authentication/authentication_exceptions.h"
#include "common/widgets/connection_status.h"
#include "src/account/account_service.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/authentication/mfa_switch.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QPointer>

namespace vantra {

namespace {

// Not owned; set and cleared only through install().
ManageAccountServices *g_installed = nullptr;

class ProcessServices : public ManageAccountServices {
public:
    // Connects to each service once it exists.
    void follow()
    {
        // Each service is connected only while its pointer is null, so repeated follow() calls add
        // no duplicate connections; as a QPointer goes null when its service is destroyed, a
        // recreated service is connected again.
        if (!m_provider && (m_provider = AuthenticationService::instanceIfReady()))
            connect(m_provider, &AuthenticationService::changed, this, &ManageAccountServices::changed);
        if (!m_account && (m_account = AccountService::getInstance()))
            connect(m_account, &AccountService::changed, this, &ManageAccountServices::changed);
        if (!m_situation && (m_situation = SituationService::instanceIfReady()))
            connect(m_situation, &SituationService::changed, this, &ManageAccountServices::changed);
    }

    QString phoneNumber() const override { return m_provider ? m_provider->phoneNumberText() : QString(); }
    bool phoneNumberVerified() const override { return m_provider && m_provider->isPhoneNumberVerified(); }
    MfaType mfaType() const override { return m_provider ? m_provider->mfaType() : MfaType::NONE; }

    // A failure half-way shows the kind the pool really has before it is reported.
    QCoro::Task<void> changeMfaType(MfaType target) override { co_await switchMfaType(provider(), target); }
    // provider() throws before the await when the ACID provider is not there; the awaiter of the
    // task receives that exception.
    QCoro::Task<std::optional<QString>> getSoftwareTokenSecret() override
    {
        co_return co_await provider()->getSoftwareTokenSecret();
    }

    bool areSettingAvailable() const override { return m_account && m_account->areSettingAvailable(); }
    std::optional<QString> userHomeCn() const override
    {
        return m_account ? m_account->getUserHomeCn() : std::nullopt;
    }
    // Uses AccountService::getInstance() directly rather than the followed m_account pointer.
    QCoro::Task<bool> setUserHome(QString canonicalName) override
    {
        co_return co_await AccountService::getInstance()->setUserHome(std::move(canonicalName));
    }
    std::optional<QString> areaDisplayName(const QString &canonicalName) const override
    {
        // None both when the situation service is not ready and when no loaded area has this
        // canonical name.
        SituationService *situation = SituationService::instanceIfReady();
        const Area *area = situation ? situation->getAreaByCN(canonicalName) : nullptr;
        if (!area)
            return std::nullopt;
        return area->displayName();
    }
    SituationService *situationService() const override { return SituationService::getInstance(); }

    QCoro::Task<bool> globalLogout() override
    {
        // The system service is awaited, unlike the other services, so the sign-out waits until it
        // is available.
        SystemService *system = co_await SystemService::getInstance();
        co_return co_await system->globalLogout();
    }
    bool connectionLost() const override
    {
        // Reports no lost connection while the system service is not ready.
        SystemService *system = SystemService::instanceIfReady();
        return system && system->connectionLost();
    }
    void showConnectionLostSnackbar() override { vantra::showConnectionLostSnackbar(); }

private:
    // Only the ACID provider offers the MFA switch and the token secret; a missing or different
    // authentication service is treated as not signed in.
    static CognitoACIDAuthenticationProvider *provider()
    {
        auto *provider
            = qobject_cast<CognitoACIDAuthenticationProvider *>(AuthenticationService::instanceIfReady());
        if (!provider)
            throw StateError(QStringLiteral("User is not authenticated"));
        return provider;
    }

    QPointer<AuthenticationService> m_provider;
    QPointer<AccountService> m_account;
    QPointer<SituationService> m_situation;
};

} // namespace

ManageAccountServices *ManageAccountServices::current()
{
    if (g_installed)
        return g_installed;
    // Created on the first call without an installed set, without a parent, and never deleted.
    static ProcessServices *services = new ProcessServices();
    services->follow();
    return services;
}

void ManageAccountServices::install(ManageAccountServices *services)
{
    // Takes no ownership; the caller keeps the installed object alive until it installs nullptr or
    // another set.
    g_installed = services;
}

} // namespace vantra

/*
 * Keeps the signed-in user's account settings in memory and writes changes back to the service.
 * init loads them once an address is known; an edit snapshots the last saved state, changes the
 * record, emits changed and starts a detached write. Each write sends a clone, and a generation
 * counter, bumped by reset, makes coroutines that resume after a sign-out drop their result. The
 * network API, pauses, timers, situation refresh, area lookup and navigator check come through
 * Dependencies, and each empty one gets a default.
 */
#include "account_service.h"

#include "authentication/authentication_service.h"
#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/snackbar.h"
#include "src/account/account_requests.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"
#include "src/system/monitors.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace vantra {

QelAccountApi::QelAccountApi(SystemService *systemService)
    : m_systemService(systemService)
{
}

QCoro::Task<SystemService *> QelAccountApi::systemService()
{
    // Without a service given at construction, the shared instance is awaited on each request.
    if (m_systemService)
        co_return m_systemService.data();
    co_return co_await SystemService::getInstance();
}

QCoro::Task<std::optional<AccountSettings>> QelAccountApi::getAccountSettings(QString email)
{
    // The request lives in this coroutine's frame; the settings are moved out after run()
    // completes.
    GetAccountSettingsRequest request(email, co_await systemService());
    co_await request.run();
    co_return request.takeAccountSettings();
}

QCoro::Task<bool> QelAccountApi::setAccountSettings(QString email, AccountSettings settings)
{
    SetAccountSettingsRequest request(email, settings, co_await systemService());
    co_await request.run();
    co_return request.success();
}

AccountService::AccountService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_api(std::move(dependencies.api))
    , m_provider(dependencies.provider)
    , m_dependencies(std::move(dependencies))
{
    if (!m_api)
        m_api = std::make_shared<QelAccountApi>();
    // Only members left empty in Dependencies get a default; given ones are kept as they are.
    if (!m_dependencies.pause)
        m_dependencies.pause = [](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(duration);
        };
    if (!m_dependencies.schedule)
        m_dependencies.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            // The timer has this service as context, so the work is dropped if the service is
            // destroyed first.
            QTimer::singleShot(delay, this, std::move(work));
        };
    if (!m_dependencies.refreshSituation)
        m_dependencies.refreshSituation = [] {
            // The refresh coroutine is started and not awaited; a failure is only logged and never
            // reaches the caller of refreshSituation.
            [](SituationService *situation) -> QCoro::Task<void> {
                try {
                    co_await situation->refresh();
                } catch (...) {
                    logger().e(QStringLiteral("Situation refresh after a new home area failed"),
                        describeException(std::current_exception()), currentStackTrace());
                }
            }(SituationService::getInstance());
        };
    if (!m_dependencies.areaByCN)
        m_dependencies.areaByCN = [](const QString &canonicalName) -> Area * {
            // Before the situation service is ready every lookup gives null rather than waiting
            // for it.
            SituationService *situation = SituationService::instanceIfReady();
            return situation ? situation->getAreaByCN(canonicalName) : nullptr;
        };
    if (!m_dependencies.navigatorAvailable)
        m_dependencies.navigatorAvailable
            = [] { return Navigator::instance()->currentNavigator() != nullptr; };
}

AccountService *AccountService::getInstance()
{
    // Created on first use and never deleted.
    static AccountService *service = new AccountService(Dependencies {});
    return service;
}

AccountService *AccountService::create(QQmlEngine *, QJSEngine *)
{
    // With C++ ownership the QML engine does not delete the singleton it is handed.
    QJSEngine::setObjectOwnership(getInstance(), QJSEngine::CppOwnership);
    return getInstance();
}

QCoro::Task<AuthenticationService *> AccountService::provider()
{
    if (m_provider)
        co_return m_provider.data();
    co_return co_await AuthenticationService::getInstance();
}

QCoro::Task<void> AccountService::init()
{
    // reset() increments m_generation, so each comparison below ends the load if a sign-out
    // happened while this coroutine was suspended.
    const quint64 generation = m_generation;
    AuthenticationService *auth = co_await provider();
    // The address can come a moment after the sign-in. Without a user there is
    // nothing to wait for: a sign-out ends the wait instead of leaving it running forever.
    while (!auth->email() || auth->email()->isEmpty()) {
        if (generation != m_generation || !auth->isAuthenticated()) {
            logger().i(QStringLiteral("Account settings not loaded: the user signed out"));
            co_return;
        }
        // Polls at emailPollInterval, so the load waits as long as the user stays signed in
        // without an address.
        co_await m_dependencies.pause(emailPollInterval);
    }
    if (generation != m_generation)
        co_return;
    std::optional<AccountSettings> loaded = co_await m_api->getAccountSettings(*auth->email());
    // Settings that arrive after a sign-out belong to nobody signed in now.
    if (generation != m_generation)
        co_return;
    // A failed load leaves m_accSettings as it was, and changed is still emitted.
    if (loaded) {
        m_accSettings = std::move(loaded);
        if (!m_accSettings->strHome)
            _showHomeAreaNotSetSnackbar();
    }
    emit changed();
}

void AccountService::_showHomeAreaNotSetSnackbar()
{
    if (!m_dependencies.navigatorAvailable())
        return;
    // The button may be pressed after this service is gone, so the action holds a QPointer and
    // checks it first.
    QPointer<AccountService> self(this);
    showTextAndButtonSnackbar(QCoreApplication::translate("AccountService", "Your home area is not set!"),
        QCoreApplication::translate("AccountService", "set it now"), [self] {
            if (!self)
                return;
            AuthenticationService *auth
                = self->m_provider ? self->m_provider.data() : AuthenticationService::instanceIfReady();
            // Checked again on press, since the user may have signed out after the snackbar
            // appeared.
            if (auth && auth->isAuthenticated())
                emit self->openManageAccountPageRequested();
        });
}

std::optional<QString> AccountService::getUserHomeCn() const
{
    if (!m_accSettings)
        return std::nullopt;
    return m_accSettings->strHome;
}

Area *AccountService::getUserHomeArea() const
{
    const std::optional<QString> home = getUserHomeCn();
    if (!home)
        return nullptr;
    // Null when no home is set or the situation service does not know the area.
    return m_dependencies.areaByCN(*home);
}

QCoro::Task<bool> AccountService::setUserHome(QString canonicalName)
{
    // Without loaded settings nothing is changed or written.
    if (!m_accSettings)
        co_return false;
    const quint64 generation = m_generation;
    // The home is changed in memory before the write, and stays changed if the write fails.
    m_accSettings->setHomeArea(canonicalName);
    const bool written = co_await _persistAccountSettingsCore();
    if (written && generation == m_generation) {
        // The service marks the new home area in the areas list; the dashboard follows once it has.
        QPointer<AccountService> self(this);
        // Runs after homeRefreshDelay, and only if the service still exists and no sign-out
        // happened in between.
        m_dependencies.schedule(homeRefreshDelay, [self, generation] {
            if (self && generation == self->m_generation)
                self->m_dependencies.refreshSituation();
        });
    }
    co_return written;
}

bool AccountService::hasAreaNotificationSettings(const QString &canonicalName) const
{
    return m_accSettings && m_accSettings->hasAreaNotificationSettings(canonicalName);
}

void AccountService::addAreaNotificationSettings(const QString &canonicalName)
{
    if (!m_accSettings)
        return;
    // The snapshot is taken before the change, so it holds the state before the first unsaved
    // edit; m_changeCount lets a running write see that more edits followed.
    cacheUserSettings();
    m_accSettings->addNewAreaNotificationSettings(canonicalName);
    // The caller does not wait for the write; changed is emitted now for the local edit, and again
    // when a write succeeds.
    detach(persistUserSettings(), QStringLiteral("Writing the account settings"));
    emit changed();
}

void AccountService::removeAreaNotificationSettings(const QString &canonicalName)
{
    if (!m_accSettings)
        return;
    cacheUserSettings();
    m_accSettings->removeAreaNotificationSettings(canonicalName);
    detach(persistUserSettings(), QStringLiteral("Writing the account settings"));
    emit changed();
}

std::optional<QList<AreaNotificationSettingsPtr>> AccountService::getAllAreaNotificationSettings() const
{
    if (!m_accSettings)
        return std::nullopt;
    return m_accSettings->getAllAreaNotificationSettings();
}

AreaNotificationSettingsPtr AccountService::getHomeAreaNotificationSettings() const
{
    return m_accSettings ? m_accSettings->homeAreaNotificationSettings : nullptr;
}

void AccountService::cacheUserSettings()
{
    if (!m_accSettings)
        return;
    // e.g. two edits before any write succeeds: the count rises twice, but only the first takes a
    // snapshot, so it still holds the saved state.
    ++m_changeCount;
    if (!m_unsavedSnapshot)
        m_unsavedSnapshot = m_accSettings->clone();
}

QCoro::Task<bool> AccountService::persistUserSettings()
{
    if (!m_accSettings)
        co_return false;
    co_return co_await _persistAccountSettingsCore();
}

QCoro::Task<bool> AccountService::_persistAccountSettingsCore()
{
    const quint64 generation = m_generation;
    AuthenticationService *auth = co_await provider();
    if (generation != m_generation || !m_accSettings)
        co_return false;
    const std::optional<QString> email = auth->email();
    if (!email || email->isEmpty())
        co_return false;
    // What this write sends, and the changes it covers.
    AccountSettings sent = m_accSettings->clone();
    // A second clone because sent is moved into the call; kept is what the service stores on
    // success.
    AccountSettings kept = sent.clone();
    // Read before the await, so edits made during the write show up as a higher count.
    const quint64 changesCovered = m_changeCount;
    const bool success = co_await m_api->setAccountSettings(*email, std::move(sent));
    // After a sign-out the result is returned but no state of this service is touched.
    if (generation != m_generation)
        co_return success;
    if (!success)
        co_return false;
    // e.g. a write starts at count 3; with no edit during it the count is still 3 and the snapshot
    // is dropped; after one edit it is 4 and the snapshot becomes kept.
    if (m_changeCount == changesCovered) {
        m_unsavedSnapshot.reset();
    } else if (m_unsavedSnapshot) {
        // Changed again while this write ran: what it stored is now the last saved state,
        // and the later changes stay unsaved until their own write succeeds.
        m_unsavedSnapshot = std::move(kept);
    }
    emit changed();
    co_return true;
}

void AccountService::revertUnsavedUserSettings()
{
    if (!m_unsavedSnapshot)
        return;
    m_accSettings = std::move(m_unsavedSnapshot);
    // A moved-from optional still holds a value, so reset is needed to mark nothing unsaved; no
    // changed signal is emitted here.
    m_unsavedSnapshot.reset();
}

void AccountService::reset()
{
    // Every pending load, write and scheduled refresh compares against this counter and drops its
    // result when it resumes.
    ++m_generation;
    m_accSettings.reset();
    m_unsavedSnapshot.reset();
    emit changed();
}

} // namespace vantra

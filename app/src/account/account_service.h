#pragma once

#include "app_export.h"
#include "src/account/account_data.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class Area;
class AuthenticationService;
class SystemService;

// The two exchanges behind the account service; tests put a scripted version in its place.
class APP_EXPORT AccountApi {
public:
    virtual ~AccountApi() = default;
    // None when the service did not answer with readable settings.
    virtual QCoro::Task<std::optional<AccountSettings>> getAccountSettings(QString email) = 0;
    virtual QCoro::Task<bool> setAccountSettings(QString email, AccountSettings settings) = 0;
};

// The real exchanges: one request object each.
class APP_EXPORT QelAccountApi : public AccountApi {
public:
    explicit QelAccountApi(SystemService *systemService = nullptr);

    QCoro::Task<std::optional<AccountSettings>> getAccountSettings(QString email) override;
    QCoro::Task<bool> setAccountSettings(QString email, AccountSettings settings) override;

private:
    QCoro::Task<SystemService *> systemService();
    QPointer<SystemService> m_systemService;
};

// The signed-in user's account settings for the whole program: loaded after
// sign-in, changed and written back, with a snapshot of the last saved state
// so that unsaved changes can be undone. Forgotten at sign-out. One instance
// per process; every change is announced through changed().
class APP_EXPORT AccountService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool settingsAvailable READ areSettingAvailable NOTIFY changed)
    Q_PROPERTY(QString userHomeCn READ userHomeCnText NOTIFY changed)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY changed)

public:
    struct Dependencies {
        std::shared_ptr<AccountApi> api; // none: QelAccountApi
        AuthenticationService *provider = nullptr; // none: the process-wide provider
        // Suspends the caller (the 100 ms steps while the e-mail address is missing).
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause;
        // Runs work once after the delay (the situation refresh after a new home area).
        std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule;
        std::function<void()> refreshSituation; // none: SituationService::refresh
        std::function<Area *(const QString &)> areaByCN; // none: SituationService::getAreaByCN
        std::function<bool()> navigatorAvailable; // none: the root navigator exists
    };

    static constexpr std::chrono::milliseconds emailPollInterval { 100 };
    static constexpr std::chrono::milliseconds homeRefreshDelay { 10000 };

    explicit AccountService(Dependencies dependencies, QObject *parent = nullptr);

    static AccountService *getInstance();
    static AccountService *create(QQmlEngine *, QJSEngine *);

    // Loads the settings of the signed-in user. Waits for the provider's e-mail
    // address, but gives up when the user signs out meanwhile.
    QCoro::Task<void> init();

    bool areSettingAvailable() const { return m_accSettings.has_value(); }
    std::optional<QString> getUserHomeCn() const;
    QString userHomeCnText() const { return getUserHomeCn().value_or(QString()); }
    // The situation service's area of the home area, if it has one.
    Area *getUserHomeArea() const;
    // Sets the home area and writes; on success the situation follows 10 s later.
    QCoro::Task<bool> setUserHome(QString canonicalName);

    Q_INVOKABLE bool hasAreaNotificationSettings(const QString &canonicalName) const;
    // Default choices for the area / none for it; both are written at once.
    Q_INVOKABLE void addAreaNotificationSettings(const QString &canonicalName);
    Q_INVOKABLE void removeAreaNotificationSettings(const QString &canonicalName);
    std::optional<QList<AreaNotificationSettingsPtr>> getAllAreaNotificationSettings() const;
    AreaNotificationSettingsPtr getHomeAreaNotificationSettings() const;
    // The current record itself (none without settings); for reading.
    const AccountSettings *accountSettings() const { return m_accSettings ? &*m_accSettings : nullptr; }

    // Takes the unsaved-changes snapshot unless there is one.
    void cacheUserSettings();
    QCoro::Task<bool> persistUserSettings();
    // Back to the snapshot; does not notify (the caller redraws).
    void revertUnsavedUserSettings();
    bool hasUnsavedChanges() const { return m_unsavedSnapshot.has_value(); }
    const AccountSettings *unsavedSnapshot() const
    {
        return m_unsavedSnapshot ? &*m_unsavedSnapshot : nullptr;
    }

    // At sign-out: no settings, no snapshot; work still under way for the
    // previous user leaves no trace.
    void reset();

signals:
    void changed();
    // "set it now" of the home-area message while a user is signed in: the
    // manage account page should open on top of the current page.
    void openManageAccountPageRequested();

private:
    QCoro::Task<AuthenticationService *> provider();
    QCoro::Task<bool> _persistAccountSettingsCore();
    void _showHomeAreaNotSetSnackbar();

    std::shared_ptr<AccountApi> m_api;
    QPointer<AuthenticationService> m_provider;
    Dependencies m_dependencies;

    std::optional<AccountSettings> m_accSettings;
    std::optional<AccountSettings> m_unsavedSnapshot;
    // Counts resets: work that started for an earlier user ends without effect.
    quint64 m_generation = 0;
    // Counts changes, so that a write knows whether it covered the latest one.
    quint64 m_changeCount = 0;
};

} // namespace vantra

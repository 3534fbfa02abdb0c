#pragma once

#include "app_export.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

struct PackageInfo {
    QString appName = QStringLiteral("Vantra");
    QString packageName = QStringLiteral("unknown");
    QString version = QStringLiteral("unknown");
    QString buildNumber = QStringLiteral("unknown");
    QString buildSignature;
};

// Whether this client may talk to the configured service version.
// Unknown: no server version known; ClientOutdated: the server's major version
// is newer than this client supports; PlatformOutdated: the server is older
// than this client needs.
enum class PlatformCompatibility { Unknown, Compatible, ClientOutdated, PlatformOutdated };
// "PlatformCompatibility." + the value name.
APP_EXPORT QString platformCompatibilityText(PlatformCompatibility compatibility);

struct APP_EXPORT SemanticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    // "major.minor.patch[.more]"; throws std::runtime_error for fewer than
    // three parts or a part that is not a decimal integer.
    static SemanticVersion fromString(const QString &text);
};

// The oldest server API version this client works with.
inline constexpr SemanticVersion COMPATIBLE_PLATFORM_VERSION { 1, 1, 0 };

// Local preferences, service endpoint and session operations. One instance per
// process; every change is announced through changed().
class APP_EXPORT SystemService : public QObject {
    Q_OBJECT

    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool darkTheme READ isDarkTheme NOTIFY changed)
    Q_PROPERTY(QString localeCode READ localeCode NOTIFY changed)
    Q_PROPERTY(bool showBreadcrumbs READ showBreadcrumbs NOTIFY changed)
    Q_PROPERTY(bool rememberCredentials READ rememberCredentials NOTIFY changed)
    // Settings and credentials outlast this run (the store has a keyring).
    Q_PROPERTY(bool settingsKept READ settingsKept NOTIFY changed)
    Q_PROPERTY(QString loginName READ loginName NOTIFY changed)
    Q_PROPERTY(bool colorStateChanges READ colorStateChanges NOTIFY changed)
    Q_PROPERTY(bool boldStateChanges READ boldStateChanges NOTIFY changed)
    Q_PROPERTY(int stateChangeDuration READ stateChangeDuration NOTIFY changed)
    Q_PROPERTY(bool animateValueChanges READ animateValueChanges NOTIFY changed)
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications NOTIFY changed)
    Q_PROPERTY(bool boldValueChanges READ boldValueChanges NOTIFY changed)
    Q_PROPERTY(int valueChangeDuration READ valueChangeDuration NOTIFY changed)
    Q_PROPERTY(QString apiBaseUrl READ apiBaseUrl NOTIFY changed)
    Q_PROPERTY(QString proxyAddress READ proxyAddress NOTIFY changed)
    Q_PROPERTY(bool connectionLost READ connectionLost NOTIFY changed)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)

public:
    enum class ThemeMode { Light, Dark, System };
    Q_ENUM(ThemeMode)

    // Constructed with the initial values; production code uses getInstance().
    explicit SystemService(QObject *parent = nullptr);

    // The one instance, created and initialised on first use.
    static QCoro::Task<SystemService *> getInstance();
    // The instance if it is initialised, else nullptr.
    static SystemService *instanceIfReady();
    // The instance whose preferences are being read; none before and after.
    static SystemService *instanceLoading();
    static SystemService *create(QQmlEngine *, QJSEngine *);

    // Folders (usable before the instance exists; the logger needs them).
    static QString getAppDataDir();
    static QString getLogDir();
    static QString defaultInstanceUrl();

    // Applies the reading rules of every stored key, then notifies once.
    void applyStoredPreferences(const QMap<QString, QString> &stored);

    // Preferences.
    ThemeMode themeMode() const { return m_themeMode; }
    bool isDarkTheme() const;
    std::optional<QLocale> localePreference() const { return m_localePreference; }
    QString localeCode() const;
    bool showBreadcrumbs() const { return m_showBreadcrumbs; }
    bool showPushNotifications() const { return m_showPushNotifications; }
    bool rememberCredentials() const { return m_rememberCredentials; }
    bool settingsKept() const { return m_settingsKept; }
    bool colorStateChanges() const { return m_colorStateChanges; }
    bool boldStateChanges() const { return m_boldStateChanges; }
    int stateChangeDuration() const { return m_stateChangeDuration; }
    bool animateValueChanges() const { return m_animateValueChanges; }
    bool desktopNotifications() const { return m_desktopNotifications; }
    bool boldValueChanges() const { return m_boldValueChanges; }
    int valueChangeDuration() const { return m_valueChangeDuration; }
    QString loginName() const { return m_loginName; }
    QString password() const { return m_password; }
    QString apiBaseUrl() const { return m_apiBaseUrl; }
    QString proxyAddress() const { return m_proxyAddress; }
    bool connectionLost() const { return m_connectionLost; }
    const PackageInfo &packageInfo() const { return m_packageInfo; }
    QString appVersion() const { return m_packageInfo.version; }
    QString buildNumber() const { return m_packageInfo.buildNumber; }
    PlatformCompatibility platformCompatibility() const { return m_platformCompatibility; }
    std::optional<QString> cognitoUserPoolId() const { return m_cognitoUserPoolId; }
    std::optional<QString> cognitoUserPoolClientId() const { return m_cognitoUserPoolClientId; }
    std::optional<QString> apiVersion() const { return m_apiVersion; }

    Q_INVOKABLE void setThemeMode(vantra::SystemService::ThemeMode mode);
    void setLocalePreference(std::optional<QLocale> locale);
    // "" follows the operating system; otherwise "de", "de_DE", "en_US"...
    Q_INVOKABLE void setLocaleCode(const QString &code);
    Q_INVOKABLE void setShowBreadcrumbs(bool value);
    Q_INVOKABLE void setColorStateChanges(bool value);
    Q_INVOKABLE void setBoldStateChanges(bool value);
    Q_INVOKABLE void setStateChangeDuration(int minutes);
    Q_INVOKABLE void setBoldValueChanges(bool value);
    Q_INVOKABLE void setAnimateValueChanges(bool value);
    Q_INVOKABLE void setDesktopNotifications(bool value);
    Q_INVOKABLE void setValueChangeDuration(int minutes);
    void setMfaConfigured(bool configured, const QString &loginName);
    bool isMfaConfigured(const QString &loginName) const;

    void addFavoriteArea(const QString &name);
    void removeFavoriteArea(const QString &name);
    QStringList getFavoriteAreas() const { return m_favoriteAreas; }

    void setRememberedCredentials(bool remember, const QString &loginName, const QString &password);

    // Direct access to the secure store for other components.
    QCoro::Task<std::optional<QString>> getPropertyValue(QString key);
    void setPropertyValue(const QString &key, const QString &value);
    void deleteProperty(const QString &key);

    QLocale getEffectiveLocale() const;
    QString getDateFormat() const;
    QLocale getDecimalFormat() const;

    // Session: signs out at the provider and resets the signed-in services.
    QCoro::Task<bool> logout(bool bWithoutValidSession = false);

    // Session orchestration (system_service_session.cpp). login and tryRestoreSession complete
    // when the sign-in or restore has ended, challenges answered included.
    QCoro::Task<void> login(QString loginName, QString password, bool rememberCredentials);
    QCoro::Task<void> tryRestoreSession();
    QCoro::Task<bool> globalLogout();
    QCoro::Task<bool> registerDeviceForNotifications();
    QCoro::Task<bool> deregisterDeviceForNotifications();
    // Starts loading the account settings without waiting for them.
    void loadAccountSettings();

    // Connectivity (the request frame reports every outcome here).
    void setConnectionLost(bool lost);

    // Service endpoint and proxy (system_service_endpoint.cpp).
    static QString correctApiBaseUrl(const QString &url);
    static QString composeApiBaseUrl(const QString &url);
    QString getApiBaseUrl() const;
    QCoro::Task<bool> setApiBaseUrl(QString url);
    QCoro::Task<bool> setProxyAddress(QString address);
    QCoro::Task<bool> checkNetworkConnection(QString address);
    QCoro::Task<void> loadApiInfos(QString url);
    QCoro::Task<void> refreshApiInfos();
    static PlatformCompatibility evaluatePlatformCompatibility(
        const std::optional<QString> &version, const SemanticVersion &required);

signals:
    void changed();
    // Server texts depend on the language: the situation service refreshes on this.
    void localePreferenceChanged();

private:
    void startWrite(const QString &key, const QString &value);
    void startDelete(const QString &key);
    void updateSystemBarStyle();
    QCoro::Task<void> initialise();
    // Developer setting VANTRA_EXTRA_CA_FILE: one more trusted CA (PEM).
    static void trustExtraCaFromDeveloperSetting();
    static QLocale parseLocale(const QString &code);
    // The steps after a sign-in or restore, started without waiting.
    void runPostLoginSteps();
    void resetSessionServices();

    PackageInfo m_packageInfo;
    QString m_proxyAddress;
    ThemeMode m_themeMode;
    std::optional<QLocale> m_localePreference;
    bool m_showBreadcrumbs = false;
    bool m_showPushNotifications = false;
    bool m_rememberCredentials = false;
    bool m_settingsKept = true;
    bool m_colorStateChanges = false;
    bool m_boldStateChanges = false;
    int m_stateChangeDuration = 30;
    bool m_animateValueChanges = false;
    bool m_desktopNotifications = true;
    bool m_boldValueChanges = false;
    int m_valueChangeDuration = 10;
    QHash<QString, bool> m_mfaConfigured;
    bool m_connectionLost = false;
    QString m_loginName;
    QString m_password;
    QString m_apiBaseUrl;
    std::optional<QString> m_cognitoUserPoolId;
    std::optional<QString> m_cognitoUserPoolClientId;
    std::optional<QString> m_apiVersion;
    PlatformCompatibility m_platformCompatibility = PlatformCompatibility::Unknown;
    QStringList m_favoriteAreas;
};

// QML's SystemService is the one instance. Registered through this wrapper
// because Qt 6.4 would construct a fresh object for a singleton type that has
// a public default constructor, ignoring its create().
struct SystemServiceForeign {
    Q_GADGET
    QML_FOREIGN(vantra::SystemService)
    QML_NAMED_ELEMENT(SystemService)
    QML_SINGLETON

public:
    static SystemService *create(QQmlEngine *engine, QJSEngine *js)
    {
        return SystemService::create(engine, js);
    }
};

} // namespace vantra

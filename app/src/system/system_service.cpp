/*
 * Holds the application's settings and service information in one object that is built
 * asynchronously. getInstance() creates it under a lock, and initialise() installs the bundled
 * root certificate, reads every stored preference from the platform's secure store, then loads the
 * service information from the configured base URL. Each setter changes the in-memory value,
 * starts a detached write or delete in the secure store and emits changed(), so the UI follows at
 * once while storage finishes later. Without a secure store the values live in memory only. It
 * also derives locale-dependent formats and the data and log directories from the environment.
 */
#include "system_service.h"

#include "common/async_mutex.h"
#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "common/widgets/connection_status.h"
#include "platform/platform_plugins.h"
#include "src/requests/simple_requests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <exception>

#ifndef VANTRA_VERSION
// Fallbacks used only when the build defines none of these macros.
#define VANTRA_VERSION "unknown"
#endif
#ifndef VANTRA_BUILD_NUMBER
#define VANTRA_BUILD_NUMBER "unknown"
#endif
#ifndef VANTRA_DEFAULT_INSTANCE_URL
#define VANTRA_DEFAULT_INSTANCE_URL "https://situation.vantra.example"
#endif

namespace vantra {

namespace {
// Set only once initialise() has finished; until then instanceIfReady() returns null.
SystemService *g_instance = nullptr;
// The service while initialise() runs, so code reached during start-up can find the half-loaded
// object.
SystemService *g_loading = nullptr;
AsyncMutex g_instanceLock;

const QString kUiTheme = QStringLiteral("UiTheme");
const QString kProxyAddress = QStringLiteral("ProxyAddress");
const QString kRememberCredentials = QStringLiteral("RememberCredentials");
const QString kLocale = QStringLiteral("Locale");
const QString kLoginName = QStringLiteral("LoginName");
const QString kPassword = QStringLiteral("Password");
const QString kApiBaseUrl = QStringLiteral("APIBaseURL");
const QString kFavoriteAreas = QStringLiteral("FavoriteAreas");
const QString kShowBreadcrumbs = QStringLiteral("ShowBreadcrumbs");
const QString kShowPushNotifications = QStringLiteral("ShowPushNotifications");
const QString kColorStateChanges = QStringLiteral("SituationColorStateChanges");
const QString kBoldStateChanges = QStringLiteral("SituationBoldStateChanges");
const QString kStateChangeDuration = QStringLiteral("SituationStateChangeDuration");
const QString kBoldValueChanges = QStringLiteral("SituationBoldValueChanges");
const QString kAnimateValueChanges = QStringLiteral("SituationAnimateValueChanges");
const QString kDesktopNotifications = QStringLiteral("DesktopNotifications");
const QString kValueChangeDuration = QStringLiteral("SituationValueChangeDuration");
const QString kMfaConfigured = QStringLiteral("MFAConfigured");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool platformIsDark()
{
    // Without a GUI application, as in a core-only process, the platform counts as light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Lightness runs from 0 to 255, so a window colour below the midpoint counts as dark; for
    // example, a lightness of 40 gives dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

int parseDuration(const std::optional<QString> &value, int fallback)
{
    // Missing or non-numeric text gives the fallback; surrounding spaces are trimmed first, so "
    // 15 " gives 15 and "15m" gives the fallback.
    if (!value)
        return fallback;
    bool ok = false;
    const int minutes = value->trimmed().toInt(&ok);
    return ok ? minutes : fallback;
}
} // namespace

// The platform theme and the default URL are only starting values; initialise() replaces them with
// stored ones.
SystemService::SystemService(QObject *parent)
    : QObject(parent)
    , m_themeMode(platformIsDark() ? ThemeMode::Dark : ThemeMode::Light)
    , m_apiBaseUrl(defaultInstanceUrl())
{
}

QString SystemService::defaultInstanceUrl()
{
    // Developer setting for the demo and tests: stands in while no instance is stored.
    if (auto url = SafePlatform::developerSetting(QStringLiteral("VANTRA_INSTANCE_URL")))
        return *url;
    // The build's default address, used when the developer setting is absent.
    return QStringLiteral(VANTRA_DEFAULT_INSTANCE_URL);
}

QCoro::Task<SystemService *> SystemService::getInstance()
{
    // The first check skips the lock once the service is ready; the second catches callers that
    // waited on the lock while another one built the service, so only one instance is ever
    // created.
    if (g_instance)
        co_return g_instance;
    auto guard = co_await g_instanceLock.lock();
    if (g_instance)
        co_return g_instance;
    auto *service = new SystemService();
    g_loading = service;
    co_await service->initialise();
    // Cleared before g_instance is set, so the two are never both set.
    g_loading = nullptr;
    g_instance = service;
    co_return g_instance;
}

SystemService *SystemService::instanceIfReady()
{
    return g_instance;
}

SystemService *SystemService::instanceLoading()
{
    return g_loading;
}

SystemService *SystemService::create(QQmlEngine *, QJSEngine *)
{
    // QML has to ask for the singleton only after getInstance() finished; C++ ownership keeps the
    // JS engine from deleting it.
    Q_ASSERT(g_instance);
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

QCoro::Task<void> SystemService::initialise()
{
    try {
        // The bundled root certificate is added to the default SSL configuration used by later
        // connections. A missing or unreadable file throws, which skips the stored preferences and
        // package details below and only logs a warning.
        QFile pem(QStringLiteral(":/assets/certs/SFSRootCAG2.pem"));
        if (!pem.open(QIODevice::ReadOnly))
            throw std::runtime_error("root certificate asset missing");
        const auto certificates = QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
        if (certificates.isEmpty())
            throw std::runtime_error("root certificate asset unreadable");
        auto ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(ssl);

        QMap<QString, QString> stored;
        // Without a secure store the map stays empty, and applyStoredPreferences() sets every
        // default.
        if (auto *store = platform::PlatformPlugins::instance().secureStore()) {
            stored = co_await store->readAll();
            // Records whether the store outlives the process.
            m_settingsKept = store->isPersistent();
        }
        applyStoredPreferences(stored);
        // The splash takes the stored theme while the service information loads.
        emit changed();

        m_packageInfo.appName = QStringLiteral("Vantra");
        m_packageInfo.packageName = QStringLiteral("vantra");
        m_packageInfo.version = QStringLiteral(VANTRA_VERSION);
        m_packageInfo.buildNumber = QStringLiteral(VANTRA_BUILD_NUMBER);
    } catch (const std::exception &error) {
        logger().w(QStringLiteral("Problem initializing system service"), QString::fromUtf8(error.what()),
            currentStackTrace());
    }
    // Runs whether or not the block above failed, and before the first request, so both the extra
    // certificate and the proxy apply to loading the service information.
    trustExtraCaFromDeveloperSetting();
    if (!m_proxyAddress.isEmpty())
        ProxyOverrides::install(ProxyOverrides(m_proxyAddress));
    // A service that cannot be read at start leaves its information Unknown
    // instead of failing the start: the settings dialog that could switch to
    // another instance sits on the login page.
    try {
        co_await loadApiInfos(m_apiBaseUrl);
    } catch (...) {
        logger().e(QStringLiteral("Failed to load the service information from ") + getApiBaseUrl(),
            describeException(std::current_exception()), currentStackTrace());
        // The ids, version and compatibility are cleared so that nothing from a partial load is
        // kept.
        m_cognitoUserPoolId.reset();
        m_cognitoUserPoolClientId.reset();
        m_apiVersion.reset();
        m_platformCompatibility = PlatformCompatibility::Unknown;
    }
}

void SystemService::applyStoredPreferences(const QMap<QString, QString> &stored)
{
    // Tells a missing key (nullopt) apart from a stored empty string.
    auto value = [&stored](const QString &key) -> std::optional<QString> {
        auto it = stored.constFind(key);
        if (it == stored.constEnd())
            return std::nullopt;
        return it.value();
    };

    // Only "dark" and "light" change the mode; any other stored value keeps the one set by the
    // constructor.
    if (auto theme = value(kUiTheme)) {
        if (*theme == QLatin1String("dark"))
            m_themeMode = ThemeMode::Dark;
        else if (*theme == QLatin1String("light"))
            m_themeMode = ThemeMode::Light;
    }
    updateSystemBarStyle();
    if (auto proxy = value(kProxyAddress); proxy && *proxy != m_proxyAddress)
        m_proxyAddress = *proxy;
    // Only an exact "true" counts, and a missing key compares unequal, so remembering is off by
    // default.
    m_rememberCredentials = value(kRememberCredentials) == QStringLiteral("true");
    if (auto locale = value(kLocale))
        m_localePreference = parseLocale(*locale);
    else
        m_localePreference.reset();
    m_loginName = value(kLoginName).value_or(QString());
    m_password = value(kPassword).value_or(QString());
    m_apiBaseUrl = value(kApiBaseUrl).value_or(defaultInstanceUrl());
    const QString favorites = value(kFavoriteAreas).value_or(QString());
    m_favoriteAreas.clear();
    // An empty string is skipped because splitting it would yield one empty name.
    if (!favorites.isEmpty()) {
        // Duplicates are dropped and the first position is kept; for example, "a,b,a" gives a, b.
        for (const QString &name : favorites.split(QLatin1Char(','))) {
            if (!m_favoriteAreas.contains(name))
                m_favoriteAreas << name;
        }
    }
    // Off unless stored as "true".
    m_showBreadcrumbs = value(kShowBreadcrumbs) == QStringLiteral("true");
    // A missing key means on; any stored value other than "true" means off.
    m_showPushNotifications
        = value(kShowPushNotifications).value_or(QStringLiteral("true")) == QLatin1String("true");
    // These default to on: a missing key or any text other than "false" keeps them enabled.
    m_colorStateChanges = value(kColorStateChanges) != QStringLiteral("false");
    m_boldStateChanges = value(kBoldStateChanges) != QStringLiteral("false");
    // Minutes; a missing or unreadable value gives 30 here and 10 for value changes below.
    m_stateChangeDuration = parseDuration(value(kStateChangeDuration), 30);
    m_boldValueChanges = value(kBoldValueChanges) != QStringLiteral("false");
    m_animateValueChanges = value(kAnimateValueChanges) != QStringLiteral("false");
    m_desktopNotifications = value(kDesktopNotifications) != QStringLiteral("false");
    m_valueChangeDuration = parseDuration(value(kValueChangeDuration), 10);
    // A key "MFAConfigured.alice" loses its prefix and dot and becomes alice; a matching key
    // without the dot keeps its full text as the name.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (!it.key().startsWith(kMfaConfigured))
            continue;
        QString name = it.key();
        const int at = name.indexOf(kMfaConfigured + QLatin1Char('.'));
        if (at >= 0)
            name.remove(at, kMfaConfigured.size() + 1);
        m_mfaConfigured.insert(name, it.value() == QLatin1String("true"));
    }
    emit changed();
}

QLocale SystemService::parseLocale(const QString &code)
{
    // Only the first two parts are used, so "de_CH_extra" becomes "de_CH"; a single part such as
    // "de" is passed on as it is.
    const QStringList parts = code.split(QLatin1Char('_'));
    if (parts.size() == 1)
        return QLocale(parts.first());
    return QLocale(parts.at(0) + QLatin1Char('_') + parts.at(1));
}

QString SystemService::localeCode() const
{
    // Empty when the system locale is followed.
    if (!m_localePreference)
        return {};
    return m_localePreference->name();
}

bool SystemService::isDarkTheme() const
{
    switch (m_themeMode) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        // System reads the palette at each call, so the answer follows the platform.
        return platformIsDark();
    }
    return false;
}

void SystemService::updateSystemBarStyle()
{
    // Desktop windows have no system bar whose style the app sets.
}

void SystemService::startWrite(const QString &key, const QString &value)
{
    // The write is detached and nothing waits for it; without a secure store the value stays in
    // memory only.
    if (auto *store = platform::PlatformPlugins::instance().secureStore())
        detach(store->write(key, value), QStringLiteral("Writing to the secure store"));
}

void SystemService::startDelete(const QString &key)
{
    if (auto *store = platform::PlatformPlugins::instance().secureStore())
        detach(store->remove(key), QStringLiteral("Deleting from the secure store"));
}

void SystemService::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    startWrite(kUiTheme,
        mode == ThemeMode::Dark        ? QStringLiteral("dark")
            : mode == ThemeMode::Light ? QStringLiteral("light")
                                       : QStringLiteral("system"));
    updateSystemBarStyle();
    emit changed();
}

void SystemService::setLocalePreference(std::optional<QLocale> locale)
{
    // Two locales count as equal by name, and two absent preferences count as equal too; only a
    // real change writes and signals.
    if (locale.has_value() == m_localePreference.has_value()
        && (!locale || locale->name() == m_localePreference->name()))
        return;
    m_localePreference = locale;
    // Clearing the preference deletes the stored key, so the next start follows the system locale.
    if (locale)
        startWrite(kLocale, locale->name());
    else
        startDelete(kLocale);
    emit changed();
    emit localePreferenceChanged();
}

void SystemService::setLocaleCode(const QString &code)
{
    // An empty code means following the system locale.
    setLocalePreference(code.isEmpty() ? std::nullopt : std::optional<QLocale>(parseLocale(code)));
}

// Each generated setter ignores an unchanged value, with no write and no signal, and stores "true"
// or "false".
#define VANTRA_BOOL_SETTER(name, member, key)                                                                \
    void SystemService::name(bool value)                                                                     \
    {                                                                                                        \
        if (value == member)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        startWrite(key, boolText(value));                                                                    \
        emit changed();                                                                                      \
    }

VANTRA_BOOL_SETTER(setShowBreadcrumbs, m_showBreadcrumbs, kShowBreadcrumbs)
VANTRA_BOOL_SETTER(setColorStateChanges, m_colorStateChanges, kColorStateChanges)
VANTRA_BOOL_SETTER(setBoldStateChanges, m_boldStateChanges, kBoldStateChanges)
VANTRA_BOOL_SETTER(setBoldValueChanges, m_boldValueChanges, kBoldValueChanges)
VANTRA_BOOL_SETTER(setAnimateValueChanges, m_animateValueChanges, kAnimateValueChanges)
VANTRA_BOOL_SETTER(setDesktopNotifications, m_desktopNotifications, kDesktopNotifications)
#undef VANTRA_BOOL_SETTER

void SystemService::setStateChangeDuration(int minutes)
{
    // Unchanged values neither write nor signal; the minutes are stored as decimal text that
    // parseDuration() reads back.
    if (minutes == m_stateChangeDuration)
        return;
    m_stateChangeDuration = minutes;
    startWrite(kStateChangeDuration, QString::number(minutes));
    emit changed();
}

void SystemService::setValueChangeDuration(int minutes)
{
    if (minutes == m_valueChangeDuration)
        return;
    m_valueChangeDuration = minutes;
    startWrite(kValueChangeDuration, QString::number(minutes));
    emit changed();
}

void SystemService::setMfaConfigured(bool configured, const QString &loginName)
{
    // A login name seen for the first time always counts as a change, even when configured is
    // false.
    if (m_mfaConfigured.contains(loginName) && m_mfaConfigured.value(loginName) == configured)
        return;
    m_mfaConfigured.insert(loginName, configured);
    // Stored under the remembered login name, as earlier versions did.
    startWrite(kMfaConfigured + QLatin1Char('.') + m_loginName, boolText(configured));
    emit changed();
}

bool SystemService::isMfaConfigured(const QString &loginName) const
{
    // Unknown login names count as not configured.
    return m_mfaConfigured.value(loginName, false);
}

void SystemService::addFavoriteArea(const QString &name)
{
    if (m_favoriteAreas.contains(name))
        return;
    m_favoriteAreas << name;
    emit changed();
    // The whole list is written back comma-joined each time, the format that
    // applyStoredPreferences() splits.
    startWrite(kFavoriteAreas, m_favoriteAreas.join(QLatin1Char(',')));
}

void SystemService::removeFavoriteArea(const QString &name)
{
    // The list holds no duplicates, since adding and loading both drop them, so removing the first
    // match removes the name.
    if (!m_favoriteAreas.removeOne(name))
        return;
    emit changed();
    startWrite(kFavoriteAreas, m_favoriteAreas.join(QLatin1Char(',')));
}

void SystemService::setRememberedCredentials(bool remember, const QString &loginName, const QString &password)
{
    bool changedAny = false;
    if (remember != m_rememberCredentials) {
        m_rememberCredentials = remember;
        startWrite(kRememberCredentials, boolText(remember));
        changedAny = true;
    }
    // The given login name and password are stored only while remembering; otherwise they are
    // ignored and the stored ones are overwritten with empty strings.
    if (remember) {
        if (password != m_password) {
            m_password = password;
            startWrite(kPassword, password);
            changedAny = true;
        }
        if (loginName != m_loginName) {
            m_loginName = loginName;
            startWrite(kLoginName, loginName);
            // A changed login name signals and returns at once, while the other branches collect
            // their changes in changedAny, so each call emits changed() at most once.
            emit changed();
            return;
        }
    } else {
        if (!m_password.isEmpty()) {
            m_password.clear();
            startWrite(kPassword, QString());
            changedAny = true;
        }
        if (!m_loginName.isEmpty()) {
            m_loginName.clear();
            startWrite(kLoginName, QString());
            emit changed();
            return;
        }
    }
    if (changedAny)
        emit changed();
}

// The key is taken by value so it stays valid across the suspension; without a store the result is
// nullopt, the same as for a missing key.
QCoro::Task<std::optional<QString>> SystemService::getPropertyValue(QString key)
{
    if (auto *store = platform::PlatformPlugins::instance().secureStore())
        co_return co_await store->read(key);
    co_return std::nullopt;
}

void SystemService::setPropertyValue(const QString &key, const QString &value)
{
    startWrite(key, value);
}

void SystemService::deleteProperty(const QString &key)
{
    startDelete(key);
}

QLocale SystemService::getEffectiveLocale() const
{
    // Without a preference the system locale is used.
    return m_localePreference.value_or(QLocale::system());
}

QString SystemService::getDateFormat() const
{
    // German gets the day-first dotted form; every other language gets year-month-day.
    return getEffectiveLocale().language() == QLocale::German ? QStringLiteral("dd.MM.yyyy")
                                                              : QStringLiteral("yyyy-MM-dd");
}

QLocale SystemService::getDecimalFormat() const
{
    const QLocale effective = getEffectiveLocale();
    // The C locale and AnyLanguage are replaced with US English; any other locale is returned as
    // it is.
    if (effective.language() == QLocale::C || effective.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return effective;
}

void SystemService::setConnectionLost(bool lost)
{
    if (lost == m_connectionLost)
        return;
    // The snackbar shows only on the change to lost, before the state is set and changed() is
    // emitted.
    if (lost)
        showConnectionLostSnackbar();
    m_connectionLost = lost;
    emit changed();
}

QString SystemService::getAppDataDir()
{
    // Documents is the last fallback.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // LOCALAPPDATA wins on any platform where it is set and not empty.
    if (auto local = SafePlatform::env(QStringLiteral("LOCALAPPDATA")); local && !local->isEmpty())
        return *local;
    if (SafePlatform::isLinux()) {
        // Linux has no LOCALAPPDATA; its counterpart is the XDG data home.
        if (auto xdg = SafePlatform::env(QStringLiteral("XDG_DATA_HOME")); xdg && !xdg->isEmpty())
            return *xdg;
        // HOME gives $HOME/.local/share when XDG_DATA_HOME is unset or empty.
        if (auto home = SafePlatform::env(QStringLiteral("HOME")); home && !home->isEmpty())
            return *home + QStringLiteral("/.local/share");
    }
    return documents;
}

QString SystemService::getLogDir()
{
    const QString base = getAppDataDir();
    // Without a base the result stays empty rather than becoming a path at the filesystem root.
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Corvexa/Vantra/logs");
}

} // namespace vantra

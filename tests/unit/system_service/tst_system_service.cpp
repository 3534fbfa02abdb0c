/*
 * Tests how SystemService reads, writes and keeps its preferences. Most cases build a service,
 * feed it a key/value map through applyStoredPreferences and read results back through field,
 * which turns a getter named by a string into a comparable QVariant. Write-back cases apply a
 * named mutation from actions to a service seeded from kBaseline and inspect what a
 * MemorySecureStore registered with PlatformPlugins received; cleanup unregisters the store after
 * every run. The instance tests need a process in which the singleton does not exist yet, and
 * drive start-up through a GatedStore whose read is held until open() is called.
 */
#include "common/safeplatformaccess.h"
#include "gated_store.h"
#include "memory_secure_store.h"
#include "platform/platform_plugins.h"
#include "src/notifications/notification_service.h"
#include "src/system/system_service.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

using namespace vantra;
using vantra::platform::MemorySecureStore;
using vantra::platform::PlatformPlugins;
using vantra::testing::GatedStore;

namespace {

// Writes the singleton into *out once getInstance completes; the tests keep the task alive and
// wait on the pointer.
QCoro::Task<void> fetchInstance(SystemService **out)
{
    *out = co_await SystemService::getInstance();
}

// Theme modes as the lowercase names the store holds, so data rows compare plain strings.
QString themeName(SystemService::ThemeMode mode)
{
    switch (mode) {
    case SystemService::ThemeMode::Light:
        return QStringLiteral("light");
    case SystemService::ThemeMode::Dark:
        return QStringLiteral("dark");
    case SystemService::ThemeMode::System:
        return QStringLiteral("system");
    }
    // Reached only for a value outside the three enumerators, which gives an empty string.
    return {};
}

// A field of the service by name, in a comparable form.
QVariant field(const SystemService &s, const QString &name)
{
    // Built once on first use; each entry reads one getter and wraps its result, so a data row can
    // name the field as a string.
    static const QHash<QString, std::function<QVariant(const SystemService &)>> fields {
        { QStringLiteral("themeMode"), [](auto &s) { return QVariant(themeName(s.themeMode())); } },
        { QStringLiteral("proxyAddress"), [](auto &s) { return QVariant(s.proxyAddress()); } },
        { QStringLiteral("rememberCredentials"), [](auto &s) { return QVariant(s.rememberCredentials()); } },
        { QStringLiteral("locale"),
            [](auto &s) {
                // An absent preference shows as "none", so rows can compare it with plain text.
                return QVariant(s.localePreference() ? s.localePreference()->name() : QStringLiteral("none"));
            } },
        { QStringLiteral("localeLanguage"),
            [](auto &s) {
                // Only the language code is compared, because QLocale resolves a language-only
                // name such as "de" to a full locale such as "de_DE".
                return QVariant(s.localePreference()
                        ? QLocale::languageToCode(s.localePreference()->language())
                        : QStringLiteral("none"));
            } },
        { QStringLiteral("loginName"), [](auto &s) { return QVariant(s.loginName()); } },
        { QStringLiteral("password"), [](auto &s) { return QVariant(s.password()); } },
        { QStringLiteral("apiBaseUrl"), [](auto &s) { return QVariant(s.apiBaseUrl()); } },
        { QStringLiteral("favoriteAreas"), [](auto &s) { return QVariant(s.getFavoriteAreas()); } },
        { QStringLiteral("showBreadcrumbs"), [](auto &s) { return QVariant(s.showBreadcrumbs()); } },
        { QStringLiteral("showPushNotifications"),
            [](auto &s) { return QVariant(s.showPushNotifications()); } },
        { QStringLiteral("colorStateChanges"), [](auto &s) { return QVariant(s.colorStateChanges()); } },
        { QStringLiteral("boldStateChanges"), [](auto &s) { return QVariant(s.boldStateChanges()); } },
        { QStringLiteral("stateChangeDuration"), [](auto &s) { return QVariant(s.stateChangeDuration()); } },
        { QStringLiteral("boldValueChanges"), [](auto &s) { return QVariant(s.boldValueChanges()); } },
        { QStringLiteral("animateValueChanges"), [](auto &s) { return QVariant(s.animateValueChanges()); } },
        { QStringLiteral("valueChangeDuration"), [](auto &s) { return QVariant(s.valueChangeDuration()); } },
    };
    // A misspelt field name in a data row stops here in debug builds; otherwise value() returns an
    // empty std::function, and calling it throws std::bad_function_call.
    Q_ASSERT(fields.contains(name));
    return fields.value(name)(s);
}

using Action = std::function<void(SystemService &)>;

const QHash<QString, Action> &actions()
{
    // Named mutations shared by write_backs and next_start; the action strings in their rows must
    // match these keys exactly.
    static const QHash<QString, Action> table {
        { QStringLiteral("theme dark"), [](auto &s) { s.setThemeMode(SystemService::ThemeMode::Dark); } },
        { QStringLiteral("theme system"), [](auto &s) { s.setThemeMode(SystemService::ThemeMode::System); } },
        { QStringLiteral("theme light"), [](auto &s) { s.setThemeMode(SystemService::ThemeMode::Light); } },
        { QStringLiteral("locale en_US"), [](auto &s) { s.setLocaleCode(QStringLiteral("en_US")); } },
        { QStringLiteral("locale de_DE"), [](auto &s) { s.setLocaleCode(QStringLiteral("de_DE")); } },
        { QStringLiteral("system language"), [](auto &s) { s.setLocalePreference(std::nullopt); } },
        { QStringLiteral("breadcrumbs on"), [](auto &s) { s.setShowBreadcrumbs(true); } },
        { QStringLiteral("breadcrumbs off"), [](auto &s) { s.setShowBreadcrumbs(false); } },
        { QStringLiteral("colour state changes off"), [](auto &s) { s.setColorStateChanges(false); } },
        { QStringLiteral("colour state changes on"), [](auto &s) { s.setColorStateChanges(true); } },
        { QStringLiteral("bold state changes off"), [](auto &s) { s.setBoldStateChanges(false); } },
        { QStringLiteral("bold value changes off"), [](auto &s) { s.setBoldValueChanges(false); } },
        { QStringLiteral("pulse value changes off"), [](auto &s) { s.setAnimateValueChanges(false); } },
        { QStringLiteral("state duration 45"), [](auto &s) { s.setStateChangeDuration(45); } },
        { QStringLiteral("value duration 5"), [](auto &s) { s.setValueChangeDuration(5); } },
        { QStringLiteral("value duration 10"), [](auto &s) { s.setValueChangeDuration(10); } },
        { QStringLiteral("mfa anna"), [](auto &s) { s.setMfaConfigured(true, QStringLiteral("anna")); } },
        { QStringLiteral("add favourite X"), [](auto &s) { s.addFavoriteArea(QStringLiteral("X")); } },
        { QStringLiteral("add favourite A"), [](auto &s) { s.addFavoriteArea(QStringLiteral("A")); } },
        { QStringLiteral("remove favourite A"), [](auto &s) { s.removeFavoriteArea(QStringLiteral("A")); } },
        { QStringLiteral("remove favourite Z"), [](auto &s) { s.removeFavoriteArea(QStringLiteral("Z")); } },
        { QStringLiteral("set LastLogin"),
            [](auto &s) {
                // A property outside the typed preferences, written under its raw key.
                s.setPropertyValue(QStringLiteral("LastLogin"), QStringLiteral("2025-03-03T14:07:55"));
            } },
        { QStringLiteral("delete LoginName"),
            [](auto &s) { s.deleteProperty(QStringLiteral("LoginName")); } },
    };
    return table;
}

// What the store holds before each write-back case.
const QMap<QString, QString> kBaseline {
    { QStringLiteral("UiTheme"), QStringLiteral("light") },
    { QStringLiteral("Locale"), QStringLiteral("de_DE") },
    { QStringLiteral("LoginName"), QStringLiteral("bob") },
    { QStringLiteral("FavoriteAreas"), QStringLiteral("A") },
};

// Turns C strings into a QStringList, for compact row literals.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

// Reads a flat list as key, value pairs; a trailing odd item is dropped, so { "a", "1", "b" }
// gives { a: "1" }.
QMap<QString, QString> pairs(const QStringList &list)
{
    QMap<QString, QString> map;
    for (int i = 0; i + 1 < list.size(); i += 2)
        map.insert(list.at(i), list.at(i + 1));
    return map;
}

} // namespace

class TestSystemService : public QObject {
    Q_OBJECT

private:
    // Holds LOCALAPPDATA for the whole run, so logs written by any test land in an existing
    // folder.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Logs into the temporary folder; the service address refuses at once.
        SafePlatform::overrideEnvironmentForTesting({ { QStringLiteral("LOCALAPPDATA"), m_dir.path() },
            { QStringLiteral("VANTRA_INSTANCE_URL"), QStringLiteral("https://127.0.0.1:9") } });
    }

    // Runs after each test function and each data row, so a store on a finished test's stack is
    // never left registered.
    void cleanup() { PlatformPlugins::instance().registerSecureStore(nullptr); }

    void fresh_installation()
    {
        // An empty map stands for a first start with nothing stored.
        SystemService service;
        QSignalSpy changed(&service, &SystemService::changed);
        service.applyStoredPreferences({});
        // One changed signal per apply, even when nothing was stored.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(service.themeMode(), SystemService::ThemeMode::Light); // no GUI: the platform reports light
        QVERIFY(!service.localePreference());
        QVERIFY(service.colorStateChanges());
        QVERIFY(service.boldStateChanges());
        QVERIFY(service.boldValueChanges());
        QVERIFY(service.animateValueChanges());
        QCOMPARE(service.stateChangeDuration(), 30);
        QCOMPARE(service.valueChangeDuration(), 10);
        QVERIFY(!service.showBreadcrumbs());
        QVERIFY(service.showPushNotifications());
        QVERIFY(!service.rememberCredentials());
        // With no APIBaseURL stored, the address comes from the VANTRA_INSTANCE_URL override.
        QCOMPARE(service.apiBaseUrl(), QStringLiteral("https://127.0.0.1:9"));
        QCOMPARE(service.getFavoriteAreas(), QStringList());
    }

    void reading_rules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // An invalid QVariant means the key is left out of the map altogether.
        const QVariant absent;
        // Adds a row named after the case, holding the key, the stored text, the field to read and
        // the expected value.
        auto row = [&](const char *name, const char *key, const QVariant &stored, const char *fieldName,
                       const QVariant &expected) {
            QTest::newRow(name) << QString::fromLatin1(key) << stored << QString::fromLatin1(fieldName)
                                << expected;
        };
        auto text = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
        // The service starts dark in every row, so "unchanged" shows as dark.
        row("theme absent", "UiTheme", absent, "themeMode", text("dark"));
        row("theme light", "UiTheme", text("light"), "themeMode", text("light"));
        row("theme dark", "UiTheme", text("dark"), "themeMode", text("dark"));
        // A stored "system" leaves the mode as it was, so the row still reads dark.
        row("theme system", "UiTheme", text("system"), "themeMode", text("dark"));
        row("theme abc", "UiTheme", text("abc"), "themeMode", text("dark"));
        // Theme names match case-sensitively: "Light" is unknown and ignored like "abc".
        row("theme Light", "UiTheme", text("Light"), "themeMode", text("dark"));
        row("proxy absent", "ProxyAddress", absent, "proxyAddress", text(""));
        row("proxy set", "ProxyAddress", text("proxy.example:3128"), "proxyAddress",
            text("proxy.example:3128"));
        row("proxy empty", "ProxyAddress", text(""), "proxyAddress", text(""));
        row("remember absent", "RememberCredentials", absent, "rememberCredentials", false);
        row("remember true", "RememberCredentials", text("true"), "rememberCredentials", true);
        row("remember false", "RememberCredentials", text("false"), "rememberCredentials", false);
        // Only the exact text "true" turns the flag on; "TRUE", other text and empty text give
        // false.
        row("remember TRUE", "RememberCredentials", text("TRUE"), "rememberCredentials", false);
        row("remember abc", "RememberCredentials", text("abc"), "rememberCredentials", false);
        row("remember empty", "RememberCredentials", text(""), "rememberCredentials", false);
        row("locale absent", "Locale", absent, "locale", text("none"));
        row("locale de_DE", "Locale", text("de_DE"), "locale", text("de_DE"));
        row("locale en_US", "Locale", text("en_US"), "locale", text("en_US"));
        row("locale de_AT", "Locale", text("de_AT"), "locale", text("de_AT"));
        // A language-only preference keeps German as its language.
        row("locale language only", "Locale", text("de"), "localeLanguage", text("de"));
        row("login absent", "LoginName", absent, "loginName", text(""));
        row("login set", "LoginName", text("anna@example.org"), "loginName", text("anna@example.org"));
        row("password absent", "Password", absent, "password", text(""));
        // Passwords are kept as stored, leading and trailing spaces and the comma included.
        row("password set", "Password", text(" p,w "), "password", text(" p,w "));
        row("url absent", "APIBaseURL", absent, "apiBaseUrl", text("https://127.0.0.1:9"));
        row("url set", "APIBaseURL", text("https://other.example/api"), "apiBaseUrl",
            text("https://other.example/api"));
        row("favourites absent", "FavoriteAreas", absent, "favoriteAreas", QStringList());
        row("favourites empty", "FavoriteAreas", text(""), "favoriteAreas", QStringList());
        // Favourites are stored as one comma-separated string.
        row("favourites one", "FavoriteAreas", text("09162000"), "favoriteAreas", list({ "09162000" }));
        row("favourites in order", "FavoriteAreas", text("b,a,c"), "favoriteAreas", list({ "b", "a", "c" }));
        // Duplicates are dropped, keeping the first occurrence's place: "b,a,b" reads as b, a.
        row("favourites as a set", "FavoriteAreas", text("b,a,b"), "favoriteAreas", list({ "b", "a" }));
        row("breadcrumbs absent", "ShowBreadcrumbs", absent, "showBreadcrumbs", false);
        row("breadcrumbs true", "ShowBreadcrumbs", text("true"), "showBreadcrumbs", true);
        row("breadcrumbs abc", "ShowBreadcrumbs", text("abc"), "showBreadcrumbs", false);
        // Push notifications default to on when the key is absent, yet any stored text other than
        // "true" turns them off.
        row("push absent", "ShowPushNotifications", absent, "showPushNotifications", true);
        row("push true", "ShowPushNotifications", text("true"), "showPushNotifications", true);
        row("push false", "ShowPushNotifications", text("false"), "showPushNotifications", false);
        row("push abc", "ShowPushNotifications", text("abc"), "showPushNotifications", false);
        row("push empty", "ShowPushNotifications", text(""), "showPushNotifications", false);
        // The four situation switches default to on, and only the exact text "false" turns one
        // off; each row name is the field name plus the case, e.g. "colorStateChanges abc".
        for (const auto &[key, name] : { std::pair { "SituationColorStateChanges", "colorStateChanges" },
                 std::pair { "SituationBoldStateChanges", "boldStateChanges" },
                 std::pair { "SituationBoldValueChanges", "boldValueChanges" },
                 std::pair { "SituationAnimateValueChanges", "animateValueChanges" } }) {
            const QByteArray prefix = QByteArray(name) + ' ';
            row(prefix + "absent", key, absent, name, true);
            row(prefix + "false", key, text("false"), name, false);
            row(prefix + "true", key, text("true"), name, true);
            row(prefix + "abc", key, text("abc"), name, true);
            row(prefix + "empty", key, text(""), name, true);
            row(prefix + "FALSE", key, text("FALSE"), name, true);
        }
        row("state duration absent", "SituationStateChangeDuration", absent, "stateChangeDuration", 30);
        row("state duration 45", "SituationStateChangeDuration", text("45"), "stateChangeDuration", 45);
        // Zero is accepted as a duration.
        row("state duration 0", "SituationStateChangeDuration", text("0"), "stateChangeDuration", 0);
        row("state duration abc", "SituationStateChangeDuration", text("abc"), "stateChangeDuration", 30);
        row("state duration empty", "SituationStateChangeDuration", text(""), "stateChangeDuration", 30);
        // Durations must be whole numbers; "12.5", empty or other text keep the default of 30.
        row("state duration 12.5", "SituationStateChangeDuration", text("12.5"), "stateChangeDuration", 30);
        row("value duration absent", "SituationValueChangeDuration", absent, "valueChangeDuration", 10);
        row("value duration 15", "SituationValueChangeDuration", text("15"), "valueChangeDuration", 15);
        row("value duration abc", "SituationValueChangeDuration", text("abc"), "valueChangeDuration", 10);
        // "1e3" is not read as a whole number, so the default of 10 stays.
        row("value duration 1e3", "SituationValueChangeDuration", text("1e3"), "valueChangeDuration", 10);
    }

    void reading_rules()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        SystemService service;
        // Set before applying, so a key that leaves the mode alone reads as dark, distinct from
        // the light platform default.
        service.setThemeMode(SystemService::ThemeMode::Dark);
        QMap<QString, QString> map;
        if (stored.isValid())
            map.insert(key, stored.toString());
        // The spy starts after setThemeMode, so it counts only the apply below.
        QSignalSpy changed(&service, &SystemService::changed);
        service.applyStoredPreferences(map);
        QCOMPARE(changed.size(), 1);
        // The leading :: selects the helper, since the local QString named field hides it.
        QCOMPARE(::field(service, field), expected);
    }

    void mfa_configured_keys()
    {
        SystemService service;
        // Each key names a login after the "MFAConfigured." prefix; only the value "true" marks
        // that login as configured.
        service.applyStoredPreferences({
            { QStringLiteral("MFAConfigured.anna@example.org"), QStringLiteral("true") },
            { QStringLiteral("MFAConfigured.bob"), QStringLiteral("false") },
            { QStringLiteral("MFAConfigured.carl"), QStringLiteral("abc") },
            { QStringLiteral("MFAConfigured.MFAConfigured.dora"), QStringLiteral("true") },
            { QStringLiteral("MFAConfiguredeve"), QStringLiteral("true") },
            { QStringLiteral("xMFAConfigured.fred"), QStringLiteral("true") },
        });
        QVERIFY(service.isMfaConfigured(QStringLiteral("anna@example.org")));
        QVERIFY(!service.isMfaConfigured(QStringLiteral("bob")));
        QVERIFY(!service.isMfaConfigured(QStringLiteral("carl")));
        // Only the first "MFAConfigured." goes; a key without it keeps its whole name.
        QVERIFY(service.isMfaConfigured(QStringLiteral("MFAConfigured.dora")));
        QVERIFY(!service.isMfaConfigured(QStringLiteral("dora")));
        QVERIFY(service.isMfaConfigured(QStringLiteral("MFAConfiguredeve")));
        QVERIFY(!service.isMfaConfigured(QStringLiteral("fred")));
        // A name with no key at all is not configured.
        QVERIFY(!service.isMfaConfigured(QStringLiteral("nobody")));
    }

    void write_backs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("written"); // key, value pairs; value "<deleted>" for a removed key
        QTest::addColumn<int>("notifications");
        // Each row lists what the store should receive and how many changed signals the action
        // emits.
        auto row = [](const char *action, std::initializer_list<const char *> written, int notifications) {
            QTest::newRow(action) << QString::fromLatin1(action) << list(written) << notifications;
        };
        row("theme dark", { "UiTheme", "dark" }, 1);
        row("theme system", { "UiTheme", "system" }, 1);
        // Setting the value the baseline already holds writes nothing and emits nothing.
        row("theme light", {}, 0);
        row("locale en_US", { "Locale", "en_US" }, 1);
        row("locale de_DE", {}, 0);
        // Dropping the locale preference deletes the Locale key instead of writing an empty value.
        row("system language", { "Locale", "<deleted>" }, 1);
        row("breadcrumbs on", { "ShowBreadcrumbs", "true" }, 1);
        row("breadcrumbs off", {}, 0);
        row("colour state changes off", { "SituationColorStateChanges", "false" }, 1);
        row("colour state changes on", {}, 0);
        row("bold state changes off", { "SituationBoldStateChanges", "false" }, 1);
        row("bold value changes off", { "SituationBoldValueChanges", "false" }, 1);
        row("pulse value changes off", { "SituationAnimateValueChanges", "false" }, 1);
        row("state duration 45", { "SituationStateChangeDuration", "45" }, 1);
        row("value duration 5", { "SituationValueChangeDuration", "5" }, 1);
        row("value duration 10", {}, 0);
        // Kept under the remembered login name, as stored by earlier versions.
        row("mfa anna", { "MFAConfigured.bob", "true" }, 1);
        // A new favourite is appended after the stored ones.
        row("add favourite X", { "FavoriteAreas", "A,X" }, 1);
        row("add favourite A", {}, 0);
        // Removing the last favourite writes an empty string; the key itself stays.
        row("remove favourite A", { "FavoriteAreas", "" }, 1);
        row("remove favourite Z", {}, 0);
        // Raw property writes and deletions reach the store but do not emit changed.
        row("set LastLogin", { "LastLogin", "2025-03-03T14:07:55" }, 0);
        row("delete LoginName", { "LoginName", "<deleted>" }, 0);
    }

    void write_backs()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, written);
        QFETCH(int, notifications);
        // A fresh store per row, seeded with the baseline, so rows cannot affect each other.
        MemorySecureStore store(kBaseline);
        PlatformPlugins::instance().registerSecureStore(&store);
        SystemService service;
        // The service starts from the same entries the store holds, so the two agree before the
        // action.
        service.applyStoredPreferences(store.entries());
        // The spy starts after the initial apply and counts only the action's signals.
        QSignalSpy changed(&service, &SystemService::changed);

        actions().value(action)(service);

        QCOMPARE(changed.size(), notifications);
        // Each key written or deleted counts as one store write, and the written list holds two
        // items per key.
        QCOMPARE(store.writeCount(), int(written.size() / 2));
        // The expected store is the baseline with each write applied: deleted keys removed, others
        // inserted or overwritten.
        QMap<QString, QString> expected = kBaseline;
        const auto writes = pairs(written);
        for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
            if (it.value() == QLatin1String("<deleted>"))
                expected.remove(it.key());
            else
                expected.insert(it.key(), it.value());
        }
        QCOMPARE(store.entries(), expected);
    }

    void next_start_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("system language is followed again") << QStringLiteral(
            "system language") << QStringLiteral("locale") << QVariant(QStringLiteral("none"));
        QTest::newRow("no favourites after the last was removed")
            << QStringLiteral("remove favourite A") << QStringLiteral("favoriteAreas")
            << QVariant(QStringList());
        QTest::newRow("state duration")
            << QStringLiteral("state duration 45") << QStringLiteral("stateChangeDuration") << QVariant(45);
        QTest::newRow("pulse off") << QStringLiteral("pulse value changes off")
                                   << QStringLiteral("animateValueChanges") << QVariant(false);
        QTest::newRow("dark theme") << QStringLiteral("theme dark") << QStringLiteral("themeMode")
                                    << QVariant(QStringLiteral("dark"));
        // "system" is written but not read back: the next start follows the platform.
        QTest::newRow("system theme") << QStringLiteral("theme system") << QStringLiteral("themeMode")
                                      << QVariant(QStringLiteral("light"));
    }

    void next_start()
    {
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        MemorySecureStore store(kBaseline);
        PlatformPlugins::instance().registerSecureStore(&store);
        {
            // The first service is destroyed at the end of this block, so the next one can only
            // learn what reached the store.
            SystemService first;
            first.applyStoredPreferences(store.entries());
            actions().value(action)(first);
        }
        SystemService next;
        next.applyStoredPreferences(store.entries());
        QCOMPARE(::field(next, field), expected);
    }

    void locale_change_signal()
    {
        SystemService service;
        QSignalSpy localeChanged(&service, &SystemService::localePreferenceChanged);
        // Setting the same code twice emits once, since the second call changes nothing.
        service.setLocaleCode(QStringLiteral("de_DE"));
        service.setLocaleCode(QStringLiteral("de_DE"));
        QCOMPARE(localeChanged.size(), 1);
        service.setLocalePreference(std::nullopt);
        QCOMPARE(localeChanged.size(), 2);
        // With no preference the code reads as an empty string.
        QCOMPARE(service.localeCode(), QString());
    }

    void remembered_credentials_data()
    {
        QTest::addColumn<QStringList>("before"); // remember, login, password
        QTest::addColumn<QStringList>("call");
        QTest::addColumn<QStringList>("written"); // key, value pairs in any order
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("notifications");
        // Each triple is the remember flag, the login name and the password.
        const QStringList nothing = list({ "false", "", "" });
        const QStringList remembered = list({ "true", "anna", "secret" });
        // Turning remembering on writes all three keys.
        QTest::newRow("remember for the first time")
            << nothing << remembered
            << list({ "RememberCredentials", "true", "Password", "secret", "LoginName", "anna" })
            << remembered << 1;
        // Forgetting writes empty values for login and password rather than deleting them.
        QTest::newRow("forget remembered credentials")
            << remembered << list({ "false", "anna", "secret" })
            << list({ "RememberCredentials", "false", "Password", "", "LoginName", "" }) << nothing << 1;
        // A call with the values already held writes nothing and emits nothing.
        QTest::newRow("same again") << remembered << remembered << QStringList {} << remembered << 0;
        QTest::newRow("new password")
            << remembered << list({ "true", "anna", "other" }) << list({ "Password", "other" })
            << list({ "true", "anna", "other" }) << 1;
        QTest::newRow("new login name")
            << remembered << list({ "true", "bert", "secret" }) << list({ "LoginName", "bert" })
            << list({ "true", "bert", "secret" }) << 1;
        QTest::newRow("both new") << remembered << list({ "true", "bert", "other" })
                                  << list({ "Password", "other", "LoginName", "bert" })
                                  << list({ "true", "bert", "other" }) << 1;
        QTest::newRow("not remembering, nothing stored")
            << nothing << list({ "false", "anna", "secret" }) << QStringList {} << nothing << 0;
        // With remembering off, a leftover login name or password is still cleared, and that
        // counts as a change.
        QTest::newRow("not remembering, a login name left over")
            << list({ "false", "anna", "" }) << list({ "false", "anna", "secret" })
            << list({ "LoginName", "" }) << nothing << 1;
        QTest::newRow("not remembering, a password left over")
            << list({ "false", "", "secret" }) << list({ "false", "anna", "secret" })
            << list({ "Password", "" }) << nothing << 1;
    }

    void remembered_credentials()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, call);
        QFETCH(QStringList, written);
        QFETCH(QStringList, after);
        QFETCH(int, notifications);
        // Empty fields of before are left out of the stored map, as if never written.
        QMap<QString, QString> stored { { QStringLiteral("RememberCredentials"), before.at(0) } };
        if (!before.at(1).isEmpty())
            stored.insert(QStringLiteral("LoginName"), before.at(1));
        if (!before.at(2).isEmpty())
            stored.insert(QStringLiteral("Password"), before.at(2));
        SystemService service;
        service.applyStoredPreferences(stored);
        // An empty store registered after the apply, so its entries are exactly what the call
        // writes.
        MemorySecureStore store;
        PlatformPlugins::instance().registerSecureStore(&store);
        QSignalSpy changed(&service, &SystemService::changed);

        // The flag is on only for the exact text "true" in the row.
        service.setRememberedCredentials(call.at(0) == QLatin1String("true"), call.at(1), call.at(2));

        QCOMPARE(changed.size(), notifications);
        // Compared as maps, so the order of the written pairs does not matter.
        QCOMPARE(store.entries(), pairs(written));
        QCOMPARE(store.writeCount(), int(written.size() / 2));
        // The service's own values afterwards, in the same triple form as the rows.
        QCOMPARE(
            QStringList({ service.rememberCredentials() ? QStringLiteral("true") : QStringLiteral("false"),
                service.loginName(), service.password() }),
            after);
    }

    void formats_data()
    {
        QTest::addColumn<QString>("preference"); // "" → none: follow the system (C here)
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("number"); // 1234567.5 in the decimal format
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("dd.MM.yyyy")
                                << QStringLiteral("de_DE") << QStringLiteral("1.234.567,5");
        // An empty number skips the number check for that locale; only the date format and locale
        // name are compared.
        QTest::newRow("German, Switzerland") << QStringLiteral("de_CH") << QStringLiteral("dd.MM.yyyy")
                                             << QStringLiteral("de_CH") << QString();
        // A language-only preference formats like de_DE.
        QTest::newRow("German, language only") << QStringLiteral("de") << QStringLiteral("dd.MM.yyyy")
                                               << QStringLiteral("de_DE") << QStringLiteral("1.234.567,5");
        QTest::newRow("English") << QStringLiteral("en_US") << QStringLiteral("yyyy-MM-dd")
                                 << QStringLiteral("en_US") << QStringLiteral("1,234,567.5");
        // French dates fall back to the year-first order, while decimals keep fr_FR.
        QTest::newRow("French") << QStringLiteral("fr_FR") << QStringLiteral("yyyy-MM-dd")
                                << QStringLiteral("fr_FR") << QString();
        // With no preference and a C system locale, decimals follow en_US.
        QTest::newRow("system C locale") << QString() << QStringLiteral("yyyy-MM-dd")
                                         << QStringLiteral("en_US") << QStringLiteral("1,234,567.5");
        // An unknown locale falls back to year-first dates and en_US decimals.
        QTest::newRow("unknown language") << QStringLiteral("xx_YY") << QStringLiteral("yyyy-MM-dd")
                                          << QStringLiteral("en_US") << QStringLiteral("1,234,567.5");
    }

    void formats()
    {
        QFETCH(QString, preference);
        QFETCH(QString, dateFormat);
        QFETCH(QString, decimal);
        QFETCH(QString, number);
        // The rows assume the test environment sets a C system locale; this check stops the row if
        // it does not.
        QCOMPARE(QLocale::system().name(), QStringLiteral("C")); // set by the test's environment
        SystemService service;
        service.setLocaleCode(preference);
        QCOMPARE(service.getDateFormat(), dateFormat);
        QCOMPARE(service.getDecimalFormat().name(), decimal);
        // 1234567.5 with one fraction digit, checked only where the row gives the expected text.
        if (!number.isEmpty())
            QCOMPARE(service.getDecimalFormat().toString(1234567.5, 'f', 1), number);
    }

    void push_registration()
    {
        // No push on the desktop: nothing is registered, so sign-out has nothing to deregister.
        SystemService service;
        QVERIFY(!platformSupportsPushNotifications());
        // waitFor runs each coroutine to its end; registration reports false and deregistration
        // true.
        QCOMPARE(QCoro::waitFor(service.registerDeviceForNotifications()), false);
        QCOMPARE(QCoro::waitFor(service.deregisterDeviceForNotifications()), true);
    }

    void instance_once()
    {
        // The singleton lives for the whole process, so this test runs only before any other has
        // created it.
        if (SystemService::instanceIfReady())
            QSKIP("needs a process of its own");
        // The gated store holds back its read until open(), so the test can look at start-up half
        // way through.
        GatedStore store({ { QStringLiteral("UiTheme"), QStringLiteral("dark") },
            { QStringLiteral("FavoriteAreas"), QStringLiteral("a,b") } });
        PlatformPlugins::instance().registerSecureStore(&store);

        // Two callers during start-up: one initialisation, one instance.
        SystemService *first = nullptr;
        SystemService *second = nullptr;
        // Both requests start before the store opens, so both wait on the same start-up.
        auto firstTask = fetchInstance(&first);
        auto secondTask = fetchInstance(&second);
        // One read only, even with two callers.
        QCOMPARE(store.readAllCalls, 1);
        QVERIFY(!SystemService::instanceIfReady());
        // Neither caller has an instance while the read is held.
        QVERIFY(!first && !second);

        // Opening the store lets start-up finish; QTRY_VERIFY spins the event loop until both
        // pointers are set.
        store.open();
        QTRY_VERIFY(first && second);
        QCOMPARE(first, second);
        QCOMPARE(SystemService::instanceIfReady(), first);
        // A store with a keyring keeps the settings.
        QVERIFY(first->settingsKept());
        // A second initialisation would read again, so the count must still be one.
        QCOMPARE(store.readAllCalls, 1);
        QCOMPARE(first->themeMode(), SystemService::ThemeMode::Dark);
        QCOMPARE(first->getFavoriteAreas(), list({ "a", "b" }));
        QCOMPARE(first->appVersion(), QStringLiteral("1.1.0"));
        QCOMPARE(first->buildNumber(), QStringLiteral("880"));

        // Scans the CA list of the process-wide default SSL configuration after start-up for a
        // certificate whose common name contains this text; the flag stays false if none does.
        bool trusted = false;
        for (const QSslCertificate &ca : QSslConfiguration::defaultConfiguration().caCertificates())
            trusted = trusted
                || ca.subjectInfo(QSslCertificate::CommonName)
                       .contains(QStringLiteral("Starfield Services Root Certificate Authority - G2"));
        QVERIFY(trusted);

        // Later callers get the same instance at once.
        SystemService *later = nullptr;
        // With the instance ready, the coroutine completes before fetchInstance returns, so the
        // pointer is set without any waiting.
        auto laterTask = fetchInstance(&later);
        QCOMPARE(later, first);
    }

    // Without a keyring the service says that nothing outlasts this run; it still reads what the
    // store holds for the run.
    void instance_without_keyring()
    {
        if (SystemService::instanceIfReady())
            QSKIP("needs a process of its own");
        GatedStore store({ { QStringLiteral("UiTheme"), QStringLiteral("dark") } });
        // persistent = false makes the store report no keyring; it is opened before registering,
        // so start-up reads it without waiting.
        store.persistent = false;
        store.open();
        PlatformPlugins::instance().registerSecureStore(&store);
        SystemService *service = nullptr;
        auto task = fetchInstance(&service);
        QTRY_VERIFY(service);
        QVERIFY(!service->settingsKept());
        QCOMPARE(service->themeMode(), SystemService::ThemeMode::Dark);
    }

    void instance_store_failure()
    {
        if (SystemService::instanceIfReady())
            QSKIP("needs a process of its own");
        GatedStore store({ { QStringLiteral("UiTheme"), QStringLiteral("dark") } });
        // failing makes the store's read fail, so start-up has to carry on without stored values.
        store.failing = true;
        store.open();
        PlatformPlugins::instance().registerSecureStore(&store);
        SystemService *service = nullptr;
        auto task = fetchInstance(&service);
        QTRY_VERIFY(service);
        // The preferences stay at their initial values; the rest of start-up goes on.
        QCOMPARE(service->themeMode(), SystemService::ThemeMode::Light);
        QCOMPARE(service->stateChangeDuration(), 30);
        // The log file name joins the log folder, "/Vantra-", today's date as yyyy-MM-dd and
        // ".log".
        QFile log(SystemService::getLogDir() + QStringLiteral("/Vantra-")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // The log must hold the start-up failure line directly followed by the store's error text;
        // on failure the whole log is printed.
        QVERIFY2(text.contains(QStringLiteral(" - Problem initializing system service\nstore unreadable\n")),
            qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestSystemService)
#include "tst_system_service.moc"

// Account settings: the record, its wire format, the requests and the account service.

#include "account_test_support.h"
#include "request_test_support.h"
#include "src/account/account_data.h"
#include "src/account/account_data_comparser.h"
#include "src/account/account_requests.h"
#include "src/account/account_service.h"
#include "src/system/system_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

HttpResponse response(int status, const QByteArray &body = {})
{
    HttpResponse r;
    r.statusCode = status;
    r.body = body;
    r.headers = { { "Content-Type", "application/json" } };
    return r;
}

QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// One choice of every transition of a block, as "mail/push" pairs in wire order.
QString choices(const AreaNotificationSettings &block)
{
    QStringList parts;
    for (const NotificationSettings *choice :
        { &block.notificationSettingsGreenToYellow, &block.notificationSettingsYellowToRed,
            &block.notificationSettingsGreenToRed, &block.notificationSettingsRedToYellow,
            &block.notificationSettingsYellowToGreen, &block.notificationSettingsRedToGreen })
        parts << QStringLiteral("%1%2").arg(choice->mail ? 'M' : '-').arg(choice->push ? 'P' : '-');
    return parts.join(QLatin1Char(' '));
}

const QString kDemo = QStringLiteral("demo@vantra.test");

} // namespace

class TestAccount : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::shared_ptr<ScriptedAccountApi> m_api;
    SignedInProvider *m_provider = nullptr;
    ManualTime m_time;
    int m_refreshes = 0;
    bool m_navigator = true;
    FakeUiPort m_ui;
    std::unique_ptr<AccountService> m_service;

    void makeService()
    {
        AccountService::Dependencies dependencies;
        dependencies.api = m_api;
        dependencies.provider = m_provider;
        dependencies.pause = m_time.pause();
        dependencies.schedule = m_time.schedule();
        dependencies.refreshSituation = [this] { ++m_refreshes; };
        dependencies.areaByCN = [](const QString &) -> Area * { return nullptr; };
        dependencies.navigatorAvailable = [this] { return m_navigator; };
        m_service = std::make_unique<AccountService>(dependencies);
    }

    void load()
    {
        runToEnd(m_service->init());
        QVERIFY(m_service->areSettingAvailable());
    }

    // Lets detached writes finish.
    void settle() { QTest::qWait(20); }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        UiPort::install(&m_ui);
    }

    void init()
    {
        m_api = std::make_shared<ScriptedAccountApi>();
        m_provider = new SignedInProvider;
        m_provider->signIn(kDemo);
        m_time = ManualTime();
        m_refreshes = 0;
        m_navigator = true;
        m_ui.snackbars.clear();
        makeService();
        m_log->mark();
    }

    void cleanup()
    {
        settle();
        m_service.reset();
        delete m_provider;
        m_provider = nullptr;
    }

    // --- record and wire format ---

    void devstack_document_round_trip()
    {
        const auto settings = AccountSettingsParser::parseText(kDevstackDocument);
        QVERIFY(settings);
        QCOMPARE(settings->strHome, std::optional<QString>("K:09162"));
        QCOMPARE(settings->systemNotificationSettings.systemMessages, NotificationSettings(true, false));
        QCOMPARE(settings->homeAreaNotificationSettings->strAreaCN, std::nullopt);
        QCOMPARE(choices(*settings->homeAreaNotificationSettings), "-P MP MP -- -- --");
        QCOMPARE(settings->areaNames(), (QList<QString> { "B:09", "L:DE" }));
        QCOMPARE(choices(*settings->areaNotificationSettings("B:09")), "-- MP MP MP -- M-");
        // Written back it says the same, and reads back to the same record.
        const QByteArray composed = AccountSettingsComposer::compose(*settings);
        QCOMPARE(object(composed), object(kDevstackDocument));
        const auto again = AccountSettingsParser::parseText(composed);
        QVERIFY(again && again->sameContent(*settings));
        QVERIFY(!m_log->text().contains("ERROR"));
    }

    void parse_faults_data()
    {
        QTest::addColumn<QByteArray>("json");
        auto replaced = [](const char *from, const char *to) {
            QByteArray doc = kDevstackDocument;
            const qsizetype at = doc.indexOf(from);
            Q_ASSERT(at >= 0);
            return doc.replace(at, qsizetype(qstrlen(from)), to);
        };
        QTest::newRow("mail as the text true") << replaced(
            R"("yellowToGreen":{"mail":true,"push":true})", R"("yellowToGreen":{"mail":"true","push":true})");
        QTest::newRow("push missing") << replaced(
            R"("systemMessages":{"mail":true,"push":false})", R"("systemMessages":{"mail":true})");
        QTest::newRow("system missing")
            << replaced(R"(,"system":{"systemMessages":{"mail":true,"push":false}})", "");
        QTest::newRow("homeArea null")
            << QByteArray(R"({"home":null,"notificationSubscriptions":{"homeArea":null,)"
                          R"("system":{"systemMessages":{"mail":true,"push":true}}}})");
        QTest::newRow("transition missing in an area")
            << replaced(R"("yellowToRed":{"mail":true,"push":true}}],)", R"("x":1}],)");
        QTest::newRow("areas an object")
            << replaced(R"("areas":[)", R"("areas":{"a":[)").replace(R"(}],"homeArea")", R"(}]},"homeArea")");
        QTest::newRow("home a number") << replaced(R"("home":"K:09162")", R"("home":9162)");
        QTest::newRow("area a number") << replaced(R"("area":"B:09")", R"("area":9)");
        QTest::newRow("subscriptions missing") << QByteArray(R"({"home":"K:09162"})");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray(R"({"home":)");
    }
    void parse_faults()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!AccountSettingsParser::parseText(json));
        const QString log = m_log->text();
        QVERIFY(log.contains("ERROR"));
        QVERIFY2(log.contains("Failed to parse account settings :\r\n"), qPrintable(log));
        // The offending document follows on the next line.
        const QString shown = QString::fromUtf8(json).left(12);
        QVERIFY2(log.contains("Failed to parse account settings :\r\n" + shown), qPrintable(log));
    }

    void parse_lenient()
    {
        // No "areas": an empty map. The home block's area name is taken as given.
        auto settings = AccountSettingsParser::parseText(
            R"({"home":null,"notificationSubscriptions":{"system":{"systemMessages":{"mail":false,"push":false}},)"
            R"("homeArea":{"area":"K:1","greenToYellow":{"mail":true,"push":true},"yellowToRed":{"mail":true,"push":true},)"
            R"("greenToRed":{"mail":true,"push":true},"redToYellow":{"mail":true,"push":true},)"
            R"("yellowToGreen":{"mail":true,"push":true},"redToGreen":{"mail":true,"push":true}}}})");
        QVERIFY(settings);
        QCOMPARE(settings->strHome, std::nullopt);
        QVERIFY(settings->getAllAreaNotificationSettings().isEmpty());
        QCOMPARE(settings->homeAreaNotificationSettings->strAreaCN, std::optional<QString>("K:1"));

        // Entries without area are skipped; a later entry of a name takes the first one's place.
        QByteArray doc = kDevstackDocument;
        const QByteArray lde = R"({"area":"L:DE",)";
        const QByteArray block
            = doc.mid(doc.indexOf(lde), doc.indexOf("}],\"homeArea\"") + 1 - doc.indexOf(lde));
        QByteArray later = block;
        later.replace(
            R"("greenToRed":{"mail":true,"push":true})", R"("greenToRed":{"mail":false,"push":false})");
        QByteArray later09 = later;
        later09.replace(lde, R"({"area":"B:09",)");
        QByteArray nameless = block;
        nameless.replace(lde, R"({"area":null,)");
        QByteArray absent = block;
        absent.replace(lde, "{");
        doc.replace("}],\"homeArea\"", "}," + nameless + "," + later09 + "," + absent + "],\"homeArea\"");
        settings = AccountSettingsParser::parseText(doc);
        QVERIFY(settings);
        QCOMPARE(settings->areaNames(), (QList<QString> { "B:09", "L:DE" }));
        QCOMPARE(settings->areaNotificationSettings("B:09")->notificationSettingsGreenToRed,
            NotificationSettings(false, false));
        QVERIFY(!m_log->text().contains("ERROR"));
    }

    void compose_new_record()
    {
        const AccountSettings fresh;
        const QByteArray choice = R"({"mail":true,"push":true})";
        const QByteArray area = R"({"area":null,"greenToYellow":)" + choice + R"(,"yellowToRed":)" + choice
            + R"(,"greenToRed":)" + choice + R"(,"redToYellow":)" + choice + R"(,"yellowToGreen":)" + choice
            + R"(,"redToGreen":)" + choice + "}";
        const QByteArray expected = R"({"home":null,"notificationSubscriptions":{"system":{"systemMessages":)"
            + choice + R"(},"homeArea":)" + area + R"(,"areas":[]}})";
        QCOMPARE(AccountSettingsComposer::compose(fresh), expected);

        // Names are escaped; areas in insertion order, each "area" first.
        AccountSettings named(QStringLiteral("K:\"1\""));
        named.addNewAreaNotificationSettings(QStringLiteral("Z"));
        named.addNewAreaNotificationSettings(QStringLiteral("A"));
        named.areaNotificationSettings("A")->notificationSettingsRedToGreen
            = NotificationSettings(false, true);
        const QByteArray text = AccountSettingsComposer::compose(named);
        const QByteArray start = "{\"home\":\"K:\\\"1\\\"\",\"notificationSubscriptions\":";
        const QByteArray firstArea = "\"areas\":[{\"area\":\"Z\",\"greenToYellow\":";
        const QByteArray secondArea = "},{\"area\":\"A\",";
        const QByteArray end = "\"redToGreen\":{\"mail\":false,\"push\":true}}]}}";
        QVERIFY(text.startsWith(start));
        QVERIFY(text.contains(firstArea));
        QVERIFY(text.contains(secondArea));
        QVERIFY(text.endsWith(end));
    }

    void set_home_area_drops_block()
    {
        auto settings = AccountSettingsParser::parseText(kDevstackDocument);
        QVERIFY(settings);
        settings->setHomeArea(QStringLiteral("B:09"));
        QCOMPARE(settings->strHome, std::optional<QString>("B:09"));
        QVERIFY(!settings->hasAreaNotificationSettings("B:09"));
        const QJsonObject written = object(AccountSettingsComposer::compose(*settings));
        QCOMPARE(written.value("home").toString(), "B:09");
        const auto areas = written.value("notificationSubscriptions").toObject().value("areas").toArray();
        QCOMPARE(areas.size(), 1);
        QCOMPARE(areas.at(0).toObject().value("area").toString(), "L:DE");
        // The home block keeps its own (absent) area name.
        QCOMPARE(settings->homeAreaNotificationSettings->strAreaCN, std::nullopt);
    }

    void add_replaces_in_place()
    {
        auto settings = AccountSettingsParser::parseText(kDevstackDocument);
        QVERIFY(settings);
        settings->addNewAreaNotificationSettings(QStringLiteral("B:09"));
        QCOMPARE(settings->areaNames(), (QList<QString> { "B:09", "L:DE" }));
        QCOMPARE(choices(*settings->areaNotificationSettings("B:09")), "MP MP MP MP MP MP");
        QCOMPARE(settings->areaNotificationSettings("B:09")->strAreaCN, std::optional<QString>("B:09"));
        settings->removeAreaNotificationSettings(QStringLiteral("nothing"));
        QCOMPARE(settings->getAllAreaNotificationSettings().size(), 2);
    }

    void clone_independent()
    {
        auto source = AccountSettingsParser::parseText(kDevstackDocument);
        QVERIFY(source);
        AccountSettings copy = source->clone();
        QVERIFY(copy.sameContent(*source));
        QCOMPARE(copy.systemNotificationSettings.systemMessages, NotificationSettings(true, false));
        QVERIFY(copy.homeAreaNotificationSettings != source->homeAreaNotificationSettings);
        copy.areaNotificationSettings("B:09")->notificationSettingsGreenToRed.mail = false;
        copy.homeAreaNotificationSettings->notificationSettingsYellowToRed.push = false;
        copy.systemNotificationSettings.systemMessages.push = true;
        copy.addNewAreaNotificationSettings("K:1");
        copy.setHomeArea("L:DE");
        QVERIFY(source->areaNotificationSettings("B:09")->notificationSettingsGreenToRed.mail);
        QVERIFY(source->homeAreaNotificationSettings->notificationSettingsYellowToRed.push);
        QVERIFY(!source->systemNotificationSettings.systemMessages.push);
        QCOMPARE(source->areaNames(), (QList<QString> { "B:09", "L:DE" }));
        QCOMPARE(source->strHome, std::optional<QString>("K:09162"));
    }

    // --- requests ---

    void request_urls()
    {
        SystemService system;
        system.applyStoredPreferences({ { "APIBaseURL", "https://api.example.org" }, { "Locale", "de_DE" } });
        const QString base = "https://api.example.org/clientv1";
        GetAccountSettingsRequest get(kDemo, &system);
        QCOMPARE(get.url(), base + "/users/demo%40vantra.test?locale=de-DE");
        QCOMPARE(get.httpMethod(), HttpMethod::Get);
        SetAccountSettingsRequest set("a/b?c#d@x.de", AccountSettings(), &system);
        QCOMPARE(set.url(), base + "/users/a%2Fb%3Fc%23d%40x.de?locale=de-DE");
        QCOMPARE(set.httpMethod(), HttpMethod::Put);
        QCOMPARE(set.body(), AccountSettingsComposer::compose(AccountSettings()));
        DeleteAllPushNotificationSubscriptionsRequest remove(&system);
        QCOMPARE(remove.url(), base + "/notifications/push/subscriptions?locale=de-DE");
        QCOMPARE(remove.httpMethod(), HttpMethod::Delete);
    }

    void request_status_rules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("200") << 200 << true << true << true;
        QTest::newRow("201") << 201 << false << true << false;
        QTest::newRow("204") << 204 << false << false << false;
        QTest::newRow("403") << 403 << false << false << false;
        QTest::newRow("404") << 404 << false << false << true;
        QTest::newRow("500") << 500 << false << false << false;
    }
    void request_status_rules()
    {
        QFETCH(int, status);
        QFETCH(bool, read);
        QFETCH(bool, written);
        QFETCH(bool, deleted);
        SystemService system;
        system.applyStoredPreferences({ { "APIBaseURL", "https://api.example.org" }, { "Locale", "en_US" } });
        GetAccountSettingsRequest get(kDemo, &system);
        get.handleResponse(response(status, kDevstackDocument));
        QCOMPARE(get.accountSettings().has_value(), read);
        SetAccountSettingsRequest set(kDemo, AccountSettings(), &system);
        set.handleResponse(response(status));
        QCOMPARE(set.success(), written);
        const QString line = "Invalid status code for " + set.url() + ": " + QString::number(status);
        QCOMPARE(m_log->text().contains(line), !written);
        DeleteAllPushNotificationSubscriptionsRequest remove(&system);
        remove.handleResponse(response(status));
        QCOMPARE(remove.success(), deleted);
    }

    void request_unreadable_document()
    {
        SystemService system;
        system.applyStoredPreferences({});
        GetAccountSettingsRequest get(kDemo, &system);
        get.handleResponse(response(200, R"({"home":"K:1"})"));
        QVERIFY(!get.accountSettings());
        QVERIFY(m_log->text().contains("Failed to parse account settings :\r\n{\"home\":\"K:1\"}"));
    }

    // --- account service ---

    void init_loads()
    {
        QSignalSpy changed(m_service.get(), &AccountService::changed);
        QVERIFY(!m_service->areSettingAvailable());
        QCOMPARE(m_service->getUserHomeCn(), std::nullopt);
        QVERIFY(!m_service->getAllAreaNotificationSettings());
        QVERIFY(!m_service->getHomeAreaNotificationSettings());
        load();
        QCOMPARE(m_api->calls, QStringList { "get " + kDemo });
        QCOMPARE(m_service->getUserHomeCn(), std::optional<QString>("K:09162"));
        QCOMPARE(m_service->getAllAreaNotificationSettings()->size(), 2);
        QVERIFY(m_service->hasAreaNotificationSettings("L:DE"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_time.pauses.isEmpty());
        // Home area set: no message.
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void init_waits_for_email()
    {
        m_provider->setEmail(std::nullopt);
        int waits = 0;
        m_time.onPause = [&] {
            if (++waits == 3)
                m_provider->setEmail(kDemo);
        };
        load();
        QCOMPARE(m_time.pauses, (QList<std::chrono::milliseconds>(3, std::chrono::milliseconds(100))));
        QCOMPARE(m_api->calls, QStringList { "get " + kDemo });
    }

    void init_gives_up_after_sign_out_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("provider signed out") << false;
        QTest::newRow("service reset") << true;
    }
    void init_gives_up_after_sign_out()
    {
        // Without an address the wait would never end; signing out ends it.
        QFETCH(bool, reset);
        m_provider->setEmail(QString());
        int waits = 0;
        m_time.onPause = [&] {
            if (++waits == 5) {
                if (reset)
                    m_service->reset();
                else
                    m_provider->signOut();
            }
        };
        runToEnd(m_service->init());
        QCOMPARE(waits, 5);
        QVERIFY(m_api->calls.isEmpty());
        QVERIFY(!m_service->areSettingAvailable());
    }

    void init_after_sign_out_is_dropped()
    {
        // The answer for the previous user arrives after the sign-out.
        m_api->latency = std::chrono::milliseconds(30);
        bool done = false;
        // The coroutine reaches `done` through the closure, so the closure must outlive it.
        auto body = [&]() -> QCoro::Task<void> {
            co_await m_service->init();
            done = true;
        };
        auto running = body();
        QTest::qWait(5);
        m_service->reset();
        QTRY_VERIFY(done);
        QVERIFY(!m_service->areSettingAvailable());
    }

    void init_failed_keeps_settings()
    {
        load();
        m_api->reachable = false;
        QSignalSpy changed(m_service.get(), &AccountService::changed);
        runToEnd(m_service->init());
        QVERIFY(m_service->areSettingAvailable());
        QCOMPARE(m_service->getUserHomeCn(), std::optional<QString>("K:09162"));
        QCOMPARE(changed.count(), 1);
    }

    void home_not_set_message()
    {
        m_api->stored = AccountSettingsComposer::compose(AccountSettings());
        QSignalSpy open(m_service.get(), &AccountService::openManageAccountPageRequested);
        load();
        QCOMPARE(m_ui.snackbars.size(), 1);
        const SnackbarSpec shown = m_ui.snackbars.first();
        QCOMPARE(shown.text, "Your home area is not set!");
        QCOMPARE(shown.actionLabel, "set it now");
        QCOMPARE(shown.durationMs, 8000);
        QVERIFY(shown.showCloseIcon);
        shown.action();
        QCOMPARE(open.count(), 1);
        // Only for a signed-in user.
        m_provider->signOut();
        shown.action();
        QCOMPARE(open.count(), 1);

        // Without the root navigator there is no message.
        m_navigator = false;
        m_ui.snackbars.clear();
        runToEnd(m_service->init());
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void set_user_home()
    {
        // Before the settings are there: false, and nothing is sent.
        QVERIFY(!runToEnd(m_service->setUserHome("B:09")));
        QVERIFY(m_api->calls.isEmpty());

        load();
        QVERIFY(runToEnd(m_service->setUserHome("B:09")));
        QCOMPARE(m_service->getUserHomeCn(), std::optional<QString>("B:09"));
        QVERIFY(!m_service->hasAreaNotificationSettings("B:09"));
        QCOMPARE(object(m_api->stored).value("home").toString(), "B:09");
        // The situation follows 10 s later.
        QCOMPARE(m_time.scheduled.size(), 1);
        QCOMPARE(m_time.scheduled.first().first, std::chrono::milliseconds(10000));
        QCOMPARE(m_refreshes, 0);
        m_time.runScheduled();
        QCOMPARE(m_refreshes, 1);

        // A failed write keeps the new home locally and refreshes nothing.
        m_api->reachable = false;
        QVERIFY(!runToEnd(m_service->setUserHome("L:DE")));
        QCOMPARE(m_service->getUserHomeCn(), std::optional<QString>("L:DE"));
        QVERIFY(m_time.scheduled.isEmpty());

        // A sign-out before the refresh is due: nothing of it runs for the next user.
        m_api->reachable = true;
        QVERIFY(runToEnd(m_service->setUserHome("L:DE")));
        m_service->reset();
        m_time.runScheduled();
        QCOMPARE(m_refreshes, 1);
    }

    void write_without_email()
    {
        load();
        m_provider->setEmail(QString());
        m_service->cacheUserSettings();
        QVERIFY(!runToEnd(m_service->persistUserSettings()));
        QCOMPARE(m_api->count("set "), 0);
        QVERIFY(m_service->hasUnsavedChanges());
        // Without settings persisting fails too.
        m_service->reset();
        QVERIFY(!runToEnd(m_service->persistUserSettings()));
    }

    void add_and_remove_write_at_once()
    {
        load();
        QSignalSpy changed(m_service.get(), &AccountService::changed);
        m_service->addAreaNotificationSettings("K:1");
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_service->hasUnsavedChanges());
        QTRY_VERIFY(!m_service->hasUnsavedChanges());
        QCOMPARE(m_api->count("set "), 1);
        const auto stored = AccountSettingsParser::parseText(m_api->stored);
        QCOMPARE(stored->areaNames(), (QList<QString> { "B:09", "L:DE", "K:1" }));
        QCOMPARE(choices(*stored->areaNotificationSettings("K:1")), "MP MP MP MP MP MP");
        m_service->removeAreaNotificationSettings("B:09");
        QTRY_COMPARE(m_api->count("set "), 2);
        QTRY_VERIFY(!m_service->hasUnsavedChanges());
        QCOMPARE(
            AccountSettingsParser::parseText(m_api->stored)->areaNames(), (QList<QString> { "L:DE", "K:1" }));
    }

    void offline_changes_one_snapshot()
    {
        load();
        const AccountSettings saved = m_service->accountSettings()->clone();
        m_api->reachable = false;
        m_service->addAreaNotificationSettings("K:1");
        settle();
        m_service->removeAreaNotificationSettings("L:DE");
        settle();
        QCOMPARE(m_api->count("set "), 2);
        QVERIFY(m_service->hasUnsavedChanges());
        // The snapshot is the state before the first change.
        QVERIFY(m_service->unsavedSnapshot()->sameContent(saved));
        QCOMPARE(m_service->accountSettings()->areaNames(), (QList<QString> { "B:09", "K:1" }));
        QSignalSpy changed(m_service.get(), &AccountService::changed);
        m_service->revertUnsavedUserSettings();
        QVERIFY(m_service->accountSettings()->sameContent(saved));
        QVERIFY(!m_service->hasUnsavedChanges());
        QCOMPARE(changed.count(), 0);
        // Without a snapshot nothing changes.
        m_service->getHomeAreaNotificationSettings()->notificationSettingsRedToGreen.mail = true;
        const AccountSettings now = m_service->accountSettings()->clone();
        m_service->revertUnsavedUserSettings();
        QVERIFY(m_service->accountSettings()->sameContent(now));
    }

    void later_change_stays_unsaved()
    {
        // A write succeeds while a newer change is already made, whose own write then fails.
        load();
        m_api->latency = std::chrono::milliseconds(30);
        m_api->failingWrites = { 2 };
        m_service->addAreaNotificationSettings("K:1");
        QTest::qWait(5);
        m_service->addAreaNotificationSettings("K:2");
        QTRY_COMPARE(m_api->count("set "), 2);
        QTest::qWait(80);
        const auto server = AccountSettingsParser::parseText(m_api->stored);
        QVERIFY(server->hasAreaNotificationSettings("K:1") && !server->hasAreaNotificationSettings("K:2"));
        // Still unsaved; going back returns to what the server has.
        QVERIFY(m_service->hasUnsavedChanges());
        QVERIFY(m_service->unsavedSnapshot()->sameContent(*server));
        m_service->revertUnsavedUserSettings();
        QVERIFY(m_service->accountSettings()->sameContent(*server));
    }

    void snapshot_taken_once()
    {
        load();
        m_service->cacheUserSettings();
        m_service->getHomeAreaNotificationSettings()->notificationSettingsGreenToRed.mail = false;
        m_service->cacheUserSettings();
        QVERIFY(
            m_service->unsavedSnapshot()->homeAreaNotificationSettings->notificationSettingsGreenToRed.mail);
        QVERIFY(runToEnd(m_service->persistUserSettings()));
        QVERIFY(!m_service->hasUnsavedChanges());
        QVERIFY(!AccountSettingsParser::parseText(m_api->stored)
                     ->homeAreaNotificationSettings->notificationSettingsGreenToRed.mail);
    }

    void reset_forgets_everything()
    {
        load();
        m_api->reachable = false;
        m_service->addAreaNotificationSettings("K:1");
        settle();
        QVERIFY(m_service->hasUnsavedChanges());
        m_service->reset();
        QVERIFY(!m_service->areSettingAvailable());
        QVERIFY(!m_service->hasUnsavedChanges());
        QCOMPARE(m_service->getUserHomeCn(), std::nullopt);
        // Changes without settings are ignored.
        m_service->addAreaNotificationSettings("K:2");
        m_service->cacheUserSettings();
        QVERIFY(!m_service->hasUnsavedChanges());
        QVERIFY(!m_service->hasAreaNotificationSettings("K:2"));
    }
};

QTEST_MAIN(TestAccount)
#include "tst_account.moc"

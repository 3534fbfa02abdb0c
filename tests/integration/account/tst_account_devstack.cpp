// Account settings against the dev stack's service API: the wire format both ways, the account
// service's writes, the home area and the push subscription deletion.

#include "authentication/authentication_service.h"
#include "common/dialog.h"
#include "common/safeplatformaccess.h"
#include "devstack_fixture.h"
#include "run_to_end.h"
#include "src/account/account_data_comparser.h"
#include "src/account/account_requests.h"
#include "src/account/account_service.h"
#include "src/system/system_service.h"
#include "token_provider.h"

#include <QJsonArray>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kDemo = QStringLiteral("demo@vantra.test");
// A second user whose document the signed-in demo user may neither read nor write.
const QString kMember = QStringLiteral("member@vantra.test");

// Closes every dialog at once with an empty result and collects snackbar texts, so a test can
// compare the messages shown.
class SnackbarRecorder : public UiPort {
public:
    void presentDialog(DialogRequest *request) override { request->finish(QVariant()); }
    bool presentSnackbar(const SnackbarSpec &spec, QObject *) override
    {
        texts << spec.text;
        return true;
    }
    bool hasRootMessenger() const override { return true; }
    QStringList texts;
};

} // namespace

class TestAccountDevstack : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_logDir;
    DevstackFixture m_devstack;
    SystemService m_system;
    // Created once in initTestCase and handed to the authentication service; init signs it in
    // again for each test.
    TokenProvider *m_provider = nullptr;
    SnackbarRecorder m_ui;
    std::unique_ptr<AccountService> m_service;
    // Work the service schedules is queued here instead of run after its delay, so a test decides
    // when it runs (home_area runs it by hand).
    QList<std::function<void()>> m_scheduled;
    int m_refreshes = 0;

    // Reads the stored account document straight from the service API, without the client's
    // parser, as the reference the client's results are compared with.
    QJsonObject serverDocument(const QString &email = kDemo)
    {
        return m_devstack.api("GET", "/users/" + email, m_provider->token).object();
    }
    // The area names of the subscriptions in the server document, in the server's order.
    QStringList serverAreas()
    {
        QStringList names;
        for (const QJsonValue &area :
            serverDocument().value("notificationSubscriptions").toObject().value("areas").toArray())
            names << area.toObject().value("area").toString();
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        // Integration runs keep the program's files for the secrets audit (cmake/VantraTesting.cmake).
        m_logDir.setAutoRemove(qEnvironmentVariableIsEmpty("VANTRA_AUDIT_DIR"));
        QHash<QString, QString> env;
        const auto system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            env.insert(key, system.value(key));
        // The program's files go to the temporary directory, which is kept when an audit directory
        // is set.
        env.insert("LOCALAPPDATA", m_logDir.path());
        SafePlatform::overrideEnvironmentForTesting(env);
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The dev stack's CA joins the default TLS configuration before any request, so later
        // requests accept the stack's certificate.
        tls.addCaCertificates(QSslCertificate::fromPath(m_devstack.caPath()));
        QSslConfiguration::setDefaultConfiguration(tls);
        m_system.applyStoredPreferences({ { "APIBaseURL", m_devstack.baseUrl() }, { "Locale", "en_US" } });
        m_provider = new TokenProvider();
        AuthenticationService::installInstance(m_provider);
        UiPort::install(&m_ui);
    }

    void init()
    {
        // A reset server, no faults, a fresh sign-in and a new service give each test the same
        // starting point.
        QVERIFY(m_devstack.resetState());
        QVERIFY(m_devstack.clearFaults());
        const QByteArray token = m_devstack.signIn(kDemo);
        QVERIFY2(!token.isEmpty(), qPrintable(m_devstack.lastError()));
        m_provider->signInSilently(kDemo, token);
        m_ui.texts.clear();
        m_scheduled.clear();
        m_refreshes = 0;
        AccountService::Dependencies dependencies;
        dependencies.api = std::make_shared<QelAccountApi>(&m_system);
        dependencies.provider = m_provider;
        dependencies.schedule = [this](std::chrono::milliseconds, std::function<void()> work) {
            m_scheduled << std::move(work);
        };
        dependencies.refreshSituation = [this] { ++m_refreshes; };
        // No area objects are known to the service in these tests.
        dependencies.areaByCN = [](const QString &) -> Area * { return nullptr; };
        dependencies.navigatorAvailable = [] { return true; };
        m_service = std::make_unique<AccountService>(dependencies);
    }

    void cleanup()
    {
        // Lets pending events and replies of the test be handled before the service is destroyed.
        QTest::qWait(50);
        m_service.reset();
    }

    void document_round_trip()
    {
        const QJsonObject served = serverDocument();
        QVERIFY(!served.isEmpty());
        GetAccountSettingsRequest get(kDemo, &m_system);
        runToEnd(get.run());
        QCOMPARE(get.statusCode(), 200);
        QVERIFY(get.accountSettings());
        QCOMPARE(get.accountSettings()->strHome, std::optional<QString>(served.value("home").toString()));
        // Composing the parsed settings gives back exactly the served object, so nothing is lost
        // or added on the way through the parser.
        QCOMPARE(QJsonDocument::fromJson(AccountSettingsComposer::compose(*get.accountSettings())).object(),
            served);
        // Written back unchanged, the server keeps the same document.
        SetAccountSettingsRequest set(kDemo, *get.accountSettings(), &m_system);
        runToEnd(set.run());
        QVERIFY(set.success());
        QCOMPARE(serverDocument(), served);
    }

    void another_users_settings()
    {
        GetAccountSettingsRequest get(kMember, &m_system);
        runToEnd(get.run());
        // Another user's document: 403 and no settings; writing empty settings there fails as
        // well.
        QCOMPARE(get.statusCode(), 403);
        QVERIFY(!get.accountSettings());
        SetAccountSettingsRequest set(kMember, AccountSettings(), &m_system);
        runToEnd(set.run());
        QVERIFY(!set.success());
    }

    void service_changes_reach_the_server()
    {
        runToEnd(m_service->init());
        QVERIFY(m_service->areSettingAvailable());
        const QStringList before = serverAreas();
        QVERIFY(!before.contains("K:05334"));
        m_service->addAreaNotificationSettings("K:05334");
        // The addition is saved without an explicit persist; the test waits up to 10 s, then the
        // new area is the last one on the server.
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->hasUnsavedChanges(), 10000);
        QCOMPARE(serverAreas(), before + QStringList { "K:05334" });

        // A level change in place, saved when the page leaves.
        m_service->cacheUserSettings();
        auto block = m_service->accountSettings()->areaNotificationSettings("K:05334");
        block->notificationSettingsGreenToYellow = NotificationSettings(false, false);
        QVERIFY(runToEnd(m_service->persistUserSettings()));
        const QJsonArray areas
            = serverDocument().value("notificationSubscriptions").toObject().value("areas").toArray();
        // The area added above is the last entry, so its greenToYellow mail flag must now be
        // false.
        QCOMPARE(areas.last().toObject().value("greenToYellow").toObject().value("mail").toBool(), false);

        m_service->removeAreaNotificationSettings("K:05334");
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->hasUnsavedChanges(), 10000);
        QCOMPARE(serverAreas(), before);
    }

    void home_area()
    {
        runToEnd(m_service->init());
        QVERIFY(serverAreas().contains("B:09"));
        QVERIFY(runToEnd(m_service->setUserHome("B:09")));
        QCOMPARE(serverDocument().value("home").toString(), "B:09");
        // Once B:09 is the home area, it is no longer among the area subscriptions.
        QVERIFY(!serverAreas().contains("B:09"));
        // The areas list marks the new home area once the situation refreshes.
        QCOMPARE(m_scheduled.size(), 1);
        m_scheduled.takeFirst()();
        QCOMPARE(m_refreshes, 1);
        const auto areas = m_devstack.api("GET", "/areas", m_provider->token).object();
        QCOMPARE(areas.value("home").toString(), "B:09");
    }

    void user_without_home()
    {
        // Signs in as the member, a user with no home area set.
        m_provider->signInSilently(kMember, m_devstack.signIn(kMember));
        runToEnd(m_service->init());
        QVERIFY(m_service->areSettingAvailable());
        QCOMPARE(m_service->getUserHomeCn(), std::nullopt);
        QCOMPARE(m_ui.texts, QStringList { "Your home area is not set!" });
    }

    void failed_write_stays_unsaved()
    {
        runToEnd(m_service->init());
        const QJsonObject saved = serverDocument();
        // Every PUT to the demo user's document answers 503 until the fault is cleared.
        QVERIFY(m_devstack.injectFault(
                    { { "path", "/clientv1/users/" + kDemo }, { "method", "PUT" }, { "status", 503 } })
            > 0);
        m_service->addAreaNotificationSettings("K:05334");
        m_service->removeAreaNotificationSettings("L:DE");
        // Both writes answered.
        const QString put = "PUT /clientv1/users/" + kDemo;
        // Waits until the stack has counted both PUTs, then 200 ms more for the service to handle
        // the answers.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_devstack.counters().value("requestsByMethod").toObject().value(put).toInt() >= 2, 10000);
        QTest::qWait(200);
        QVERIFY(m_service->hasUnsavedChanges());
        QCOMPARE(serverDocument(), saved);
        // With the fault still in place, persisting fails; the revert then restores the document
        // the server holds.
        QVERIFY(!runToEnd(m_service->persistUserSettings()));
        m_service->revertUnsavedUserSettings();
        QCOMPARE(
            QJsonDocument::fromJson(AccountSettingsComposer::compose(*m_service->accountSettings())).object(),
            saved);
        // Once the service answers again, the next write succeeds.
        QVERIFY(m_devstack.clearFaults());
        m_service->cacheUserSettings();
        // After the fault is cleared, persisting the reverted settings succeeds and nothing is
        // left unsaved.
        QVERIFY(runToEnd(m_service->persistUserSettings()));
        QVERIFY(!m_service->hasUnsavedChanges());
    }

    void delete_push_subscriptions()
    {
        DeleteAllPushNotificationSubscriptionsRequest first(&m_system);
        runToEnd(first.run());
        QCOMPARE(first.statusCode(), 200);
        QVERIFY(first.success());
        // Nothing left: 404, still a success.
        DeleteAllPushNotificationSubscriptionsRequest second(&m_system);
        runToEnd(second.run());
        // The second deletion answers 404, yet success() is true.
        QCOMPARE(second.statusCode(), 404);
        QVERIFY(second.success());
    }
};

QTEST_GUILESS_MAIN(TestAccountDevstack)
#include "tst_account_devstack.moc"

// A remembered session through the product's encrypted secure-store file, so that the secrets audit
// also covers that file: sign-in with SMS code and remembered credentials, an authenticator set up, a
// token renewal and a restore after a restart. The audit scan checks the folder this leaves.
#include "auth_test_support.h"
#include "devstack_fixture.h"
#include "encrypted_file_store.h"
#include "platform/platform_plugins.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/authentication/cognito_user_custom_additions.h"
#include "src/authentication/userpool/cognito_user.h"
#include "src/system/system_service.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

using namespace vantra;
using namespace vantra::testing;

namespace {

const QString kSms = QStringLiteral("sms@vantra.test");

} // namespace

class TestSecretsAuditSession : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DevstackFixture> m_devstack;
    std::unique_ptr<platform::EncryptedFileStore> m_store;
    FakeClock m_clock;
    SystemService *m_system = nullptr;
    CognitoACIDAuthenticationProvider *m_provider = nullptr;

    QString latestSmsCode()
    {
        QString code;
        for (const QJsonValue &m : m_devstack->admin("GET", QStringLiteral("idp/outbox")).json().array())
            if (m.toObject().value(QStringLiteral("purpose")).toString() == QLatin1String("mfa"))
                code = m.toObject().value(QStringLiteral("code")).toString();
        return code;
    }

    void restart()
    {
        // Earlier providers stay alive: tasks started by them may still be finishing.
        m_provider = new CognitoACIDAuthenticationProvider(m_system, this);
        AuthenticationService::installInstance(m_provider);
    }

private slots:
    void initTestCase()
    {
        const QString audit = qEnvironmentVariable("VANTRA_AUDIT_DIR");
        if (audit.isEmpty())
            QSKIP("runs under ctest only, which gives it the audit folder");
        m_devstack = std::make_unique<DevstackFixture>();
        QVERIFY2(m_devstack->start(), qPrintable(m_devstack->lastError()));
        // The program's own folders (logs, application data) stay as ctest sets them: in the audit folder.
        QHash<QString, QString> env = SafePlatform::environment();
        env.insert(QStringLiteral("VANTRA_INSTANCE_URL"), m_devstack->baseUrl());
        env.insert(QStringLiteral("VANTRA_EXTRA_CA_FILE"), m_devstack->caPath());
        env.insert(QStringLiteral("VANTRA_IDP_ENDPOINT"), m_devstack->idpEndpoint());
        SafePlatform::overrideEnvironmentForTesting(env);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY2(folder.startsWith(audit), qPrintable(folder));
        m_store = std::make_unique<platform::EncryptedFileStore>(
            std::make_unique<platform::MemoryKeyProvider>(QByteArray(32, '\x5a')), folder);
        platform::PlatformPlugins::instance().registerSecureStore(m_store.get());
        m_system = runToEnd(SystemService::getInstance());
        QVERIFY(m_system);
        SessionClock::install(&m_clock);
    }

    void remembered_session()
    {
        restart();
        runToEnd(m_provider->authenticate(kSms, DevstackFixture::fixturePassword(kSms), true));
        QCOMPARE(m_provider->pendingMfaType(), MfaType::SMS);
        runToEnd(m_provider->sendMfaCode(latestSmsCode()));
        QVERIFY(m_provider->isAuthenticated());

        // An authenticator set up: its secret passes through the program.
        const std::optional<QString> secret = runToEnd(m_provider->getSoftwareTokenSecret());
        QVERIFY(secret && !secret->isEmpty());

        // Renewal once the access token nears its end, then a restore after a restart.
        QVERIFY(m_devstack->advanceClock(1000));
        const auto session = m_provider->currentUser()->signInUserSession();
        QVERIFY(session);
        m_clock.setSeconds(session->accessToken().expiration() - 10);
        QVERIFY(runToEnd(m_provider->getApiToken()));
        restart();
        runToEnd(m_provider->tryReauthenticate());
        QVERIFY(m_provider->isAuthenticated());

        runToEnd(m_store->flush());
        QVERIFY(m_store->isPersistent());
        QVERIFY(QFileInfo(m_store->filePath()).size() > 0);

        // From here on the scan must find a ledger: a sign-in happened in this run.
        QFile marker(qEnvironmentVariable("VANTRA_AUDIT_DIR") + QStringLiteral("/signed-in"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
};

QTEST_GUILESS_MAIN(TestSecretsAuditSession)
#include "tst_secrets_audit_session.moc"

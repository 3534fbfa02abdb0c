/*
 * Integration tests of the sign-in provider against the dev stack's identity pool, run with a real
 * network client but a fake computer clock and an in-memory secure store. init resets the pool,
 * its clock and settings, clears the store's pool entries and remembered credentials, and builds a
 * fresh provider with restart(). Each test then drives the provider through sign-in, MFA
 * challenges, password reset, renewal, restore, sign-out or error mapping. It checks the outcome
 * in the store, in the pool's request log (read through operations()), in the provider's state and
 * in the changed signal. passTime moves the pool's clock and m_clock together, and m_clock.pauses
 * records the waits of retries and polling. Every password, code, token and secret a test handles
 * is added to m_watch, and cleanupTestCase fails if any of them appears in the log.
 */
#include "auth_test_support.h"
#include "authentication/authentication_exceptions.h"
#include "devstack_fixture.h"
#include "memory_secure_store.h"
#include "platform/platform_plugins.h"
#include "src/account/account_service.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/authentication/cognito_user_custom_additions.h"
#include "src/authentication/userpool/cognito_client_exceptions.h"
#include "src/authentication/userpool/cognito_user.h"
#include "src/authentication/userpool/cognito_user_pool.h"
#include "src/requests/qel_api_requests.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"
#include "totp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <openssl/evp.h>
#include <openssl/hmac.h>

using namespace vantra;
using namespace vantra::testing;
using userpool::CognitoClientException;
using namespace std::chrono_literals;

namespace {

const QString kDemo = QStringLiteral("demo@vantra.test");
const QString kSms = QStringLiteral("sms@vantra.test");
const QString kTotp = QStringLiteral("totp@vantra.test");
const QString kUnconfirmed = QStringLiteral("unconfirmed@vantra.test");
const QString kNewpass = QStringLiteral("newpass@vantra.test");
const QString kReset = QStringLiteral("reset@vantra.test");
const QString kDisabled = QStringLiteral("disabled@vantra.test");
// The client id the dev stack's pool is set up with; pool_errors and the direct pool requests
// below send it as ClientId.
const QString kClientId = QStringLiteral("5vantradevclientid0000000");
// Every token entry in the secure store starts with this prefix, made of a fixed text and the
// client id; kLastAuthUser and tokenKey build on it.
const QString kPrefix = QStringLiteral("CognitoIdentityServiceProvider.5vantradevclientid0000000");
const QString kLastAuthUser = kPrefix + QStringLiteral(".LastAuthUser");

// Builds the store key of one token item of a user: prefix, user name and item joined by dots. For
// example, tokenKey(name, "idToken") gives kPrefix + "." + name + ".idToken". The name is used
// exactly as given, so a mixed-case name gives a different key.
QString tokenKey(const QString &user, const char *item)
{
    return kPrefix + QLatin1Char('.') + user + QLatin1Char('.') + QLatin1String(item);
}

// Gives a six-digit code that is sure to differ from the given one: it adds 1 modulo 1000000 and
// pads with zeros to six digits. For example, "123456" becomes "123457", "999999" wraps to
// "000000", and "012345" becomes "012346".
QString otherCode(const QString &code)
{
    return QStringLiteral("%1").arg((code.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
}

// GET /areas with whatever Authorization the provider supplies.
class AreasRequest : public AbstractQelRequest {
public:
    // A plain service request to /areas with no handling of its own; tests read only its status
    // code, which shows whether the provider supplied a token the service accepts.
    explicit AreasRequest(SystemService *system)
        : AbstractQelRequest(QStringLiteral("/areas"), system)
    {
    }

protected:
    void handleResponse(const HttpResponse &) override { }
};

// Answers every connection with bytes that are not TLS.
class NotTlsServer : public QTcpServer {
public:
    NotTlsServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection in a loop, because one newConnection signal can
            // stand for several. Each client gets a plain HTTP answer instead of a TLS handshake,
            // and then the connection is closed.
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno");
                socket->disconnectFromHost();
            }
        });
    }
};

} // namespace

class TestAuthenticationDevstack : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and kept for the whole run, so secrets added in any test are checked
    // together in cleanupTestCase.
    std::unique_ptr<SecretWatch> m_watch;
    std::unique_ptr<DevstackFixture> m_devstack;
    // The secure store the provider writes to; it is registered with the platform plugins in
    // initTestCase, and tests read its entries() directly to check keys and values.
    platform::MemorySecureStore m_store;
    // Installed as the session clock; micros is the computer's time in microseconds and pauses
    // lists every wait the code asked for, so retries and polling show up without real waiting.
    FakeClock m_clock;
    SystemService *m_system = nullptr;
    // The provider currently in use; restart() replaces it, and earlier providers stay children of
    // the test object.
    CognitoACIDAuthenticationProvider *m_provider = nullptr;

    // A provider as after a restart of the program: nothing in memory, the same secure store.
    CognitoACIDAuthenticationProvider *restart()
    {
        // Earlier providers stay alive: tasks started by them may still be finishing.
        m_provider = new CognitoACIDAuthenticationProvider(m_system, this);
        // Installing the new provider makes every service that asks the authentication service for
        // its instance use this one.
        AuthenticationService::installInstance(m_provider);
        return m_provider;
    }

    // The pool's log of the requests received since the last clear, as a JSON array; each entry
    // has operation and outcome and the request's fields such as AuthFlow or ChallengeName.
    QJsonArray requestLog()
    {
        return m_devstack->admin("GET", QStringLiteral("idp/requests")).json().array();
    }
    void clearRequestLog()
    {
        // A failing QCOMPARE returns only from this helper, not from the calling test, but the
        // failure is still recorded.
        QCOMPARE(m_devstack->admin("DELETE", QStringLiteral("idp/requests")).status, 200);
    }

    // "Operation" or "Operation:AuthFlow"/"Operation:ChallengeName" for every pool request since the last
    // clear.
    QStringList operations()
    {
        QStringList names;
        for (const QJsonValue &entry : requestLog()) {
            const QJsonObject o = entry.toObject();
            QString name = o.value("operation").toString();
            // AuthFlow takes precedence over ChallengeName, so an entry with both is named by its
            // flow, e.g. "InitiateAuth:USER_SRP_AUTH".
            if (o.contains("AuthFlow"))
                name += QLatin1Char(':') + o.value("AuthFlow").toString();
            else if (o.contains("ChallengeName"))
                name += QLatin1Char(':') + o.value("ChallengeName").toString();
            names << name;
        }
        return names;
    }

    // Returns the code of the newest outbox message to the given address (compared
    // case-insensitively) with the given purpose, or an empty string if there is none; the code is
    // added to the watch because it is a secret.
    QString latestCode(const QString &to, const QString &purpose)
    {
        const QJsonArray outbox = m_devstack->admin("GET", QStringLiteral("idp/outbox")).json().array();
        QString code;
        for (const QJsonValue &m : outbox) {
            const QJsonObject o = m.toObject();
            if (o.value("to").toString().compare(to, Qt::CaseInsensitive) == 0
                && o.value("purpose").toString() == purpose)
                code = o.value("code").toString();
        }
        m_watch->add(code);
        return code;
    }
    int outboxCount(const QString &purpose)
    {
        // Counts the messages of one purpose across all recipients; password_reset compares two
        // counts to see that exactly one code went out.
        int count = 0;
        for (const QJsonValue &m : m_devstack->admin("GET", QStringLiteral("idp/outbox")).json().array())
            count += m.toObject().value("purpose").toString() == purpose ? 1 : 0;
        return count;
    }

    // Asks the pool's admin interface for the authenticator code it currently expects for the
    // user, so tests need no authenticator secret of their own.
    QString poolTotp(const QString &user)
    {
        const QString code
            = m_devstack->admin("GET", QStringLiteral("idp/totp/") + user).object().value("code").toString();
        m_watch->add(code);
        return code;
    }

    QString password(const QString &user)
    {
        // The fixture password of a user, added to the watch every time it is fetched.
        const QString p = DevstackFixture::fixturePassword(user);
        m_watch->add(p);
        return p;
    }

    // Signs in, answering an MFA challenge with the code the pool sent or expects.
    bool signIn(const QString &user, bool remember = false, const QString &secret = {})
    {
        // An empty secret means the fixture password; both kinds are watched.
        const QString pw = secret.isEmpty() ? password(user) : secret;
        m_watch->add(pw);
        const auto error = failureOf(m_provider->authenticate(user, pw, remember));
        // A failed authenticate ends here with false; only a started sign-in goes on to answer a
        // challenge.
        if (error) {
            qWarning() << "sign-in failed:" << errorText(error);
            return false;
        }
        // Only SMS and authenticator challenges are answered; any other pending step (new
        // password, confirmation) is left open, so the returned isAuthenticated() is false then.
        if (m_provider->pendingMfaType() == MfaType::SMS) {
            runToEnd(m_provider->sendMfaCode(latestSmsMfaCode()));
        } else if (m_provider->pendingMfaType() == MfaType::SOFTWARE_AUTHENTICATOR) {
            runToEnd(m_provider->sendMfaCode(poolTotp(user)));
        }
        // Tokens just written to the store join the watched secrets before the test goes on.
        noteStoredSecrets();
        return m_provider->isAuthenticated();
    }

    // Takes the newest "mfa" message in the outbox whatever its recipient, so it is reliable only
    // while one user at a time waits for an SMS code.
    QString latestSmsMfaCode()
    {
        QString code;
        for (const QJsonValue &m : m_devstack->admin("GET", QStringLiteral("idp/outbox")).json().array())
            if (m.toObject().value("purpose").toString() == QLatin1String("mfa"))
                code = m.toObject().value("code").toString();
        m_watch->add(code);
        return code;
    }

    // Expiration of the current session's access token in seconds, or 0 without a session; tests
    // set m_clock relative to it.
    qint64 accessExpiry()
    {
        const auto session = m_provider->currentUser()->signInUserSession();
        return session ? session->accessToken().expiration() : 0;
    }

    // Registers an authenticator for the signed-in user; returns its secret.
    QString registerAuthenticator()
    {
        // Asks the pool for a new authenticator secret, computes the code from it at the pool's
        // time (not m_clock's), so it matches even when the computer clock was moved, and confirms
        // the association. It returns an empty string when no secret came.
        const std::optional<QString> secret = runToEnd(m_provider->getSoftwareTokenSecret());
        if (!secret)
            return {};
        m_watch->add(*secret);
        const QString code = totpCode(*secret, m_devstack->now().toSecsSinceEpoch());
        m_watch->add(code);
        runToEnd(m_provider->sendSoftwareTokenAssociationResponse(code));
        return *secret;
    }

    // Gives the signed-in user a verified phone number.
    void verifyPhone(const QString &number)
    {
        // Changes the number, then answers with the newest "verify" code sent to that number.
        runToEnd(m_provider->changePhoneNumber(number));
        runToEnd(m_provider->sendPhoneNumberVerificationCode(latestCode(number, QStringLiteral("verify"))));
    }

    // Tokens and the remembered password in the store count as secrets for the log check.
    void noteStoredSecrets()
    {
        // Watches every store value under a key ending in "Token" or "randomPasswordKey", and
        // under the key "Password".
        for (auto it = m_store.entries().begin(); it != m_store.entries().end(); ++it)
            if (it.key().endsWith(QLatin1String("Token")) || it.key() == QLatin1String("Password")
                || it.key().endsWith(QLatin1String("randomPasswordKey")))
                m_watch->add(it.value());
    }

    // The pool's settings: those given, the others as a fresh pool has them.
    bool setPoolSettings(const QJsonObject &settings)
    {
        // Defaults of a fresh pool; the given settings are merged over them and the whole object
        // is sent, so settings of an earlier test are not carried over.
        QJsonObject all { { "tokenRevocation", true }, { "deviceTracking", "off" }, { "lockout", true },
            { "usernames", "opaque" }, { "requiredAttributes", QJsonArray() } };
        for (auto it = settings.begin(); it != settings.end(); ++it)
            all.insert(it.key(), it.value());
        const auto reply = m_devstack->admin("POST", QStringLiteral("idp/settings"), all);
        if (reply.status != 200)
            qWarning() << "pool settings refused:" << reply.status << reply.body;
        return reply.status == 200;
    }

    // Moves both clocks, the pool's and this computer's, by the same time.
    void passTime(qint64 seconds)
    {
        // Keeps both clocks in step: passTime(600) moves the pool 600 s ahead and m_clock.micros
        // by 600000000.
        QVERIFY(m_devstack->advanceClock(seconds));
        m_clock.micros += seconds * 1000000;
    }

    bool sessionLostIn(const QSignalSpy &spy) const
    {
        // Looks for SessionLost as the first argument of any recorded changed emission;
        // sessionLostCount below counts them instead.
        for (const auto &args : spy)
            if (args.at(0).toString() == AuthenticationService::SessionLost)
                return true;
        return false;
    }
    int sessionLostCount(const QSignalSpy &spy) const
    {
        int count = 0;
        for (const auto &args : spy)
            count += args.at(0).toString() == AuthenticationService::SessionLost ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        m_watch = std::make_unique<SecretWatch>();
        m_devstack = std::make_unique<DevstackFixture>();
        QVERIFY2(m_devstack->start(), qPrintable(m_devstack->lastError()));
        m_watch->setEnvironment({ { QStringLiteral("VANTRA_INSTANCE_URL"), m_devstack->baseUrl() },
            { QStringLiteral("VANTRA_EXTRA_CA_FILE"), m_devstack->caPath() },
            { QStringLiteral("VANTRA_IDP_ENDPOINT"), m_devstack->idpEndpoint() } });
        // The in-memory store is registered before the system service is fetched, so the program's
        // secure storage writes into it.
        platform::PlatformPlugins::instance().registerSecureStore(&m_store);
        m_system = runToEnd(SystemService::getInstance());
        QCOMPARE(m_system->platformCompatibility(), PlatformCompatibility::Compatible);
        // For the whole run the fake clock stands in for the session clock; cleanupTestCase
        // removes it by installing nullptr.
        SessionClock::install(&m_clock);
        // A 10 s transfer limit for pool requests; pool_errors lowers it to 300 ms for one row and
        // sets it back to 10000 afterwards.
        userpool::CognitoClient::setTransferTimeoutForTesting(10000);
    }

    void init()
    {
        // Both resets come first, so users, codes, outbox, faults and tokens of the previous test
        // are gone before the clock and settings are set.
        QCOMPARE(m_devstack->admin("POST", QStringLiteral("idp/reset")).status, 200);
        QVERIFY(m_devstack->resetState());
        // The pool's clock at the real time, and a computer whose clock agrees with it (tests of a
        // clock that is off move it).
        QVERIFY(m_devstack->setClock(QDateTime::currentDateTimeUtc()));
        QVERIFY(setPoolSettings({}));
        // The computer's clock starts equal to the pool's: milliseconds times 1000 gives
        // microseconds.
        m_clock.micros = m_devstack->now().toMSecsSinceEpoch() * 1000;
        m_clock.pauses.clear();
        m_system->setRememberedCredentials(false, QString(), QString());
        // The MFA flags are cleared for every fixture user that a test signs in or switches.
        for (const QString &user : { kDemo, kSms, kTotp, kUnconfirmed, kNewpass, kReset })
            m_system->setMfaConfigured(false, user);
        if (auto *situation = SituationService::instanceIfReady())
            situation->reset();
        // Removes every pool token entry left by an earlier test, so no stored session can be
        // restored by accident.
        for (const QString &key : m_store.entries().keys())
            if (key.startsWith(QLatin1String("CognitoIdentityServiceProvider.")))
                runToEnd(m_store.remove(key));
        // Each test starts with a new provider that has nothing in memory.
        restart();
    }

    void cleanup()
    {
        // Stored tokens are added to the watch before the next init removes them, so the final
        // leak check also covers tokens that no test noted.
        noteStoredSecrets();
        m_devstack->clearFaults();
    }

    void cleanupTestCase()
    {
        SessionClock::install(nullptr);
        // The log is checked once, at the very end, against every secret collected in all tests.
        const QStringList leaked = m_watch->leaked();
        QVERIFY2(leaked.isEmpty(), qPrintable(QStringLiteral("secrets in the log: ") + leaked.join(", ")));
    }

    void sign_in_without_mfa()
    {
        // A mixed-case name: email() reports the pool's address, while the store key and the
        // remembered login name keep the spelling as typed.
        const QString typed = QStringLiteral("Demo@Vantra.test");
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        runToEnd(m_provider->authenticate(typed, password(kDemo), true));
        QVERIFY(m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        // At least two changed emissions; the exact number is not fixed here.
        QVERIFY(changed.count() >= 2);
        QCOMPARE(m_provider->email(), std::optional<QString>(kDemo));
        QCOMPARE(m_provider->emailVerified(), std::optional<bool>(true));
        QVERIFY(!m_provider->phoneNumber());
        QCOMPARE(m_provider->mfaType(), MfaType::NONE);

        // Token entries under the exact keys, for the name as typed.
        QCOMPARE(m_store.entries().value(kLastAuthUser), typed);
        const QString idToken = m_store.entries().value(tokenKey(typed, "idToken"));
        // Two dots make three dot-separated parts, the shape of a JWT.
        QVERIFY(idToken.count(QLatin1Char('.')) == 2);
        QVERIFY(m_store.entries().value(tokenKey(typed, "accessToken")).count(QLatin1Char('.')) == 2);
        QVERIFY(!m_store.entries().value(tokenKey(typed, "refreshToken")).isEmpty());
        bool driftIsNumber = false;
        // The stored drift must be an integer in text form.
        m_store.entries().value(tokenKey(typed, "clockDrift")).toLongLong(&driftIsNumber);
        QVERIFY(driftIsNumber);

        // Remembered credentials, no MFA.
        QCOMPARE(m_system->loginName(), typed);
        QVERIFY(m_system->rememberCredentials());
        QVERIFY(!m_system->isMfaConfigured(typed));

        const QStringList ops = operations();
        // Only the first two operations are compared, so any requests after the SRP exchange do
        // not matter here.
        QCOMPARE(ops.mid(0, 2),
            QStringList({ "InitiateAuth:USER_SRP_AUTH", "RespondToAuthChallenge:PASSWORD_VERIFIER" }));

        // The API token is the ID token, and the service accepts it.
        const std::optional<QString> token = runToEnd(m_provider->getApiToken());
        // The API token is exactly the stored ID token, and the service answers a request with it
        // with 200.
        QCOMPARE(token, std::optional<QString>(idToken));
        QCOMPARE(m_devstack->api("GET", QStringLiteral("/areas"), token->toLatin1()).status, 200);
    }

    void sign_in_refused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("rateLimit"); // type of an injected throttle
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("sends");
        // Each row gives the user, the password, an optional throttle type to inject, the expected
        // code and whether a request reaches the pool; blank names and blank passwords stop before
        // any request is sent.
        QTest::newRow("wrong password")
            << kDemo << "Wrong#Pass1"
            << "" << int(AuthenticationException::IncorrectUsernameOrPassword) << true;
        QTest::newRow("unknown user")
            << "nobody@vantra.test"
            << "Wrong#Pass1"
            << "" << int(AuthenticationException::IncorrectUsernameOrPassword) << true;
        QTest::newRow("disabled") << kDisabled << "Disabled#Vantra1"
                                  << "" << int(AuthenticationException::UserDisabled) << true;
        QTest::newRow("blank name") << "   "
                                    << "Demo#Vantra1"
                                    << "" << int(AuthenticationException::IncorrectUsernameOrPassword)
                                    << false;
        QTest::newRow("blank password")
            << kDemo << " \t "
            << "" << int(AuthenticationException::IncorrectUsernameOrPassword) << false;
        QTest::newRow("too many requests")
            << kDemo << "Demo#Vantra1"
            << "TooManyRequestsException" << int(AuthenticationException::TooManyRequests) << true;
        QTest::newRow("limit exceeded")
            << kDemo << "Demo#Vantra1"
            << "LimitExceededException" << int(AuthenticationException::TooManyRequests) << true;
    }
    void sign_in_refused()
    {
        QFETCH(QString, user);
        QFETCH(QString, secret);
        QFETCH(QString, rateLimit);
        QFETCH(int, code);
        QFETCH(bool, sends);
        m_watch->add(secret);
        // The throttle makes the pool answer the next InitiateAuth (count 1) with the given
        // exception type.
        if (!rateLimit.isEmpty())
            QCOMPARE(m_devstack
                         ->admin("POST", QStringLiteral("idp/ratelimit"),
                             QJsonObject {
                                 { "operation", "InitiateAuth" }, { "count", 1 }, { "type", rateLimit } })
                         .status,
                200);
        // A stale entry of an earlier sign-in: refusals by the pool forget it.
        m_store.write(kLastAuthUser, QStringLiteral("someone@vantra.test"));
        clearRequestLog();
        bool wasInProgress = false;
        QObject context;
        // wasInProgress latches on if loginInProgress was true at any changed emission; the test
        // requires this exactly for the rows whose request reached the pool.
        connect(m_provider, &AuthenticationService::changed, &context,
            [&] { wasInProgress = wasInProgress || m_provider->loginInProgress(); });
        QCOMPARE(authCodeOf(m_provider->authenticate(user, secret, true)), code);
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(!m_provider->isAuthenticated());
        QCOMPARE(wasInProgress, sends);
        // An empty request log means no request reached the pool, as the sends column expects.
        QCOMPARE(requestLog().isEmpty(), !sends);
        QVERIFY(!m_system->rememberCredentials());
        // Only for code 4 rows that reached the pool is the stale LastAuthUser entry required to
        // be gone; the other rows leave it unchecked.
        if (code == 4 && sends)
            QVERIFY(!m_store.entries().contains(kLastAuthUser));
    }

    void sign_in_incompatible_server()
    {
        SystemService unknown; // server version never read: compatibility Unknown
        CognitoACIDAuthenticationProvider provider(&unknown);
        clearRequestLog();
        runToEnd(provider.authenticate(kDemo, password(kDemo), true));
        runToEnd(provider.requestPasswordReset(kDemo));
        QVERIFY(!provider.loginInProgress());
        // Neither call reaches the pool; the log names the unread version as null and the
        // compatibility as Unknown.
        QVERIFY(requestLog().isEmpty());
        QVERIFY(m_watch->logText().contains(QStringLiteral(
            "Incompatible platform version null. Compatibility: PlatformCompatibility.Unknown")));
    }

    void sms_challenge()
    {
        runToEnd(m_provider->authenticate(kSms, password(kSms), true));
        QVERIFY(m_provider->loginInProgress());
        QCOMPARE(m_provider->pendingMfaType(), std::optional<MfaType>(MfaType::SMS));
        // The masked number the pool names, for the code dialog.
        QCOMPARE(m_provider->pendingMfaDestination(), QStringLiteral("+*********5678"));
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(m_provider->currentUser());
        // Remembered and marked as MFA user already while the code is awaited.
        QCOMPARE(m_system->loginName(), kSms);
        // The MFA flag is already set while the code is still awaited; restore_mfa_configured
        // depends on this.
        QVERIFY(m_system->isMfaConfigured(kSms));

        const QString code = latestSmsMfaCode();
        // A wrong code gives 2, and the same challenge stays pending, so the right code can still
        // be sent after it.
        QCOMPARE(authCodeOf(m_provider->sendMfaCode(otherCode(code))), 2);
        QVERIFY(m_provider->loginInProgress());
        QCOMPARE(m_provider->pendingMfaType(), std::optional<MfaType>(MfaType::SMS));

        runToEnd(m_provider->sendMfaCode(code));
        QVERIFY(m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(!m_provider->pendingMfaType());
        // Once signed in, the masked destination is cleared again.
        QCOMPARE(m_provider->pendingMfaDestination(), QString());
        QCOMPARE(m_provider->mfaType(), MfaType::SMS);
        QCOMPARE(m_provider->phoneNumberVerified(), std::optional<bool>(true));
        QVERIFY(operations().contains(QStringLiteral("RespondToAuthChallenge:SMS_MFA")));
    }

    void totp_challenge()
    {
        // Signed in without remembering: the MFA flag is set all the same, but no password is
        // kept.
        runToEnd(m_provider->authenticate(kTotp, password(kTotp), false));
        QCOMPARE(m_provider->pendingMfaType(), std::optional<MfaType>(MfaType::SOFTWARE_AUTHENTICATOR));
        QVERIFY(m_system->isMfaConfigured(kTotp));
        QVERIFY(m_system->password().isEmpty()); // not remembered when not asked to
        runToEnd(m_provider->sendMfaCode(poolTotp(kTotp)));
        QVERIFY(m_provider->isAuthenticated());
        QCOMPARE(m_provider->mfaType(), MfaType::SOFTWARE_AUTHENTICATOR);
    }

    // Wrong and expired codes give code 2 and leave the challenge open for another try.
    void mfa_code_rejected_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("how");
        QTest::newRow("sms wrong") << kSms << "wrong";
        QTest::newRow("sms expired") << kSms << "expired";
        QTest::newRow("totp wrong") << kTotp << "wrong";
        QTest::newRow("totp used before") << kTotp << "expired";
    }
    void mfa_code_rejected()
    {
        QFETCH(QString, user);
        QFETCH(QString, how);
        // "wrong" sends otherCode of a valid code. "expired" uses an SMS code the pool was told to
        // expire, or an authenticator code that was already used once.
        const bool wrong = how == QLatin1String("wrong");
        QString code;
        if (user == kSms) {
            runToEnd(m_provider->authenticate(user, password(user), false));
            code = latestSmsMfaCode();
            if (!wrong)
                QCOMPARE(
                    m_devstack
                        ->admin("POST", QStringLiteral("idp/codes/expire"), QJsonObject { { "user", user } })
                        .status,
                    200);
        } else if (wrong) {
            runToEnd(m_provider->authenticate(user, password(user), false));
            code = poolTotp(user);
        } else {
            // A code that was used once already counts as expired.
            runToEnd(m_provider->authenticate(user, password(user), false));
            code = poolTotp(user);
            // The code is used, the session is dropped with logout(true), and a new sign-in
            // reaches the challenge again, so the same code is presented a second time.
            runToEnd(m_provider->sendMfaCode(code));
            QVERIFY(runToEnd(m_system->logout(true)));
            runToEnd(m_provider->authenticate(user, password(user), false));
        }
        if (wrong)
            code = otherCode(code);
        QVERIFY(m_provider->pendingMfaType());
        // Clearing the log first makes the code answer the first entry, whose outcome names the
        // pool's exception type.
        clearRequestLog();
        QCOMPARE(authCodeOf(m_provider->sendMfaCode(code)), 2);
        QVERIFY(m_provider->loginInProgress());
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(m_provider->pendingMfaType());
        QCOMPARE(requestLog().first().toObject().value("outcome").toString(),
            wrong ? QStringLiteral("CodeMismatchException") : QStringLiteral("ExpiredCodeException"));
    }

    void new_password_challenge()
    {
        runToEnd(m_provider->authenticate(kNewpass, password(kNewpass), true));
        QVERIFY(m_provider->newPasswordRequired());
        QVERIFY(m_provider->loginInProgress());
        m_watch->add(QStringLiteral("weak"));
        // A weak new password gives 9 and leaves the new-password step open for another try.
        QCOMPARE(authCodeOf(m_provider->sendNewPassword(QStringLiteral("weak"), true)), 9);
        QVERIFY(m_provider->newPasswordRequired());
        const QString fresh = QStringLiteral("Fresh#Pass2");
        m_watch->add(fresh);
        runToEnd(m_provider->sendNewPassword(fresh, true));
        QVERIFY(m_provider->isAuthenticated());
        QVERIFY(!m_provider->newPasswordRequired());
        QVERIFY(!m_provider->loginInProgress());
        // Remembered anew under the e-mail address with the new password.
        QCOMPARE(m_system->loginName(), kNewpass);
        // The login name is the e-mail address and the remembered password is the new one.
        QCOMPARE(m_system->password(), fresh);
    }

    void unconfirmed_then_confirmed()
    {
        runToEnd(m_provider->authenticate(kUnconfirmed, password(kUnconfirmed), true));
        QVERIFY(m_provider->userConfirmationPending());
        QVERIFY(m_provider->loginInProgress());
        QVERIFY(m_provider->currentUser());
        const QString code = latestCode(kUnconfirmed, QStringLiteral("signup"));
        // An empty code and a wrong code both give 6, and the confirmation stays pending.
        QCOMPARE(authCodeOf(m_provider->confirmSignUp(QString())), 6);
        QCOMPARE(authCodeOf(m_provider->confirmSignUp(otherCode(code))), 6);
        QVERIFY(m_provider->userConfirmationPending());

        // Remembered credentials let the restore that follows the confirmation sign in.
        m_system->setRememberedCredentials(true, kUnconfirmed, password(kUnconfirmed));
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        runToEnd(m_provider->confirmSignUp(code));
        // The sign-in after a confirmation happens asynchronously, so the test polls for it.
        QTRY_VERIFY(m_provider->isAuthenticated());
        QVERIFY(!m_provider->userConfirmationPending());
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(!sessionLostIn(changed));
    }

    void password_reset()
    {
        // Unknown addresses are not revealed: a pool that names them is ignored, and the later
        // completion has no pending user.
        m_devstack->admin(
            "POST", QStringLiteral("idp/settings"), QJsonObject { { "preventUserExistenceErrors", false } });
        runToEnd(m_provider->requestPasswordReset(QStringLiteral("nobody@vantra.test")));
        QVERIFY(!m_provider->currentUser());
        QCOMPARE(requestLog().last().toObject().value("outcome").toString(),
            QStringLiteral("UserNotFoundException"));
        QVERIFY_THROWS_EXCEPTION(
            StateError, runToEnd(m_provider->completePasswordReset(QStringLiteral("Fresh#Pass2"), "123456")));
        // A pool that hides them answers as for anyone; the completion then fails on the code.
        m_devstack->admin(
            "POST", QStringLiteral("idp/settings"), QJsonObject { { "preventUserExistenceErrors", true } });
        // With existence errors hidden, the request looks successful, and the completion fails at
        // the pool with 20.
        runToEnd(m_provider->requestPasswordReset(QStringLiteral("nobody@vantra.test")));
        QCOMPARE(authCodeOf(m_provider->completePasswordReset(QStringLiteral("Fresh#Pass2"), "123456")), 20);
        // An address that cannot receive a code.
        QCOMPARE(authCodeOf(m_provider->requestPasswordReset(kUnconfirmed)), 8);

        runToEnd(m_provider->requestPasswordReset(kDemo));
        QVERIFY(m_provider->currentUser());
        const QString code = latestCode(kDemo, QStringLiteral("forgot"));
        const QString fresh = QStringLiteral("Fresh#Pass2");
        m_watch->add(fresh);
        m_watch->add(QStringLiteral(" Longer#1 "));

        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        // A one-character password gives 9 without ending the session.
        QCOMPARE(authCodeOf(m_provider->completePasswordReset(QStringLiteral("x"), code)), 9);
        QVERIFY(!sessionLostIn(changed));
        // The same refusal for a longer password is no policy matter: the common mapping.
        QCOMPARE(authCodeOf(m_provider->completePasswordReset(QStringLiteral(" Longer#1 "), code)), 0);
        QCOMPARE(authCodeOf(m_provider->completePasswordReset(fresh, otherCode(code))), 20);

        // An expired code: exactly one new code is requested before the error.
        QCOMPARE(
            m_devstack->admin("POST", QStringLiteral("idp/codes/expire"), QJsonObject { { "user", kDemo } })
                .status,
            200);
        const int sentBefore = outboxCount(QStringLiteral("forgot"));
        clearRequestLog();
        // An expired code gives 22 after exactly two operations, the failed confirmation and one
        // new ForgotPassword, and the outbox gains one "forgot" message.
        QCOMPARE(authCodeOf(m_provider->completePasswordReset(fresh, code)), 22);
        QCOMPARE(operations(), QStringList({ "ConfirmForgotPassword", "ForgotPassword" }));
        QCOMPARE(outboxCount(QStringLiteral("forgot")), sentBefore + 1);

        // The newest code completes the reset, and the new password then signs in.
        runToEnd(m_provider->completePasswordReset(fresh, latestCode(kDemo, QStringLiteral("forgot"))));
        QVERIFY(signIn(kDemo, false, fresh));

        // A sign-in the pool refuses until the password is reset.
        QVERIFY(runToEnd(m_system->logout(true)));
        // This user's sign-in stops at passwordResetRequired, with the login still counted as in
        // progress.
        runToEnd(m_provider->authenticate(kReset, password(kReset), false));
        QVERIFY(m_provider->passwordResetRequired());
        QVERIFY(m_provider->loginInProgress());
    }

    void restore_from_tokens()
    {
        // Signed in without remembering, so only the stored tokens can restore the session after
        // restart().
        QVERIFY(signIn(kDemo));
        restart();
        clearRequestLog();
        // Before the restore, the account service holds no settings, so their later arrival shows
        // that the post-login steps ran.
        QVERIFY(!AccountService::getInstance()->accountSettings());
        runToEnd(m_system->tryRestoreSession());
        QVERIFY(m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        QCOMPARE(m_provider->email(), std::optional<QString>(kDemo));
        // The stored tokens were enough: no password went to the pool.
        QVERIFY(!operations().contains(QStringLiteral("InitiateAuth:USER_SRP_AUTH")));
        // The post-login steps ran: the situation refresh and the account settings.
        SituationService *situation = SituationService::instanceIfReady();
        QVERIFY(situation && situation->isStarted());
        QTRY_VERIFY_WITH_TIMEOUT(AccountService::getInstance()->accountSettings(), 10000);
        // The first refresh (areas, geocoding) runs to its end, so nothing is left waiting on the
        // network when the process exits.
        QTRY_VERIFY_WITH_TIMEOUT(!situation->isLoading(), 60000);
    }

    void restore_from_credentials()
    {
        QVERIFY(signIn(kDemo, true));
        // The entry that names the user to restore is gone; the remembered credentials remain.
        QVERIFY(runToEnd(m_provider->logOut(true)));
        restart();
        clearRequestLog();
        // The stored user entry is gone, so the restore falls back to the remembered credentials
        // and runs a full SRP sign-in.
        runToEnd(m_provider->tryReauthenticate());
        QVERIFY(m_provider->isAuthenticated());
        QVERIFY(operations().contains(QStringLiteral("InitiateAuth:USER_SRP_AUTH")));
    }

    void restore_mfa_configured()
    {
        runToEnd(m_provider->authenticate(kSms, password(kSms), true));
        QVERIFY(m_provider->pendingMfaType());
        QVERIFY(runToEnd(m_system->logout(true))); // the user cancels the code entry
        QVERIFY(!m_provider->loginInProgress());
        restart();
        clearRequestLog();
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        // The MFA flag set by the earlier sign-in makes the credential restore give up: one
        // SessionLost, no pool request, and the log line below.
        runToEnd(m_provider->tryReauthenticate());
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        QCOMPARE(sessionLostCount(changed), 1);
        // A silent sign-in could not answer the challenge: the password is not even sent.
        QVERIFY(requestLog().isEmpty());
        QVERIFY(m_watch->logText().contains(
            QStringLiteral("... detected configured MFA. Skipping reauthentication from credentials")));
    }

    void restore_nothing()
    {
        // Nothing is stored and nothing is remembered: the restore ends quietly, with no
        // SessionLost and without any pause.
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        runToEnd(m_provider->tryReauthenticate());
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(!sessionLostIn(changed));
        QVERIFY(m_clock.pauses.isEmpty());
    }

    // Renewed with 100 seconds or less left, used as it is with more.
    void refresh_margin_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("refreshes");
        // The two rows sit on either side of the margin: with the expiry at E, m_clock at E-101
        // uses the token as it is, and at E-100 it renews.
        QTest::newRow("101 s left") << qint64(101) << false;
        QTest::newRow("100 s left") << qint64(100) << true;
    }
    void refresh_margin()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, refreshes);
        QVERIFY(signIn(kDemo));
        const QString before = *runToEnd(m_provider->getApiToken());
        const qint64 expiry = accessExpiry();
        QVERIFY(expiry > 0);
        // Fresh tokens from the pool must outlast the margin.
        QVERIFY(m_devstack->advanceClock(1000));
        clearRequestLog();
        // The pool's clock is already 1000 s ahead, but only the computer's clock decides the
        // margin: it is set so that exactly secondsLeft remain.
        m_clock.setSeconds(expiry - secondsLeft);
        const std::optional<QString> token = runToEnd(m_provider->getApiToken());
        QVERIFY(token);
        QCOMPARE(operations().contains(QStringLiteral("InitiateAuth:REFRESH_TOKEN_AUTH")), refreshes);
        QCOMPARE(*token != before, refreshes);
        QVERIFY(m_clock.pauses.isEmpty());
        // A renewed ID token replaces the stored one under the same key.
        if (refreshes)
            QCOMPARE(m_store.entries().value(tokenKey(kDemo, "idToken")), *token);
    }

    void revoked_refresh_token()
    {
        QVERIFY(signIn(kDemo));
        const qint64 expiry = accessExpiry();
        QCOMPARE(
            m_devstack->admin("POST", QStringLiteral("idp/tokens/revoke"), QJsonObject { { "user", kDemo } })
                .status,
            200);
        // With 50 s left the clock is inside the margin, so a renewal is attempted; the revoked
        // token makes it fail with 21.
        m_clock.setSeconds(expiry - 50);
        clearRequestLog();
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        QCOMPARE(authCodeOf(m_provider->_getAuthenticatedUser()), 21);
        QCOMPARE(sessionLostCount(changed), 1);
        // The verdict is final: one attempt, no pauses.
        QVERIFY(m_clock.pauses.isEmpty());
        QCOMPARE(operations(), QStringList { "InitiateAuth:REFRESH_TOKEN_AUTH" });

        // At start-up the same situation ends silently.
        restart();
        QSignalSpy restored(m_provider, &AuthenticationService::changed);
        // The same revoked state met by a restore at start-up ends without a SessionLost emission.
        runToEnd(m_provider->tryReauthenticate());
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(!sessionLostIn(restored));
    }

    void pool_unreachable()
    {
        QVERIFY(signIn(kDemo));
        const qint64 expiry = accessExpiry();
        // Every request to the pool is dropped from now on, until cleanup clears the fault.
        QVERIFY(m_devstack->injectFault(QJsonObject { { "path", "/idp/" }, { "action", "drop" } }) >= 0);
        m_clock.setSeconds(expiry - 50);
        // The log is counted before the call, so only this call's recovery attempts are counted.
        const int attemptsBefore
            = m_watch->logText().count(QStringLiteral("Trying to recover user session..."));
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        // Three attempts with two 5 s pauses between them, then 29; a pool that cannot be reached
        // is not a lost session.
        QCOMPARE(authCodeOf(m_provider->_getAuthenticatedUser()), 29);
        QCOMPARE(
            m_watch->logText().count(QStringLiteral("Trying to recover user session...")) - attemptsBefore,
            3);
        QCOMPARE(m_clock.pauses, (QList<std::chrono::milliseconds> { 5000ms, 5000ms }));
        QVERIFY(!sessionLostIn(changed));
        // The service requests go out without a token.
        QCOMPARE(runToEnd(m_provider->getApiToken()), std::optional<QString>());
        // Without retries: a single attempt.
        m_clock.pauses.clear();
        // With retries off, a single attempt fails with the same 29 and without any pause.
        QCOMPARE(authCodeOf(m_provider->_getAuthenticatedUser(false)), 29);
        QVERIFY(m_clock.pauses.isEmpty());
    }

    void sign_in_pool_unreachable()
    {
        QVERIFY(m_devstack->injectFault(QJsonObject { { "path", "/idp/" }, { "action", "drop" } }) >= 0);
        // A sign-in while the pool is unreachable gives 30 and sets the connection-lost flag; the
        // next successful sign-in clears it again.
        QCOMPARE(authCodeOf(m_provider->authenticate(kDemo, password(kDemo), true)), 30);
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(m_system->connectionLost());
        m_devstack->clearFaults();
        QVERIFY(signIn(kDemo));
        QVERIFY(!m_system->connectionLost());
    }

    // How failures on the way to the pool arrive.
    void pool_errors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status"); // -1: none
        QTest::newRow("connection dropped") << "drop"
                                            << "NetworkError"
                                            << "" << -1;
        QTest::newRow("time-out") << "latency"
                                  << "NetworkError"
                                  << "" << -1;
        QTest::newRow("connection refused") << "refused"
                                            << "NetworkError"
                                            << "" << -1;
        QTest::newRow("TLS handshake") << "not tls"
                                       << "NetworkError"
                                       << "" << -1;
        QTest::newRow("host lookup") << "no host"
                                     << "NetworkError"
                                     << "" << -1;
        QTest::newRow("malformed answer") << "malformed"
                                          << "Unknown error"
                                          << "" << 200;
        QTest::newRow("gateway page") << "502"
                                      << "Unknown error"
                                      << "" << 502;
        QTest::newRow("namespaced type") << "namespaced"
                                         << "NotAuthorizedException"
                                         << "Nope." << 400;
    }
    void pool_errors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, status);
        // Rows that inject a fault use the dev stack's endpoint; the others point this pool at a
        // local port or a host name that cannot be resolved.
        QString endpoint = m_devstack->idpEndpoint();
        NotTlsServer notTls;
        // "drop" and "malformed" are passed through unchanged as the fault's action.
        if (kind == QLatin1String("drop") || kind == QLatin1String("malformed")) {
            QVERIFY(m_devstack->injectFault(QJsonObject { { "path", "/idp/" }, { "action", kind } }) >= 0);
        } else if (kind == QLatin1String("latency")) {
            QVERIFY(m_devstack->injectFault(QJsonObject { { "path", "/idp/" }, { "latencyMs", 3000 } }) >= 0);
            // A 3000 ms delay against a 300 ms transfer limit makes the request time out.
            userpool::CognitoClient::setTransferTimeoutForTesting(300);
        } else if (kind == QLatin1String("502")) {
            QVERIFY(m_devstack->injectFault(QJsonObject {
                        { "path", "/idp/" }, { "status", 502 }, { "body", "<html>Bad Gateway</html>" } })
                >= 0);
        } else if (kind == QLatin1String("namespaced")) {
            QVERIFY(m_devstack->injectFault(QJsonObject { { "path", "/idp/" }, { "status", 400 },
                        { "body",
                            "{\"__type\":\"com.amazonaws.cognito#NotAuthorizedException\",\"message\":\"Nope."
                            "\"}" } })
                >= 0);
        } else if (kind == QLatin1String("refused")) {
            // The listener only finds a free port and is closed again, so the connection to it is
            // refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            endpoint = QStringLiteral("https://127.0.0.1:%1/").arg(closed.serverPort());
            closed.close();
        } else if (kind == QLatin1String("not tls")) {
            // notTls is declared outside the branch, so it keeps listening until the request below
            // has finished.
            QVERIFY(notTls.listen(QHostAddress::LocalHost));
            endpoint = QStringLiteral("https://127.0.0.1:%1/").arg(notTls.serverPort());
        } else if (kind == QLatin1String("no host")) {
            // A name under .invalid, which resolves nowhere, so the host lookup fails.
            endpoint = QStringLiteral("https://vantra-no-such-host.invalid/");
        }
        // A separate pool with the chosen endpoint; the request goes straight through its client
        // and not through the provider.
        auto pool = std::make_shared<userpool::CognitoUserPool>(QStringLiteral("eu-central-1_VantraDev"),
            kClientId, std::make_shared<CognitoPersistantSecureStorage>(m_system), endpoint);
        const auto error = failureOf(pool->client().request(QStringLiteral("ForgotPassword"),
            QJsonObject { { "ClientId", kClientId }, { "Username", kDemo } }));
        // The timeout is set back before any check, because a failing QCOMPARE returns at once and
        // would leave it at 300 ms for the following tests.
        userpool::CognitoClient::setTransferTimeoutForTesting(10000);
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const CognitoClientException &e) {
            QCOMPARE(e.code(), code);
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
            // A missing status is compared as -1, the table's value for "none".
            QCOMPARE(e.statusCode().value_or(-1), status);
        } catch (...) {
            QFAIL(qPrintable(errorText(error)));
        }
    }

    // An operation's own pool errors come before the common ones, a row that names the pool's
    // message before one that does not; the common ones end the session where the session is gone.
    void operation_error_tables_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code"); // -1: no error
        QTest::addColumn<bool>("sessionLost");
        // Turns one line of C strings into a table row, so every row keeps its columns in the same
        // order.
        auto row = [](const char *name, const char *operation, const char *type, const char *message,
                       int code, bool lost) {
            QTest::newRow(name) << QString::fromLatin1(operation) << QString::fromLatin1(type)
                                << QString::fromLatin1(message) << code << lost;
        };
        row("password change, too many", "changePassword", "TooManyRequestsException", "Rate exceeded", 19,
            false);
        row("password change, parameter", "changePassword", "InvalidParameterException", "Bad value", 24,
            false);
        row("password change, user gone", "changePassword", "UserNotFoundException", "User does not exist.",
            21, true);
        row("phone number, parameter", "changePhoneNumber", "InvalidParameterException",
            "Invalid phone number format.", 18, false);
        row("identity, reset required", "confirmIdentity", "PasswordResetRequiredException",
            "Password reset required for the user", 11, false);
        row("identity, lock-out", "confirmIdentity", "NotAuthorizedException", "Password attempts exceeded",
            19, false);
        row("identity, user gone", "confirmIdentity", "UserNotFoundException", "User does not exist.", 21,
            true);
        // An unknown address on a reset request gives no error (-1), as the address is not to be
        // revealed.
        row("reset request, unknown address", "requestPasswordReset", "UserNotFoundException",
            "Username/client id combination not found.", -1, false);
        row("reset request, limit", "requestPasswordReset", "LimitExceededException",
            "Attempt limit exceeded, please try after some time.", 19, false);
        row("authenticator secret, not confirmed", "getSoftwareTokenSecret", "UserNotConfirmedException",
            "User is not confirmed.", 21, true);
        row("authenticator code, not enabled", "sendSoftwareTokenAssociationResponse",
            "EnableSoftwareTokenMFAException", "Code mismatch", 13, false);
    }
    void operation_error_tables()
    {
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(bool, sessionLost);
        QVERIFY(signIn(kDemo));
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        const QJsonObject body { { "__type", type }, { "message", message } };
        // The fault answers only the next pool request (times 1) with status 400 and the row's
        // __type and message; later requests reach the real pool.
        QVERIFY(m_devstack->injectFault(QJsonObject { { "path", "/idp/" }, { "status", 400 },
                    { "body", QString::fromUtf8(QJsonDocument(body).toJson()) }, { "times", 1 } })
            >= 0);
        int answer = 0;
        if (operation == QLatin1String("changePassword"))
            answer = authCodeOf(m_provider->changePassword(password(kDemo), password(kDemo)));
        else if (operation == QLatin1String("changePhoneNumber"))
            answer = authCodeOf(m_provider->changePhoneNumber(QStringLiteral("+4915187654321")));
        else if (operation == QLatin1String("confirmIdentity"))
            answer = authCodeOf(m_provider->confirmIdentity(password(kDemo), {}));
        else if (operation == QLatin1String("requestPasswordReset"))
            answer = authCodeOf(m_provider->requestPasswordReset(kDemo));
        else if (operation == QLatin1String("getSoftwareTokenSecret"))
            answer = authCodeOf(m_provider->getSoftwareTokenSecret());
        else if (operation == QLatin1String("sendSoftwareTokenAssociationResponse"))
            answer = authCodeOf(m_provider->sendSoftwareTokenAssociationResponse(QStringLiteral("123456")));
        else
            QFAIL("unknown operation");
        // For the -1 row this requires authCodeOf to give -1 for a call that did not fail.
        QCOMPARE(answer, code);
        QCOMPARE(sessionLostIn(changed), sessionLost);
    }

    void logout_without_session()
    {
        QVERIFY(signIn(kDemo));
        clearRequestLog();
        // Read before the logout, to show that logout(true) leaves the refresh token unchanged.
        const QString refreshToken = m_store.entries().value(tokenKey(kDemo, "refreshToken"));
        QVERIFY(runToEnd(m_system->logout(true)));
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(!m_store.entries().contains(kLastAuthUser));
        // The previous user's tokens stay; nothing went to the pool.
        QCOMPARE(m_store.entries().value(tokenKey(kDemo, "refreshToken")), refreshToken);
        QVERIFY(m_store.entries().contains(tokenKey(kDemo, "idToken")));
        QVERIFY(requestLog().isEmpty());
    }

    void logout_with_revocation()
    {
        QVERIFY(signIn(kDemo));
        const QString refreshToken = m_store.entries().value(tokenKey(kDemo, "refreshToken"));
        m_watch->add(refreshToken);
        // The lost-connection flag, a started situation and loaded account settings are set up
        // first, so the logout can be seen to reset all three.
        m_system->setConnectionLost(true);
        SituationService::getInstance()->start();
        runToEnd(AccountService::getInstance()->init());
        QVERIFY(AccountService::getInstance()->accountSettings());
        clearRequestLog();
        QVERIFY(runToEnd(m_system->logout()));
        // The only pool request of the logout is the revocation.
        QCOMPARE(operations(), QStringList { "RevokeToken" });
        // The per-session services are back at their start.
        QVERIFY(!SituationService::instanceIfReady()->isStarted());
        QVERIFY(!AccountService::getInstance()->accountSettings());
        QVERIFY(!m_system->connectionLost());
        QVERIFY(!m_provider->isAuthenticated());
        // All four token items of the user are removed, together with the last-user entry.
        for (const char *item : { "idToken", "accessToken", "refreshToken", "clockDrift" })
            QVERIFY2(!m_store.entries().contains(tokenKey(kDemo, item)), item);
        QVERIFY(!m_store.entries().contains(kLastAuthUser));
        // The revoked refresh token no longer works at the pool.
        const auto reply = m_devstack->request("POST", m_devstack->idpEndpoint(),
            QJsonDocument(QJsonObject { { "AuthFlow", "REFRESH_TOKEN_AUTH" }, { "ClientId", kClientId },
                              { "AuthParameters", QJsonObject { { "REFRESH_TOKEN", refreshToken } } } })
                .toJson(),
            { { "Content-Type", "application/x-amz-json-1.1" },
                { "X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth" } });
        QCOMPARE(
            reply.object().value("message").toString(), QStringLiteral("Refresh Token has been revoked"));
    }

    void global_sign_out()
    {
        QVERIFY(signIn(kDemo));
        const QString accessToken = m_store.entries().value(tokenKey(kDemo, "accessToken"));
        // The counters are reset so that exactly one push subscription deletion can be attributed
        // to this sign-out.
        QVERIFY(m_devstack->resetCounters());
        clearRequestLog();
        QVERIFY(runToEnd(m_system->globalLogout()));
        QCOMPARE(operations(), QStringList { "GlobalSignOut" });
        QCOMPARE(m_devstack->counters()
                     .value("requestsByMethod")
                     .toObject()
                     .value("DELETE /clientv1/notifications/push/subscriptions")
                     .toInt(),
            1);
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(!m_store.entries().contains(tokenKey(kDemo, "refreshToken")));
        QVERIFY(m_watch->logText().contains(QStringLiteral("Services stopped/resetted")));
        // The old access token, sent directly to GetUser, is refused with 400.
        const auto reply = m_devstack->request("POST", m_devstack->idpEndpoint(),
            QJsonDocument(QJsonObject { { "AccessToken", accessToken } }).toJson(),
            { { "Content-Type", "application/x-amz-json-1.1" },
                { "X-Amz-Target", "AWSCognitoIdentityProviderService.GetUser" } });
        QCOMPARE(reply.status, 400);

        // Nothing to delete at the service still continues with the sign-out.
        QVERIFY(signIn(kDemo));
        // A 404 from the subscription deletion, answered once, does not stop the sign-out.
        QVERIFY(
            m_devstack->injectFault(QJsonObject {
                { "path", "/clientv1/notifications/push/subscriptions" }, { "status", 404 }, { "times", 1 } })
            >= 0);
        QVERIFY(runToEnd(m_system->globalLogout()));
        QVERIFY(!m_provider->isAuthenticated());

        // A failing deletion stops it.
        QVERIFY(signIn(kDemo));
        // A single 500 makes globalLogout return false before any pool request, and the user stays
        // signed in.
        QVERIFY(
            m_devstack->injectFault(QJsonObject {
                { "path", "/clientv1/notifications/push/subscriptions" }, { "status", 500 }, { "times", 1 } })
            >= 0);
        clearRequestLog();
        QVERIFY(!runToEnd(m_system->globalLogout()));
        QVERIFY(m_provider->isAuthenticated());
        QVERIFY(requestLog().isEmpty());
    }

    // Every switch of the MFA kind sends exactly these requests.
    void mfa_switches_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("requests");
        // The MFA kinds as int, so the table can carry them in int columns.
        const int none = int(MfaType::NONE), sms = int(MfaType::SMS),
                  totp = int(MfaType::SOFTWARE_AUTHENTICATOR);
        // The exact pool operations of one switch, in order; the registration or phone
        // verification needed for the target kind happens before the log is cleared.
        QTest::newRow("none to sms") << kSms << none << sms
                                     << QStringList { "GetUser", "SetUserMFAPreference", "GetUser",
                                            "GetUser" };
        QTest::newRow("none to authenticator")
            << kTotp << none << totp << QStringList { "GetUser", "SetUserMFAPreference", "GetUser" };
        QTest::newRow("sms to none") << kSms << sms << none
                                     << QStringList { "SetUserMFAPreference", "GetUser" };
        QTest::newRow("authenticator to none")
            << kTotp << totp << none << QStringList { "SetUserMFAPreference", "GetUser" };
        QTest::newRow("sms to authenticator")
            << kSms << sms << totp
            << QStringList { "SetUserMFAPreference", "GetUser", "SetUserMFAPreference", "GetUser" };
        QTest::newRow("authenticator to sms") << kTotp << totp << sms
                                              << QStringList { "SetUserMFAPreference", "GetUser",
                                                     "SetUserMFAPreference", "GetUser", "GetUser" };
        QTest::newRow("same kind") << kSms << sms << sms << QStringList {};
    }
    void mfa_switches()
    {
        QFETCH(QString, user);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, requests);
        QVERIFY(signIn(user, true));
        // Rows that start from NONE switch MFA off first; for the SMS user the sign-in itself
        // already used SMS.
        if (MfaType(from) == MfaType::NONE)
            runToEnd(m_provider->changeMfaType(MfaType::NONE));
        // The target kind is made available first: an authenticator for the SMS user, a verified
        // phone for the authenticator user.
        if (user == kSms && MfaType(to) == MfaType::SOFTWARE_AUTHENTICATOR)
            QVERIFY(!registerAuthenticator().isEmpty());
        if (user == kTotp && MfaType(to) == MfaType::SMS)
            verifyPhone(QStringLiteral("+4915199999999"));
        QCOMPARE(int(m_provider->mfaType()), from);
        // Starting from NONE the flag is first cleared; enabling sets it again.
        if (MfaType(from) == MfaType::NONE)
            m_system->setMfaConfigured(true, user);
        const bool flagBefore = m_system->isMfaConfigured(user);

        clearRequestLog();
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        runToEnd(m_provider->changeMfaType(MfaType(to)));
        QCOMPARE(operations(), requests);
        QCOMPARE(int(m_provider->mfaType()), to);
        // Switching to the same kind sends nothing (empty request list), emits no changed signal
        // and leaves the flag as it was.
        if (from == to) {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(m_system->isMfaConfigured(user), flagBefore);
        } else if (MfaType(to) == MfaType::NONE) {
            // Switching off leaves the flag where it was before the switch.
            QCOMPARE(m_system->isMfaConfigured(user), flagBefore);
        } else {
            QVERIFY(m_system->isMfaConfigured(user));
        }
        // The pool agrees.
        QCOMPARE(int(runToEnd(CognitoUserCustomAdditions::getMfaSettings(m_provider->currentUser()))), to);
    }

    // SetUserMFAPreference: the kind that stays on goes as a JSON boolean, the rest as texts.
    void mfa_preference_body_types()
    {
        QVERIFY(signIn(kSms));
        QVERIFY(!registerAuthenticator().isEmpty());
        clearRequestLog();
        // With both kinds available, enabling the authenticator sends SMS Enabled as JSON true,
        // and every other field as the texts "true" or "false".
        runToEnd(CognitoUserCustomAdditions::enableTotpMfa(m_provider->currentUser()));
        QJsonObject entry = requestLog().last().toObject();
        QCOMPARE(entry.value("operation").toString(), QStringLiteral("SetUserMFAPreference"));
        QCOMPARE(entry.value("SMSMfaSettings").toObject().value("Enabled"), QJsonValue(true));
        QCOMPARE(entry.value("SMSMfaSettings").toObject().value("PreferredMfa"), QJsonValue("false"));
        QCOMPARE(entry.value("SoftwareTokenMfaSettings").toObject().value("Enabled"), QJsonValue("true"));
        QCOMPARE(
            entry.value("SoftwareTokenMfaSettings").toObject().value("PreferredMfa"), QJsonValue("true"));

        clearRequestLog();
        // Enabling SMS mirrors this: the authenticator's Enabled is JSON true, and the rest are
        // texts.
        runToEnd(CognitoUserCustomAdditions::enableMfa(m_provider->currentUser()));
        entry = requestLog().last().toObject();
        QCOMPARE(entry.value("SMSMfaSettings").toObject().value("Enabled"), QJsonValue("true"));
        QCOMPARE(entry.value("SMSMfaSettings").toObject().value("PreferredMfa"), QJsonValue("true"));
        QCOMPARE(entry.value("SoftwareTokenMfaSettings").toObject().value("Enabled"), QJsonValue(true));
        QCOMPARE(
            entry.value("SoftwareTokenMfaSettings").toObject().value("PreferredMfa"), QJsonValue("false"));

        // Without any MFA list the other kind goes as boolean false.
        QVERIFY(runToEnd(m_system->logout()));
        QVERIFY(signIn(kDemo));
        QVERIFY(!registerAuthenticator().isEmpty());
        clearRequestLog();
        runToEnd(CognitoUserCustomAdditions::enableTotpMfa(m_provider->currentUser()));
        entry = requestLog().last().toObject();
        // This user has no SMS MFA, so its Enabled goes as the boolean false.
        QCOMPARE(entry.value("SMSMfaSettings").toObject().value("Enabled"), QJsonValue(false));
    }

    void enable_sms_needs_verified_phone()
    {
        QVERIFY(signIn(kDemo));
        clearRequestLog();
        // Without a verified phone, switching to SMS fails with this text before any
        // SetUserMFAPreference is sent, and the kind stays NONE.
        const auto error = failureOf(m_provider->changeMfaType(MfaType::SMS));
        QVERIFY(error);
        QCOMPARE(errorText(error), QStringLiteral("A verified phone number is required for SMS-MFA"));
        QVERIFY(!operations().contains(QStringLiteral("SetUserMFAPreference")));
        QCOMPARE(m_provider->mfaType(), MfaType::NONE);
    }

    void software_token_association()
    {
        QVERIFY(signIn(kDemo));
        const std::optional<QString> secret = runToEnd(m_provider->getSoftwareTokenSecret());
        // A secret of at least 16 characters is required.
        QVERIFY(secret && secret->size() >= 16);
        m_watch->add(*secret);
        const QString code = totpCode(*secret, m_devstack->now().toSecsSinceEpoch());
        m_watch->add(code);
        // A wrong code and a two-digit code both give 13; the right code afterwards still
        // associates.
        QCOMPARE(authCodeOf(m_provider->sendSoftwareTokenAssociationResponse(otherCode(code))), 13);
        QCOMPARE(authCodeOf(m_provider->sendSoftwareTokenAssociationResponse(QStringLiteral("12"))), 13);
        runToEnd(m_provider->sendSoftwareTokenAssociationResponse(code));
        runToEnd(m_provider->changeMfaType(MfaType::SOFTWARE_AUTHENTICATOR));
        QCOMPARE(m_provider->mfaType(), MfaType::SOFTWARE_AUTHENTICATOR);
    }

    void change_password()
    {
        QVERIFY(signIn(kDemo));
        const QString fresh = QStringLiteral("Fresh#Pass2");
        m_watch->add(fresh);
        m_watch->add(QStringLiteral("Wrong#Pass1"));
        // A wrong old password gives 16, a weak new one 9, and "x" 24; the user stays signed in
        // through all three.
        QCOMPARE(authCodeOf(m_provider->changePassword(QStringLiteral("Wrong#Pass1"), fresh)), 16);
        QCOMPARE(authCodeOf(m_provider->changePassword(password(kDemo), QStringLiteral("weakpass"))), 9);
        QCOMPARE(authCodeOf(m_provider->changePassword(password(kDemo), QStringLiteral("x"))), 24);
        // None of these is a session loss.
        QVERIFY(m_provider->isAuthenticated());
        runToEnd(m_provider->changePassword(password(kDemo), fresh));
        QVERIFY(runToEnd(m_system->logout()));
        QVERIFY(signIn(kDemo, false, fresh));
    }

    void phone_number()
    {
        QVERIFY(signIn(kDemo));
        // A number that is not in international form gives 18.
        QCOMPARE(authCodeOf(m_provider->changePhoneNumber(QStringLiteral("0151 123"))), 18);
        const QString number = QStringLiteral("+4915187654321");
        runToEnd(m_provider->changePhoneNumber(number));
        QCOMPARE(m_provider->phoneNumber(), std::optional<QString>(number));
        QCOMPARE(m_provider->phoneNumberVerified(), std::optional<bool>(false));
        const QString code = latestCode(number, QStringLiteral("verify"));
        // A wrong code and an expired code both give 14; a second change of the number sends a new
        // code, which verifies it.
        QCOMPARE(authCodeOf(m_provider->sendPhoneNumberVerificationCode(otherCode(code))), 14);
        QCOMPARE(
            m_devstack->admin("POST", QStringLiteral("idp/codes/expire"), QJsonObject { { "user", kDemo } })
                .status,
            200);
        QCOMPARE(authCodeOf(m_provider->sendPhoneNumberVerificationCode(code)), 14);
        runToEnd(m_provider->changePhoneNumber(number));
        runToEnd(m_provider->sendPhoneNumberVerificationCode(latestCode(number, QStringLiteral("verify"))));
        QCOMPARE(m_provider->phoneNumberVerified(), std::optional<bool>(true));
    }

    void confirm_identity()
    {
        QVERIFY(signIn(kDemo));
        const auto user = m_provider->currentUser();
        m_watch->add(QStringLiteral("Wrong#Pass1"));
        // A wrong password gives 4; the right one succeeds without replacing the current user
        // object.
        QCOMPARE(authCodeOf(m_provider->confirmIdentity(QStringLiteral("Wrong#Pass1"), {})), 4);
        QVERIFY(runToEnd(m_provider->confirmIdentity(password(kDemo), {})));
        QCOMPARE(m_provider->currentUser(), user);
        QVERIFY(m_provider->isAuthenticated());

        QVERIFY(runToEnd(m_system->logout()));
        QVERIFY(signIn(kTotp));
        int asked = 0;
        std::optional<QString> answer;
        // The checks sit in an inner lambda because QCOMPARE returns from the enclosing function,
        // which a coroutine returning a Task cannot do with a plain return.
        auto requester = [&](MfaCodeSource source) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            // The code comes from the authenticator; there is no SMS destination to name.
            [&] {
                QCOMPARE(source.type, MfaType::SOFTWARE_AUTHENTICATOR);
                QCOMPARE(source.destination, QString());
            }();
            co_return std::optional<QString>(answer);
        };
        // An empty answer counts as a cancellation: the result is false and the requester was
        // asked once.
        QVERIFY(!runToEnd(m_provider->confirmIdentity(password(kTotp), requester))); // cancelled
        QCOMPARE(asked, 1);
        answer = otherCode(poolTotp(kTotp));
        QVERIFY(!runToEnd(m_provider->confirmIdentity(password(kTotp), requester))); // wrong code
        answer = poolTotp(kTotp);
        QVERIFY(runToEnd(m_provider->confirmIdentity(password(kTotp), requester)));
        QCOMPARE(asked, 3);
        QVERIFY(m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        // The same code again: the pool took it once already, which the user is told.
        QCOMPARE(authCodeOf(m_provider->confirmIdentity(password(kTotp), requester)), 34);
        QCOMPARE(asked, 4);
        QVERIFY(m_provider->isAuthenticated());

        // An SMS code: the requester learns the masked number the code went to.
        QVERIFY(runToEnd(m_system->logout()));
        QVERIFY(signIn(kSms));
        std::optional<MfaCodeSource> smsSource;
        auto smsRequester = [&](MfaCodeSource source) -> QCoro::Task<std::optional<QString>> {
            smsSource = source;
            co_return std::optional<QString>(latestSmsMfaCode());
        };
        // The requester returns the newest SMS code and receives the masked number the code went
        // to.
        QVERIFY(runToEnd(m_provider->confirmIdentity(password(kSms), smsRequester)));
        QVERIFY(smsSource);
        QCOMPARE(smsSource->type, MfaType::SMS);
        QCOMPARE(smsSource->destination, QStringLiteral("+*********5678"));
    }

    void login_waits_for_challenge()
    {
        // The post-login steps, in order: the situation refresh starts, then the account settings load.
        QStringList steps;
        QObject context;
        // Each changed emission with settings present records whether the situation had started at
        // that moment, followed by "account", so the recorded list shows the order of the two
        // steps.
        connect(AccountService::getInstance(), &AccountService::changed, &context, [&] {
            if (!AccountService::getInstance()->accountSettings())
                return; // a reset
            auto *situation = SituationService::instanceIfReady();
            steps << (situation && situation->isStarted() ? "situation" : "no situation") << "account";
        });
        bool done = false;
        // done turns true only when the whole login, challenge included, has returned.
        auto login = [&]() -> QCoro::Task<void> {
            co_await m_system->login(kSms, password(kSms), true);
            done = true;
        };
        auto running = login();
        QTRY_VERIFY(m_provider->pendingMfaType().has_value());
        // The user takes a while with the code; login keeps polling.
        QTest::qWait(50);
        QVERIFY(!done);
        QVERIFY(steps.isEmpty());
        // While the code is awaited, login polls with 1 s pauses, which the fake clock records
        // instead of waiting.
        QVERIFY(m_clock.pauses.contains(1000ms));
        runToEnd(m_provider->sendMfaCode(latestSmsMfaCode()));
        QTRY_VERIFY(done);
        // The situation must be started by the time the account settings arrive.
        QTRY_COMPARE_WITH_TIMEOUT(steps, QStringList({ "situation", "account" }), 10000);
        // The settings and the situation arrive before the session ends: no request of this test
        // outlives it (a coroutine still waiting for its answer when the process ends counts as leaked).
        QTRY_VERIFY_WITH_TIMEOUT(AccountService::getInstance()->accountSettings(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!SituationService::instanceIfReady()->isLoading(), 10000);

        // A cancelled challenge ends the login without the post-login steps.
        QVERIFY(runToEnd(m_system->logout()));
        QVERIFY(!SituationService::instanceIfReady()->isStarted());
        steps.clear();
        done = false;
        auto cancelled = login();
        QTRY_VERIFY(m_provider->pendingMfaType().has_value());
        // Dropping the session during the challenge ends the login coroutine without either
        // post-login step.
        QVERIFY(runToEnd(m_system->logout(true)));
        QTRY_VERIFY(done);
        QVERIFY(steps.isEmpty());
        QVERIFY(!SituationService::instanceIfReady()->isStarted());
    }

    void login_incompatible_server()
    {
        const QString base = m_devstack->baseUrl();
        // For one request, /clientv1/info answers with API version 2.0.0, which makes the separate
        // system service below ClientOutdated.
        QVERIFY(
            m_devstack->injectFault(QJsonObject { { "path", "/clientv1/info" }, { "status", 200 },
                { "times", 1 },
                { "body",
                    R"({"cognitoUserPoolId":"eu-central-1_VantraDev","cognitoUserPoolClientId":"5vantradevclientid0000000","apiVersion":"2.0.0"})" } })
            >= 0);
        SystemService outdated;
        runToEnd(outdated.loadApiInfos(base));
        QCOMPARE(outdated.platformCompatibility(), PlatformCompatibility::ClientOutdated);
        clearRequestLog();
        // The outdated service refuses to log in before any request reaches the pool.
        runToEnd(outdated.login(kDemo, password(kDemo), false));
        QVERIFY(requestLog().isEmpty());
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(m_watch->logText().contains(QStringLiteral(
            "Incompatible platform version 2.0.0. Compatibility: PlatformCompatibility.ClientOutdated")));
    }

    // Service requests carry the ID token while a user is signed in.
    void api_token_header()
    {
        {
            // Before any sign-in, the request goes without a usable token: 401, and the failure is
            // logged.
            AreasRequest request(m_system);
            runToEnd(request.run());
            QCOMPARE(request.statusCode(), 401);
        }
        QVERIFY(m_watch->logText().contains(QStringLiteral("Failed to retrieve API token")));
        QVERIFY(signIn(kDemo));
        AreasRequest request(m_system);
        runToEnd(request.run());
        QCOMPARE(request.statusCode(), 200);
    }

    // A run through everything that handles secrets; none of them may reach the log.
    // The whole life of a session against pools set up in the ways real ones are: sign-in with
    // and without MFA, renewal after expiry, restore after a restart, a password change, sign-out
    // and sign-out everywhere.
    void pool_configurations_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        // revocable: the sign-out sends RevokeToken; devices: the sign-in confirms a device and
        // stores its key and random password key.
        QTest::addColumn<bool>("revocable");
        QTest::addColumn<bool>("devices");
        QTest::newRow("fresh pool (internal names)") << QJsonObject() << true << false;
        QTest::newRow("e-mail as user name") << QJsonObject { { "usernames", "email" } } << true << false;
        QTest::newRow("token revocation off")
            << QJsonObject { { "tokenRevocation", false } } << false << false;
        QTest::newRow("devices always remembered")
            << QJsonObject { { "deviceTracking", "always" } } << true << true;
        QTest::newRow("devices remembered on opt-in")
            << QJsonObject { { "deviceTracking", "optIn" } } << true << true;
        QTest::newRow("devices, revocation off, e-mail names") << QJsonObject {
            { "deviceTracking", "always" }, { "tokenRevocation", false }, { "usernames", "email" }
        } << false << true;
    }
    void pool_configurations()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, revocable);
        QFETCH(bool, devices);
        QVERIFY(setPoolSettings(settings));
        const QString fresh = QStringLiteral("Fresh#Pass2");
        m_watch->add(fresh);

        // Every configuration runs twice: once for the user without MFA and once for the
        // authenticator user.
        for (const QString &user : { kDemo, kTotp }) {
            const QString pw = password(user);
            // Sign-in; a device the pool issued is confirmed and kept.
            clearRequestLog();
            QVERIFY2(signIn(user), qPrintable(user));
            QCOMPARE(operations().contains(QStringLiteral("ConfirmDevice")), devices);
            QCOMPARE(m_store.entries().contains(tokenKey(user, "deviceKey")), devices);
            QCOMPARE(m_store.entries().contains(tokenKey(user, "randomPasswordKey")), devices);

            // Renewal once the tokens have run out (device-bound refresh tokens name the device).
            const QString before = *runToEnd(m_provider->getApiToken());
            // 3700 s later the tokens have run out, and the next API token needs exactly one
            // refresh request.
            passTime(3700);
            clearRequestLog();
            const std::optional<QString> renewed = runToEnd(m_provider->getApiToken());
            QVERIFY(renewed && *renewed != before);
            QCOMPARE(operations(), QStringList { "InitiateAuth:REFRESH_TOKEN_AUTH" });

            // A restart restores the session from the stored tokens, also after they ran out.
            passTime(3700);
            restart();
            clearRequestLog();
            runToEnd(m_provider->tryReauthenticate());
            QVERIFY(m_provider->isAuthenticated());
            QVERIFY(!operations().contains(QStringLiteral("InitiateAuth:USER_SRP_AUTH")));

            // A password change, then sign-out: the tokens go, and are revoked where the pool can.
            runToEnd(m_provider->changePassword(pw, fresh));
            clearRequestLog();
            QVERIFY(runToEnd(m_system->logout()));
            QVERIFY(!m_provider->isAuthenticated());
            QCOMPARE(operations(), revocable ? QStringList { "RevokeToken" } : QStringList());
            QVERIFY(!m_store.entries().contains(tokenKey(user, "refreshToken")));
            QVERIFY(!m_store.entries().contains(kLastAuthUser));

            // The next sign-in with the new password; a remembered device proves itself and
            // skips the code.
            clearRequestLog();
            QVERIFY2(signIn(user, false, fresh), qPrintable(user));
            // The device verifier replaces the code only when devices are always remembered; with
            // opt-in the device key is kept, but the next sign-in does not use it.
            const bool remembered = devices && settings.value("deviceTracking") == QLatin1String("always");
            QCOMPARE(operations().contains(QStringLiteral("RespondToAuthChallenge:DEVICE_PASSWORD_VERIFIER")),
                remembered);
            if (remembered)
                QVERIFY(!operations().contains(QStringLiteral("RespondToAuthChallenge:SOFTWARE_TOKEN_MFA")));
            QVERIFY(!operations().contains(QStringLiteral("ConfirmDevice")) || !remembered);

            // Identity confirmation proves the password (and the code) without touching the session.
            const QString idToken = m_store.entries().value(tokenKey(user, "idToken"));
            // Answers any code prompt with the pool's current authenticator code; for the user
            // without MFA it is not expected to be asked.
            auto requester = [&](MfaCodeSource) -> QCoro::Task<std::optional<QString>> {
                co_return std::optional<QString>(poolTotp(user));
            };
            QVERIFY(runToEnd(m_provider->confirmIdentity(fresh, requester)));
            // The stored ID token is unchanged: confirming the identity does not replace the
            // session.
            QCOMPARE(m_store.entries().value(tokenKey(user, "idToken")), idToken);

            // Sign-out everywhere ends the device-bound tokens too.
            const QString refresh = m_store.entries().value(tokenKey(user, "refreshToken"));
            QVERIFY(runToEnd(m_system->globalLogout()));
            QVERIFY(!m_provider->isAuthenticated());
            // The refresh token, sent together with the device key, is refused with 400 after the
            // sign-out everywhere.
            const auto reply = m_devstack->request("POST", m_devstack->idpEndpoint(),
                QJsonDocument(
                    QJsonObject { { "AuthFlow", "REFRESH_TOKEN_AUTH" }, { "ClientId", kClientId },
                        { "AuthParameters",
                            QJsonObject { { "REFRESH_TOKEN", refresh },
                                { "DEVICE_KEY", m_store.entries().value(tokenKey(user, "deviceKey")) } } } })
                    .toJson(),
                { { "Content-Type", "application/x-amz-json-1.1" },
                    { "X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth" } });
            QCOMPARE(reply.status, 400);
        }
    }

    // The password proof is stamped with the pool's time, so a computer clock that is off by
    // minutes still signs in; the drift is logged.
    void clock_skew_data()
    {
        QTest::addColumn<qint64>("skew");
        QTest::newRow("20 min fast") << qint64(20 * 60);
        QTest::newRow("20 min slow") << qint64(-20 * 60);
        QTest::newRow("3 h fast") << qint64(3 * 3600);
    }
    void clock_skew()
    {
        QFETCH(qint64, skew);
        // Only the computer's clock is moved; the pool stays at the real time.
        m_clock.micros += skew * 1000000;
        QVERIFY(signIn(kDemo));
        QVERIFY(m_watch->logText().contains(QStringLiteral("identity pool's clock")));
        // The session counts on the pool's clock: it is used, not renewed at once.
        clearRequestLog();
        // The first API token after sign-in causes no request: the skewed clock does not make the
        // token look expired.
        QVERIFY(runToEnd(m_provider->getApiToken()));
        QVERIFY(operations().isEmpty());
        // After a restart the stored session is taken as it is (no renewal, no new sign-in).
        restart();
        runToEnd(m_provider->tryReauthenticate());
        QVERIFY(m_provider->isAuthenticated());
        // No InitiateAuth of any flow is sent, neither a refresh nor an SRP sign-in.
        QVERIFY(operations().filter(QStringLiteral("InitiateAuth")).isEmpty());
    }

    // After too many wrong passwords (or codes) the pool locks the user for a while: that is
    // "too many retries", not a lost session.
    void lockout()
    {
        const QString wrong = QStringLiteral("Wrong#Pass1");
        m_watch->add(wrong);
        int code = 0;
        // At most eight wrong tries, stopping at the first 19; every try must give 4 or 19.
        for (int i = 0; i < 8 && code != 19; ++i) {
            code = authCodeOf(m_provider->authenticate(kDemo, wrong, false));
            QVERIFY(code == 4 || code == 19);
        }
        QCOMPARE(code, 19);
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(!m_provider->loginInProgress());
        // Locked even with the right password, until the back-off has passed.
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        QCOMPARE(authCodeOf(m_provider->authenticate(kDemo, password(kDemo), false)), 19);
        QVERIFY(!sessionLostIn(changed));
        // 600 s later the lock has passed, and the right password signs in.
        passTime(600);
        QVERIFY(signIn(kDemo));

        // The identity check says the same.
        code = 0;
        // The same loop with wrong passwords for the identity check reaches 19 while the session
        // stays signed in.
        for (int i = 0; i < 8 && code != 19; ++i) {
            code = authCodeOf(m_provider->confirmIdentity(wrong, {}));
            QVERIFY(code == 4 || code == 19);
        }
        QCOMPARE(code, 19);
        QVERIFY(m_provider->isAuthenticated());
    }

    // The pool takes the user name as it is sent: what the user typed is trimmed first, and the
    // trimmed name is remembered.
    void user_name_trimmed()
    {
        // Two spaces before the name and one after; both are removed before sending and before
        // remembering.
        runToEnd(m_provider->authenticate(
            QStringLiteral("  ") + kDemo + QStringLiteral(" "), password(kDemo), true));
        QVERIFY(m_provider->isAuthenticated());
        QCOMPARE(m_system->loginName(), kDemo);
        QCOMPARE(m_store.entries().value(kLastAuthUser), kDemo);
    }

    // A new password the pool wants together with details the dialog cannot ask for: a clear
    // error and back to the form, not a session loss.
    void required_attributes()
    {
        QVERIFY(setPoolSettings({ { "requiredAttributes", QJsonArray { "given_name" } } }));
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        // A required attribute gives 33 and ends the login instead of opening the new-password
        // step.
        QCOMPARE(authCodeOf(m_provider->authenticate(kNewpass, password(kNewpass), false)), 33);
        QVERIFY(!m_provider->newPasswordRequired());
        QVERIFY(!m_provider->loginInProgress());
        QVERIFY(!m_provider->isAuthenticated());
        QVERIFY(!sessionLostIn(changed));
        // Without the demand the same user reaches the new-password step.
        QVERIFY(setPoolSettings({}));
        runToEnd(m_provider->authenticate(kNewpass, password(kNewpass), false));
        QVERIFY(m_provider->newPasswordRequired());
    }

    // A user who must first change the initial password cannot reset it: an error, no session loss.
    void reset_refused_before_first_password()
    {
        QSignalSpy changed(m_provider, &AuthenticationService::changed);
        // An error without code: the pages show their generic error text.
        QCOMPARE(authCodeOf(m_provider->requestPasswordReset(kNewpass)), 0);
        QVERIFY(!sessionLostIn(changed));
        QVERIFY(m_watch->logText().contains(
            QStringLiteral("User password cannot be reset in the current state.")));
    }

    void secrets_not_logged()
    {
        QVERIFY(signIn(kSms, true));
        QVERIFY(!registerAuthenticator().isEmpty());
        runToEnd(m_provider->changeMfaType(MfaType::SOFTWARE_AUTHENTICATOR));
        const QString fresh = QStringLiteral("Fresh#Pass2");
        m_watch->add(fresh);
        m_watch->add(QStringLiteral("Wrong#Pass1"));
        QCOMPARE(authCodeOf(m_provider->changePassword(QStringLiteral("Wrong#Pass1"), fresh)), 16);
        runToEnd(m_provider->changePassword(password(kSms), fresh));
        verifyPhone(QStringLiteral("+4915111111111"));
        QCOMPARE(authCodeOf(m_provider->sendPhoneNumberVerificationCode(QStringLiteral("99887766"))), 14);
        m_watch->add(QStringLiteral("99887766"));
        // The pool quotes a malformed code in its message; the logged error must not.
        m_watch->add(QStringLiteral("12 34 56"));
        // A code with spaces gives 0, and the pool quotes it in its message, which is why it is
        // watched beforehand.
        QCOMPARE(authCodeOf(m_provider->sendPhoneNumberVerificationCode(QStringLiteral("12 34 56"))), 0);
        // Renewal and restore.
        QVERIFY(m_devstack->advanceClock(1000));
        // Ten seconds before expiry, so getApiToken renews the tokens, and the new ones are noted
        // as well.
        m_clock.setSeconds(accessExpiry() - 10);
        QVERIFY(runToEnd(m_provider->getApiToken()));
        noteStoredSecrets();
        restart();
        runToEnd(m_provider->tryReauthenticate());
        QVERIFY(m_provider->isAuthenticated());
        noteStoredSecrets();
        // A refused sign-in and a refused code.
        QVERIFY(runToEnd(m_system->logout()));
        QCOMPARE(authCodeOf(m_provider->authenticate(kSms, QStringLiteral("Wrong#Pass1"), true)), 4);
        runToEnd(m_provider->authenticate(kSms, fresh, true));
        QCOMPARE(authCodeOf(m_provider->sendMfaCode(QStringLiteral("00000000"))), 2);
        m_watch->add(QStringLiteral("00000000"));
        noteStoredSecrets();
        // More than 15 secrets watched, so the leak check covers a real set of values.
        QVERIFY(m_watch->count() > 15);
        const QStringList leaked = m_watch->leaked();
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(", ")));
        // The log does hold the pool's error lines, so an empty log cannot make the leak check
        // pass.
        QVERIFY(m_watch->logText().contains(QStringLiteral("Error received from Cognito")));
    }
};

// A test main without a GUI application, running every private slot of the class in declaration
// order.
QTEST_GUILESS_MAIN(TestAuthenticationDevstack)
#include "tst_authentication_devstack.moc"

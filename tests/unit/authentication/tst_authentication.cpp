/*
 * Unit tests for the authentication layer, run under Qt Test without a GUI: SRP client arithmetic
 * checked against fixed vectors, HTTP date parsing, pool id checks, the mapping of pool and
 * challenge errors to AuthenticationException codes, session validity on the pool's clock, stored
 * sessions and the secure-store adapter. initTestCase installs the shared FakeClock as the session
 * clock and starts a SecretWatch that redirects the app's log folder. cleanupTestCase uninstalls
 * the clock and fails the run if any secret a test registered appears in that log. Each
 * data-driven test pairs a _data slot that adds rows with the slot of the same name that fetches
 * them. m_clock is shared by all tests and keeps whatever time a test last set.
 */
#include "auth_test_support.h"
#include "authentication/authentication_exceptions.h"
#include "memory_secure_store.h"
#include "platform/platform_plugins.h"
#include "src/authentication/acid_authentication_provider.h"
#include "src/authentication/cognito_user_custom_additions.h"
#include "src/authentication/userpool/cognito_client.h"
#include "src/authentication/userpool/cognito_client_exceptions.h"
#include "src/authentication/userpool/cognito_user.h"
#include "src/authentication/userpool/cognito_user_pool.h"
#include "src/authentication/userpool/srp_client.h"
#include "src/system/system_service.h"
#include "srp_test_vectors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace vantra;
using namespace vantra::testing;
using namespace vantra::userpool;
namespace vectors = devstack::srp::vectors;

namespace {

// Big-number hex may have an odd count of digits. A leading '0' makes every byte two digits, so
// "abc" becomes "0abc" and gives the bytes 0x0a 0xbc.
QByteArray fromHex(const char *hex)
{
    QByteArray text(hex);
    if (text.size() % 2)
        text.prepend('0');
    return QByteArray::fromHex(text);
}

// URL-safe alphabet with no '=' padding, the form JWT parts use. For example, 64 bytes give 86
// characters: 21 full groups of 4, plus 2 for the last byte.
QString base64Url(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An unsigned token with the given claims; the client reads claims without checking signatures.
QString jwt(const QJsonObject &claims)
{
    // The third part is 64 bytes, which encode to 86 characters. A token built here therefore has
    // three dot-separated parts and a last part of at least 16 characters, so SecretWatch::add
    // also watches that signature part on its own.
    return base64Url(R"({"alg":"RS256","kid":"test"})") + QLatin1Char('.')
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + QLatin1Char('.')
        + base64Url(QByteArray(64, 'S'));
}

// Storage of the pool client in memory.
class MemoryStorage : public CognitoStorage {
public:
    // A missing key gives nullopt, which is kept apart from a stored empty string.
    QCoro::Task<std::optional<QString>> getItem(QString key) override
    {
        if (!items.contains(key))
            co_return std::nullopt;
        co_return QString(items.value(key));
    }
    // Overwrites any earlier value for the key.
    void setItem(QString key, QString value) override { items.insert(key, value); }
    // Removing a missing key does nothing.
    void removeItem(QString key) override { items.remove(key); }
    // Public so that tests can seed entries before a call and inspect them afterwards.
    QMap<QString, QString> items;
};

// Selects which kind of exception common_mapping builds from a row. Pool makes a
// CognitoClientException whose error type is the row's text. Challenge picks one of three
// challenge exceptions by name. Auth makes an AuthenticationException from the number in the text.
// Other makes a plain runtime_error.
enum class Incoming { Pool, Challenge, Auth, Other };

} // namespace

// Slots run in declaration order, between initTestCase and cleanupTestCase.
class TestAuthentication : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that it is created in initTestCase and still exists when cleanupTestCase
    // reads the log.
    std::unique_ptr<SecretWatch> m_watch;
    // Starts at the current wall time. Tests that need a known time set micros or call setSeconds
    // themselves.
    FakeClock m_clock;

private slots:
    // The watch must exist before any test writes to the log, so that every log file lands in its
    // temporary folder.
    void initTestCase()
    {
        m_watch = std::make_unique<SecretWatch>();
        // Installed before any test runs, so provider and session code read the fake time instead
        // of the system clock.
        SessionClock::install(&m_clock);
    }

    void cleanupTestCase()
    {
        // The clock is uninstalled here because m_clock goes away with the test object.
        SessionClock::install(nullptr);
        // The check runs after all tests, so a leak from any test is caught. Each hit shows only
        // its first 12 characters.
        const QStringList leaked = m_watch->leaked();
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QStringLiteral(", "))));
    }

    // The client side reproduces what the independent reference client computed.
    void srp_vectors()
    {
        // Registered so that the final log check fails if the password is ever written to the log.
        m_watch->add(QString::fromLatin1(vectors::password));
        const QString poolName = QString::fromLatin1(vectors::poolName);
        const QString userId = QString::fromLatin1(vectors::userId);
        // The fixed private value a replaces a random one, so A and every value derived from it
        // match the reference. The checks then follow the protocol's order: k, A, u, x, the key,
        // and finally the signature.
        SrpClient client(poolName, fromHex(vectors::a));
        QCOMPARE(SrpClient::multiplierKHex(), QString::fromLatin1(vectors::k));
        QCOMPARE(client.largeAHex(), QString::fromLatin1(vectors::A));
        QCOMPARE(client.scramblingUHex(QString::fromLatin1(vectors::B)), QString::fromLatin1(vectors::u));
        const SecretBytes x = SrpClient::privateKeyX(
            fromHex(vectors::salt), poolName, userId, QString::fromLatin1(vectors::password));
        // SecretBytes is copied into a QByteArray only so that hexOf can format it for comparison.
        QCOMPARE(SrpClient::hexOf(QByteArray(reinterpret_cast<const char *>(x.data()), qsizetype(x.size()))),
            QString::fromLatin1(vectors::x));

        const SecretBytes key
            = client.passwordAuthenticationKey(userId, QString::fromLatin1(vectors::password),
                QString::fromLatin1(vectors::B), QString::fromLatin1(vectors::salt));
        QCOMPARE(key.toHex(), QString::fromLatin1(vectors::key));
        // The claim signature combines the derived key, the user id, the decoded secret block and
        // the timestamp string. A mismatch in any one of them changes the result.
        QCOMPARE(client.claimSignature(key, userId, QByteArray::fromBase64(vectors::secretBlock),
                     QString::fromLatin1(vectors::timestamp)),
            QString::fromLatin1(vectors::signature));

        // Another password gives another key.
        const SecretBytes other = client.passwordAuthenticationKey(userId, QStringLiteral("Demo#Vantra2"),
            QString::fromLatin1(vectors::B), QString::fromLatin1(vectors::salt));
        // This shows that the password feeds into the key rather than the key depending only on
        // the server values.
        QVERIFY(other.toHex() != key.toHex());
    }

    void srp_fresh_private_values()
    {
        // Neither client is given a private value, so each draws its own. Two equal A values would
        // mean the value is not fresh.
        SrpClient first(QStringLiteral("VantraDev"));
        SrpClient second(QStringLiteral("VantraDev"));
        QVERIFY(first.largeAHex() != second.largeAHex());
        QVERIFY(first.largeAHex().size() > 700); // g^a of a 3072-bit group, not a small number
    }

    // Every row must make passwordAuthenticationKey throw SrpError before any key is derived. The
    // rows are zero, the value the test names N, text that is not hex, and an empty string.
    void srp_rejects_unsafe_server_values_data()
    {
        QTest::addColumn<QString>("serverB");
        // Passing the value through fromHex and then hexOf puts it in the same hex form that
        // SrpClient itself produces.
        const QString n = SrpClient::hexOf(fromHex(
            "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd"
            "ef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ed"
            "ee386bfb5a899fa5ae9f24117c4b1fe649286651ece45b3dc2007cb8a163bf0598da48361c55d39a69163fa8fd24cf5f"
            "83655d23dca3ad961c62f356208552bb9ed529077096966d670c354e4abc9804f1746c08ca18217c32905e462e36ce3b"
            "e39e772c180e86039b2783a2ec07a28fb5c55df06f4c52c9de2bcbf6955817183995497cea956ae515d2261898fa0510"
            "15728e5a8aaac42dad33170d04507a33a85521abdf1cba64ecfb850458dbef0a8aea71575d060c7db3970f85a6e1e4c7"
            "abf5ae8cdb0933d71e8c94e04a25619dcee3d2261ad2ee6bf12ffa06d98a0864d87602733ec86a64521f2b18177b200c"
            "bbe117577a615d6c770988c0bad946e208e24fa074e5ab3143db5bfce0fd108e4b82d120a93ad2cafffffffffffffff"
            "f"));
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("N") << n;
        QTest::newRow("not hex") << QStringLiteral("12xz");
        QTest::newRow("empty") << QString();
    }
    void srp_rejects_unsafe_server_values()
    {
        QFETCH(QString, serverB);
        // Only serverB changes between rows. The user, password and salt are fixed, so each throw
        // comes from the server value.
        SrpClient client(QStringLiteral("VantraDev"));
        QVERIFY_THROWS_EXCEPTION(SrpError,
            client.passwordAuthenticationKey(
                QStringLiteral("u"), QStringLiteral("p"), serverB, QStringLiteral("a1b2")));
    }

    // The day of the month is not zero-padded ("Jan 5"), but hours, minutes and seconds are. Input
    // in another zone is first converted to UTC: 01:00 at +02:00 becomes 23:00 on the previous
    // day.
    void srp_timestamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("single-digit day") << QDateTime(QDate(2021, 1, 5), QTime(9, 3, 7), Qt::UTC)
                                          << QStringLiteral("Tue Jan 5 09:03:07 UTC 2021");
        QTest::newRow("two-digit day") << QDateTime(QDate(2024, 12, 29), QTime(23, 59, 0), Qt::UTC)
                                       << QStringLiteral("Sun Dec 29 23:59:00 UTC 2024");
        QTest::newRow("local time is converted") << QDateTime(QDate(2024, 7, 1), QTime(1, 0, 0),
            Qt::OffsetFromUTC, 2 * 3600) << QStringLiteral("Sun Jun 30 23:00:00 UTC 2024");
    }
    void srp_timestamp()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        QCOMPARE(SrpClient::timestamp(time), expected);
    }

    // The pool's Date header sets the time a password proof is stamped with.
    void http_date_data()
    {
        // The accepted form has a two-digit or padded day, a full time and the literal "GMT", with
        // blanks allowed around it. A numeric zone, a missing time or an unknown month gives an
        // invalid QDateTime.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QDateTime>("expected"); // invalid: not a date
        QTest::newRow("plain") << QByteArray("Tue, 15 Dec 2026 19:29:49 GMT")
                               << QDateTime(QDate(2026, 12, 15), QTime(19, 29, 49), Qt::UTC);
        QTest::newRow("padded day, blanks") << QByteArray("  Sat, 05 Dec 2026 00:00:01 GMT ")
                                            << QDateTime(QDate(2026, 12, 5), QTime(0, 0, 1), Qt::UTC);
        QTest::newRow("numeric zone") << QByteArray("Tue, 15 Dec 2026 19:29:49 +0000") << QDateTime();
        QTest::newRow("no time") << QByteArray("Tue, 15 Dec 2026 GMT") << QDateTime();
        QTest::newRow("nonsense") << QByteArray("yesterday") << QDateTime();
        QTest::newRow("empty") << QByteArray() << QDateTime();
        QTest::newRow("month out of range") << QByteArray("Tue, 15 Foo 2026 19:29:49 GMT") << QDateTime();
    }
    void http_date()
    {
        QFETCH(QByteArray, header);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = CognitoClient::parseHttpDate(header);
        // Invalid rows compare only validity. Valid rows compare milliseconds since the epoch, so
        // differences in time spec do not matter.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    // A device's verifier is g^x over its own key, group and secret: every fresh secret is new,
    // and its verifier is the one the secret and salt give.
    void device_secret()
    {
        // The same key name and group are used twice, so any difference between the two results
        // can only come from fresh random values.
        const DeviceSecret first
            = SrpClient::makeDeviceSecret(QStringLiteral("-group"), QStringLiteral("eu_dev"));
        const DeviceSecret second
            = SrpClient::makeDeviceSecret(QStringLiteral("-group"), QStringLiteral("eu_dev"));
        // The device password is 40 random bytes, stored as base64.
        QCOMPARE(QByteArray::fromBase64(first.password.toLatin1()).size(), 40);
        QVERIFY(first.password != second.password);
        QVERIFY(first.saltBase64 != second.saltBase64);
        const QByteArray salt = QByteArray::fromBase64(first.saltBase64.toLatin1());
        // 16 random bytes as a number: a leading zero byte is dropped (one time in 256), and
        // a zero is put in front when the top bit is set.
        QVERIFY(!salt.isEmpty() && salt.size() <= 17);
        // This branch covers a salt with a zero put in front. Otherwise the first byte must be
        // nonzero with its top bit clear.
        if (salt.size() == 17)
            QVERIFY(salt.at(0) == '\0' && (static_cast<unsigned char>(salt.at(1)) & 0x80));
        else
            QVERIFY((static_cast<unsigned char>(salt.at(0)) & 0x80) == 0 && salt.at(0) != '\0');
        // Recomputing the verifier from the returned password and the decoded salt must reproduce
        // the stored verifier exactly.
        QCOMPARE(QByteArray::fromBase64(first.verifierBase64.toLatin1()),
            SrpClient::deviceVerifier(
                QStringLiteral("-group"), QStringLiteral("eu_dev"), first.password, salt));
        // Changing only the key name changes the verifier, so the key is part of the computation.
        QVERIFY(SrpClient::deviceVerifier(
                    QStringLiteral("-group"), QStringLiteral("eu_other"), first.password, salt)
            != QByteArray::fromBase64(first.verifierBase64.toLatin1()));
    }

    // The pool id comes from the service and ends up in a host name.
    void pool_id_shapes_data()
    {
        // An accepted id is a region, then '_', then a name, and the endpoint is built from the
        // region alone. Any '.', '/' or '@' that could redirect the host name makes the
        // constructor throw.
        QTest::addColumn<QString>("poolId");
        QTest::addColumn<QString>("endpoint"); // empty: rejected
        QTest::newRow("region and name") << QStringLiteral("eu-central-1_AbC123")
                                         << QStringLiteral("https://cognito-idp.eu-central-1.amazonaws.com/");
        QTest::newRow("three-part region") << QStringLiteral(
            "us-gov-west-1_X") << QStringLiteral("https://cognito-idp.us-gov-west-1.amazonaws.com/");
        QTest::newRow("no separator") << QStringLiteral("eu-central-1") << QString();
        QTest::newRow("host in region") << QStringLiteral("evil.example/x_abc") << QString();
        QTest::newRow("path in name") << QStringLiteral("eu-central-1_a/b") << QString();
        QTest::newRow("at sign") << QStringLiteral("eu-central-1@evil_abc") << QString();
    }
    void pool_id_shapes()
    {
        QFETCH(QString, poolId);
        QFETCH(QString, endpoint);
        auto storage = std::make_shared<MemoryStorage>();
        if (endpoint.isEmpty()) {
            // A rejected id fails in the constructor itself, so no pool object is ever created.
            QVERIFY_THROWS_EXCEPTION(
                std::runtime_error, CognitoUserPool(poolId, QStringLiteral("c"), storage));
            return;
        }
        CognitoUserPool pool(poolId, QStringLiteral("c"), storage);
        QCOMPARE(pool.client().endpoint(), endpoint);
        // For "eu-central-1_AbC123", field 1 after splitting on '_' is "AbC123".
        QCOMPARE(pool.poolName(), poolId.section(QLatin1Char('_'), 1));
    }

    // The code column is the expected AuthenticationException code, where 0 means the generic
    // unexpected error. sessionLost means some changed signal carried SessionLost, and
    // connectionLost is the SystemService flag afterwards. The rows show the following rules. MFA
    // challenges give 31 and a session loss even without the flag. Request limits give 19 without
    // a session loss even with the flag. NetworkError gives 30 and sets connectionLost. An
    // incoming code 30 passes through without setting connectionLost. Other errors lose the
    // session only when the flag is set.
    void common_mapping_data()
    {
        QTest::addColumn<int>("incoming");
        QTest::addColumn<QString>("type"); // pool error type, challenge name or code
        QTest::addColumn<bool>("signalSessionLoss");
        QTest::addColumn<int>("code"); // 0: "An unexpected exception occurred" without code
        QTest::addColumn<bool>("sessionLost");
        QTest::addColumn<bool>("connectionLost");
        auto row = [](const char *name, Incoming in, const char *type, bool signal, int code, bool lost,
                       bool conn) {
            QTest::newRow(name) << int(in) << QString::fromLatin1(type) << signal << code << lost << conn;
        };
        row("not authorized", Incoming::Pool, "NotAuthorizedException", false, 21, true, false);
        row("user not found", Incoming::Pool, "UserNotFoundException", false, 21, true, false);
        row("reset required", Incoming::Pool, "PasswordResetRequiredException", false, 11, true, false);
        row("too many requests", Incoming::Pool, "TooManyRequestsException", true, 19, false, false);
        row("limit exceeded", Incoming::Pool, "LimitExceededException", true, 19, false, false);
        row("not confirmed", Incoming::Pool, "UserNotConfirmedException", false, 21, true, false);
        row("network", Incoming::Pool, "NetworkError", true, 30, false, true);
        row("connection failed passes", Incoming::Auth, "30", true, 30, false, false);
        row("mapped code passes", Incoming::Auth, "29", true, 29, false, false);
        row("sms challenge", Incoming::Challenge, "SMS_MFA", false, 31, true, false);
        row("totp challenge", Incoming::Challenge, "SOFTWARE_TOKEN_MFA", false, 31, true, false);
        row("other challenge, signalled", Incoming::Challenge, "NEW_PASSWORD_REQUIRED", true, 0, true, false);
        row("other pool error, signalled", Incoming::Pool, "InternalErrorException", true, 0, true, false);
        row("other pool error, silent", Incoming::Pool, "InternalErrorException", false, 0, false, false);
        row("unreadable answer", Incoming::Pool, "Unknown error", false, 0, false, false);
        row("other exception", Incoming::Other, "", true, 0, true, false);
    }
    void common_mapping()
    {
        QFETCH(int, incoming);
        QFETCH(QString, type);
        QFETCH(bool, signalSessionLoss);
        QFETCH(int, code);
        QFETCH(bool, sessionLost);
        QFETCH(bool, connectionLost);

        // A fresh service and provider for each row start with no connection flag and no signals
        // recorded.
        SystemService system;
        CognitoACIDAuthenticationProvider provider(&system);
        QSignalSpy changed(&provider, &AuthenticationService::changed);
        std::exception_ptr error;
        switch (Incoming(incoming)) {
        case Incoming::Pool:
            error = std::make_exception_ptr(CognitoClientException(type, QStringLiteral("message"), 400));
            break;
        case Incoming::Challenge:
            if (type == QLatin1String("SMS_MFA"))
                error = std::make_exception_ptr(CognitoUserMfaRequiredException(type));
            else if (type == QLatin1String("SOFTWARE_TOKEN_MFA"))
                error = std::make_exception_ptr(CognitoUserTotpRequiredException(type));
            else
                error = std::make_exception_ptr(CognitoUserChallengeException(type));
            break;
        case Incoming::Auth:
            error = std::make_exception_ptr(AuthenticationException::fromCode(type.toInt()));
            break;
        case Incoming::Other:
            error = std::make_exception_ptr(std::runtime_error("disk full"));
            break;
        }
        try {
            // The third argument decides, for errors without a fixed rule, whether the session is
            // signalled as lost.
            provider._throwCommonExceptions(error, QStringLiteral("#0 somewhere"), signalSessionLoss);
            // This line is reached only if nothing was thrown.
            QFAIL("the mapping always throws");
        } catch (const AuthenticationException &e) {
            QCOMPARE(e.code().value_or(0), code);
            // For code 0, the generic error must keep the original exception as its cause.
            if (code == 0) {
                QCOMPARE(e.message(), QStringLiteral("An unexpected exception occurred"));
                QVERIFY(e.causedBy());
            }
        }
        bool lost = false;
        // Several emissions are allowed. It is enough that any one of them carries SessionLost.
        for (const auto &args : changed)
            lost = lost || args.at(0).toString() == AuthenticationService::SessionLost;
        QCOMPARE(lost, sessionLost);
        QCOMPARE(system.connectionLost(), connectionLost);
    }

    // A session counts as valid only with more than 100 seconds left.
    void session_validity_data()
    {
        // The rows sit around the 100-second boundary, plus one clearly valid session and one
        // already expired.
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("valid");
        QTest::newRow("101 s") << qint64(101) << true;
        QTest::newRow("100 s") << qint64(100) << false;
        QTest::newRow("99 s") << qint64(99) << false;
        QTest::newRow("an hour") << qint64(3600) << true;
        QTest::newRow("expired") << qint64(-5) << false;
    }
    void session_validity()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, valid);
        SystemService system;
        CognitoACIDAuthenticationProvider provider(&system);
        // The time is 999999 microseconds past now. If validity rounded up to the next second, the
        // 101 s row would drop to 100 s and fail. The row passes only if the fraction is dropped.
        const qint64 now = 1700000000;
        // Part of a second has passed: still the same whole second.
        m_clock.micros = now * 1000000 + 999999;
        const qint64 expiry = now + secondsLeft;
        // The id token expires 1000 s later than the access token, and the session is given drift
        // 0 and arrival at now. The 100 s row must still be invalid, so spare time on the id token
        // does not keep the session valid.
        auto session = std::make_shared<CognitoUserSession>(
            CognitoJwtToken(jwt({ { "exp", expiry + 1000 }, { "iat", now } })),
            CognitoJwtToken(jwt({ { "exp", expiry }, { "iat", now } })), QStringLiteral("r"), qint64(0), now);
        QCOMPARE(provider._isSessionValid(session), valid);
        // A null session is never valid.
        QVERIFY(!provider._isSessionValid(nullptr));
    }

    // A computer whose clock is off keeps its session: validity is judged on the pool's clock,
    // through the drift measured when the tokens came.
    void session_validity_on_pool_clock_data()
    {
        QTest::addColumn<qint64>("clockAhead"); // seconds the local clock is ahead of the pool's
        QTest::addColumn<qint64>("secondsLeft"); // on the pool's clock
        QTest::addColumn<bool>("valid");
        QTest::newRow("20 min fast, 101 s left") << qint64(1200) << qint64(101) << true;
        QTest::newRow("20 min fast, 100 s left") << qint64(1200) << qint64(100) << false;
        QTest::newRow("2 h fast, an hour left") << qint64(7200) << qint64(3600) << true;
        QTest::newRow("2 h slow, 99 s left") << qint64(-7200) << qint64(99) << false;
        QTest::newRow("2 h slow, 101 s left") << qint64(-7200) << qint64(101) << true;
    }
    void session_validity_on_pool_clock()
    {
        QFETCH(qint64, clockAhead);
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, valid);
        SystemService system;
        CognitoACIDAuthenticationProvider provider(&system);
        // The local clock reads the pool's time plus clockAhead.
        const qint64 poolNow = 1700000000;
        m_clock.setSeconds(poolNow + clockAhead);
        // Every token lives 3600 s: issued 3600 - secondsLeft before pool-now and expiring
        // secondsLeft after it. Arriving at local time issued + clockAhead gives a drift of
        // clockAhead. Example for the first row: the local time is 1700001200 and the drift is
        // 1200, so the pool time is 1700000000 and 101 s remain. Judged on the local clock alone,
        // the session would look expired by 1099 s.
        const qint64 issued = poolNow - (3600 - secondsLeft);
        const qint64 expiry = poolNow + secondsLeft;
        // The tokens arrived when they were issued: the drift is measured then.
        auto session = std::make_shared<CognitoUserSession>(
            CognitoJwtToken(jwt({ { "exp", expiry }, { "iat", issued } })),
            CognitoJwtToken(jwt({ { "exp", expiry }, { "iat", issued } })), QStringLiteral("r"), std::nullopt,
            issued + clockAhead);
        QCOMPARE(session->clockDrift(), clockAhead);
        QCOMPARE(provider._isSessionValid(session), valid);
    }

    // A token issued at a time the clock cannot reach, or a stored drift as far off: the time on
    // the pool's clock cannot be computed, so the session counts as expired.
    void session_far_issue_time_data()
    {
        QTest::addColumn<qint64>("issuedAt");
        QTest::addColumn<qint64>("storedDrift");
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("issued at the largest time") << max << qint64(-1);
        QTest::newRow("issued just before it") << max - 3600 << qint64(-1);
        QTest::newRow("stored drift at the smallest value")
            << qint64(1) << std::numeric_limits<qint64>::min();
    }
    void session_far_issue_time()
    {
        // A storedDrift of -1 means no drift is stored, so the session measures its drift from the
        // issue time and the given arrival time.
        QFETCH(qint64, issuedAt);
        QFETCH(qint64, storedDrift);
        const qint64 now = 1700000000;
        const QString token = jwt({ { "exp", std::numeric_limits<qint64>::max() }, { "iat", issuedAt } });
        const std::optional<qint64> drift
            = storedDrift == -1 ? std::nullopt : std::optional<qint64>(storedDrift);
        const CognitoJwtToken parsed(token);
        const CognitoUserSession session(parsed, parsed, QStringLiteral("r"), drift, now);
        // The time is passed to isValid directly, so m_clock plays no part in this test.
        QVERIFY(!session.isValid(now + 3600));
    }

    // A type is reported only when the preferred setting also appears in UserMFASettingList. A
    // missing list or a missing preference gives NONE.
    void mfa_settings_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("type");
        QTest::newRow("no list") << R"({"PreferredMfaSetting":"SMS_MFA"})" << int(MfaType::NONE);
        QTest::newRow("sms preferred and listed")
            << R"({"PreferredMfaSetting":"SMS_MFA","UserMFASettingList":["SMS_MFA"]})" << int(MfaType::SMS);
        QTest::newRow("sms preferred, not listed")
            << R"({"PreferredMfaSetting":"SMS_MFA","UserMFASettingList":["SOFTWARE_TOKEN_MFA"]})"
            << int(MfaType::NONE);
        QTest::newRow("totp preferred and listed")
            << R"({"PreferredMfaSetting":"SOFTWARE_TOKEN_MFA","UserMFASettingList":["SMS_MFA","SOFTWARE_TOKEN_MFA"]})"
            << int(MfaType::SOFTWARE_AUTHENTICATOR);
        QTest::newRow("listed, none preferred")
            << R"({"UserMFASettingList":["SMS_MFA"]})" << int(MfaType::NONE);
    }
    void mfa_settings()
    {
        QFETCH(QString, answer);
        QFETCH(int, type);
        QCOMPARE(int(CognitoUserCustomAdditions::mfaTypeFromGetUser(
                     QJsonDocument::fromJson(answer.toUtf8()).object())),
            type);
    }

    // The texts are checked word for word because the exception's message and toString are
    // compared exactly.
    void exception_texts()
    {
        QCOMPARE(AuthenticationException::fromCode(21).toString(),
            QStringLiteral("AuthenticationException: Session not recoverable (Code: 21)"));
        QCOMPARE(AuthenticationException::fromCode(24).message(),
            QStringLiteral(
                "Invalid parameter while requesting a cognito password change (entry length < 2)"));
        QCOMPARE(
            AuthenticationException::fromCode(19).message(), QStringLiteral("Too many retries/requests"));
        // Only the temporary session loss counts as a failed connection for service requests.
        QVERIFY(AuthenticationException::fromCode(29).meansConnectionLoss());
        // Code 30, which common_mapping passes through unchanged, is not counted as a connection
        // loss.
        QVERIFY(!AuthenticationException::fromCode(30).meansConnectionLoss());
        const auto unexpected = AuthenticationException::unexpected(
            std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("#0 here"));
        // An unexpected error has no code, and its text carries the cause's what() after "caused
        // by:".
        QVERIFY(!unexpected.code());
        QVERIFY(unexpected.toString().contains(QStringLiteral("caused by:boom")));
        // A pool error's text names its type, message and status.
        const CognitoClientException pool(
            QStringLiteral("NotAuthorizedException"), QStringLiteral("Nope."), 400);
        QCOMPARE(QString::fromUtf8(pool.what()),
            QStringLiteral(
                "CognitoClientException{statusCode: 400, code: NotAuthorizedException, message: Nope.}"));
    }

    // Stored tokens give a session without the network while they are valid on the pool's clock.
    void stored_session()
    {
        // Entries use the key prefix "CognitoIdentityServiceProvider.<client>.<user>.", and
        // LastAuthUser names the current user. The stored drift of -20 means local time is 20 s
        // behind the pool. At now, the pool time is now+20, and the tokens issued 3100 s earlier
        // still have 480 s left.
        auto storage = std::make_shared<MemoryStorage>();
        auto pool = std::make_shared<CognitoUserPool>(QStringLiteral("eu-central-1_VantraDev"),
            QStringLiteral("client1"), storage, QStringLiteral("https://127.0.0.1:1/"));
        const qint64 now = 1700000000;
        m_clock.setSeconds(now);
        const QString prefix = QStringLiteral("CognitoIdentityServiceProvider.client1.Anna@Example.org.");
        const QString id
            = jwt({ { "exp", now + 500 }, { "iat", now - 3100 }, { "email", "anna@example.org" } });
        const QString access = jwt({ { "exp", now + 500 }, { "iat", now - 3100 } });
        // Both tokens are watched, so any log line containing a whole token or its signature part
        // fails the run.
        m_watch->add(id);
        m_watch->add(access);
        storage->items.insert(QStringLiteral("CognitoIdentityServiceProvider.client1.LastAuthUser"),
            QStringLiteral("Anna@Example.org"));
        storage->items.insert(prefix + QStringLiteral("idToken"), id);
        storage->items.insert(prefix + QStringLiteral("accessToken"), access);
        storage->items.insert(prefix + QStringLiteral("clockDrift"), QStringLiteral("-20"));

        auto user = runToEnd(pool->getCurrentUser());
        QVERIFY(user);
        QCOMPARE(user->username(), QStringLiteral("Anna@Example.org"));
        auto session = runToEnd(user->getSession());
        QCOMPARE(session->idToken().jwtToken(), id);
        QCOMPARE(session->clockDrift(), qint64(-20));
        // The user keeps the session it returned, not a copy.
        QCOMPARE(user->signInUserSession(), session);

        // Expired on the pool's clock (local time runs 20 s behind it) and nothing to renew it with.
        auto other = pool->newUser(QStringLiteral("Anna@Example.org"));
        // At local time now+481, the pool time is now+501, one second past the expiry at now+500.
        // No refresh token is stored, so the session cannot be renewed.
        m_clock.setSeconds(now + 481);
        const auto expired = failureOf(other->getSession());
        QVERIFY(expired);
        QVERIFY2(errorText(expired).contains(QStringLiteral("Please authenticate")),
            qPrintable(errorText(expired)));

        // No tokens at all; no user name at all.
        QVERIFY(failureOf(pool->newUser(QStringLiteral("bob@example.org"))->getSession()));
        // Both a user with no stored tokens and an empty user name fail instead of returning a
        // session.
        QVERIFY(failureOf(pool->newUser(QString())->getSession()));
        // Without LastAuthUser, the pool has no current user even though the tokens are still
        // stored.
        storage->items.remove(QStringLiteral("CognitoIdentityServiceProvider.client1.LastAuthUser"));
        QVERIFY(!runToEnd(pool->getCurrentUser()));

        // Sign-out without revocation asks nothing of the pool and forgets the entries.
        runToEnd(user->signOut(false));
        // Sign-out removes the clock drift entry as well as the tokens.
        QVERIFY(!storage->items.contains(prefix + QStringLiteral("idToken")));
        QVERIFY(!storage->items.contains(prefix + QStringLiteral("clockDrift")));
    }

    // The provider's storage keeps the entries in the secure store under their own names.
    void storage_adapter()
    {
        // The store is a local variable, so it is unregistered at the end. Otherwise later code
        // could reach it after it is gone.
        platform::MemorySecureStore store;
        platform::PlatformPlugins::instance().registerSecureStore(&store);
        SystemService system;
        // The adapter writes under the exact key it is given, as the direct read from
        // store.entries() confirms.
        CognitoPersistantSecureStorage storage(&system);
        storage.setItem(
            QStringLiteral("CognitoIdentityServiceProvider.c.LastAuthUser"), QStringLiteral("anna"));
        QCOMPARE(store.entries().value(QStringLiteral("CognitoIdentityServiceProvider.c.LastAuthUser")),
            QStringLiteral("anna"));
        QCOMPARE(runToEnd(storage.getItem(QStringLiteral("CognitoIdentityServiceProvider.c.LastAuthUser"))),
            std::optional<QString>(QStringLiteral("anna")));
        storage.removeItem(QStringLiteral("CognitoIdentityServiceProvider.c.LastAuthUser"));
        // Removing the only entry leaves the secure store empty.
        QVERIFY(store.entries().isEmpty());
        // A missing key gives an empty optional rather than an error.
        QCOMPARE(runToEnd(storage.getItem(QStringLiteral("missing"))), std::optional<QString>());
        platform::PlatformPlugins::instance().registerSecureStore(nullptr);
    }

    // On a fresh provider, resetStates must emit no changed signal, since nothing actually
    // changes.
    void reset_states()
    {
        SystemService system;
        CognitoACIDAuthenticationProvider provider(&system);
        QSignalSpy changed(&provider, &AuthenticationService::changed);
        provider.resetStates();
        QVERIFY(!provider.isAuthenticated());
        QVERIFY(!provider.loginInProgress());
        QCOMPARE(provider.mfaType(), MfaType::NONE);
        QVERIFY(!provider.pendingMfaType());
        QVERIFY(!provider.email());
        QVERIFY(!provider.currentUser());
        QCOMPARE(changed.count(), 0);
        // Without a session there is no token, and the state error names the missing sign-in.
        QVERIFY_THROWS_EXCEPTION(StateError, provider._getUser());
        // Sending an MFA code without a pending sign-in fails with StateError as well.
        QVERIFY_THROWS_EXCEPTION(StateError, runToEnd(provider.sendMfaCode(QStringLiteral("123456"))));
    }
};

// Creates a QCoreApplication and no GUI, enough for the event loops that the coroutine tasks run
// in.
QTEST_GUILESS_MAIN(TestAuthentication)
#include "tst_authentication.moc"

/*
 * Exercises the in-process identity pool end to end: first the SRP, timestamp, TOTP and base32
 * helpers against fixed vectors, then the pool's operations through IdpTestClient, covering
 * sign-in with and without MFA, tokens and their revocation, account changes, codes, validation
 * and wire errors, the admin routes, persistence and pool settings. Each test builds its own
 * IdpFixture, so pool state and the fixture clock start fresh; time-dependent cases move that
 * clock with advance() instead of sleeping. Fixture users, their passwords and the outbox's first
 * messages come from the pool's own seed data.
 */
#include "identity_pool.h"
#include "idp_crypto.h"
#include "idp_test_client.h"
#include "srp.h"
#include "srp_test_vectors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

using devstack::IdentityPool;
namespace srp = devstack::srp;
namespace crypto = devstack::crypto;

namespace {
const QString kDemo = QStringLiteral("demo@vantra.test");
const QString kDemoPassword = QStringLiteral("Demo#Vantra1");

// The optional is dereferenced without a check, so this is only for the known-good hex constants
// of the vectors.
QByteArray hex(const char *text)
{
    return *srp::fromHex(QString::fromLatin1(text));
}

// Verifies an RS256 JWT with nothing but the published JWK, as an outside service would.
bool verifyWithJwk(const QJsonObject &jwk, const QString &token)
{
    const QByteArray n
        = QByteArray::fromBase64(jwk.value("n").toString().toLatin1(), QByteArray::Base64UrlEncoding);
    const QByteArray e
        = QByteArray::fromBase64(jwk.value("e").toString().toLatin1(), QByteArray::Base64UrlEncoding);
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(n.constData()), int(n.size()), nullptr);
    BIGNUM *be = BN_bin2bn(reinterpret_cast<const unsigned char *>(e.constData()), int(e.size()), nullptr);
    OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
    OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY *pkey = nullptr;
    EVP_PKEY_fromdata_init(pctx);
    EVP_PKEY_fromdata(pctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
    // The token must have at least three dot-separated segments, since parts[2] is read without a
    // check.
    const QList<QByteArray> parts = token.toLatin1().split('.');
    // The signing input is the first two segments as encoded text joined by a dot, not their
    // decoded JSON.
    const QByteArray input = parts[0] + '.' + parts[1];
    const QByteArray sig = QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // A key that could not be built leaves pkey null and short-circuits to false before any
    // verification call.
    const bool ok = pkey && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, pkey) == 1
        && EVP_DigestVerify(md, reinterpret_cast<const unsigned char *>(sig.constData()), size_t(sig.size()),
               reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()))
            == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(pctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return ok;
}
} // namespace

class TestDevstackIdp : public QObject {
    Q_OBJECT

private slots:
    void srpVectors();
    void srpTimestamp();
    void totpRfc6238();
    void base32RoundTrip();
    void signInNoMfa();
    void signInWrongPassword();
    void signInUnknownUser();
    void signInUserStates_data();
    void signInUserStates();
    void signInSmsMfa();
    void signInTotpMfa();
    void mfaSessionExpired();
    void newPasswordRequired();
    void refreshToken();
    void refreshTokenExpiredAndRevoked();
    void globalSignOut();
    void revokeToken();
    void accessTokenChecks();
    void verifyIdToken();
    void jwks();
    void getUser();
    void setUserMfaPreference();
    void softwareTokenAssociation();
    void changePassword();
    void updateAndVerifyPhone();
    void forgotPassword();
    void confirmSignUp();
    void resendConfirmationCode();
    void requestValidation_data();
    void requestValidation();
    void wireErrors();
    void rateLimit();
    void requestLog();
    void adminCalls();
    void persistence();
    void poolSettings();
    void userNames_data();
    void userNames();
    void claimTimestamp_data();
    void claimTimestamp();
    void tokenRevocation_data();
    void tokenRevocation();
    void lockout_data();
    void lockout();
    void deviceTracking_data();
    void deviceTracking();
    void requiredAttributes();
    void resetRequired();
};

// Each intermediate value is computed from the previous ones and compared with its vector, so a
// mismatch shows which step broke.
void TestDevstackIdp::srpVectors()
{
    namespace v = srp::vectors;
    QCOMPARE(srp::toHex(srp::multiplierK()), QString::fromLatin1(v::k));
    const QByteArray x = srp::computeX(hex(v::salt), v::poolName, v::userId, v::password);
    QCOMPARE(srp::toHex(x), QString::fromLatin1(v::x));
    const QByteArray verifier = srp::computeVerifier(x);
    QCOMPARE(srp::toHex(verifier), QString::fromLatin1(v::verifier));
    const QByteArray A = srp::computeA(hex(v::a));
    QCOMPARE(srp::toHex(A), QString::fromLatin1(v::A));
    const QByteArray B = srp::computeB(hex(v::b), verifier);
    QCOMPARE(srp::toHex(B), QString::fromLatin1(v::B));
    const QByteArray u = srp::computeU(A, B);
    QCOMPARE(srp::toHex(u), QString::fromLatin1(v::u));
    const QByteArray serverS = srp::serverS(A, verifier, u, hex(v::b));
    // The server's and the client's shared secret are compared with each other rather than with a
    // vector; both sides must arrive at the same S for the key to match.
    QCOMPARE(srp::toHex(serverS), srp::toHex(srp::clientS(B, x, hex(v::a), u)));
    const QByteArray key = srp::authenticationKey(serverS, u);
    QCOMPARE(QString::fromLatin1(key.toHex()), QString::fromLatin1(v::key));
    const QByteArray signature = srp::claimSignature(key, v::poolName, v::userId,
        QByteArray::fromBase64(v::secretBlock), QString::fromLatin1(v::timestamp));
    QCOMPARE(QString::fromLatin1(signature.toBase64()), QString::fromLatin1(v::signature));
    // The whole client side in one call, and a wrong password giving another signature.
    const auto proof = srp::clientProof(v::poolName, v::userId, v::password, hex(v::a), B, hex(v::salt),
        QByteArray::fromBase64(v::secretBlock), QString::fromLatin1(v::timestamp));
    QCOMPARE(proof.signature, signature);
    const auto wrong = srp::clientProof(v::poolName, v::userId, QStringLiteral("Demo#Vantra2"), hex(v::a), B,
        hex(v::salt), QByteArray::fromBase64(v::secretBlock), QString::fromLatin1(v::timestamp));
    QVERIFY(wrong.signature != signature);
    // Padding: a top-bit-set value gains a zero byte, leading zeros are dropped.
    QCOMPARE(srp::padded(QByteArray::fromHex("0080")), QByteArray::fromHex("0080"));
    // Leading zero bytes are dropped: 00007f becomes 7f, and 0080 keeps one zero byte because 80
    // has its top bit set.
    QCOMPARE(srp::padded(QByteArray::fromHex("00007f")), QByteArray::fromHex("7f"));
    // toHex also drops a leading zero nibble, so 000abc prints as "abc" with an odd number of
    // digits.
    QCOMPARE(srp::toHex(QByteArray::fromHex("000abc")), QStringLiteral("abc"));
}

void TestDevstackIdp::srpTimestamp()
{
    // The day of month is not padded: day 5 prints as "5", not "05".
    QCOMPARE(srp::timestamp(QDateTime(QDate(2021, 1, 5), QTime(9, 3, 7), Qt::UTC)),
        QStringLiteral("Tue Jan 5 09:03:07 UTC 2021"));
    QCOMPARE(srp::timestamp(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC)),
        QStringLiteral("Sun Dec 31 23:59:59 UTC 2023"));
    // Local times are written in UTC.
    QCOMPARE(srp::timestamp(QDateTime(QDate(2024, 3, 14), QTime(11, 0, 0), Qt::OffsetFromUTC, 3600)),
        QStringLiteral("Thu Mar 14 10:00:00 UTC 2024"));
    const auto parsed = srp::parseTimestamp(QStringLiteral("Tue Jan 5 09:03:07 UTC 2021"));
    QVERIFY(parsed);
    QCOMPARE(*parsed, QDateTime(QDate(2021, 1, 5), QTime(9, 3, 7), Qt::UTC));
    // Parsing checks the weekday against the date, the zone name "UTC", the layout and English day
    // names; each of these four strings breaks exactly one of those rules.
    QVERIFY(!srp::parseTimestamp(QStringLiteral("Mon Jan 5 09:03:07 UTC 2021"))); // wrong weekday
    QVERIFY(!srp::parseTimestamp(QStringLiteral("Tue Jan 5 09:03:07 GMT 2021")));
    QVERIFY(!srp::parseTimestamp(QStringLiteral("2021-01-05T09:03:07Z")));
    QVERIFY(!srp::parseTimestamp(QStringLiteral("Di Jan 5 09:03:07 UTC 2021")));
}

void TestDevstackIdp::totpRfc6238()
{
    // RFC 6238 appendix B (SHA-1), last six of the eight digits.
    const QByteArray secret("12345678901234567890");
    // totpStep(59) is step 1, which matches 30-second steps; the other times check large counters,
    // including one beyond 32-bit seconds (20000000000).
    QCOMPARE(crypto::totpCode(secret, crypto::totpStep(59)), QStringLiteral("287082"));
    QCOMPARE(crypto::totpCode(secret, crypto::totpStep(1111111109)), QStringLiteral("081804"));
    QCOMPARE(crypto::totpCode(secret, crypto::totpStep(1234567890)), QStringLiteral("005924"));
    QCOMPARE(crypto::totpCode(secret, crypto::totpStep(2000000000)), QStringLiteral("279037"));
    QCOMPARE(crypto::totpCode(secret, crypto::totpStep(20000000000)), QStringLiteral("353130"));
}

void TestDevstackIdp::base32RoundTrip()
{
    QCOMPARE(*crypto::base32Decode(QStringLiteral("JBSWY3DPEHPK3PXP")), QByteArray("Hello!\xDE\xAD\xBE\xEF"));
    QCOMPARE(crypto::base32Encode(QByteArray("Hello!\xDE\xAD\xBE\xEF")), QStringLiteral("JBSWY3DPEHPK3PXP"));
    const QByteArray random = crypto::randomBytes(32);
    const QString encoded = crypto::base32Encode(random);
    // 32 bytes are 256 bits, and 256 / 5 rounded up gives 52 base32 characters, so no padding
    // characters are emitted.
    QCOMPARE(encoded.size(), 52);
    QCOMPARE(*crypto::base32Decode(encoded), random);
    // Lower-case input decodes to the same bytes.
    QCOMPARE(*crypto::base32Decode(encoded.toLower()), random);
    // '1' is not in the base32 alphabet, so decoding fails and returns an empty optional.
    QVERIFY(!crypto::base32Decode(QStringLiteral("ABC1")));
    // The seeded TOTP secret decodes to 20 bytes.
    QCOMPARE(crypto::base32Decode(IdentityPool::fixtureTotpSecret())->size(), 20);
}

void TestDevstackIdp::signInNoMfa()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QVERIFY(r.challenge().isEmpty());
    const QJsonObject t = r.tokens();
    // Access tokens last 3600 s by default; the ID token's exp and iat below are checked against
    // the same frozen clock value.
    QCOMPARE(t.value("TokenType").toString(), QStringLiteral("Bearer"));
    QCOMPARE(t.value("ExpiresIn").toInt(), 3600);
    QVERIFY(!t.value("RefreshToken").toString().isEmpty());
    const qint64 now = f.clock->toSecsSinceEpoch();
    const QJsonObject id = jwtClaims(t.value("IdToken").toString());
    QCOMPARE(id.value("email").toString(), kDemo);
    QCOMPARE(id.value("aud").toString(), f.pool->config().clientId);
    QCOMPARE(id.value("token_use").toString(), QStringLiteral("id"));
    QCOMPARE(id.value("iss").toString(), f.pool->config().issuer);
    // Internal names are opaque by default: the sub, with the address as alias.
    QCOMPARE(id.value("cognito:username").toString(), id.value("sub").toString());
    // A sub that does not parse as a UUID gives VerUnknown, so this checks sub is a real UUID.
    QVERIFY(QUuid::fromString(id.value("sub").toString()).version() != QUuid::VerUnknown);
    QCOMPARE(id.value("email_verified").toBool(), true);
    QCOMPARE(id.value("exp").toInteger(), now + 3600);
    QCOMPARE(id.value("iat").toInteger(), now);
    const QJsonObject access = jwtClaims(t.value("AccessToken").toString());
    QCOMPARE(access.value("token_use").toString(), QStringLiteral("access"));
    QCOMPARE(access.value("client_id").toString(), f.pool->config().clientId);
    QCOMPARE(access.value("username").toString(), id.value("sub").toString());
    QCOMPARE(access.value("sub").toString(), id.value("sub").toString());
    // The access and ID tokens of one sign-in share origin_jti, which later revocation tests rely
    // on.
    QCOMPARE(access.value("origin_jti").toString(), id.value("origin_jti").toString());
    QVERIFY(f.pool->verifyIdToken(t.value("IdToken").toString().toLatin1()));
    // User names are matched without regard to case.
    QVERIFY(c.signIn(QStringLiteral("Demo@Vantra.TEST"), kDemoPassword).ok());
}

void TestDevstackIdp::signInWrongPassword()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, QStringLiteral("Demo#Vantra2"));
    QCOMPARE(r.status, 400);
    QCOMPARE(r.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(r.message(), QStringLiteral("Incorrect username or password."));

    // A proof answers one challenge only.
    const QByteArray a = srp::randomPrivateValue();
    const IdpCall first = c.call("InitiateAuth",
        { { "AuthFlow", "USER_SRP_AUTH" }, { "ClientId", f.pool->config().clientId },
            { "AuthParameters",
                QJsonObject { { "USERNAME", kDemo }, { "SRP_A", srp::toHex(srp::computeA(a)) } } } });
    QVERIFY(first.ok());
    QCOMPARE(first.challenge(), QStringLiteral("PASSWORD_VERIFIER"));
    const QJsonObject p = first.body.value("ChallengeParameters").toObject();
    // All five challenge parameters must be present and non-empty before the proof is built.
    for (const char *name : { "SALT", "SECRET_BLOCK", "SRP_B", "USERNAME", "USER_ID_FOR_SRP" })
        QVERIFY2(!p.value(name).toString().isEmpty(), name);
    const QString ts = srp::timestamp(*f.clock);
    // The pool name is passed directly, and the proof is made for USER_ID_FOR_SRP while the
    // answer's USERNAME is the address the user typed.
    const auto proof = srp::clientProof("VantraDev", p.value("USER_ID_FOR_SRP").toString(), kDemoPassword, a,
        *srp::fromHex(p.value("SRP_B").toString()), *srp::fromHex(p.value("SALT").toString()),
        QByteArray::fromBase64(p.value("SECRET_BLOCK").toString().toLatin1()), ts);
    const QJsonObject answer { { "ChallengeName", "PASSWORD_VERIFIER" },
        { "ClientId", f.pool->config().clientId },
        { "ChallengeResponses",
            QJsonObject { { "USERNAME", kDemo }, { "PASSWORD_CLAIM_SECRET_BLOCK", p.value("SECRET_BLOCK") },
                { "TIMESTAMP", ts },
                { "PASSWORD_CLAIM_SIGNATURE", QString::fromLatin1(proof.signature.toBase64()) } } } };
    QVERIFY(c.call("RespondToAuthChallenge", answer).ok());
    // Resending an answer that already succeeded is refused, since the challenge it answered is
    // used up.
    QCOMPARE(c.call("RespondToAuthChallenge", answer).type(), QStringLiteral("NotAuthorizedException"));

    // The signature covers the timestamp as sent.
    QJsonObject tampered = answer;
    QJsonObject responses = tampered.value("ChallengeResponses").toObject();
    responses.insert("TIMESTAMP", "Thu Mar 14 10:00:00 UTC 2024");
    tampered.insert("ChallengeResponses", responses);
    QCOMPARE(c.call("RespondToAuthChallenge", tampered).message(),
        QStringLiteral("Incorrect username or password."));
    // A claim that is not in the expected layout gets its own format message instead of the
    // generic wrong-password one.
    responses.insert("TIMESTAMP", "2024-03-14 10:00:00");
    tampered.insert("ChallengeResponses", responses);
    QCOMPARE(c.call("RespondToAuthChallenge", tampered).message(),
        QStringLiteral("TIMESTAMP format should be EEE MMM d HH:mm:ss z yyyy in english."));
}

void TestDevstackIdp::signInUnknownUser()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    // By default unknown addresses look like wrong passwords.
    IdpCall r = c.signIn(QStringLiteral("nobody@vantra.test"), kDemoPassword);
    QCOMPARE(r.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(r.message(), QStringLiteral("Incorrect username or password."));
    // Turning preventUserExistenceErrors off makes the same sign-in report that the user does not
    // exist.
    QVERIFY(c.admin("POST", "settings", { { "preventUserExistenceErrors", false } }).ok());
    r = c.signIn(QStringLiteral("nobody@vantra.test"), kDemoPassword);
    QCOMPARE(r.type(), QStringLiteral("UserNotFoundException"));
    QCOMPARE(r.message(), QStringLiteral("User does not exist."));
}

void TestDevstackIdp::signInUserStates_data()
{
    // Each row signs in a seeded user whose account state blocks sign-in and expects status 400
    // with that state's error type and message; an empty user name is refused as a missing
    // parameter.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("unconfirmed") << "unconfirmed@vantra.test"
                                 << "Unconfirmed#Vantra1"
                                 << "UserNotConfirmedException"
                                 << "User is not confirmed.";
    QTest::newRow("reset") << "reset@vantra.test"
                           << "Reset#Vantra1"
                           << "PasswordResetRequiredException"
                           << "Password reset required for the user";
    QTest::newRow("disabled") << "disabled@vantra.test"
                              << "Disabled#Vantra1"
                              << "NotAuthorizedException"
                              << "User is disabled.";
    QTest::newRow("no user name") << ""
                                  << "x"
                                  << "InvalidParameterException"
                                  << "Missing required parameter USERNAME";
}

void TestDevstackIdp::signInUserStates()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, type);
    QFETCH(QString, message);
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(user, password);
    QCOMPARE(r.status, 400);
    QCOMPARE(r.type(), type);
    QCOMPARE(r.message(), message);
}

void TestDevstackIdp::signInSmsMfa()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    // The spy records every outboxMessage signal: recipient, kind and text, in that order.
    QSignalSpy spy(f.pool.get(), &IdentityPool::outboxMessage);
    IdpCall r = c.signIn("sms@vantra.test", "Sms#Vantra1");
    QVERIFY(r.ok());
    QCOMPARE(r.challenge(), QStringLiteral("SMS_MFA"));
    QVERIFY(r.tokens().isEmpty());
    const QJsonObject p = r.body.value("ChallengeParameters").toObject();
    QCOMPARE(p.value("CODE_DELIVERY_DELIVERY_MEDIUM").toString(), QStringLiteral("SMS"));
    // The destination is masked except for the last four digits of the number.
    QCOMPARE(p.value("CODE_DELIVERY_DESTINATION").toString(), QStringLiteral("+*********5678"));
    const QString code = c.lastCode("+4915112345678");
    QCOMPARE(code.size(), 6);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("+4915112345678"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("sms"));
    QVERIFY(spy.at(0).at(2).toString().contains(code));

    // The wrong code is chosen so that it can never equal the real one.
    const QString wrong = code == "000000" ? "111111" : "000000";
    IdpCall bad
        = c.respond("SMS_MFA", r.session(), { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", wrong } });
    QCOMPARE(bad.type(), QStringLiteral("CodeMismatchException"));
    QCOMPARE(bad.message(), QStringLiteral("Invalid code or auth state for the user."));
    IdpCall good
        = c.respond("SMS_MFA", r.session(), { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", code } });
    QVERIFY2(good.ok(), qPrintable(good.message()));
    QVERIFY(!good.accessToken().isEmpty());
    // The session is spent.
    QCOMPARE(
        c.respond("SMS_MFA", r.session(), { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", code } })
            .message(),
        QStringLiteral("Invalid session for the user, session is expired."));

    // An expired code while the session still runs.
    r = c.signIn("sms@vantra.test", "Sms#Vantra1");
    // The admin route expires the user's pending codes while the new sign-in's session is still
    // valid, so the answer fails on the code and not on the session.
    QVERIFY(c.admin("POST", "codes/expire", { { "user", "sms@vantra.test" } }).ok());
    bad = c.respond("SMS_MFA", r.session(),
        { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", c.lastCode("+4915112345678") } });
    QCOMPARE(bad.type(), QStringLiteral("ExpiredCodeException"));
}

void TestDevstackIdp::signInTotpMfa()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QByteArray secret = *crypto::base32Decode(IdentityPool::fixtureTotpSecret());
    IdpCall r = c.signIn("totp@vantra.test", "Totp#Vantra1");
    QCOMPARE(r.challenge(), QStringLiteral("SOFTWARE_TOKEN_MFA"));
    // The code for the fixture clock's current step is the valid answer; step + 5 lies 150 s ahead
    // and is refused as a mismatch.
    const qint64 step = crypto::totpStep(f.clock->toSecsSinceEpoch());
    const QString code = crypto::totpCode(secret, step);
    const QString wrong = crypto::totpCode(secret, step + 5);
    IdpCall bad = c.respond("SOFTWARE_TOKEN_MFA", r.session(),
        { { "USERNAME", "totp@vantra.test" }, { "SOFTWARE_TOKEN_MFA_CODE", wrong } });
    QCOMPARE(bad.type(), QStringLiteral("CodeMismatchException"));
    IdpCall good = c.respond("SOFTWARE_TOKEN_MFA", r.session(),
        { { "USERNAME", "totp@vantra.test" }, { "SOFTWARE_TOKEN_MFA_CODE", code } });
    QVERIFY2(good.ok(), qPrintable(good.message()));

    // The same code cannot be used twice; the admin helper hands out the next one that is accepted.
    r = c.signIn("totp@vantra.test", "Totp#Vantra1");
    bad = c.respond("SOFTWARE_TOKEN_MFA", r.session(),
        { { "USERNAME", "totp@vantra.test" }, { "SOFTWARE_TOKEN_MFA_CODE", code } });
    // The code just used at the current step is refused as expired when sent again, even inside a
    // new session.
    QCOMPARE(bad.type(), QStringLiteral("ExpiredCodeException"));
    const IdpCall helper = c.admin("GET", "totp/totp@vantra.test");
    QCOMPARE(helper.body.value("secret").toString(), IdentityPool::fixtureTotpSecret());
    // The helper hands out the code for step + 1, the next step whose code has not been used.
    QCOMPARE(helper.body.value("code").toString(), crypto::totpCode(secret, step + 1));
    QCOMPARE(f.pool->currentTotpCode("totp@vantra.test"), helper.body.value("code").toString());
    good = c.respond("SOFTWARE_TOKEN_MFA", r.session(),
        { { "USERNAME", "totp@vantra.test" }, { "SOFTWARE_TOKEN_MFA_CODE", helper.body.value("code") } });
    QVERIFY2(good.ok(), qPrintable(good.message()));
    // One step later a code from the previous step is still accepted (clock skew), the one after that not.
    f.advance(60);
    r = c.signIn("totp@vantra.test", "Totp#Vantra1");
    QVERIFY(c.respond("SOFTWARE_TOKEN_MFA", r.session(),
                 { { "USERNAME", "totp@vantra.test" },
                     { "SOFTWARE_TOKEN_MFA_CODE", crypto::totpCode(secret, step + 1) } })
                .type()
        == QStringLiteral("ExpiredCodeException"));
    QVERIFY(c.respond("SOFTWARE_TOKEN_MFA", r.session(),
                 { { "USERNAME", "totp@vantra.test" },
                     { "SOFTWARE_TOKEN_MFA_CODE", crypto::totpCode(secret, step + 3) } })
                .ok());
}

void TestDevstackIdp::mfaSessionExpired()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn("sms@vantra.test", "Sms#Vantra1");
    // 181 s after the sign-in the MFA session is past its life; the code itself is the current
    // one, so only the session's age fails.
    f.advance(181);
    const IdpCall late = c.respond("SMS_MFA", r.session(),
        { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", c.lastCode("+4915112345678") } });
    QCOMPARE(late.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(late.message(), QStringLiteral("Invalid session for the user, session is expired."));
    // An empty session is reported as a missing parameter rather than an expired session.
    QCOMPARE(c.respond("SMS_MFA", QString(), { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", "1" } })
                 .message(),
        QStringLiteral("Missing required parameter Session"));
}

void TestDevstackIdp::newPasswordRequired()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn("newpass@vantra.test", "Newpass#Vantra1");
    QCOMPARE(r.challenge(), QStringLiteral("NEW_PASSWORD_REQUIRED"));
    const QJsonObject p = r.body.value("ChallengeParameters").toObject();
    // Both parameters arrive as JSON encoded into strings: requiredAttributes is an empty list
    // here, and userAttributes carries the email but not sub.
    QCOMPARE(p.value("requiredAttributes").toString(), QStringLiteral("[]"));
    const QJsonObject attrs = QJsonDocument::fromJson(p.value("userAttributes").toString().toUtf8()).object();
    QCOMPARE(attrs.value("email").toString(), QStringLiteral("newpass@vantra.test"));
    QVERIFY(!attrs.contains("sub"));

    auto answer = [&](const QString &password) {
        return c.respond("NEW_PASSWORD_REQUIRED", r.session(),
            { { "USERNAME", "newpass@vantra.test" }, { "NEW_PASSWORD", password } });
    };
    // "weakpass" fails the policy's uppercase rule, while "x" is too short for the parameter
    // pattern and fails validation before the policy is applied.
    IdpCall bad = answer("weakpass");
    QCOMPARE(bad.type(), QStringLiteral("InvalidPasswordException"));
    QCOMPARE(bad.message(),
        QStringLiteral("Password does not conform to policy: Password must have uppercase characters"));
    QCOMPARE(answer("x").type(), QStringLiteral("InvalidParameterException"));
    const IdpCall good = answer("Fresh#Vantra9");
    QVERIFY2(good.ok(), qPrintable(good.message()));
    QVERIFY(!good.accessToken().isEmpty());
    // After the change only the new password signs in; the initial one is refused.
    QVERIFY(c.signIn("newpass@vantra.test", "Fresh#Vantra9").ok());
    QCOMPARE(
        c.signIn("newpass@vantra.test", "Newpass#Vantra1").type(), QStringLiteral("NotAuthorizedException"));
}

void TestDevstackIdp::refreshToken()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    // Refreshing 1800 s after sign-in gives a new access token with exp counted from the refresh
    // time, no new refresh token, the original origin_jti and auth_time still at the sign-in time,
    // that is now − 1800.
    f.advance(1800);
    const IdpCall refreshed = c.refresh(r.tokens().value("RefreshToken").toString());
    QVERIFY2(refreshed.ok(), qPrintable(refreshed.message()));
    const QJsonObject t = refreshed.tokens();
    QVERIFY(!t.contains("RefreshToken"));
    QVERIFY(t.value("AccessToken").toString() != r.accessToken());
    const QJsonObject id = jwtClaims(t.value("IdToken").toString());
    QCOMPARE(id.value("exp").toInteger(), f.clock->toSecsSinceEpoch() + 3600);
    QCOMPARE(id.value("origin_jti").toString(), jwtClaims(r.accessToken()).value("origin_jti").toString());
    QCOMPARE(id.value("auth_time").toInteger(), f.clock->toSecsSinceEpoch() - 1800);
    // A refresh reply still carries ChallengeParameters as an object.
    QVERIFY(refreshed.body.value("ChallengeParameters").isObject());

    QCOMPARE(c.refresh("not-a-token").message(), QStringLiteral("Invalid Refresh Token"));
    QCOMPARE(c.refresh(QString()).message(), QStringLiteral("Missing required parameter REFRESH_TOKEN"));
    // The short alias of the flow works the same.
    const IdpCall alias = c.call("InitiateAuth",
        { { "AuthFlow", "REFRESH_TOKEN" }, { "ClientId", f.pool->config().clientId },
            { "AuthParameters", QJsonObject { { "REFRESH_TOKEN", r.tokens().value("RefreshToken") } } } });
    QVERIFY(alias.ok());
}

void TestDevstackIdp::refreshTokenExpiredAndRevoked()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    QString token = c.signIn(kDemo, kDemoPassword).tokens().value("RefreshToken").toString();
    // The refresh token lives 30 days, 2592000 s: one second before that it still works, and at
    // exactly 2592000 s it has expired.
    f.advance(30 * 24 * 3600 - 1);
    QVERIFY(c.refresh(token).ok());
    f.advance(1);
    QCOMPARE(c.refresh(token).message(), QStringLiteral("Refresh Token has expired"));

    token = c.signIn(kDemo, kDemoPassword).tokens().value("RefreshToken").toString();
    // The admin expiry counts every refresh token of the user: the one already expired above and
    // the new one give 2.
    QCOMPARE(c.admin("POST", "tokens/expire", { { "user", kDemo } }).body.value("refreshTokens").toInt(), 2);
    QCOMPARE(c.refresh(token).message(), QStringLiteral("Refresh Token has expired"));

    IdpCall r = c.signIn(kDemo, kDemoPassword);
    // With accessTokens false only the refresh tokens are revoked, so the access token of that
    // sign-in still works until the second, full revoke.
    QVERIFY(c.admin("POST", "tokens/revoke", { { "user", kDemo }, { "accessTokens", false } }).ok());
    IdpCall refreshed = c.refresh(r.tokens().value("RefreshToken").toString());
    QCOMPARE(refreshed.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(refreshed.message(), QStringLiteral("Refresh Token has been revoked"));
    QVERIFY(c.call("GetUser", { { "AccessToken", r.accessToken() } }).ok());
    QVERIFY(c.admin("POST", "tokens/revoke", { { "user", kDemo } }).ok());
    QCOMPARE(c.call("GetUser", { { "AccessToken", r.accessToken() } }).message(),
        QStringLiteral("Access Token has been revoked"));

    // Shorter lifetimes apply to tokens issued afterwards.
    QVERIFY(
        c.admin("POST", "lifetimes", { { "refreshToken", 60 }, { "accessToken", 120 }, { "idToken", 90 } })
            .ok());
    r = c.signIn(kDemo, kDemoPassword);
    QCOMPARE(r.tokens().value("ExpiresIn").toInt(), 120);
    QCOMPARE(jwtClaims(r.tokens().value("IdToken").toString()).value("exp").toInteger(),
        f.clock->toSecsSinceEpoch() + 90);
    f.advance(60);
    QCOMPARE(c.refresh(r.tokens().value("RefreshToken").toString()).message(),
        QStringLiteral("Refresh Token has expired"));
    QCOMPARE(c.admin("POST", "lifetimes", { { "accessToken", 0 } }).status, 400);
}

void TestDevstackIdp::globalSignOut()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall first = c.signIn(kDemo, kDemoPassword);
    const IdpCall second = c.signIn(kDemo, kDemoPassword);
    const IdpCall other = c.signIn("member@vantra.test", "Member#Vantra1");
    // Signing out with the second sign-in's token revokes the access and refresh tokens of both of
    // the user's sign-ins.
    QVERIFY(c.call("GlobalSignOut", { { "AccessToken", second.accessToken() } }).ok());
    for (const IdpCall *r : { &first, &second }) {
        const IdpCall g = c.call("GetUser", { { "AccessToken", r->accessToken() } });
        QCOMPARE(g.type(), QStringLiteral("NotAuthorizedException"));
        QCOMPARE(g.message(), QStringLiteral("Access Token has been revoked"));
        QCOMPARE(c.refresh(r->tokens().value("RefreshToken").toString()).message(),
            QStringLiteral("Refresh Token has been revoked"));
    }
    // Other users and later sign-ins are unaffected.
    QVERIFY(c.call("GetUser", { { "AccessToken", other.accessToken() } }).ok());
    const IdpCall again = c.signIn(kDemo, kDemoPassword);
    QVERIFY(c.call("GetUser", { { "AccessToken", again.accessToken() } }).ok());
    // The already revoked token cannot be used to sign out again.
    QCOMPARE(c.call("GlobalSignOut", { { "AccessToken", second.accessToken() } }).message(),
        QStringLiteral("Access Token has been revoked"));
}

void TestDevstackIdp::revokeToken()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall first = c.signIn(kDemo, kDemoPassword);
    const IdpCall second = c.signIn(kDemo, kDemoPassword);
    const QString clientId = f.pool->config().clientId;
    // Revoking a refresh token also revokes the access token issued with it, while the user's
    // other sign-in keeps working.
    QVERIFY(
        c.call("RevokeToken", { { "Token", first.tokens().value("RefreshToken") }, { "ClientId", clientId } })
            .ok());
    QCOMPARE(c.refresh(first.tokens().value("RefreshToken").toString()).message(),
        QStringLiteral("Refresh Token has been revoked"));
    QCOMPARE(c.call("GetUser", { { "AccessToken", first.accessToken() } }).message(),
        QStringLiteral("Access Token has been revoked"));
    // Only that sign-in ends.
    QVERIFY(c.refresh(second.tokens().value("RefreshToken").toString()).ok());
    QVERIFY(c.call("GetUser", { { "AccessToken", second.accessToken() } }).ok());
    // Only refresh tokens can be revoked; an access token is refused as an unsupported token type,
    // and a refresh token sent with a client id other than its own is reported as not found.
    QCOMPARE(c.call("RevokeToken", { { "Token", second.accessToken() }, { "ClientId", clientId } }).type(),
        QStringLiteral("UnsupportedTokenTypeException"));
    QCOMPARE(
        c.call("RevokeToken", { { "Token", second.tokens().value("RefreshToken") }, { "ClientId", "other" } })
            .type(),
        QStringLiteral("ResourceNotFoundException"));
}

void TestDevstackIdp::accessTokenChecks()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    auto getUser = [&](const QJsonObject &body) { return c.call("GetUser", body); };
    // An ID token is not accepted where an access token is required, although it is signed by the
    // same pool.
    QCOMPARE(getUser({ { "AccessToken", r.tokens().value("IdToken") } }).message(),
        QStringLiteral("Invalid Access Token"));
    QString tampered = r.accessToken();
    // The third character from the end lies in the signature segment; swapping A and B guarantees
    // the character changes whatever it was.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    QCOMPARE(getUser({ { "AccessToken", tampered } }).message(), QStringLiteral("Invalid Access Token"));
    const IdpCall missing = getUser({});
    QCOMPARE(missing.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(missing.message(),
        QStringLiteral(
            "1 validation error detected: Value null at 'accessToken' failed to satisfy constraint: Member "
            "must not be null"));
    // Tokens of another pool (other key) are refused.
    QTemporaryDir dir;
    // A pool with a state folder uses a key of its own, so its valid access token is refused by
    // the first pool.
    IdpFixture keyed(dir.path());
    IdpTestClient k(*keyed.pool);
    QCOMPARE(getUser({ { "AccessToken", k.accessTokenFor(kDemo, kDemoPassword) } }).message(),
        QStringLiteral("Invalid Access Token"));

    // The user's account state is checked on every call with an access token: a reset requirement
    // and a disabled account refuse the still-unexpired token, and re-enabling makes it work
    // again.
    QVERIFY(c.admin("POST", "users/demo@vantra.test", { { "status", "RESET_REQUIRED" } }).ok());
    QCOMPARE(getUser({ { "AccessToken", r.accessToken() } }).type(),
        QStringLiteral("PasswordResetRequiredException"));
    QVERIFY(
        c.admin("POST", "users/demo@vantra.test", { { "status", "CONFIRMED" }, { "enabled", false } }).ok());
    QCOMPARE(getUser({ { "AccessToken", r.accessToken() } }).message(), QStringLiteral("User is disabled."));
    QVERIFY(c.admin("POST", "users/demo@vantra.test", { { "enabled", true } }).ok());
    QVERIFY(getUser({ { "AccessToken", r.accessToken() } }).ok());
    // After 3600 s the clock reaches the token's exp, and the token already counts as expired.
    f.advance(3600);
    QCOMPARE(getUser({ { "AccessToken", r.accessToken() } }).message(),
        QStringLiteral("Access Token has expired"));
}

void TestDevstackIdp::verifyIdToken()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    const QByteArray id = r.tokens().value("IdToken").toString().toLatin1();
    QString why;
    // On failure verifyIdToken writes its reason into why, which the checks below compare.
    const auto claims = f.pool->verifyIdToken(id, &why);
    QVERIFY2(claims, qPrintable(why));
    QCOMPARE(claims->value("email").toString(), kDemo);

    QVERIFY(!f.pool->verifyIdToken(r.accessToken().toLatin1(), &why));
    QCOMPARE(why, QStringLiteral("not an ID token"));
    QByteArray tampered = id;
    // The fifth character after the first dot lies in the payload, so the signature no longer
    // matches it.
    tampered[tampered.indexOf('.') + 5] = tampered[tampered.indexOf('.') + 5] == 'a' ? 'b' : 'a';
    QVERIFY(!f.pool->verifyIdToken(tampered, &why));
    QVERIFY(!f.pool->verifyIdToken("garbage", &why));

    // Same key (one per process without a state folder), other app client: wrong audience.
    IdpFixture other(QString(), QStringLiteral("otherclient"));
    IdpTestClient o(*other.pool);
    const QByteArray foreign = o.signIn(kDemo, kDemoPassword).tokens().value("IdToken").toString().toLatin1();
    QVERIFY(!f.pool->verifyIdToken(foreign, &why));
    QCOMPARE(why, QStringLiteral("wrong audience"));

    // Changing the pool's issuer makes its own tokens fail on issuer; restoring it from the
    // token's iss claim lets the expiry check alone decide the last case.
    f.pool->setIssuer(QStringLiteral("https://127.0.0.1:9999/idp/eu-central-1_VantraDev"));
    QVERIFY(!f.pool->verifyIdToken(id, &why));
    QCOMPARE(why, QStringLiteral("wrong issuer"));
    f.pool->setIssuer(jwtClaims(QString::fromLatin1(id)).value("iss").toString());
    f.advance(3600);
    QVERIFY(!f.pool->verifyIdToken(id, &why));
    QCOMPARE(why, QStringLiteral("expired"));
}

void TestDevstackIdp::jwks()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QJsonObject doc = QJsonDocument::fromJson(f.pool->jwks()).object();
    const QJsonArray keys = doc.value("keys").toArray();
    // The published set holds exactly one RSA signing key for RS256.
    QCOMPARE(keys.size(), 1);
    const QJsonObject key = keys.at(0).toObject();
    QCOMPARE(key.value("kty").toString(), QStringLiteral("RSA"));
    QCOMPARE(key.value("alg").toString(), QStringLiteral("RS256"));
    QCOMPARE(key.value("use").toString(), QStringLiteral("sig"));
    QCOMPARE(key.value("e").toString(), QStringLiteral("AQAB"));
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    const QString id = r.tokens().value("IdToken").toString();
    const QJsonObject header = QJsonDocument::fromJson(
        QByteArray::fromBase64(id.toLatin1().split('.').at(0), QByteArray::Base64UrlEncoding))
                                   .object();
    // The token header's kid names that key, which is how an outside service would find it in the
    // set.
    QCOMPARE(header.value("kid").toString(), key.value("kid").toString());
    QCOMPARE(header.value("alg").toString(), QStringLiteral("RS256"));
    QVERIFY(verifyWithJwk(key, id));
    QVERIFY(verifyWithJwk(key, r.accessToken()));
    // Replacing the last four signature characters leaves a well-formed token whose signature no
    // longer verifies.
    QString forged = id;
    forged.chop(4);
    forged += "AAAA";
    QVERIFY(!verifyWithJwk(key, forged));
}

void TestDevstackIdp::getUser()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString token = c.accessTokenFor(kDemo, kDemoPassword);
    IdpCall g = c.call("GetUser", { { "AccessToken", token } });
    QVERIFY(g.ok());
    QCOMPARE(g.body.value("Username").toString(), jwtClaims(token).value("username").toString());
    // A user with no MFA set up gets neither MFA field in the reply, not even empty ones.
    QVERIFY(!g.body.contains("UserMFASettingList"));
    QVERIFY(!g.body.contains("PreferredMfaSetting"));
    // The attributes arrive as a list of Name/Value pairs and are folded into a map for lookup.
    QMap<QString, QString> attrs;
    for (const QJsonValue &a : g.body.value("UserAttributes").toArray())
        attrs.insert(a.toObject().value("Name").toString(), a.toObject().value("Value").toString());
    QCOMPARE(attrs.value("email"), kDemo);
    QCOMPARE(attrs.value("email_verified"), QStringLiteral("true"));
    QVERIFY(!attrs.value("sub").isEmpty());

    IdpCall s = c.signIn("sms@vantra.test", "Sms#Vantra1");
    // The SMS user has to finish the SMS challenge to get an access token for GetUser.
    s = c.respond("SMS_MFA", s.session(),
        { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", c.lastCode("+4915112345678") } });
    g = c.call("GetUser", { { "AccessToken", s.accessToken() } });
    QCOMPARE(g.body.value("UserMFASettingList").toArray(), QJsonArray { "SMS_MFA" });
    QCOMPARE(g.body.value("PreferredMfaSetting").toString(), QStringLiteral("SMS_MFA"));
    QCOMPARE(g.body.value("MFAOptions").toArray().at(0).toObject().value("DeliveryMedium").toString(),
        QStringLiteral("SMS"));
}

void TestDevstackIdp::setUserMfaPreference()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString demo = c.accessTokenFor(kDemo, kDemoPassword);
    // Enabling TOTP before any software token is associated is refused, and so is enabling SMS MFA
    // for a user without a phone number.
    IdpCall r = c.call("SetUserMFAPreference",
        { { "AccessToken", demo },
            { "SoftwareTokenMfaSettings",
                QJsonObject { { "Enabled", "true" }, { "PreferredMfa", "true" } } } });
    QCOMPARE(r.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(r.message(), QStringLiteral("User has not set up software token mfa"));
    r = c.call("SetUserMFAPreference",
        { { "AccessToken", demo },
            { "SMSMfaSettings", QJsonObject { { "Enabled", "true" }, { "PreferredMfa", "true" } } },
            { "SoftwareTokenMfaSettings",
                QJsonObject { { "Enabled", false }, { "PreferredMfa", "false" } } } });
    QCOMPARE(r.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(r.message(), QStringLiteral("User does not have delivery config set to turn on SMS_MFA"));

    // The SMS user switches MFA off (texts for booleans, as some clients send them), then on again.
    IdpCall s = c.signIn("sms@vantra.test", "Sms#Vantra1");
    s = c.respond("SMS_MFA", s.session(),
        { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", c.lastCode("+4915112345678") } });
    const QString sms = s.accessToken();
    // Switching SMS MFA off removes the MFA list from GetUser, and the next sign-in gets tokens
    // with no challenge; switching it on brings the SMS challenge back. Booleans are accepted both
    // as JSON booleans and as strings.
    QVERIFY(
        c.call("SetUserMFAPreference",
             { { "AccessToken", sms },
                 { "SMSMfaSettings", QJsonObject { { "Enabled", "false" }, { "PreferredMfa", "false" } } } })
            .ok());
    QVERIFY(!c.call("GetUser", { { "AccessToken", sms } }).body.contains("UserMFASettingList"));
    QVERIFY(c.signIn("sms@vantra.test", "Sms#Vantra1").accessToken().size() > 0);
    QVERIFY(c.call("SetUserMFAPreference",
                 { { "AccessToken", sms },
                     { "SMSMfaSettings", QJsonObject { { "Enabled", true }, { "PreferredMfa", true } } },
                     { "SoftwareTokenMfaSettings",
                         QJsonObject { { "Enabled", false }, { "PreferredMfa", "false" } } } })
                .ok());
    QCOMPARE(c.signIn("sms@vantra.test", "Sms#Vantra1").challenge(), QStringLiteral("SMS_MFA"));
}

void TestDevstackIdp::softwareTokenAssociation()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString token = c.accessTokenFor(kDemo, kDemoPassword);
    const IdpCall assoc = c.call("AssociateSoftwareToken", { { "AccessToken", token } });
    QVERIFY(assoc.ok());
    const QString secretCode = assoc.body.value("SecretCode").toString();
    // A 52-character secret is the length 32 bytes take in base32.
    QCOMPARE(secretCode.size(), 52);
    const QByteArray secret = *crypto::base32Decode(secretCode);
    const qint64 step = crypto::totpStep(f.clock->toSecsSinceEpoch());

    // "12ab" is not a valid code and fails validation; the code for step + 4, 120 s ahead, is well
    // formed but does not match, and only the current step's code enables the token.
    IdpCall v = c.call("VerifySoftwareToken", { { "AccessToken", token }, { "UserCode", "12ab" } });
    QCOMPARE(v.type(), QStringLiteral("InvalidParameterException"));
    v = c.call("VerifySoftwareToken",
        { { "AccessToken", token }, { "UserCode", crypto::totpCode(secret, step + 4) } });
    QCOMPARE(v.type(), QStringLiteral("EnableSoftwareTokenMFAException"));
    QCOMPARE(v.message(), QStringLiteral("Code mismatch and fail enable Software Token MFA"));
    v = c.call(
        "VerifySoftwareToken", { { "AccessToken", token }, { "UserCode", crypto::totpCode(secret, step) } });
    QVERIFY2(v.ok(), qPrintable(v.message()));
    QCOMPARE(v.body.value("Status").toString(), QStringLiteral("SUCCESS"));
    // Registered but not yet switched on: sign-in still has no challenge.
    QVERIFY(!c.signIn(kDemo, kDemoPassword).accessToken().isEmpty());
    QVERIFY(c.call("SetUserMFAPreference",
                 { { "AccessToken", token },
                     { "SMSMfaSettings", QJsonObject { { "Enabled", false }, { "PreferredMfa", "false" } } },
                     { "SoftwareTokenMfaSettings",
                         QJsonObject { { "Enabled", "true" }, { "PreferredMfa", "true" } } } })
                .ok());
    const IdpCall g = c.call("GetUser", { { "AccessToken", token } });
    QCOMPARE(g.body.value("PreferredMfaSetting").toString(), QStringLiteral("SOFTWARE_TOKEN_MFA"));
    QCOMPARE(g.body.value("UserMFASettingList").toArray(), QJsonArray { "SOFTWARE_TOKEN_MFA" });
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    QCOMPARE(r.challenge(), QStringLiteral("SOFTWARE_TOKEN_MFA"));
    // currentTotpCode answers the challenge for a user whose secret was created during the test.
    QVERIFY(c.respond("SOFTWARE_TOKEN_MFA", r.session(),
                 { { "USERNAME", kDemo }, { "SOFTWARE_TOKEN_MFA_CODE", f.pool->currentTotpCode(kDemo) } })
                .ok());
}

void TestDevstackIdp::changePassword()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString token = c.accessTokenFor(kDemo, kDemoPassword);
    auto change = [&](const QString &previous, const QString &proposed) {
        return c.call("ChangePassword",
            { { "AccessToken", token }, { "PreviousPassword", previous }, { "ProposedPassword", proposed } });
    };
    // A wrong previous password gets the same message as a failed sign-in. "Ab#1" passes the
    // parameter pattern but is too short for the policy, while "x", a single character, fails the
    // pattern, which needs at least two non-space characters.
    IdpCall r = change("Wrong#Vantra1", "Next#Vantra22");
    QCOMPARE(r.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(r.message(), QStringLiteral("Incorrect username or password."));
    r = change(kDemoPassword, "Ab#1");
    QCOMPARE(r.type(), QStringLiteral("InvalidPasswordException"));
    QCOMPARE(r.message(), QStringLiteral("Password does not conform to policy: Password not long enough"));
    r = change(kDemoPassword, "x");
    QCOMPARE(r.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(r.message(),
        QStringLiteral(
            "1 validation error detected: Value at 'proposedPassword' failed to satisfy constraint: Member "
            "must satisfy regular expression pattern: ^[\\S]+.*[\\S]+$"));
    QVERIFY(change(kDemoPassword, "Next#Vantra22").ok());
    QCOMPARE(c.signIn(kDemo, kDemoPassword).type(), QStringLiteral("NotAuthorizedException"));
    QVERIFY(c.signIn(kDemo, "Next#Vantra22").ok());
    // After a change the credential listing no longer holds a usable password for the user and
    // shows the "<changed>" marker.
    QVERIFY(f.pool->credentialLines().join('\n').contains("<changed>"));
}

void TestDevstackIdp::updateAndVerifyPhone()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString token = c.accessTokenFor(kDemo, kDemoPassword);
    auto update = [&](const QString &name, const QString &value) {
        return c.call("UpdateUserAttributes",
            { { "AccessToken", token },
                { "UserAttributes", QJsonArray { QJsonObject { { "Name", name }, { "Value", value } } } } });
    };
    // A number without the leading + and country code, and with a space, is refused as a bad
    // format.
    IdpCall r = update("phone_number", "0151 123");
    QCOMPARE(r.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(r.message(), QStringLiteral("Invalid phone number format."));
    // sub cannot be written by the user, and setting phone_number_verified directly is refused as
    // unauthorised.
    QCOMPARE(
        update("sub", "x").message(), QStringLiteral("A client attempted to write unauthorized attribute"));
    QCOMPARE(update("phone_number_verified", "true").type(), QStringLiteral("NotAuthorizedException"));
    QVERIFY(update("phone_number", "+491701234567").ok());
    auto attribute = [&](const QString &name) {
        for (const QJsonValue &a :
            c.call("GetUser", { { "AccessToken", token } }).body.value("UserAttributes").toArray())
            if (a.toObject().value("Name").toString() == name)
                return a.toObject().value("Value").toString();
        return QString();
    };
    // A newly set number is stored unverified, so SMS MFA cannot be enabled for it yet.
    QCOMPARE(attribute("phone_number"), QStringLiteral("+491701234567"));
    QCOMPARE(attribute("phone_number_verified"), QStringLiteral("false"));
    // SMS MFA needs a verified number.
    QCOMPARE(c.call("SetUserMFAPreference",
                  { { "AccessToken", token },
                      { "SMSMfaSettings", QJsonObject { { "Enabled", true }, { "PreferredMfa", true } } } })
                 .type(),
        QStringLiteral("InvalidParameterException"));

    r = c.call("GetUserAttributeVerificationCode",
        { { "AccessToken", token }, { "AttributeName", "phone_number" } });
    QVERIFY(r.ok());
    const QJsonObject d = r.body.value("CodeDeliveryDetails").toObject();
    QCOMPARE(d.value("DeliveryMedium").toString(), QStringLiteral("SMS"));
    // Only the last four digits of the number are shown in the delivery details.
    QCOMPARE(d.value("Destination").toString(), QStringLiteral("+********4567"));
    const QString code = c.lastCode("+491701234567");
    QCOMPARE(code.size(), 6);
    auto verify = [&](const QString &value) {
        return c.call("VerifyUserAttribute",
            { { "AccessToken", token }, { "AttributeName", "phone_number" }, { "Code", value } });
    };
    // Order matters: a wrong code is refused first, then the admin route expires the pending code
    // so the right code is refused as expired, and only a newly requested code verifies the
    // number.
    r = verify(code == "000000" ? "111111" : "000000");
    QCOMPARE(r.type(), QStringLiteral("CodeMismatchException"));
    QCOMPARE(r.message(), QStringLiteral("Invalid verification code provided, please try again."));
    QVERIFY(c.admin("POST", "codes/expire", { { "user", kDemo } }).ok());
    r = verify(code);
    QCOMPARE(r.type(), QStringLiteral("ExpiredCodeException"));
    QCOMPARE(r.message(), QStringLiteral("Invalid code provided, please request a code again."));
    // A fresh code works.
    const QString fresh = token;
    QVERIFY(c.call("GetUserAttributeVerificationCode",
                 { { "AccessToken", fresh }, { "AttributeName", "phone_number" } })
                .ok());
    QVERIFY(c.call("VerifyUserAttribute",
                 { { "AccessToken", fresh }, { "AttributeName", "phone_number" },
                     { "Code", c.lastCode("+491701234567") } })
                .ok());
    // Once the number is verified, SMS MFA can be enabled and the next sign-in gets the SMS
    // challenge.
    QVERIFY(c.call("SetUserMFAPreference",
                 { { "AccessToken", fresh },
                     { "SMSMfaSettings", QJsonObject { { "Enabled", true }, { "PreferredMfa", true } } } })
                .ok());
    QCOMPARE(c.signIn(kDemo, kDemoPassword).challenge(), QStringLiteral("SMS_MFA"));
}

void TestDevstackIdp::forgotPassword()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString clientId = f.pool->config().clientId;
    const QString user = QStringLiteral("reset@vantra.test");
    IdpCall r = c.call("ForgotPassword", { { "ClientId", clientId }, { "Username", user } });
    QVERIFY(r.ok());
    const QJsonObject d = r.body.value("CodeDeliveryDetails").toObject();
    QCOMPARE(d.value("DeliveryMedium").toString(), QStringLiteral("EMAIL"));
    QCOMPARE(d.value("AttributeName").toString(), QStringLiteral("email"));
    // The email destination keeps only the first letter of the local part and of the domain.
    QCOMPARE(d.value("Destination").toString(), QStringLiteral("r***@v***"));
    const QString code = c.lastCode(user);
    auto confirm = [&](const QString &value, const QString &password) {
        return c.call("ConfirmForgotPassword",
            { { "ClientId", clientId }, { "Username", user }, { "ConfirmationCode", value },
                { "Password", password } });
    };
    // The failed attempts leave the code in place: after the clock moves 3600 s the same code is
    // reported expired rather than mismatched.
    QCOMPARE(confirm(code == "000000" ? "111111" : "000000", "Fresh#Vantra9").type(),
        QStringLiteral("CodeMismatchException"));
    QCOMPARE(confirm(code, "x").type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(confirm(code, "freshvantra").type(), QStringLiteral("InvalidPasswordException"));
    f.advance(3600);
    QCOMPARE(confirm(code, "Fresh#Vantra9").type(), QStringLiteral("ExpiredCodeException"));
    // A second request sends a new code that works; the earlier code, checked afterwards, counts
    // as a mismatch.
    QVERIFY(c.call("ForgotPassword", { { "ClientId", clientId }, { "Username", user } }).ok());
    QVERIFY(confirm(c.lastCode(user), "Fresh#Vantra9").ok());
    QVERIFY(c.signIn(user, "Fresh#Vantra9").ok());
    QCOMPARE(confirm(code, "Fresh#Vantra9").type(), QStringLiteral("CodeMismatchException")); // code spent

    // Unknown addresses are not revealed unless the pool is told to.
    QVERIFY(
        c.call("ForgotPassword", { { "ClientId", clientId }, { "Username", "nobody@vantra.test" } }).ok());
    QVERIFY(c.admin("POST", "settings", { { "preventUserExistenceErrors", false } }).ok());
    r = c.call("ForgotPassword", { { "ClientId", clientId }, { "Username", "nobody@vantra.test" } });
    QCOMPARE(r.type(), QStringLiteral("UserNotFoundException"));
    QCOMPARE(r.message(), QStringLiteral("Username/client id combination not found."));
    // An unconfirmed user has no verified address to send a reset code to.
    r = c.call("ForgotPassword", { { "ClientId", clientId }, { "Username", "unconfirmed@vantra.test" } });
    QCOMPARE(r.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(r.message(),
        QStringLiteral(
            "Cannot reset password for the user as there is no registered/verified email or phone_number"));
}

void TestDevstackIdp::confirmSignUp()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString clientId = f.pool->config().clientId;
    const QString user = QStringLiteral("unconfirmed@vantra.test");
    auto confirm = [&](const QString &code) {
        return c.call("ConfirmSignUp",
            { { "ClientId", clientId }, { "Username", user }, { "ConfirmationCode", code } });
    };
    // An empty code fails the parameter pattern before any code comparison.
    IdpCall r = confirm(QString());
    QCOMPARE(r.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(r.message(),
        QStringLiteral("1 validation error detected: Value '' at 'confirmationCode' failed to satisfy "
                       "constraint: Member "
                       "must satisfy regular expression pattern: [\\S]+"));
    // The seeded sign-up code is already in the outbox when the pool starts.
    const QString code = c.lastCode(user);
    QCOMPARE(code.size(), 6);
    QCOMPARE(confirm(code == "000000" ? "111111" : "000000").type(), QStringLiteral("CodeMismatchException"));
    QVERIFY(confirm(code).ok());
    QVERIFY(c.signIn(user, "Unconfirmed#Vantra1").ok());
    // Confirming an already confirmed user fails and names the current status.
    r = confirm(code);
    QCOMPARE(r.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(r.message(), QStringLiteral("User cannot be confirmed. Current status is CONFIRMED"));
}

void TestDevstackIdp::resendConfirmationCode()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString clientId = f.pool->config().clientId;
    const QString user = QStringLiteral("unconfirmed@vantra.test");
    const QString old = c.lastCode(user);
    // 25 hours on, the seeded sign-up code has expired.
    f.advance(25 * 3600);
    QCOMPARE(c.call("ConfirmSignUp",
                  { { "ClientId", clientId }, { "Username", user }, { "ConfirmationCode", old } })
                 .type(),
        QStringLiteral("ExpiredCodeException"));
    const IdpCall r = c.call("ResendConfirmationCode", { { "ClientId", clientId }, { "Username", user } });
    QVERIFY(r.ok());
    QCOMPARE(r.body.value("CodeDeliveryDetails").toObject().value("DeliveryMedium").toString(),
        QStringLiteral("EMAIL"));
    const QString fresh = c.lastCode(user);
    // Resending adds a second message rather than replacing the first, and lastCode picks the
    // newer one.
    QCOMPARE(c.admin("GET", "outbox/" + user).body.value("items").toArray().size(), 2);
    QVERIFY(c.call("ConfirmSignUp",
                 { { "ClientId", clientId }, { "Username", user }, { "ConfirmationCode", fresh } })
                .ok());
    // After confirmation a resend is refused as unnecessary.
    const IdpCall again
        = c.call("ResendConfirmationCode", { { "ClientId", clientId }, { "Username", user } });
    QCOMPARE(again.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(again.message(), QStringLiteral("User is already confirmed."));
}

void TestDevstackIdp::requestValidation_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    // A default-constructed Config supplies the same client id the fixture pool uses.
    const QString client = IdentityPool::Config().clientId;
    QTest::newRow("no client id")
        << "InitiateAuth"
        << QJsonObject { { "AuthFlow", "USER_SRP_AUTH" },
               { "AuthParameters", QJsonObject { { "USERNAME", "a" }, { "SRP_A", "2" } } } }
        << "InvalidParameterException"
        << "1 validation error detected: Value null at 'clientId' failed to satisfy "
           "constraint: Member must not be null";
    QTest::newRow("other client") << "ForgotPassword"
                                  << QJsonObject { { "ClientId", "abc" }, { "Username", "a" } }
                                  << "ResourceNotFoundException"
                                  << "User pool client abc does not exist.";
    QTest::newRow("password flow") << "InitiateAuth"
                                   << QJsonObject { { "AuthFlow", "USER_PASSWORD_AUTH" },
                                          { "ClientId", client } }
                                   << "InvalidParameterException"
                                   << "USER_PASSWORD_AUTH flow not enabled for this client";
    QTest::newRow("unknown flow")
        << "InitiateAuth" << QJsonObject { { "AuthFlow", "MAGIC" }, { "ClientId", client } }
        << "InvalidParameterException"
        << "1 validation error detected: Value 'MAGIC' at 'authFlow' failed to satisfy "
           "constraint: Member must satisfy enum value set: [USER_SRP_AUTH, "
           "REFRESH_TOKEN_AUTH, REFRESH_TOKEN, CUSTOM_AUTH, USER_PASSWORD_AUTH, USER_AUTH]";
    QTest::newRow("no SRP_A") << "InitiateAuth"
                              << QJsonObject { { "AuthFlow", "USER_SRP_AUTH" }, { "ClientId", client },
                                     { "AuthParameters",
                                         QJsonObject { { "USERNAME", "demo@vantra.test" } } } }
                              << "InvalidParameterException"
                              << "Missing required parameter SRP_A";
    // A value equal to the group modulus N is 0 modulo N, which the SRP check refuses.
    QTest::newRow("zero SRP_A") << "InitiateAuth"
                                << QJsonObject { { "AuthFlow", "USER_SRP_AUTH" }, { "ClientId", client },
                                       { "AuthParameters",
                                           QJsonObject { { "USERNAME", "demo@vantra.test" },
                                               { "SRP_A", srp::toHex(srp::groupN()) } } } }
                                << "InvalidParameterException"
                                << "Invalid SRP_A";
    // When several required fields are null, all of them are reported in one message, separated by
    // "; ".
    QTest::newRow("two missing")
        << "ConfirmForgotPassword" << QJsonObject { { "ClientId", client }, { "Username", "a" } }
        << "InvalidParameterException"
        << "2 validation errors detected: Value null at 'confirmationCode' failed to satisfy "
           "constraint: Member must not be null; Value null at 'password' failed to satisfy "
           "constraint: Member must not be null";
    QTest::newRow("no challenge name")
        << "RespondToAuthChallenge" << QJsonObject { { "ClientId", client } } << "InvalidParameterException"
        << "1 validation error detected: Value null at 'challengeName' failed to "
           "satisfy constraint: Member must not be null";
}

void TestDevstackIdp::requestValidation()
{
    QFETCH(QString, operation);
    QFETCH(QJsonObject, body);
    QFETCH(QString, type);
    QFETCH(QString, message);
    IdpFixture f;
    IdpTestClient c(*f.pool);
    // Each body goes straight through call(), so the validation errors are reached without any SRP
    // exchange.
    const IdpCall r = c.call(operation, body);
    QCOMPARE(r.status, 400);
    QCOMPARE(r.type(), type);
    QCOMPARE(r.message(), message);
}

void TestDevstackIdp::wireErrors()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, "Wrong#Vantra1");
    QCOMPARE(r.status, 400);
    // Error replies carry the type in x-amzn-ErrorType with a trailing colon, the message in its
    // own header and a request id; the body holds only __type and message.
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-amz-json-1.1"));
    QCOMPARE(r.header("x-amzn-ErrorType"), QByteArray("NotAuthorizedException:"));
    QCOMPARE(r.header("x-amzn-ErrorMessage"), QByteArray("Incorrect username or password."));
    QVERIFY(!r.header("x-amzn-RequestId").isEmpty());
    QCOMPARE(r.body.keys(), (QStringList { "__type", "message" }));

    // An operation the pool does not handle is reported as unknown with status 400.
    devstack::IdpReply raw = f.pool->handle(
        "AWSCognitoIdentityProviderService.AdminDeleteUser", "application/x-amz-json-1.1", "{}");
    QCOMPARE(raw.status, 400);
    QCOMPARE(QJsonDocument::fromJson(raw.body).object().value("__type").toString(),
        QStringLiteral("UnknownOperationException"));
    // A plain JSON content type is refused with status 400, and a body that is not JSON gives a
    // serialisation error.
    raw = f.pool->handle("AWSCognitoIdentityProviderService.GetUser", "application/json", "{}");
    QCOMPARE(raw.status, 400);
    raw = f.pool->handle(
        "AWSCognitoIdentityProviderService.GetUser", "application/x-amz-json-1.1", "{not json");
    QCOMPARE(QJsonDocument::fromJson(raw.body).object().value("__type").toString(),
        QStringLiteral("SerializationException"));
    // A charset parameter after the content type is accepted: the call gets as far as the missing
    // access token.
    raw = f.pool->handle(
        "AWSCognitoIdentityProviderService.GetUser", "application/x-amz-json-1.1; charset=utf-8", "{}");
    QCOMPARE(QJsonDocument::fromJson(raw.body).object().value("__type").toString(),
        QStringLiteral("InvalidParameterException"));
}

void TestDevstackIdp::rateLimit()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    // The next two InitiateAuth calls are throttled. Each signIn stops after its first call fails,
    // so each loop pass uses up one count and the third sign-in succeeds.
    QVERIFY(c.admin("POST", "ratelimit", { { "operation", "InitiateAuth" }, { "count", 2 } }).ok());
    for (int i = 0; i < 2; ++i) {
        const IdpCall r = c.signIn(kDemo, kDemoPassword);
        QCOMPARE(r.type(), QStringLiteral("TooManyRequestsException"));
        QCOMPARE(r.message(), QStringLiteral("Rate exceeded"));
    }
    const IdpCall ok = c.signIn(kDemo, kDemoPassword);
    QVERIFY(ok.ok());
    // The error type can be chosen per rule, and the chosen type brings its own message.
    QVERIFY(c.admin("POST", "ratelimit",
                 { { "operation", "ForgotPassword" }, { "type", "LimitExceededException" } })
                .ok());
    const IdpCall limited
        = c.call("ForgotPassword", { { "ClientId", f.pool->config().clientId }, { "Username", kDemo } });
    QCOMPARE(limited.type(), QStringLiteral("LimitExceededException"));
    QCOMPARE(limited.message(), QStringLiteral("Attempt limit exceeded, please try after some time."));
    // A rule without an operation applies to any call, so GetUser is throttled; DELETE clears the
    // rules, and an unknown error type is refused with status 400.
    QVERIFY(c.admin("POST", "ratelimit", { { "count", 5 } }).ok());
    QCOMPARE(c.call("GetUser", { { "AccessToken", ok.accessToken() } }).type(),
        QStringLiteral("TooManyRequestsException"));
    QVERIFY(c.admin("DELETE", "ratelimit").ok());
    QVERIFY(c.call("GetUser", { { "AccessToken", ok.accessToken() } }).ok());
    QCOMPARE(c.admin("POST", "ratelimit", { { "type", "Nope" } }).status, 400);
}

void TestDevstackIdp::requestLog()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    c.call("SetUserMFAPreference",
        { { "AccessToken", r.accessToken() },
            { "SMSMfaSettings", QJsonObject { { "Enabled", false }, { "PreferredMfa", "false" } } } });
    c.signIn(kDemo, "Wrong#Vantra1");
    const QJsonArray log = c.admin("GET", "requests").body.value("items").toArray();
    // Five entries: the two calls of the sign-in, the preference call, and the two calls of the
    // failed sign-in, whose second answer holds the error outcome at index 4.
    QCOMPARE(log.size(), 5);
    const QJsonObject first = log.at(0).toObject();
    QCOMPARE(first.value("operation").toString(), QStringLiteral("InitiateAuth"));
    QCOMPARE(first.value("AuthFlow").toString(), QStringLiteral("USER_SRP_AUTH"));
    // Entries list parameter names as dotted paths, while a few fields such as AuthFlow,
    // ChallengeName and the MFA settings are logged as sent, with booleans and strings kept apart.
    QVERIFY(first.value("params").toArray().contains("AuthParameters.SRP_A"));
    QCOMPARE(first.value("outcome").toString(), QStringLiteral("OK"));
    const QJsonObject second = log.at(1).toObject();
    QCOMPARE(second.value("ChallengeName").toString(), QStringLiteral("PASSWORD_VERIFIER"));
    QVERIFY(second.value("params").toArray().contains("ChallengeResponses.PASSWORD_CLAIM_SIGNATURE"));
    const QJsonObject mfa = log.at(2).toObject();
    QCOMPARE(mfa.value("SMSMfaSettings").toObject().value("Enabled"), QJsonValue(false));
    QCOMPARE(mfa.value("SMSMfaSettings").toObject().value("PreferredMfa"), QJsonValue("false"));
    QCOMPARE(log.at(4).toObject().value("outcome").toString(), QStringLiteral("NotAuthorizedException"));
    // No secrets in the log.
    const QByteArray text = QJsonDocument(log).toJson();
    QVERIFY(!text.contains(r.accessToken().toLatin1()));
    QVERIFY(!text.contains(r.tokens().value("RefreshToken").toString().toLatin1()));
    QVERIFY(!text.contains("Demo#Vantra1"));
    QVERIFY(c.admin("DELETE", "requests").ok());
    QVERIFY(c.admin("GET", "requests").body.value("items").toArray().isEmpty());
}

void TestDevstackIdp::adminCalls()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QStringList lines = f.pool->credentialLines();
    // The listing and the user list both hold the 8 seeded accounts, and the listing includes the
    // TOTP secret and the seeded sign-up code.
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines.join('\n').contains("demo@vantra.test  password Demo#Vantra1"));
    QVERIFY(lines.join('\n').contains(IdentityPool::fixtureTotpSecret()));
    QVERIFY(lines.join('\n').contains("confirmation code " + c.lastCode("unconfirmed@vantra.test")));
    // The fixture password lookup ignores case in the user name.
    QCOMPARE(IdentityPool::fixturePassword("SMS@vantra.test"), QStringLiteral("Sms#Vantra1"));

    const QJsonArray users = c.admin("GET", "users").body.value("items").toArray();
    QCOMPARE(users.size(), 8);
    QStringList names;
    for (const QJsonValue &u : users)
        names << u.toObject().value("user").toString();
    // Users are listed in alphabetical order of their addresses.
    QCOMPARE(names,
        (QStringList { "demo@vantra.test", "disabled@vantra.test", "member@vantra.test",
            "newpass@vantra.test", "reset@vantra.test", "sms@vantra.test", "totp@vantra.test",
            "unconfirmed@vantra.test" }));

    // The sign-up code and the reset code of the account that must reset its password.
    QCOMPARE(c.admin("GET", "outbox").body.value("items").toArray().size(), 2);
    c.signIn("sms@vantra.test", "Sms#Vantra1");
    const QJsonArray outbox = c.admin("GET", "outbox").body.value("items").toArray();
    QCOMPARE(outbox.size(), 3);
    QCOMPARE(outbox.at(2).toObject().value("kind").toString(), QStringLiteral("sms"));
    QCOMPARE(outbox.at(2).toObject().value("purpose").toString(), QStringLiteral("mfa"));
    // The + of the number must be percent-encoded as %2B in the route path.
    QCOMPARE(c.admin("GET", "outbox/%2B4915112345678").body.value("items").toArray().size(), 1);
    QVERIFY(c.admin("DELETE", "outbox").ok());
    QVERIFY(c.admin("GET", "outbox").body.value("items").toArray().isEmpty());

    QVERIFY(c.admin("POST", "users/demo@vantra.test", { { "status", "RESET_REQUIRED" } }).ok());
    QCOMPARE(c.signIn(kDemo, kDemoPassword).type(), QStringLiteral("PasswordResetRequiredException"));
    // The admin reset restores the seeded users, which clears the reset requirement, and brings
    // the outbox back to its two seeded messages.
    QVERIFY(c.admin("POST", "reset").ok());
    QVERIFY(c.signIn(kDemo, kDemoPassword).ok());
    QCOMPARE(c.admin("GET", "outbox").body.value("items").toArray().size(), 2);

    // Unknown routes, unknown users and users without a TOTP secret give 404; an unknown status
    // gives 400; an unsupported method on a known route gives 405.
    QCOMPARE(c.admin("GET", "nothing").status, 404);
    QCOMPARE(c.admin("GET", "totp/nobody@vantra.test").status, 404);
    QCOMPARE(c.admin("GET", "totp/demo@vantra.test").status, 404);
    QCOMPARE(c.admin("POST", "users/demo@vantra.test", { { "status", "WHATEVER" } }).status, 400);
    QCOMPARE(c.admin("PUT", "outbox").status, 405);
}

void TestDevstackIdp::persistence()
{
    QTemporaryDir dir;
    QString refresh;
    QString accessToken;
    {
        // The first pool lives only inside this block, so it is destroyed before the second pool
        // opens the same state folder.
        IdpFixture f(dir.path());
        IdpTestClient c(*f.pool);
        const IdpCall r = c.signIn(kDemo, kDemoPassword);
        refresh = r.tokens().value("RefreshToken").toString();
        accessToken = r.accessToken();
        QVERIFY(c.call("ChangePassword",
                     { { "AccessToken", accessToken }, { "PreviousPassword", kDemoPassword },
                         { "ProposedPassword", "Kept#Vantra5" } })
                    .ok());
        QVERIFY(QFile::exists(dir.path() + "/idp/state.json"));
        QFile state(dir.path() + "/idp/state.json");
        QVERIFY(state.open(QIODevice::ReadOnly));
        const QByteArray saved = state.readAll();
        // The saved state holds neither the refresh token nor the new password in readable form.
        QVERIFY(!saved.contains(refresh.toLatin1()));
        QVERIFY(!saved.contains("Kept#Vantra5"));
    }
    IdpFixture f(dir.path());
    IdpTestClient c(*f.pool);
    // After the reload the changed password, the old refresh token and the old access token are
    // all still accepted, so users, tokens and the signing key were kept.
    QVERIFY(c.signIn(kDemo, "Kept#Vantra5").ok());
    QVERIFY(c.refresh(refresh).ok());
    QVERIFY(c.call("GetUser", { { "AccessToken", accessToken } }).ok());
    // Another profile starts from the fixtures again.
    IdentityPool::Config other;
    other.stateDir = dir.path();
    other.profile = QStringLiteral("demo");
    // A pool with a different profile in the same folder starts again from the seeded accounts,
    // with the original password.
    IdentityPool demo(other);
    IdpTestClient d(demo);
    QVERIFY(d.signIn(kDemo, kDemoPassword).ok());
}

void TestDevstackIdp::poolSettings()
{
    // Settings given at construction override the defaults; the others keep their default values.
    IdpFixture f({}, {}, { "tokenRevocation=false", "requiredAttributes=name,given_name" });
    IdpTestClient c(*f.pool);
    QJsonObject s = c.admin("GET", "settings").body;
    QCOMPARE(s.value("tokenRevocation").toBool(), false);
    QCOMPARE(s.value("deviceTracking").toString(), QStringLiteral("off"));
    QCOMPARE(s.value("lockout").toBool(), true);
    QCOMPARE(s.value("usernames").toString(), QStringLiteral("opaque"));
    QCOMPARE(s.value("requiredAttributes").toArray(), (QJsonArray { "name", "given_name" }));
    QCOMPARE(s.value("preventUserExistenceErrors").toBool(), true);

    // POST merges the given keys into the current settings; an empty list clears
    // requiredAttributes, and tokenRevocation keeps its value.
    s = c.admin("POST", "settings", { { "deviceTracking", "optIn" }, { "requiredAttributes", QJsonArray() } })
            .body;
    QCOMPARE(s.value("deviceTracking").toString(), QStringLiteral("optIn"));
    QVERIFY(s.value("requiredAttributes").toArray().isEmpty());
    QCOMPARE(s.value("tokenRevocation").toBool(), false); // merged, not replaced
    // A wrong value changes nothing, not even the valid settings next to it.
    QCOMPARE(
        c.admin("POST", "settings", { { "lockout", false }, { "deviceTracking", "sometimes" } }).status, 400);
    QCOMPARE(c.admin("POST", "settings", { { "colour", "blue" } }).status, 400);
    QCOMPARE(c.admin("GET", "settings").body.value("lockout").toBool(), true);
    // Reset goes back to the settings the pool started with.
    QVERIFY(c.admin("POST", "reset").ok());
    QCOMPARE(c.admin("GET", "settings").body.value("deviceTracking").toString(), QStringLiteral("off"));
    QCOMPARE(c.admin("GET", "settings").body.value("tokenRevocation").toBool(), false);

    // checkSettings yields nothing for a valid list and yields a value for an unknown value, a
    // missing value or an unknown key.
    QVERIFY(!IdentityPool::checkSettings({ "usernames=email", "lockout=off", "deviceTracking=always" }));
    QVERIFY(IdentityPool::checkSettings({ "usernames=phone" }));
    QVERIFY(IdentityPool::checkSettings({ "tokenRevocation" }));
    QVERIFY(IdentityPool::checkSettings({ "mfa=on" }));
}

void TestDevstackIdp::userNames_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("opaque") << "opaque";
    QTest::newRow("email") << "email";
}

void TestDevstackIdp::userNames()
{
    QFETCH(QString, setting);
    IdpFixture f({}, {}, { "usernames=" + setting });
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, kDemoPassword);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    const QJsonObject id = jwtClaims(r.tokens().value("IdToken").toString());
    // With opaque names the internal name is the sub; with email names it is the address itself.
    const QString internal = setting == "opaque" ? id.value("sub").toString() : kDemo;
    QCOMPARE(id.value("cognito:username").toString(), internal);
    QCOMPARE(id.value("email").toString(), kDemo);
    QCOMPARE(jwtClaims(r.accessToken()).value("username").toString(), internal);
    QCOMPARE(c.call("GetUser", { { "AccessToken", r.accessToken() } }).body.value("Username").toString(),
        internal);
    // Found by either name; the internal name is what the SRP proof is made for (the test client signs
    // with USER_ID_FOR_SRP).
    QVERIFY(c.signIn(internal, kDemoPassword).ok());
    QVERIFY(c.signIn(internal.toUpper(), kDemoPassword).ok());
    // Names are not trimmed.
    QCOMPARE(
        c.signIn(kDemo + " ", kDemoPassword).message(), QStringLiteral("Incorrect username or password."));
    QVERIFY(c.admin("POST", "settings", { { "preventUserExistenceErrors", false } }).ok());
    QCOMPARE(c.signIn(" " + kDemo, kDemoPassword).type(), QStringLiteral("UserNotFoundException"));
    // The user listing pairs the address with the internal name in its first entry.
    const QJsonArray users = c.admin("GET", "users").body.value("items").toArray();
    QCOMPARE(users.first().toObject().value("user").toString(), kDemo);
    QCOMPARE(users.first().toObject().value("username").toString(), internal);

    // Switching at run time starts the accounts over under the new names.
    const QString other = setting == "opaque" ? "email" : "opaque";
    // After switching the naming at run time, the same user signs in under a different internal
    // name.
    QVERIFY(c.admin("POST", "settings", { { "usernames", other } }).ok());
    const IdpCall again = c.signIn(kDemo, kDemoPassword);
    QVERIFY2(again.ok(), qPrintable(again.message()));
    QVERIFY(jwtClaims(again.accessToken()).value("username").toString() != internal);
}

void TestDevstackIdp::claimTimestamp_data()
{
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<bool>("accepted");
    // The pool's clock stands at Fri Jan 5 09:03:07 UTC 2024.
    QTest::newRow("canonical") << "Fri Jan 5 09:03:07 UTC 2024" << true;
    QTest::newRow("padded day") << "Fri Jan 05 09:03:07 UTC 2024" << false;
    QTest::newRow("signed day") << "Fri Jan +5 09:03:07 UTC 2024" << false;
    QTest::newRow("wrong weekday") << "Sat Jan 5 09:03:07 UTC 2024" << false;
    QTest::newRow("4:59 ahead") << "Fri Jan 5 09:08:06 UTC 2024" << true;
    QTest::newRow("5:01 ahead") << "Fri Jan 5 09:08:08 UTC 2024" << false;
    QTest::newRow("4:59 behind") << "Fri Jan 5 08:58:08 UTC 2024" << true;
    QTest::newRow("5:01 behind") << "Fri Jan 5 08:58:06 UTC 2024" << false;
    QTest::newRow("a day off") << "Thu Jan 4 09:03:07 UTC 2024" << false;
}

void TestDevstackIdp::claimTimestamp()
{
    QFETCH(QString, timestamp);
    QFETCH(bool, accepted);
    IdpFixture f;
    *f.clock = QDateTime(QDate(2024, 1, 5), QTime(9, 3, 7), Qt::UTC);
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn(kDemo, kDemoPassword, { timestamp, {} });
    if (accepted) {
        QVERIFY2(r.ok(), qPrintable(r.message()));
        return;
    }
    QCOMPARE(r.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(r.message(), QStringLiteral("Incorrect username or password."));
    // A claim off the pool's clock is no password guess: it does not count towards a lock. A claim in
    // another form cannot be told from a wrong password.
    for (int i = 0; i < 5; ++i)
        c.signIn(kDemo, kDemoPassword, { timestamp, {} });
    // For "a day off" the claim is 86400 s from the clock, so offClock is true; for "padded day"
    // it is the same instant, so offClock is false.
    const bool offClock = qAbs(srp::parseTimestamp(timestamp, false)->secsTo(*f.clock)) > 300;
    QCOMPARE(c.signIn(kDemo, kDemoPassword).ok(), offClock);
}

void TestDevstackIdp::tokenRevocation_data()
{
    QTest::addColumn<bool>("revocation");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestDevstackIdp::tokenRevocation()
{
    QFETCH(bool, revocation);
    IdpFixture f({}, {}, { revocation ? "tokenRevocation=true" : "tokenRevocation=false" });
    IdpTestClient c(*f.pool);
    const IdpCall first = c.signIn(kDemo, kDemoPassword);
    QVERIFY(first.ok());
    // With revocation off, neither token carries jti or origin_jti.
    for (const char *token : { "IdToken", "AccessToken" }) {
        const QJsonObject claims = jwtClaims(first.tokens().value(token).toString());
        QCOMPARE(claims.contains("origin_jti"), revocation);
        QCOMPARE(claims.contains("jti"), revocation);
    }
    const QString refreshToken = first.tokens().value("RefreshToken").toString();
    const IdpCall revoke
        = c.call("RevokeToken", { { "ClientId", f.pool->config().clientId }, { "Token", refreshToken } });
    if (revocation) {
        QVERIFY(revoke.ok());
        QCOMPARE(c.refresh(refreshToken).message(), QStringLiteral("Refresh Token has been revoked"));
        QCOMPARE(c.call("GetUser", { { "AccessToken", first.accessToken() } }).message(),
            QStringLiteral("Access Token has been revoked"));
    } else {
        // With revocation off, RevokeToken is refused as unsupported and the refresh token keeps
        // working.
        QCOMPARE(revoke.type(), QStringLiteral("UnsupportedOperationException"));
        QVERIFY(!revoke.message().isEmpty());
        QVERIFY(c.refresh(refreshToken).ok());
    }
    // Global sign-out ends every session either way, also tokens renewed from a refresh token.
    const IdpCall second = c.signIn(kDemo, kDemoPassword);
    const QString secondRefresh = second.tokens().value("RefreshToken").toString();
    const QString renewed = c.refresh(secondRefresh).accessToken();
    QVERIFY(c.call("GlobalSignOut", { { "AccessToken", second.accessToken() } }).ok());
    QCOMPARE(c.refresh(secondRefresh).message(), QStringLiteral("Refresh Token has been revoked"));
    QCOMPARE(c.call("GetUser", { { "AccessToken", renewed } }).message(),
        QStringLiteral("Access Token has been revoked"));
}

void TestDevstackIdp::lockout_data()
{
    QTest::addColumn<bool>("lockout");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestDevstackIdp::lockout()
{
    QFETCH(bool, lockout);
    IdpFixture f({}, {}, { lockout ? "lockout=on" : "lockout=off" });
    IdpTestClient c(*f.pool);
    const QString exceeded = QStringLiteral("Password attempts exceeded");
    const QString incorrect = QStringLiteral("Incorrect username or password.");
    const QString wrong = QStringLiteral("Demo#Wrong1");
    // The first four wrong passwords get the ordinary message; the fifth triggers the lock.
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(c.signIn(kDemo, wrong).message(), incorrect);
    QCOMPARE(c.signIn(kDemo, wrong).message(), lockout ? exceeded : incorrect); // 5th: locked for 1 s
    if (!lockout) {
        QVERIFY(c.signIn(kDemo, kDemoPassword).ok());
        return;
    }
    // During the lock even the right password is refused.
    const IdpCall locked = c.signIn(kDemo, kDemoPassword);
    QCOMPARE(locked.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(locked.message(), exceeded);
    // The lock doubles: the fifth failure locks for 1 s, so after 1 s the sixth failure is
    // possible and locks for 2 s; at +2 s it is still locked, and at +3 s the right password
    // succeeds.
    f.advance(1);
    QCOMPARE(c.signIn(kDemo, wrong).message(), exceeded); // 6th: 2 s
    f.advance(1);
    QCOMPARE(c.signIn(kDemo, kDemoPassword).message(), exceeded);
    f.advance(1);
    QVERIFY(c.signIn(kDemo, kDemoPassword).ok()); // and the count starts over
    // After that success the count starts again from zero, so four more wrong passwords give the
    // ordinary message.
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(c.signIn(kDemo, wrong).message(), incorrect);
    // Other users are not affected.
    QVERIFY(c.signIn("member@vantra.test", "Member#Vantra1").ok());

    // Wrong MFA codes count as well.
    for (int i = 1; i <= 5; ++i) {
        const IdpCall r = c.signIn("sms@vantra.test", "Sms#Vantra1");
        QCOMPARE(r.challenge(), QStringLiteral("SMS_MFA"));
        const IdpCall answer = c.respond(
            "SMS_MFA", r.session(), { { "USERNAME", "sms@vantra.test" }, { "SMS_MFA_CODE", "000000" } });
        QCOMPARE(
            answer.message(), i < 5 ? QStringLiteral("Invalid code or auth state for the user.") : exceeded);
    }
    QCOMPARE(c.signIn("sms@vantra.test", "Sms#Vantra1").message(), exceeded);
    // The admin reset clears every count.
    QCOMPARE(c.signIn(kDemo, wrong).message(), exceeded);
    QVERIFY(c.admin("POST", "reset").ok());
    QVERIFY(c.signIn(kDemo, kDemoPassword).ok());
    QCOMPARE(c.signIn("sms@vantra.test", "Sms#Vantra1").challenge(), QStringLiteral("SMS_MFA"));
}

namespace {
// The device side of the reference client: a random secret, its verifier under the device's ids.
struct TestDevice {
    QString key, groupKey, secret;
    // Each call draws a new salt. The device key plays the part of the user id and the group key
    // that of the pool name when x is computed.
    QJsonObject verifierConfig() const
    {
        const QByteArray salt = srp::randomSalt();
        const QByteArray verifier = srp::computeVerifier(srp::computeX(salt, groupKey, key, secret));
        return { { "PasswordVerifier", QString::fromLatin1(verifier.toBase64()) },
            { "Salt", QString::fromLatin1(salt.toBase64()) } };
    }
};

// DEVICE_SRP_AUTH and DEVICE_PASSWORD_VERIFIER after a sign-in answered with DEVICE_SRP_AUTH.
IdpCall deviceSignIn(IdpTestClient &c, IdentityPool &pool, const IdpCall &challenge, const QString &user,
    const TestDevice &device, const QString &secret)
{
    // Two round trips: the device sends its A, then answers the password-verifier challenge. A
    // failed first answer, or one that is not that challenge, is returned as it came.
    const QByteArray a = srp::randomPrivateValue();
    const IdpCall second = c.respond("DEVICE_SRP_AUTH", challenge.session(),
        { { "USERNAME", user }, { "DEVICE_KEY", device.key }, { "SRP_A", srp::toHex(srp::computeA(a)) } });
    if (!second.ok() || second.challenge() != QLatin1String("DEVICE_PASSWORD_VERIFIER"))
        return second;
    const QJsonObject p = second.body.value("ChallengeParameters").toObject();
    const QString timestamp = srp::timestamp(pool.config().now());
    const auto proof = srp::clientProof(device.groupKey, device.key, secret, a,
        *srp::fromHex(p.value("SRP_B").toString()), *srp::fromHex(p.value("SALT").toString()),
        QByteArray::fromBase64(p.value("SECRET_BLOCK").toString().toLatin1()), timestamp);
    return c.respond("DEVICE_PASSWORD_VERIFIER", second.session(),
        { { "USERNAME", user }, { "DEVICE_KEY", device.key },
            { "PASSWORD_CLAIM_SECRET_BLOCK", p.value("SECRET_BLOCK") }, { "TIMESTAMP", timestamp },
            { "PASSWORD_CLAIM_SIGNATURE", QString::fromLatin1(proof.signature.toBase64()) } });
}
} // namespace

void TestDevstackIdp::deviceTracking_data()
{
    QTest::addColumn<QString>("tracking");
    QTest::newRow("off") << "off";
    QTest::newRow("always") << "always";
    QTest::newRow("optIn") << "optIn";
}

void TestDevstackIdp::deviceTracking()
{
    QFETCH(QString, tracking);
    // The state folder lets a second pool later pick up the remembered device; the pool and client
    // are heap-held so both can be replaced.
    QTemporaryDir state;
    const QString sms = QStringLiteral("sms@vantra.test"), smsPassword = QStringLiteral("Sms#Vantra1");
    auto f
        = std::make_unique<IdpFixture>(state.path(), QString(), QStringList { "deviceTracking=" + tracking });
    auto c = std::make_unique<IdpTestClient>(*f->pool);
    auto mfa = [&](const IdpCall &r) {
        return c->respond("SMS_MFA", r.session(),
            { { "USERNAME", sms }, { "SMS_MFA_CODE", c->lastCode("+4915112345678") } });
    };
    IdpCall r = c->signIn(sms, smsPassword);
    QCOMPARE(r.challenge(), QStringLiteral("SMS_MFA"));
    r = mfa(r);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    const QJsonObject metadata = r.tokens().value("NewDeviceMetadata").toObject();
    // With tracking off no device metadata is issued, the refresh token works without a device
    // key, and ConfirmDevice cannot find any device.
    if (tracking == "off") {
        QVERIFY(metadata.isEmpty());
        QVERIFY(c->refresh(r.tokens().value("RefreshToken").toString()).ok());
        QCOMPARE(
            c->call("ConfirmDevice", { { "AccessToken", r.accessToken() }, { "DeviceKey", "x" } }).type(),
            QStringLiteral("ResourceNotFoundException"));
        return;
    }
    TestDevice device { metadata.value("DeviceKey").toString(), metadata.value("DeviceGroupKey").toString(),
        QString::fromLatin1(crypto::randomBytes(40).toBase64()) };
    // A device key is a 13-character region prefix followed by a UUID, which mid(13) parses.
    QVERIFY(device.key.startsWith("eu-central-1_"));
    QVERIFY(QUuid::fromString(device.key.mid(13)).version() != QUuid::VerUnknown);
    QVERIFY(!device.groupKey.isEmpty());
    QCOMPARE(jwtClaims(r.accessToken()).value("device_key").toString(), device.key);

    // Refresh tokens issued to a device renew only with its key.
    const QString refreshToken = r.tokens().value("RefreshToken").toString();
    // A refresh token issued to a device renews only together with that device's key.
    QCOMPARE(c->refresh(refreshToken).message(), QStringLiteral("Invalid Refresh Token"));
    QCOMPARE(
        c->refresh(refreshToken, "eu-central-1_other").message(), QStringLiteral("Invalid Refresh Token"));
    QVERIFY(c->refresh(refreshToken, device.key).ok());

    const IdpCall confirmed = c->call("ConfirmDevice",
        { { "AccessToken", r.accessToken() }, { "DeviceKey", device.key },
            { "DeviceSecretVerifierConfig", device.verifierConfig() }, { "DeviceName", "test runner" } });
    QVERIFY2(confirmed.ok(), qPrintable(confirmed.message()));
    // Confirmation is needed from the user only in optIn mode, and ConfirmDevice for an unknown
    // key is refused as not found.
    QCOMPARE(confirmed.body.value("UserConfirmationNecessary").toBool(), tracking == "optIn");
    QCOMPARE(c->call("ConfirmDevice",
                  { { "AccessToken", r.accessToken() }, { "DeviceKey", "eu-central-1_nothing" },
                      { "DeviceSecretVerifierConfig", device.verifierConfig() } })
                 .type(),
        QStringLiteral("ResourceNotFoundException"));
    QJsonArray devices
        = c->call("ListDevices", { { "AccessToken", r.accessToken() } }).body.value("Devices").toArray();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.at(0).toObject().value("DeviceKey").toString(), device.key);

    // A device the user did not choose to remember still needs the second factor.
    if (tracking == "optIn") {
        // In optIn mode a device not yet marked remembered still gets the SMS challenge; an
        // invalid remembered status is refused before remembered is set.
        r = c->signIn(sms, smsPassword, { {}, device.key });
        QCOMPARE(r.challenge(), QStringLiteral("SMS_MFA"));
        r = mfa(r);
        QVERIFY(r.ok());
        QVERIFY(!r.tokens().contains("NewDeviceMetadata"));
        QCOMPARE(c->call("UpdateDeviceStatus",
                      { { "AccessToken", r.accessToken() }, { "DeviceKey", device.key },
                          { "DeviceRememberedStatus", "sometimes" } })
                     .type(),
            QStringLiteral("InvalidParameterException"));
        QVERIFY(c->call("UpdateDeviceStatus",
                     { { "AccessToken", r.accessToken() }, { "DeviceKey", device.key },
                         { "DeviceRememberedStatus", "remembered" } })
                    .ok());
    }

    // The remembered device survives a restart and proves itself instead of the SMS code.
    c.reset();
    f = std::make_unique<IdpFixture>(state.path(), QString(), QStringList { "deviceTracking=" + tracking });
    c = std::make_unique<IdpTestClient>(*f->pool);
    QVERIFY(c->refresh(refreshToken, device.key).ok());
    r = c->signIn(sms, smsPassword, { {}, device.key });
    QCOMPARE(r.challenge(), QStringLiteral("DEVICE_SRP_AUTH"));
    // The device proof is made for the internal user name, read here from a refreshed access
    // token.
    const QString internal
        = jwtClaims(c->refresh(refreshToken, device.key).accessToken()).value("username").toString();
    // A wrong device secret gets the same message as a wrong password.
    const IdpCall wrongSecret = deviceSignIn(*c, *f->pool, r, internal, device, "not the secret");
    QCOMPARE(wrongSecret.message(), QStringLiteral("Incorrect username or password."));
    r = c->signIn(sms, smsPassword, { {}, device.key });
    const IdpCall signedIn = deviceSignIn(*c, *f->pool, r, internal, device, device.secret);
    QVERIFY2(signedIn.ok(), qPrintable(signedIn.message()));
    QVERIFY(!signedIn.accessToken().isEmpty());
    QVERIFY(!signedIn.tokens().contains("NewDeviceMetadata"));
    const QString deviceRefresh = signedIn.tokens().value("RefreshToken").toString();
    QVERIFY(c->refresh(deviceRefresh, device.key).ok());
    QCOMPARE(c->refresh(deviceRefresh).message(), QStringLiteral("Invalid Refresh Token"));

    // Global sign-out ends device-bound sessions too; the device stays remembered.
    QVERIFY(c->call("GlobalSignOut", { { "AccessToken", signedIn.accessToken() } }).ok());
    QCOMPARE(
        c->refresh(deviceRefresh, device.key).message(), QStringLiteral("Refresh Token has been revoked"));
    r = c->signIn(sms, smsPassword, { {}, device.key });
    QCOMPARE(r.challenge(), QStringLiteral("DEVICE_SRP_AUTH"));
    const IdpCall again = deviceSignIn(*c, *f->pool, r, internal, device, device.secret);
    QVERIFY(again.ok());

    // A forgotten device is unknown: the next sign-in asks for the code and gets a new device.
    QVERIFY(c->call("ForgetDevice", { { "AccessToken", again.accessToken() }, { "DeviceKey", device.key } })
                .ok());
    QVERIFY(c->call("ListDevices", { { "AccessToken", again.accessToken() } })
                .body.value("Devices")
                .toArray()
                .isEmpty());
    r = c->signIn(sms, smsPassword, { {}, device.key });
    QCOMPARE(r.challenge(), QStringLiteral("SMS_MFA"));
    r = mfa(r);
    QVERIFY(r.ok());
    QVERIFY(r.tokens().value("NewDeviceMetadata").toObject().value("DeviceKey").toString() != device.key);
}

void TestDevstackIdp::requiredAttributes()
{
    // The setting takes a JSON list; the user already has an email, so only name is reported as
    // required, prefixed with "userAttributes.".
    IdpFixture f({}, {}, { R"(requiredAttributes=["name","email"])" });
    IdpTestClient c(*f.pool);
    const IdpCall r = c.signIn("newpass@vantra.test", "Newpass#Vantra1");
    QCOMPARE(r.challenge(), QStringLiteral("NEW_PASSWORD_REQUIRED"));
    // Only what the user lacks is listed, in the form the pool sends it.
    QCOMPARE(r.body.value("ChallengeParameters").toObject().value("requiredAttributes").toString(),
        QStringLiteral(R"(["userAttributes.name"])"));
    const IdpCall missing = c.respond("NEW_PASSWORD_REQUIRED", r.session(),
        { { "USERNAME", "newpass@vantra.test" }, { "NEW_PASSWORD", "Fresh#Vantra9" } });
    QCOMPARE(missing.type(), QStringLiteral("InvalidParameterException"));
    QCOMPARE(missing.message(), QStringLiteral("Invalid attributes given, name is missing"));
    // The missing attribute is sent among the challenge responses under that prefixed name.
    const IdpCall done = c.respond("NEW_PASSWORD_REQUIRED", r.session(),
        { { "USERNAME", "newpass@vantra.test" }, { "NEW_PASSWORD", "Fresh#Vantra9" },
            { "userAttributes.name", "New Person" } });
    QVERIFY2(done.ok(), qPrintable(done.message()));
    QCOMPARE(jwtClaims(done.tokens().value("IdToken").toString()).value("email").toString(),
        QStringLiteral("newpass@vantra.test"));
}

void TestDevstackIdp::resetRequired()
{
    IdpFixture f;
    IdpTestClient c(*f.pool);
    const QString clientId = f.pool->config().clientId;
    // The fixture account got its code as from an administrator's reset.
    const QString code = c.lastCode("reset@vantra.test");
    QCOMPARE(code.size(), 6);
    QVERIFY(f.pool->credentialLines().join('\n').contains("reset code " + code));
    QVERIFY(c.call("ConfirmForgotPassword",
                 { { "ClientId", clientId }, { "Username", "reset@vantra.test" },
                     { "ConfirmationCode", code }, { "Password", "Fresh#Vantra9" } })
                .ok());
    QVERIFY(c.signIn("reset@vantra.test", "Fresh#Vantra9").ok());

    // So does an account put into that state through the admin call.
    QVERIFY(c.admin("POST", "users/member@vantra.test", { { "status", "RESET_REQUIRED" } }).ok());
    const QString memberCode = c.lastCode("member@vantra.test");
    QCOMPARE(memberCode.size(), 6);
    QCOMPARE(c.signIn("member@vantra.test", "Member#Vantra1").type(),
        QStringLiteral("PasswordResetRequiredException"));
    QVERIFY(c.call("ConfirmForgotPassword",
                 { { "ClientId", clientId }, { "Username", "member@vantra.test" },
                     { "ConfirmationCode", memberCode }, { "Password", "Fresh#Vantra9" } })
                .ok());
    QVERIFY(c.signIn("member@vantra.test", "Fresh#Vantra9").ok());

    // A user who must still replace the initial password cannot reset it.
    const IdpCall forgot
        = c.call("ForgotPassword", { { "ClientId", clientId }, { "Username", "newpass@vantra.test" } });
    QCOMPARE(forgot.type(), QStringLiteral("NotAuthorizedException"));
    QCOMPARE(forgot.message(), QStringLiteral("User password cannot be reset in the current state."));
}

// The tests need an event loop for the signal spy but no windows, so a core application suffices.
QTEST_GUILESS_MAIN(TestDevstackIdp)
#include "tst_devstack_idp.moc"

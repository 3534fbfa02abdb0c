// The dev stack's user pool: the identity provider's JSON 1.1 user-pool API (X-Amz-Target operations),
// SRP-6a password sign-in, RS256 tokens with a JWKS, MFA and confirmation codes delivered to an outbox,
// and an admin surface for tests and the demo. Transport (HTTPS, routing) is the dev stack's job.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace devstack {

namespace crypto {
class RsaKey;
}

struct IdpReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

class IdentityPool : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString poolId = QStringLiteral("eu-central-1_VantraDev"); // region is the part before "_"
        QString clientId = QStringLiteral("5vantradevclientid0000000");
        QString issuer; // e.g. https://127.0.0.1:PORT/idp/eu-central-1_VantraDev
        QString stateDir; // users, tokens and the signing key are kept below <stateDir>/idp/ when set
        QString profile = QStringLiteral("test"); // "demo" | "stress" | "test"
        std::function<QDateTime()> now; // defaults to QDateTime::currentDateTimeUtc
        // Tests only: every password, code, token and TOTP secret the pool receives or hands out is appended
        // here as "<kind>\t<base64 of the value>" lines, for the audit of what the client wrote to disk.
        QString secretsLog;
        // Pool settings at start as NAME=VALUE texts (see README.md); reset goes back to them.
        QStringList settings;
    };
    // How the pool and its app client are configured; defaults are those of a fresh pool.
    struct Settings {
        bool tokenRevocation = true;
        QString deviceTracking = QStringLiteral("off"); // off | always | optIn
        bool lockout = true;
        QString usernames = QStringLiteral("opaque"); // email | opaque
        QStringList requiredAttributes;
        bool preventUserExistenceErrors = true;
    };

    explicit IdentityPool(Config config, QObject *parent = nullptr);
    ~IdentityPool() override;

    // POST /idp/ : X-Amz-Target dispatch. contentType must be application/x-amz-json-1.1.
    IdpReply handle(const QByteArray &amzTarget, const QByteArray &contentType, const QByteArray &body);
    // GET /idp/<poolId>/.well-known/jwks.json
    QByteArray jwks() const;
    // Admin requests below /_admin/idp/ (the rest of the path, e.g. "outbox"); see README.md.
    IdpReply handleAdmin(const QByteArray &method, const QString &subPath, const QByteArray &body);
    // Applies settings given by name (values as JSON or as NAME=VALUE texts); nothing changes on an error.
    std::optional<QString> applySettings(const QJsonObject &settings);
    static std::optional<QString> parseSettings(const QStringList &assignments, QJsonObject *out);
    // The error in NAME=VALUE settings given at start, if any.
    static std::optional<QString> checkSettings(const QStringList &assignments);
    QJsonObject settings() const;
    // Checks "Authorization: Bearer <ID token>": RS256 signature with the pool key, iss, aud == clientId,
    // token_use == "id", exp in the future. Returns the claims or std::nullopt with the reason in *why.
    std::optional<QJsonObject> verifyIdToken(const QByteArray &token, QString *why = nullptr) const;
    // Lines printed at start in the demo: users with their passwords and MFA kind.
    QStringList credentialLines() const;
    const Config &config() const;

    // Set once the dev stack knows its port; tokens minted before keep their old issuer.
    void setIssuer(const QString &issuer);
    // The current authenticator code of a user with a registered software token (empty if none).
    QString currentTotpCode(const QString &userName) const;
    // The outbox as the admin endpoint returns it.
    QJsonArray outbox() const;
    // Fixture password of a user (test data); empty for unknown users.
    static QString fixturePassword(const QString &userName);
    // The secret of the fixture authenticator user, base32.
    static QString fixtureTotpSecret();

signals:
    void outboxMessage(const QString &to, const QString &kind, const QString &text);

private:
    struct Code {
        QString code;
        qint64 expires = 0;
    };
    struct User {
        QString userName; // internal name: the lower-case e-mail address or, when opaque, the sub
        QString sub;
        QString status; // CONFIRMED, UNCONFIRMED, FORCE_CHANGE_PASSWORD, RESET_REQUIRED
        bool enabled = true;
        QByteArray salt;
        QByteArray verifier;
        QList<QPair<QString, QString>> attributes; // ordered name/value pairs
        bool smsEnabled = false;
        bool smsPreferred = false;
        bool totpEnabled = false;
        bool totpPreferred = false;
        QByteArray totpSecret;
        QByteArray pendingTotpSecret;
        qint64 lastTotpStep = -1;
        bool fixturePasswordValid = false;
        QHash<QString, Code> codes; // "signup", "forgot", "verify:<attribute>"
        int failedAttempts = 0;
        qint64 lockedUntil = 0;
        QString attribute(const QString &name) const;
        void setAttribute(const QString &name, const QString &value);
    };
    struct SrpPending {
        QString userName; // empty for an unknown user (sign-in fails at the proof)
        QByteArray A, b, B, salt, verifier;
        qint64 expires = 0;
        QString deviceKey; // sent with the sign-in
    };
    struct Device {
        QString userName;
        QString key;
        QString groupKey;
        QString name;
        QByteArray salt;
        QByteArray verifier;
        bool confirmed = false;
        bool remembered = false;
        qint64 created = 0;
        qint64 modified = 0;
        qint64 lastAuthenticated = 0;
    };
    struct AuthSession {
        QString userName;
        QString challenge; // SMS_MFA, SOFTWARE_TOKEN_MFA, NEW_PASSWORD_REQUIRED
        QString smsCode;
        qint64 codeExpires = 0;
        qint64 expires = 0;
        QString deviceKey; // the known device the sign-in came from
        QByteArray srpA, srpB, srpb; // DEVICE_PASSWORD_VERIFIER
        QString secretBlock;
    };
    struct RefreshRecord {
        QString userName;
        QString originJti;
        QString deviceKey;
        qint64 issued = 0;
        qint64 expires = 0;
        bool revoked = false;
    };
    struct Error {
        QString type;
        QString message;
    };
    struct RateLimit {
        int remaining = 0;
        QString type;
    };
    using Result = std::variant<QJsonObject, Error>;

    qint64 nowSeconds() const;
    QDateTime now() const;
    void loadFixtures();
    void addUser(User user, const QString &password);
    User *findUser(const QString &name);
    const User *findUser(const QString &name) const;
    void setPassword(User &user, const QString &password);
    void load();
    void save() const;
    void deliver(const QString &to, const QString &kind, const QString &purpose, const QString &text,
        const QString &code);
    QString newCode() const;
    void recordSecret(const char *kind, const QString &value) const;
    void recordSecrets(const QJsonObject &message) const;
    QJsonObject deliveryDetails(const User &user, const QString &attribute) const;
    QJsonObject issueTokens(const User &user, bool withRefresh, const QString &originJti, qint64 authTime,
        const QString &deviceKey = {});
    // Tokens of a finished sign-in: bound to the known device it came from, or to a new one.
    QJsonObject signInResult(User &user, const QString &deviceKey);
    std::optional<Error> checkLock(const User &user) const;
    // Counts a failed proof or code; returns the lock error once the user is locked.
    std::optional<Error> countFailure(User &user);
    void sendResetCode(User &user);
    QString userEmail(const User &user) const;
    void applyUserNames();
    static std::optional<QString> mergeSettings(Settings &settings, const QJsonObject &values);
    std::variant<User *, Error> userFromAccessToken(const QJsonObject &request);
    // The device (DeviceKey) of the signed-in user (AccessToken) that a device operation names.
    std::variant<Device *, Error> requestedDevice(const QJsonObject &request, bool confirmedOnly);
    std::optional<Error> checkPasswordPolicy(const QString &password) const;
    std::optional<Error> afterPrimaryAuth(User &user, QJsonObject &reply, const QString &deviceKey = {});

    Result initiateAuth(const QJsonObject &request);
    Result respondToAuthChallenge(const QJsonObject &request);
    Result getUser(const QJsonObject &request);
    Result setUserMfaPreference(const QJsonObject &request);
    Result associateSoftwareToken(const QJsonObject &request);
    Result verifySoftwareToken(const QJsonObject &request);
    Result changePassword(const QJsonObject &request);
    Result updateUserAttributes(const QJsonObject &request);
    Result getUserAttributeVerificationCode(const QJsonObject &request);
    Result verifyUserAttribute(const QJsonObject &request);
    Result forgotPassword(const QJsonObject &request);
    Result confirmForgotPassword(const QJsonObject &request);
    Result confirmSignUp(const QJsonObject &request);
    Result resendConfirmationCode(const QJsonObject &request);
    Result globalSignOut(const QJsonObject &request);
    Result revokeToken(const QJsonObject &request);
    Result confirmDevice(const QJsonObject &request);
    Result updateDeviceStatus(const QJsonObject &request);
    Result forgetDevice(const QJsonObject &request);
    Result listDevices(const QJsonObject &request);
    Result getDevice(const QJsonObject &request);

    void logRequest(const QString &operation, const QJsonObject &request, const QString &outcome);
    void resetState();

    Config m_config;
    QString m_poolName;
    std::shared_ptr<crypto::RsaKey> m_key;
    QByteArray m_fakeSaltKey;
    QHash<QString, User> m_users;
    QHash<QString, SrpPending> m_srp; // by SECRET_BLOCK
    QHash<QString, AuthSession> m_sessions; // by Session
    QHash<QByteArray, RefreshRecord> m_refresh; // by SHA-256 of the token
    QSet<QString> m_revokedOrigins;
    QHash<QString, QString> m_eventOrigins; // event_id -> origin, for tokens that carry no origin_jti
    QHash<QString, Device> m_devices; // by device key
    QJsonArray m_outbox;
    QJsonArray m_requestLog;
    QHash<QString, RateLimit> m_rateLimits; // by operation, "*" for all
    qint64 m_idTokenLifetime = 3600;
    qint64 m_accessTokenLifetime = 3600;
    qint64 m_refreshTokenLifetime = 30 * 24 * 3600;
    qint64 m_sessionLifetime = 180;
    Settings m_settings;
};

} // namespace devstack

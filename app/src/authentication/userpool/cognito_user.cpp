/*
 * Implements one user-pool account on the client. It covers SRP password sign-in with an optional
 * device SRP step, answers to MFA and new-password challenges, restoring and refreshing a session
 * from storage, attribute and password calls, and sign-out. All pool traffic goes through the
 * pool's CognitoClient. Tokens, the last user and the device keys live in CognitoStorage under
 * keys of the form prefix.username.item. Challenge answers depend on state kept between calls:
 * authenticateUser and takeAuthenticationResult set the challenge session and name, which
 * sendMfaCode and completeNewPasswordChallenge read. Every coroutine first takes shared_from_this,
 * so the object must be owned by a shared_ptr and survives its own suspensions.
 */
#include "cognito_user.h"

#include "cognito_client_exceptions.h"
#include "cognito_user_pool.h"
#include "common/exception.h"
#include "common/logger.h"
#include "src/authentication/session_clock.h"
#include "srp_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSysInfo>
#include <cstdlib>

namespace vantra::userpool {

namespace {
const QString kPasswordVerifier = QStringLiteral("PASSWORD_VERIFIER");
const QString kSmsMfa = QStringLiteral("SMS_MFA");
const QString kSoftwareTokenMfa = QStringLiteral("SOFTWARE_TOKEN_MFA");
const QString kNewPasswordRequired = QStringLiteral("NEW_PASSWORD_REQUIRED");
const QString kDeviceSrpAuth = QStringLiteral("DEVICE_SRP_AUTH");
const QString kDevicePasswordVerifier = QStringLiteral("DEVICE_PASSWORD_VERIFIER");
const QString kUnsupportedOperation = QStringLiteral("UnsupportedOperationException");
// A pool clock this far from ours is worth a line in the log.
constexpr qint64 kNotableClockOffsetMs = 60 * 1000;

// A missing member or a value that is not a string gives an empty string.
QString text(const QJsonObject &object, const char *member)
{
    return object.value(QLatin1String(member)).toString();
}
} // namespace

CognitoUser::CognitoUser(
    QString username, std::shared_ptr<CognitoUserPool> pool, std::shared_ptr<CognitoStorage> storage)
    : m_username(std::move(username))
    , m_pool(std::move(pool))
    , m_storage(std::move(storage))
{
}

// Example: prefix P, user alice and item idToken give "P.alice.idToken".
QString CognitoUser::key(const QString &item) const
{
    return m_pool->keyPrefix() + QLatin1Char('.') + m_username + QLatin1Char('.') + item;
}

// The password challenge can name the user differently from the typed username, and later
// challenge answers must send that name.
QString CognitoUser::challengeUsername() const
{
    return m_challengeUsername.isEmpty() ? m_username : m_challengeUsername;
}

std::shared_ptr<CognitoUserSession> CognitoUser::takeAuthenticationResult(const QJsonObject &answer)
{
    // Stored whenever the member is present, so the next challenge answer sends back the Session
    // of the latest step.
    if (answer.contains(QLatin1String("Session")))
        m_challengeSession = text(answer, "Session");
    const QString challenge = text(answer, "ChallengeName");
    const QJsonObject parameters = answer.value(QLatin1String("ChallengeParameters")).toObject();
    // Each known challenge gets its own exception type, and any other non-empty challenge gets the
    // base type. Every challenge stops here before tokens are read.
    if (challenge == kSmsMfa)
        throw CognitoUserMfaRequiredException(challenge, parameters);
    if (challenge == kSoftwareTokenMfa)
        throw CognitoUserTotpRequiredException(challenge, parameters);
    if (challenge == kNewPasswordRequired)
        throw CognitoUserNewPasswordRequiredException(challenge, parameters);
    if (!challenge.isEmpty())
        throw CognitoUserChallengeException(challenge, parameters);

    const QJsonValue result = answer.value(QLatin1String("AuthenticationResult"));
    // With neither a challenge nor an AuthenticationResult object, this returns nullptr and leaves
    // the previous session in place.
    if (!result.isObject())
        return nullptr;
    const QJsonObject tokens = result.toObject();
    QString refreshToken = text(tokens, "RefreshToken");
    // A refresh answer may leave out RefreshToken, so the one from the current session is carried
    // over.
    if (refreshToken.isEmpty() && m_signInUserSession)
        refreshToken = m_signInUserSession->refreshToken();
    m_signInUserSession = std::make_shared<CognitoUserSession>(CognitoJwtToken(text(tokens, "IdToken")),
        CognitoJwtToken(text(tokens, "AccessToken")), refreshToken, std::nullopt, m_pool->nowSeconds());
    // A finished sign-in ends the challenge, so a stale Session cannot be sent with a later
    // answer.
    m_challengeSession.clear();
    // In proof-only mode the new tokens stay in memory and storage is left untouched.
    if (!m_proofOnly)
        cacheTokens();
    return m_signInUserSession;
}

void CognitoUser::cacheTokens()
{
    if (!m_signInUserSession)
        return;
    m_storage->setItem(key(QStringLiteral("idToken")), m_signInUserSession->idToken().jwtToken());
    m_storage->setItem(key(QStringLiteral("accessToken")), m_signInUserSession->accessToken().jwtToken());
    m_storage->setItem(key(QStringLiteral("refreshToken")), m_signInUserSession->refreshToken());
    m_storage->setItem(key(QStringLiteral("clockDrift")), QString::number(m_signInUserSession->clockDrift()));
    // The user is also recorded as the pool's last user.
    m_storage->setItem(m_pool->lastUserKey(), m_username);
}

void CognitoUser::clearCachedTokens()
{
    // Device keys and the random password are kept, so a later sign-in can still name the device.
    for (const char *item : { "idToken", "accessToken", "refreshToken", "clockDrift" })
        m_storage->removeItem(key(QLatin1String(item)));
    m_storage->removeItem(m_pool->lastUserKey());
}

QString CognitoUser::validAccessToken() const
{
    // Validity is judged by the pool's clock; the exception has an empty code.
    if (!m_signInUserSession || !m_signInUserSession->isValid(m_pool->nowSeconds()))
        throw CognitoClientException(QString(), QStringLiteral("User is not authenticated"));
    return m_signInUserSession->accessToken().jwtToken();
}

// ---------------------------------------------------------------- sign-in

QCoro::Task<std::shared_ptr<CognitoUserSession>> CognitoUser::authenticateUser(QString password)
{
    auto self = shared_from_this();
    std::shared_ptr<CognitoUserPool> pool = m_pool;
    // Earlier session and challenge state is dropped first, so a failed sign-in leaves the user
    // signed out in memory. Stored tokens are not touched.
    m_signInUserSession.reset();
    m_challengeUsername.clear();
    m_challengeSession.clear();
    // Only a device that can prove itself is named: the pool answers a named device with its challenge.
    // (No conditional expression around a co_await: g++ 12 destroys its result twice.)
    Device device;
    if (!m_proofOnly)
        device = co_await storedDevice();
    // A device that is not confirmed is replaced by an empty Device, so no DEVICE_KEY is sent
    // anywhere in this sign-in.
    if (!device.confirmed())
        device = Device();

    SrpClient srp(pool->poolName());
    // Request bodies are built before the co_await: brace-initialised temporaries inside a
    // co_await expression do not compile with g++ 12.
    QJsonObject authParameters { { QStringLiteral("USERNAME"), m_username },
        { QStringLiteral("SRP_A"), srp.largeAHex() } };
    if (!device.key.isEmpty())
        authParameters.insert(QStringLiteral("DEVICE_KEY"), device.key);
    const QJsonObject start { { QStringLiteral("AuthFlow"), QStringLiteral("USER_SRP_AUTH") },
        { QStringLiteral("ClientId"), pool->clientId() },
        { QStringLiteral("AuthParameters"), authParameters } };
    // Any answer other than a PASSWORD_VERIFIER challenge goes straight to finishSignIn as a
    // result or as another challenge.
    const QJsonObject started = co_await pool->client().request(QStringLiteral("InitiateAuth"), start);
    if (text(started, "ChallengeName") != kPasswordVerifier)
        co_return co_await finishSignIn(started, device);

    const QJsonObject parameters = started.value(QLatin1String("ChallengeParameters")).toObject();
    const QString userIdForSrp = text(parameters, "USER_ID_FOR_SRP");
    // USERNAME wins over USER_ID_FOR_SRP when both are present.
    m_challengeUsername
        = text(parameters, "USERNAME").isEmpty() ? userIdForSrp : text(parameters, "USERNAME");
    const QString secretBlock = text(parameters, "SECRET_BLOCK");
    const std::optional<qint64> offset = pool->client().serverClockOffsetMs();
    // Only logged when the offset exceeds 60 s in either direction; the proof below uses the
    // offset anyway.
    if (offset && std::llabs(*offset) > kNotableClockOffsetMs)
        logger().i(QStringLiteral("The identity pool's clock is %1 s ahead of this computer's; signing in on "
                                  "the pool's time")
                       .arg(*offset / 1000));
    // The timestamp comes from poolTime, which is the local clock shifted by the last measured
    // server offset, or by 0 when none was seen.
    const QString timestamp = SrpClient::timestamp(poolTime());
    QString signature;
    {
        // The derived key is kept only inside this block and lives no longer than the signing.
        SecretBytes key = srp.passwordAuthenticationKey(
            userIdForSrp, password, text(parameters, "SRP_B"), text(parameters, "SALT"));
        signature = srp.claimSignature(
            key, userIdForSrp, QByteArray::fromBase64(secretBlock.toLatin1()), timestamp);
    }

    QJsonObject responses { { QStringLiteral("USERNAME"), m_challengeUsername },
        { QStringLiteral("PASSWORD_CLAIM_SECRET_BLOCK"), secretBlock },
        { QStringLiteral("TIMESTAMP"), timestamp },
        { QStringLiteral("PASSWORD_CLAIM_SIGNATURE"), signature } };
    if (!device.key.isEmpty())
        responses.insert(QStringLiteral("DEVICE_KEY"), device.key);
    QJsonObject request { { QStringLiteral("ChallengeName"), kPasswordVerifier },
        { QStringLiteral("ClientId"), pool->clientId() },
        { QStringLiteral("ChallengeResponses"), responses } };
    // The Session from InitiateAuth is sent back only if the pool gave one.
    if (started.contains(QLatin1String("Session")))
        request.insert(QStringLiteral("Session"), started.value(QLatin1String("Session")));
    const QJsonObject answer
        = co_await pool->client().request(QStringLiteral("RespondToAuthChallenge"), request);
    co_return co_await finishSignIn(answer, device);
}

QDateTime CognitoUser::poolTime() const
{
    // Example: local time 1000000 ms with an offset of +5000 gives 1005000 ms, in UTC.
    const qint64 localMs = SessionClock::current().currentMicroseconds() / 1000;
    return QDateTime::fromMSecsSinceEpoch(
        localMs + m_pool->client().serverClockOffsetMs().value_or(0), Qt::UTC);
}

QCoro::Task<CognitoUser::Device> CognitoUser::storedDevice()
{
    auto self = shared_from_this();
    Device device;
    // Without a username nothing is read, and the empty Device names no device.
    if (m_username.isEmpty())
        co_return device;
    // The three entries are read one after another; a missing entry becomes an empty string.
    device.key = (co_await m_storage->getItem(key(QStringLiteral("deviceKey")))).value_or(QString());
    device.groupKey
        = (co_await m_storage->getItem(key(QStringLiteral("deviceGroupKey")))).value_or(QString());
    device.password
        = (co_await m_storage->getItem(key(QStringLiteral("randomPasswordKey")))).value_or(QString());
    co_return device;
}

QCoro::Task<std::shared_ptr<CognitoUserSession>> CognitoUser::finishSignIn(QJsonObject answer, Device device)
{
    auto self = shared_from_this();
    // A DEVICE_SRP_AUTH challenge is answered here, before the result is read. With a confirmed
    // device the caller therefore never sees that challenge.
    if (text(answer, "ChallengeName") == kDeviceSrpAuth)
        answer = co_await answerDeviceChallenge(answer, device);
    auto session = takeAuthenticationResult(answer);
    const QJsonObject newDevice = answer.value(QLatin1String("AuthenticationResult"))
                                      .toObject()
                                      .value(QLatin1String("NewDeviceMetadata"))
                                      .toObject();
    // A device is confirmed only after a successful sign-in whose AuthenticationResult carries
    // NewDeviceMetadata, and never in proof-only mode.
    if (session && !newDevice.isEmpty() && !m_proofOnly)
        co_await confirmNewDevice(newDevice);
    co_return session;
}

QCoro::Task<QJsonObject> CognitoUser::answerDeviceChallenge(QJsonObject challenge, Device device)
{
    auto self = shared_from_this();
    // Without a confirmed device the challenge cannot be answered, so it is raised as a generic
    // challenge exception that keeps its parameters.
    if (!device.confirmed())
        throw CognitoUserChallengeException(
            kDeviceSrpAuth, challenge.value(QLatin1String("ChallengeParameters")).toObject());
    // The device SRP is keyed by the device group key, where the password SRP uses the pool name.
    SrpClient srp(device.groupKey);
    const QJsonObject start { { QStringLiteral("ChallengeName"), kDeviceSrpAuth },
        { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("ChallengeResponses"),
            QJsonObject { { QStringLiteral("USERNAME"), challengeUsername() },
                { QStringLiteral("DEVICE_KEY"), device.key },
                { QStringLiteral("SRP_A"), srp.largeAHex() } } },
        { QStringLiteral("Session"), challenge.value(QLatin1String("Session")) } };
    const QJsonObject verifier
        = co_await m_pool->client().request(QStringLiteral("RespondToAuthChallenge"), start);
    // Any other answer, whether a result or a different challenge, is returned for finishSignIn to
    // read.
    if (text(verifier, "ChallengeName") != kDevicePasswordVerifier)
        co_return verifier;

    const QJsonObject parameters = verifier.value(QLatin1String("ChallengeParameters")).toObject();
    const QString secretBlock = text(parameters, "SECRET_BLOCK");
    // The proof uses the device key as the user identity and the stored random password as the
    // password, stamped with pool time like the password proof.
    const QString timestamp = SrpClient::timestamp(poolTime());
    QString signature;
    {
        SecretBytes key = srp.passwordAuthenticationKey(
            device.key, device.password, text(parameters, "SRP_B"), text(parameters, "SALT"));
        signature
            = srp.claimSignature(key, device.key, QByteArray::fromBase64(secretBlock.toLatin1()), timestamp);
    }
    const QJsonObject proof { { QStringLiteral("ChallengeName"), kDevicePasswordVerifier },
        { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("ChallengeResponses"),
            QJsonObject { { QStringLiteral("USERNAME"), challengeUsername() },
                { QStringLiteral("DEVICE_KEY"), device.key },
                { QStringLiteral("PASSWORD_CLAIM_SECRET_BLOCK"), secretBlock },
                { QStringLiteral("TIMESTAMP"), timestamp },
                { QStringLiteral("PASSWORD_CLAIM_SIGNATURE"), signature } } },
        { QStringLiteral("Session"), verifier.value(QLatin1String("Session")) } };
    co_return co_await m_pool->client().request(QStringLiteral("RespondToAuthChallenge"), proof);
}

QCoro::Task<void> CognitoUser::confirmNewDevice(QJsonObject newDevice)
{
    auto self = shared_from_this();
    const QString deviceKey = text(newDevice, "DeviceKey");
    const QString groupKey = text(newDevice, "DeviceGroupKey");
    // Both keys and a current session are required, because the request needs its access token.
    // Otherwise the step is skipped without error.
    if (deviceKey.isEmpty() || groupKey.isEmpty() || !m_signInUserSession)
        co_return;
    // The pool binds the refresh token to the device: a renewal must name it even if the
    // confirmation below fails.
    m_storage->setItem(key(QStringLiteral("deviceKey")), deviceKey);
    m_storage->setItem(key(QStringLiteral("deviceGroupKey")), groupKey);
    // The old random password is removed before confirming. A failed confirmation then leaves the
    // new key with no password, instead of with one belonging to an earlier device.
    m_storage->removeItem(key(QStringLiteral("randomPasswordKey")));
    DeviceSecret secret = SrpClient::makeDeviceSecret(groupKey, deviceKey);
    const QJsonObject body { { QStringLiteral("AccessToken"), m_signInUserSession->accessToken().jwtToken() },
        { QStringLiteral("DeviceKey"), deviceKey },
        { QStringLiteral("DeviceSecretVerifierConfig"),
            QJsonObject { { QStringLiteral("PasswordVerifier"), secret.verifierBase64 },
                { QStringLiteral("Salt"), secret.saltBase64 } } },
        { QStringLiteral("DeviceName"), QStringLiteral("Vantra on ") + QSysInfo::prettyProductName() } };
    std::exception_ptr error;
    // Only pool errors are caught and logged here; any other exception propagates to the sign-in
    // caller.
    try {
        co_await m_pool->client().request(QStringLiteral("ConfirmDevice"), body);
    } catch (const CognitoClientException &) {
        error = std::current_exception();
    }
    if (error) {
        // The sign-in stands; without a confirmed device the next one simply names none.
        logger().w(
            QStringLiteral("Could not confirm this device at the identity pool"), describeException(error));
        co_return;
    }
    // The new random password is stored only after ConfirmDevice has succeeded.
    m_storage->setItem(key(QStringLiteral("randomPasswordKey")), secret.password);
}

QCoro::Task<std::shared_ptr<CognitoUserSession>> CognitoUser::sendMfaCode(QString code, QString challengeName)
{
    auto self = shared_from_this();
    // Any challenge name other than SOFTWARE_TOKEN_MFA is answered with the SMS code key.
    const QString codeKey = challengeName == kSoftwareTokenMfa ? QStringLiteral("SOFTWARE_TOKEN_MFA_CODE")
                                                               : QStringLiteral("SMS_MFA_CODE");
    const QJsonObject body { { QStringLiteral("ChallengeName"), challengeName },
        { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("ChallengeResponses"),
            QJsonObject { { QStringLiteral("USERNAME"), challengeUsername() }, { codeKey, code } } },
        { QStringLiteral("Session"), m_challengeSession } };
    const QJsonObject answer
        = co_await m_pool->client().request(QStringLiteral("RespondToAuthChallenge"), body);
    // The stored device is loaded after the code is accepted, in case a DEVICE_SRP_AUTH challenge
    // follows the MFA step.
    Device device;
    if (!m_proofOnly)
        device = co_await storedDevice();
    co_return co_await finishSignIn(answer, device);
}

QCoro::Task<std::shared_ptr<CognitoUserSession>> CognitoUser::completeNewPasswordChallenge(
    QString newPassword)
{
    auto self = shared_from_this();
    const QJsonObject body { { QStringLiteral("ChallengeName"), kNewPasswordRequired },
        { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("ChallengeResponses"),
            QJsonObject { { QStringLiteral("USERNAME"), challengeUsername() },
                { QStringLiteral("NEW_PASSWORD"), newPassword } } },
        { QStringLiteral("Session"), m_challengeSession } };
    const QJsonObject answer
        = co_await m_pool->client().request(QStringLiteral("RespondToAuthChallenge"), body);
    const Device device = co_await storedDevice();
    co_return co_await finishSignIn(answer, device);
}

// ---------------------------------------------------------------- session

QCoro::Task<std::shared_ptr<CognitoUserSession>> CognitoUser::getSession()
{
    auto self = shared_from_this();
    if (m_username.isEmpty())
        throw CognitoClientException(
            QString(), QStringLiteral("Username is null. Cannot retrieve a new session"));
    // A session still valid in memory is returned without reading storage.
    if (m_signInUserSession && m_signInUserSession->isValid(m_pool->nowSeconds()))
        co_return std::shared_ptr<CognitoUserSession>(m_signInUserSession);

    const std::optional<QString> idToken = co_await m_storage->getItem(key(QStringLiteral("idToken")));
    // Only a missing or empty ID token ends the restore; the other entries may be absent and then
    // become empty strings.
    if (!idToken || idToken->isEmpty())
        throw CognitoClientException(
            QString(), QStringLiteral("Local storage is missing an ID Token, Please authenticate"));
    const std::optional<QString> accessToken
        = co_await m_storage->getItem(key(QStringLiteral("accessToken")));
    const std::optional<QString> refreshToken
        = co_await m_storage->getItem(key(QStringLiteral("refreshToken")));
    const std::optional<QString> driftText = co_await m_storage->getItem(key(QStringLiteral("clockDrift")));
    std::optional<qint64> drift;
    // A clockDrift entry that is missing or cannot be parsed counts as 0.
    if (driftText) {
        bool ok = false;
        const qint64 value = driftText->toLongLong(&ok);
        if (ok)
            drift = value;
    }
    auto stored = std::make_shared<CognitoUserSession>(CognitoJwtToken(*idToken),
        CognitoJwtToken(accessToken.value_or(QString())), refreshToken.value_or(QString()), drift.value_or(0),
        m_pool->nowSeconds());
    // A stored session that is still valid becomes the current session without any request.
    if (stored->isValid(m_pool->nowSeconds())) {
        m_signInUserSession = stored;
        co_return stored;
    }
    // An expired stored session with no refresh token cannot be renewed, so a fresh sign-in is
    // required.
    if (stored->refreshToken().isEmpty())
        throw CognitoClientException(
            QString(), QStringLiteral("Cannot retrieve a new session. Please authenticate."));
    co_return co_await refreshSession(stored->refreshToken());
}

QCoro::Task<std::shared_ptr<CognitoUserSession>> CognitoUser::refreshSession(QString refreshToken)
{
    auto self = shared_from_this();
    // A refresh token issued to a device is only renewed for that device.
    const Device device = co_await storedDevice();
    // DEVICE_KEY is added whenever a key is stored, whether or not that device was ever confirmed.
    QJsonObject parameters { { QStringLiteral("REFRESH_TOKEN"), refreshToken } };
    if (!device.key.isEmpty())
        parameters.insert(QStringLiteral("DEVICE_KEY"), device.key);
    const QJsonObject body { { QStringLiteral("AuthFlow"), QStringLiteral("REFRESH_TOKEN_AUTH") },
        { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("AuthParameters"), parameters } };
    const QJsonObject answer = co_await m_pool->client().request(QStringLiteral("InitiateAuth"), body);
    QJsonObject tokens = answer.value(QLatin1String("AuthenticationResult")).toObject();
    // An answer without an IdToken is rejected before the current session is replaced.
    if (tokens.value(QLatin1String("IdToken")).toString().isEmpty())
        throw CognitoClientException(CognitoClientException::UnknownError,
            QStringLiteral("The pool answered a refresh without tokens"));
    // The pool keeps the refresh token unless it sends a new one.
    if (tokens.value(QLatin1String("RefreshToken")).toString().isEmpty())
        tokens.insert(QStringLiteral("RefreshToken"), refreshToken);
    // Wrapped as an AuthenticationResult so takeAuthenticationResult builds the session and,
    // unless in proof-only mode, caches it. Any ChallengeName in the refresh answer is not passed
    // on.
    const QJsonObject result { { QStringLiteral("AuthenticationResult"), tokens } };
    auto session = takeAuthenticationResult(result);
    co_return session;
}

// ---------------------------------------------------------------- signed-in user

QCoro::Task<QList<CognitoUserAttribute>> CognitoUser::getUserAttributes()
{
    auto self = shared_from_this();
    const QString accessToken = validAccessToken();
    const QJsonObject body { { QStringLiteral("AccessToken"), accessToken } };
    const QJsonObject answer = co_await m_pool->client().request(QStringLiteral("GetUser"), body);
    QList<CognitoUserAttribute> attributes;
    for (const QJsonValue &value : answer.value(QLatin1String("UserAttributes")).toArray()) {
        const QJsonObject object = value.toObject();
        CognitoUserAttribute attribute;
        // A name or value that is not a string leaves that optional field empty.
        if (object.value(QLatin1String("Name")).isString())
            attribute.name = object.value(QLatin1String("Name")).toString();
        if (object.value(QLatin1String("Value")).isString())
            attribute.value = object.value(QLatin1String("Value")).toString();
        attributes << attribute;
    }
    co_return attributes;
}

QCoro::Task<void> CognitoUser::updateAttributes(QList<CognitoUserAttribute> attributes)
{
    auto self = shared_from_this();
    const QString accessToken = validAccessToken();
    QJsonArray list;
    for (const auto &attribute : attributes)
        list.append(QJsonObject { { QStringLiteral("Name"), attribute.name.value_or(QString()) },
            { QStringLiteral("Value"), attribute.value.value_or(QString()) } });
    const QJsonObject body { { QStringLiteral("UserAttributes"), list },
        { QStringLiteral("AccessToken"), accessToken } };
    co_await m_pool->client().request(QStringLiteral("UpdateUserAttributes"), body);
}

QCoro::Task<void> CognitoUser::getAttributeVerificationCode(QString attributeName)
{
    auto self = shared_from_this();
    const QString accessToken = validAccessToken();
    const QJsonObject body { { QStringLiteral("AttributeName"), attributeName },
        { QStringLiteral("AccessToken"), accessToken } };
    co_await m_pool->client().request(QStringLiteral("GetUserAttributeVerificationCode"), body);
}

QCoro::Task<void> CognitoUser::verifyAttribute(QString attributeName, QString code)
{
    auto self = shared_from_this();
    const QString accessToken = validAccessToken();
    const QJsonObject body { { QStringLiteral("AttributeName"), attributeName },
        { QStringLiteral("Code"), code }, { QStringLiteral("AccessToken"), accessToken } };
    co_await m_pool->client().request(QStringLiteral("VerifyUserAttribute"), body);
}

QCoro::Task<void> CognitoUser::changePassword(QString oldPassword, QString newPassword)
{
    auto self = shared_from_this();
    const QString accessToken = validAccessToken();
    const QJsonObject body { { QStringLiteral("PreviousPassword"), oldPassword },
        { QStringLiteral("ProposedPassword"), newPassword }, { QStringLiteral("AccessToken"), accessToken } };
    co_await m_pool->client().request(QStringLiteral("ChangePassword"), body);
}

// ---------------------------------------------------------------- signed-out user

QCoro::Task<void> CognitoUser::confirmRegistration(QString code)
{
    auto self = shared_from_this();
    const QJsonObject body { { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("Username"), m_username }, { QStringLiteral("ConfirmationCode"), code },
        { QStringLiteral("ForceAliasCreation"), false } };
    co_await m_pool->client().request(QStringLiteral("ConfirmSignUp"), body);
}

QCoro::Task<void> CognitoUser::resendConfirmationCode()
{
    auto self = shared_from_this();
    const QJsonObject body { { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("Username"), m_username } };
    co_await m_pool->client().request(QStringLiteral("ResendConfirmationCode"), body);
}

QCoro::Task<void> CognitoUser::forgotPassword()
{
    auto self = shared_from_this();
    const QJsonObject body { { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("Username"), m_username } };
    co_await m_pool->client().request(QStringLiteral("ForgotPassword"), body);
}

QCoro::Task<void> CognitoUser::confirmPassword(QString code, QString newPassword)
{
    auto self = shared_from_this();
    const QJsonObject body { { QStringLiteral("ClientId"), m_pool->clientId() },
        { QStringLiteral("Username"), m_username }, { QStringLiteral("ConfirmationCode"), code },
        { QStringLiteral("Password"), newPassword } };
    co_await m_pool->client().request(QStringLiteral("ConfirmForgotPassword"), body);
}

// ---------------------------------------------------------------- sign-out

QCoro::Task<void> CognitoUser::signOut(bool revokeToken)
{
    auto self = shared_from_this();
    std::exception_ptr error;
    // Revocation is attempted only when requested and a username is known. Either way the local
    // state is cleared below.
    if (revokeToken && !m_username.isEmpty()) {
        QString refreshToken = m_signInUserSession ? m_signInUserSession->refreshToken() : QString();
        CognitoJwtToken accessToken
            = m_signInUserSession ? m_signInUserSession->accessToken() : CognitoJwtToken();
        // Tokens missing from memory are read from storage, so a sign-out after a restart can
        // still revoke the refresh token.
        if (refreshToken.isEmpty())
            refreshToken
                = (co_await m_storage->getItem(key(QStringLiteral("refreshToken")))).value_or(QString());
        if (accessToken.isEmpty())
            accessToken = CognitoJwtToken(
                (co_await m_storage->getItem(key(QStringLiteral("accessToken")))).value_or(QString()));
        // Only tokens of an app client with revocation on name their origin; others cannot be revoked.
        const bool revocable = accessToken.payload().contains(QLatin1String("origin_jti"));
        // Example: a refresh token is present but the access token has no origin_jti, so
        // RevokeToken is skipped and only local state is cleared.
        if (!refreshToken.isEmpty() && revocable) {
            const QJsonObject body { { QStringLiteral("ClientId"), m_pool->clientId() },
                { QStringLiteral("Token"), refreshToken } };
            try {
                co_await m_pool->client().request(QStringLiteral("RevokeToken"), body);
            } catch (const CognitoClientException &e) {
                // UnsupportedOperationException is ignored. Any other pool error is held and
                // rethrown after the local tokens are gone.
                if (e.code() != kUnsupportedOperation)
                    error = std::current_exception();
            }
        }
    }
    // The user asked to sign out: the tokens go from this computer whatever the pool said.
    m_signInUserSession.reset();
    // Device entries stay in storage, as clearCachedTokens removes only the session entries and
    // the last-user record.
    clearCachedTokens();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> CognitoUser::globalSignOut()
{
    auto self = shared_from_this();
    // A session valid by the pool's clock is required. If the request fails, the exception skips
    // the lines below, so the in-memory session and the cached tokens stay in place.
    const QString accessToken = validAccessToken();
    const QJsonObject body { { QStringLiteral("AccessToken"), accessToken } };
    co_await m_pool->client().request(QStringLiteral("GlobalSignOut"), body);
    m_signInUserSession.reset();
    clearCachedTokens();
}

} // namespace vantra::userpool

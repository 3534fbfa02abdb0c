#include "acid_authentication_provider.h"

#include "authentication/authentication_exceptions.h"
#include "common/logger.h"
#include "common/safeplatformaccess.h"
#include "src/authentication/cognito_user_custom_additions.h"
#include "src/authentication/session_clock.h"
#include "src/authentication/userpool/cognito_client_exceptions.h"
#include "src/authentication/userpool/cognito_user.h"
#include "src/authentication/userpool/cognito_user_pool.h"
#include "src/system/system_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtNumeric>
#include <chrono>

namespace vantra {

using userpool::CognitoClientException;
using userpool::CognitoUserChallengeException;
using userpool::CognitoUserSession;

namespace {

CognitoACIDAuthenticationProvider *g_instance = nullptr;
AsyncMutex g_instanceLock;

const QString kNotAuthorized = QStringLiteral("NotAuthorizedException");
const QString kUserNotFound = QStringLiteral("UserNotFoundException");
const QString kPasswordResetRequired = QStringLiteral("PasswordResetRequiredException");
const QString kTooManyRequests = QStringLiteral("TooManyRequestsException");
const QString kLimitExceeded = QStringLiteral("LimitExceededException");
const QString kUserNotConfirmed = QStringLiteral("UserNotConfirmedException");
const QString kInvalidParameter = QStringLiteral("InvalidParameterException");
const QString kInvalidPassword = QStringLiteral("InvalidPasswordException");
const QString kCodeMismatch = QStringLiteral("CodeMismatchException");
const QString kExpiredCode = QStringLiteral("ExpiredCodeException");
const QString kEnableSoftwareTokenMfa = QStringLiteral("EnableSoftwareTokenMFAException");

const QString kIncorrectCredentials = QStringLiteral("Incorrect username or password.");
const QString kUserDisabled = QStringLiteral("User is disabled.");
// The pool's lock after too many failed proofs or codes (it backs off exponentially).
const QString kResetNotPossible = QStringLiteral("User password cannot be reset in the current state.");
const QString kPasswordAttemptsExceeded = QStringLiteral("Password attempts exceeded");
const QString kMissingUsername = QStringLiteral("Missing required parameter USERNAME");
const QString kNoSmsDeliveryConfig
    = QStringLiteral("User does not have delivery config set to turn on SMS_MFA");

const QString kSmsMfa = QStringLiteral("SMS_MFA");
const QString kSoftwareTokenMfa = QStringLiteral("SOFTWARE_TOKEN_MFA");
const QString kNewPasswordRequired = QStringLiteral("NEW_PASSWORD_REQUIRED");
const QString kConfirmationNecessary = QStringLiteral("USER_CONFIRMATION_NECESSARY");

// The pool's verdicts that a session is gone for good.
bool isFinalTokenVerdict(const QString &message)
{
    return message == QLatin1String("Refresh Token has expired")
        || message == QLatin1String("Access Token has been revoked")
        || message == QLatin1String("Refresh Token has been revoked");
}

// What a caught error is.
struct ErrorKind {
    bool programming = false; // not an ordinary exception: propagates unchanged
    bool poolError = false;
    QString code;
    QString message;
    QString challenge; // name of the sign-in challenge, if it is one
    QJsonObject challengeParameters;
    std::optional<int> authCode;
    bool authException = false;

    bool pool(const QString &type) const { return poolError && code == type; }
    bool lockedOut() const { return pool(kNotAuthorized) && message == kPasswordAttemptsExceeded; }
    bool mfaChallenge() const { return challenge == kSmsMfa || challenge == kSoftwareTokenMfa; }
};

// Where the code of an SMS or authenticator challenge comes from.
MfaCodeSource mfaCodeSource(const ErrorKind &kind)
{
    if (kind.challenge != kSmsMfa)
        return { MfaType::SOFTWARE_AUTHENTICATOR, {} };
    return { MfaType::SMS,
        kind.challengeParameters.value(QLatin1String("CODE_DELIVERY_DESTINATION")).toString() };
}

ErrorKind classify(const std::exception_ptr &error)
{
    ErrorKind kind;
    try {
        std::rethrow_exception(error);
    } catch (const CognitoClientException &e) {
        kind.poolError = true;
        kind.code = e.code();
        kind.message = e.message();
    } catch (const CognitoUserChallengeException &e) {
        kind.challenge = e.challengeName();
        kind.challengeParameters = e.challengeParameters();
    } catch (const AuthenticationException &e) {
        kind.authException = true;
        kind.authCode = e.code();
    } catch (const std::logic_error &) {
        kind.programming = true;
    } catch (const std::exception &) {
    } catch (...) {
        kind.programming = true;
    }
    return kind;
}

std::exception_ptr codeError(int code)
{
    return std::make_exception_ptr(AuthenticationException::fromCode(code));
}

// The attributes a new-password challenge demands ("userAttributes.<name>", sent as JSON text).
QStringList requiredAttributes(const QJsonObject &challengeParameters)
{
    const QJsonValue value = challengeParameters.value(QLatin1String("requiredAttributes"));
    const QJsonArray list
        = value.isArray() ? value.toArray() : QJsonDocument::fromJson(value.toString().toUtf8()).array();
    QStringList names;
    for (const QJsonValue &entry : list)
        if (!entry.toString().isEmpty())
            names << entry.toString();
    return names;
}

QString pendingChallengeName(std::optional<MfaType> type)
{
    if (type == MfaType::SMS)
        return kSmsMfa;
    if (type == MfaType::SOFTWARE_AUTHENTICATOR)
        return kSoftwareTokenMfa;
    throw UnsupportedError(QStringLiteral("MFA type '") + (type ? mfaTypeName(*type) : QStringLiteral("null"))
        + QStringLiteral("' is not supported"));
}

} // namespace

// ---------------------------------------------------------------- storage

CognitoPersistantSecureStorage::CognitoPersistantSecureStorage(SystemService *systemService)
    : m_systemService(systemService)
{
}

QCoro::Task<std::optional<QString>> CognitoPersistantSecureStorage::getItem(QString key)
{
    co_return co_await m_systemService->getPropertyValue(key);
}

void CognitoPersistantSecureStorage::setItem(QString key, QString value)
{
    m_systemService->setPropertyValue(key, value);
}

void CognitoPersistantSecureStorage::removeItem(QString key)
{
    m_systemService->deleteProperty(key);
}

// ---------------------------------------------------------------- instance and pool

CognitoACIDAuthenticationProvider::CognitoACIDAuthenticationProvider(
    SystemService *systemService, QObject *parent)
    : AuthenticationService(parent)
    , m_systemService(systemService)
{
}

CognitoACIDAuthenticationProvider::~CognitoACIDAuthenticationProvider() = default;

QCoro::Task<CognitoACIDAuthenticationProvider *> CognitoACIDAuthenticationProvider::getInstance()
{
    if (g_instance)
        co_return g_instance;
    auto guard = co_await g_instanceLock.lock();
    if (g_instance)
        co_return g_instance;
    SystemService *systemService = co_await SystemService::getInstance();
    auto *provider = new CognitoACIDAuthenticationProvider(systemService);
    g_instance = provider;
    AuthenticationService::installInstance(provider);
    co_return provider;
}

void CognitoACIDAuthenticationProvider::reset()
{
    m_userPool.reset();
    logger().d(QStringLiteral("Cognito pool reset"));
}

void CognitoACIDAuthenticationProvider::resetStates()
{
    AuthenticationService::resetStates();
    m_currentUser.reset();
}

void CognitoACIDAuthenticationProvider::notifySessionLost()
{
    emit changed(SessionLost);
}

bool CognitoACIDAuthenticationProvider::isPlatformCompatible() const
{
    const PlatformCompatibility compatibility = m_systemService->platformCompatibility();
    if (compatibility == PlatformCompatibility::Compatible)
        return true;
    logger().w(QStringLiteral("Incompatible platform version ")
        + m_systemService->apiVersion().value_or(QStringLiteral("null")) + QStringLiteral(". Compatibility: ")
        + platformCompatibilityText(compatibility));
    return false;
}

QCoro::Task<std::shared_ptr<userpool::CognitoUserPool>> CognitoACIDAuthenticationProvider::_getUserPool()
{
    if (m_userPool)
        co_return std::shared_ptr<userpool::CognitoUserPool>(m_userPool);
    auto guard = co_await m_poolLock.lock();
    if (m_userPool)
        co_return std::shared_ptr<userpool::CognitoUserPool>(m_userPool);
    const std::optional<QString> poolId = m_systemService->cognitoUserPoolId();
    const std::optional<QString> clientId = m_systemService->cognitoUserPoolClientId();
    logger().d(QStringLiteral("Initialising cognito pool ") + poolId.value_or(QStringLiteral("null"))
        + QStringLiteral(" : ") + clientId.value_or(QStringLiteral("null")));
    resetStates();
    if (!poolId || poolId->isEmpty() || !clientId || clientId->isEmpty()) {
        logger().w(QStringLiteral("Failed to initialize userpool. API baseurl: ")
            + m_systemService->getApiBaseUrl() + QStringLiteral(", user pool id: ")
            + poolId.value_or(QStringLiteral("null")) + QStringLiteral(", client id: ")
            + clientId.value_or(QStringLiteral("null")));
        throw AuthenticationException::fromCode(AuthenticationException::PoolNotInitialized);
    }
    m_userPool = std::make_shared<userpool::CognitoUserPool>(*poolId, *clientId,
        std::make_shared<CognitoPersistantSecureStorage>(m_systemService),
        SafePlatform::developerSetting(QStringLiteral("VANTRA_IDP_ENDPOINT")));
    logger().d(QStringLiteral("Cognito pool initialized ") + *poolId + QStringLiteral(" : ") + *clientId);
    co_return std::shared_ptr<userpool::CognitoUserPool>(m_userPool);
}

QCoro::Task<CognitoACIDAuthenticationProvider::User> CognitoACIDAuthenticationProvider::_getNewUser(
    QString userName)
{
    const auto pool = co_await _getUserPool();
    co_return pool->newUser(userName, std::make_shared<CognitoPersistantSecureStorage>(m_systemService));
}

CognitoACIDAuthenticationProvider::User CognitoACIDAuthenticationProvider::_getUser() const
{
    if (!m_currentUser)
        throw StateError(QStringLiteral("No user session in progress. Authenticate first"));
    return m_currentUser;
}

// ---------------------------------------------------------------- common error mapping

void CognitoACIDAuthenticationProvider::_throwCommonExceptions(
    std::exception_ptr error, const QString &trace, bool signalSessionLoss)
{
    logger().e(QStringLiteral("Error received from Cognito"), describeException(error), trace);
    const ErrorKind kind = classify(error);
    if (kind.pool(kNotAuthorized) || kind.pool(kUserNotFound)) {
        notifySessionLost();
        throw AuthenticationException::fromCode(AuthenticationException::SessionNotRecoverable);
    }
    if (kind.pool(kPasswordResetRequired)) {
        notifySessionLost();
        throw AuthenticationException::fromCode(AuthenticationException::PasswordResetRequired);
    }
    if (kind.pool(kTooManyRequests) || kind.pool(kLimitExceeded))
        throw AuthenticationException::fromCode(AuthenticationException::TooManyRequests);
    if (kind.pool(kUserNotConfirmed)) {
        notifySessionLost();
        throw AuthenticationException::fromCode(AuthenticationException::SessionNotRecoverable);
    }
    if (kind.pool(CognitoClientException::NetworkError)) {
        m_systemService->setConnectionLost(true);
        throw AuthenticationException::fromCode(AuthenticationException::ConnectionFailed);
    }
    // Already mapped one level further down (the session keeping, a nested operation): keep its code.
    if (kind.authException && kind.authCode)
        std::rethrow_exception(error);
    if (kind.mfaChallenge()) {
        notifySessionLost();
        throw AuthenticationException::fromCode(AuthenticationException::MfaResponseRequired);
    }
    logger().e(QStringLiteral("Unexpected Exception occurred"));
    if (signalSessionLoss)
        notifySessionLost();
    throw AuthenticationException::unexpected(error, trace);
}

// ---------------------------------------------------------------- sign-in

QCoro::Task<void> CognitoACIDAuthenticationProvider::authenticate(
    QString userName, QString password, bool rememberCredentials)
{
    // The pool does not trim: "a@b.test " would be another, unknown user.
    userName = userName.trimmed();
    resetStates();
    if (!isPlatformCompatible())
        co_return;
    if (userName.trimmed().isEmpty() || password.trimmed().isEmpty()) {
        emit changed();
        throw AuthenticationException::fromCode(AuthenticationException::IncorrectUsernameOrPassword);
    }

    User user;
    std::exception_ptr error;
    QString trace;
    try {
        user = co_await _getNewUser(userName);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        emit changed();
        std::rethrow_exception(error);
    }

    m_loginInProgress = true;
    emit changed();
    try {
        co_await user->authenticateUser(password);
        m_systemService->setRememberedCredentials(rememberCredentials, userName, password);
        m_systemService->setMfaConfigured(false, userName);
        m_systemService->setConnectionLost(false);
        co_await _handleValidLogin(user);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error) {
        emit changed();
        co_return;
    }

    const ErrorKind kind = classify(error);
    std::exception_ptr outcome;
    auto mapped = [&](bool signal) {
        try {
            _throwCommonExceptions(error, trace, signal);
        } catch (...) {
            outcome = std::current_exception();
        }
    };
    if (kind.challenge == kConfirmationNecessary) {
        m_userConfirmationPending = true;
        m_currentUser = user;
    } else if (kind.challenge == kSoftwareTokenMfa || kind.challenge == kSmsMfa) {
        m_systemService->setRememberedCredentials(rememberCredentials, userName, password);
        m_systemService->setMfaConfigured(true, userName);
        m_currentUser = user;
        m_pendingMfaType = kind.challenge == kSmsMfa ? MfaType::SMS : MfaType::SOFTWARE_AUTHENTICATOR;
        m_pendingMfaDestination = mfaCodeSource(kind).destination;
    } else if (kind.challenge == kNewPasswordRequired
        && !requiredAttributes(kind.challengeParameters).isEmpty()) {
        // The new-password dialog asks for nothing but the password: the pool would refuse it.
        logger().e(QStringLiteral("The user pool requires attributes for a new password that cannot be "
                                  "provided here: ")
            + requiredAttributes(kind.challengeParameters).join(QStringLiteral(", ")));
        co_await m_systemService->logout(true);
        outcome = codeError(AuthenticationException::RequiredAttributesMissing);
    } else if (kind.challenge == kNewPasswordRequired) {
        m_newPasswordRequired = true;
        m_currentUser = user;
    } else if (kind.pool(kNotAuthorized)) {
        co_await m_systemService->logout(true);
        if (kind.message == kIncorrectCredentials)
            outcome = codeError(AuthenticationException::IncorrectUsernameOrPassword);
        else if (kind.message == kUserDisabled)
            outcome = codeError(AuthenticationException::UserDisabled);
        else if (kind.lockedOut())
            outcome = codeError(AuthenticationException::TooManyRequests);
        else
            mapped(true);
    } else if (kind.pool(kInvalidParameter) && kind.message == kMissingUsername) {
        outcome = codeError(AuthenticationException::IncorrectUsernameOrPassword);
    } else if (kind.pool(kUserNotConfirmed)) {
        m_userConfirmationPending = true;
        m_currentUser = user;
    } else if (kind.pool(kPasswordResetRequired)) {
        m_passwordResetRequired = true;
        m_currentUser = user;
    } else if (kind.pool(CognitoClientException::NetworkError)) {
        co_await m_systemService->logout(true);
        m_systemService->setConnectionLost(true);
        outcome = codeError(AuthenticationException::ConnectionFailed);
    } else if (!kind.programming) {
        mapped(true);
    } else {
        outcome = error;
    }
    // An error ends the attempt signed out, also when the pool had accepted the password
    // and a later step failed: the login page shows the error, so nobody may be signed in.
    if (outcome && m_isAuthenticated) {
        try {
            co_await m_systemService->logout(true);
        } catch (...) {
            logger().w(QStringLiteral("Signing out after a failed sign-in failed"),
                describeException(std::current_exception()));
        }
        resetStates();
    }
    // An error ends the attempt: the login page must not stay on the progress view.
    if (outcome)
        m_loginInProgress = false;
    emit changed();
    if (outcome)
        std::rethrow_exception(outcome);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_handleValidLogin(User user)
{
    logger().d(QStringLiteral("authentication successful"));
    m_currentUser = user;
    m_isAuthenticated = true;
    m_loginInProgress = false;
    m_newPasswordRequired = false;
    m_userConfirmationPending = false;
    m_pendingMfaType.reset();
    m_pendingMfaDestination.clear();
    co_await _updateUserData();
    m_mfaType = co_await CognitoUserCustomAdditions::getMfaSettings(user);
    emit changed();
}

QCoro::Task<QMap<QString, QString>> CognitoACIDAuthenticationProvider::_fetchUserAttributes()
{
    std::exception_ptr error;
    QString trace;
    QMap<QString, QString> attributes;
    try {
        const User user = co_await _getAuthenticatedUser();
        const auto list = co_await user->getUserAttributes();
        for (const auto &attribute : list) {
            if (!attribute.name)
                continue;
            attributes.insert(*attribute.name, attribute.value.value_or(QString()));
        }
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (error) {
        if (classify(error).programming)
            std::rethrow_exception(error);
        _throwCommonExceptions(error, trace, false);
    }
    co_return attributes;
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_updateUserData()
{
    const QMap<QString, QString> attributes = co_await _fetchUserAttributes();
    auto text = [&attributes](const char *name) -> std::optional<QString> {
        const auto it = attributes.constFind(QLatin1String(name));
        return it == attributes.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    auto flag = [&text](const char *name) -> std::optional<bool> {
        const auto value = text(name);
        return value ? std::optional<bool>(*value == QLatin1String("true")) : std::nullopt;
    };
    const auto email = text("email");
    const auto emailVerified = flag("email_verified");
    const auto phoneNumber = text("phone_number");
    const auto phoneNumberVerified = flag("phone_number_verified");
    if (email == m_email && emailVerified == m_emailVerified && phoneNumber == m_phoneNumber
        && phoneNumberVerified == m_phoneNumberVerified)
        co_return;
    m_email = email;
    m_emailVerified = emailVerified;
    m_phoneNumber = phoneNumber;
    m_phoneNumberVerified = phoneNumberVerified;
    emit changed();
}

// ---------------------------------------------------------------- sign-out

QCoro::Task<void> CognitoACIDAuthenticationProvider::_forgetStoredSession()
{
    std::exception_ptr error;
    try {
        User user = m_currentUser;
        if (!user)
            user = co_await (co_await _getUserPool())->getCurrentUser();
        if (user)
            co_await user->signOut(false);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (classify(error).programming)
            std::rethrow_exception(error);
        logger().w(QStringLiteral("Could not delete the stored session"), describeException(error));
    }
}

QCoro::Task<bool> CognitoACIDAuthenticationProvider::logOut(bool withoutValidSession)
{
    std::exception_ptr error;
    User signingOut;
    if (withoutValidSession) {
        // Forgets which user to restore (LastAuthUser) without asking the pool anything.
        try {
            const auto pool = co_await _getUserPool();
            co_await pool->newUser(QString())->signOut(false);
        } catch (...) {
            error = std::current_exception();
        }
        // Without a pool configuration there is nothing stored to forget.
        if (error && classify(error).authCode != AuthenticationException::PoolNotInitialized)
            std::rethrow_exception(error);
    } else {
        try {
            signingOut = co_await _getAuthenticatedUser(false);
            co_await signingOut->signOut(true);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            if (classify(error).programming)
                std::rethrow_exception(error);
            // The user asked to sign out: the tokens leave this computer all the same (a failed
            // revocation has removed them already); a pool that could not be told lets the refresh
            // token run out on its own.
            logger().w(QStringLiteral("Excetion during sign out"), describeException(error));
            if (!signingOut)
                co_await _forgetStoredSession();
        }
    }
    resetStates();
    emit changed();
    co_return true;
}

QCoro::Task<bool> CognitoACIDAuthenticationProvider::globalLogOut()
{
    const User user = co_await _getAuthenticatedUser();
    std::exception_ptr error;
    try {
        co_await user->globalSignOut();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (classify(error).programming)
            std::rethrow_exception(error);
        logger().w(QStringLiteral("Error received from Cognito"), describeException(error));
        co_return false;
    }
    resetStates();
    emit changed();
    co_return true;
}

// ---------------------------------------------------------------- session keeping

bool CognitoACIDAuthenticationProvider::_isSessionValid(
    const std::shared_ptr<CognitoUserSession> &session) const
{
    if (!session)
        return false;
    // On the pool's clock: the drift is how far ours is ahead of it.
    qint64 now = 0;
    if (qSubOverflow(SessionClock::current().currentSeconds(), session->clockDrift(), &now))
        return false;
    const qint64 expiry = session->accessToken().expiration();
    logger().t(QStringLiteral("Checking access token validity. Time left: %1 s").arg(expiry - now));
    return now + validityMarginSeconds < expiry;
}

QCoro::Task<CognitoACIDAuthenticationProvider::User> CognitoACIDAuthenticationProvider::_getAuthenticatedUser(
    bool withRetries)
{
    const int attempts = withRetries ? 3 : 1;
    User user = m_currentUser;
    std::shared_ptr<CognitoUserSession> session;
    std::exception_ptr error;
    if (user) {
        try {
            session = co_await user->getSession();
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            if (classify(error).programming)
                std::rethrow_exception(error);
            logger().w(
                QStringLiteral("Could not get the session of the current user"), describeException(error));
            session.reset();
            error = nullptr;
        }
        if (session && _isSessionValid(session))
            co_return user;
    }

    bool unrecoverable = false;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        logger().i(QStringLiteral("Trying to recover user session..."));
        if (!unrecoverable) {
            if (!user || !session) {
                User restored;
                try {
                    restored = co_await _reauthenticateFromToken();
                } catch (...) {
                    error = std::current_exception();
                }
                if (restored)
                    co_return restored;
                if (error) {
                    const ErrorKind kind = classify(error);
                    if (kind.programming)
                        std::rethrow_exception(error);
                    if (kind.authCode == AuthenticationException::TokenRefreshNotPossible)
                        unrecoverable = true;
                    logger().i(QStringLiteral("Failed to authenticate from token"), describeException(error));
                    error = nullptr;
                }
            } else {
                logger().i(QStringLiteral(
                    "Outdated or soon to be outdated session detected. Trying to refresh session..."));
                std::shared_ptr<CognitoUserSession> renewed;
                try {
                    renewed = co_await user->refreshSession(session->refreshToken());
                } catch (...) {
                    error = std::current_exception();
                }
                if (error) {
                    const ErrorKind kind = classify(error);
                    if (kind.programming)
                        std::rethrow_exception(error);
                    if (kind.poolError && isFinalTokenVerdict(kind.message))
                        unrecoverable = true;
                    logger().i(QStringLiteral("Failed to refresh access token"), describeException(error));
                    error = nullptr;
                } else if (_isSessionValid(renewed)) {
                    logger().i(QStringLiteral("... session refresh successful."));
                    co_return user;
                } else if (renewed) {
                    session = renewed;
                }
            }
        }

        logger().i(QStringLiteral("Reauthenticating user..."));
        const QString loginName = m_systemService->loginName();
        const QString password = m_systemService->password();
        if (!loginName.isEmpty() && !password.isEmpty()) {
            User restored = co_await _reauthenticateFromSavedCredentials(loginName, password);
            if (restored)
                co_return restored;
        } else if (!user && !m_currentUser) {
            logger().i(QStringLiteral("User was not yet authenticated. Reauthentication not possible"));
            resetStates();
            emit changed();
            throw AuthenticationException::fromCode(AuthenticationException::NoRememberedAuthenticationData);
        } else if (unrecoverable) {
            logger().w(QStringLiteral("Session expired and no credentials saved. Exit to login screen"));
            notifySessionLost();
            throw AuthenticationException::fromCode(AuthenticationException::SessionNotRecoverable);
        }

        logger().i(QStringLiteral("Session recovery failed. Try (%1/%2)").arg(attempt).arg(attempts));
        if (attempt != attempts)
            co_await SessionClock::current().pause(std::chrono::milliseconds(recoveryPauseMs));
    }
    throw AuthenticationException::fromCode(AuthenticationException::TemporarySessionLoss);
}

QCoro::Task<CognitoACIDAuthenticationProvider::User>
CognitoACIDAuthenticationProvider::_reauthenticateFromToken()
{
    logger().i(QStringLiteral("Reauthenticating from token..."));
    const auto pool = co_await _getUserPool();
    const User user = co_await pool->getCurrentUser();
    if (!user) {
        logger().i(QStringLiteral("No user tokens found"));
        throw AuthenticationException::fromCode(AuthenticationException::TokenRefreshNotPossible);
    }
    std::exception_ptr error;
    bool restored = false;
    try {
        std::shared_ptr<CognitoUserSession> session = co_await user->getSession();
        if (session && !_isSessionValid(session))
            session = co_await user->refreshSession(session->refreshToken());
        // A renewed session that is still inside the margin would start the recovery over again.
        if (session && _isSessionValid(session)) {
            co_await _handleValidLogin(user);
            restored = true;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (restored) {
        logger().i(QStringLiteral("... reauthentication from token successful."));
        co_return user;
    }
    if (!error) {
        logger().i(QStringLiteral("... reauthentication from token failed."));
        co_return User();
    }
    const ErrorKind kind = classify(error);
    if (!kind.poolError)
        std::rethrow_exception(error);
    if (isFinalTokenVerdict(kind.message))
        throw AuthenticationException::fromCode(AuthenticationException::TokenRefreshNotPossible);
    logger().i(QStringLiteral("Reauthenticating from token not possible."), describeException(error));
    co_return User();
}

QCoro::Task<CognitoACIDAuthenticationProvider::User>
CognitoACIDAuthenticationProvider::_reauthenticateFromSavedCredentials(QString loginName, QString password)
{
    logger().i(QStringLiteral("Reauthenticating from saved creadentials..."));
    if (m_systemService->isMfaConfigured(loginName)) {
        // A silent sign-in cannot answer an MFA challenge: the password is not even sent.
        logger().i(QStringLiteral("... detected configured MFA. Skipping reauthentication from credentials"));
        if (m_currentUser)
            notifySessionLost();
        throw AuthenticationException::fromCode(AuthenticationException::MfaResponseRequired);
    }
    const User user = co_await _getNewUser(loginName);
    std::exception_ptr error;
    bool restored = false;
    try {
        const auto session = co_await user->authenticateUser(password);
        if (session && _isSessionValid(session)) {
            co_await _handleValidLogin(user);
            restored = true;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (restored) {
        logger().i(QStringLiteral("... reauthentication from credentials successful."));
        co_return user;
    }
    if (!error) {
        logger().i(QStringLiteral("... reauthentication from credentials failed. Session was not valid"));
        co_return User();
    }
    const ErrorKind kind = classify(error);
    if (kind.mfaChallenge()) {
        logger().i(QStringLiteral("Unexpected MFA challenge encountered"));
        m_systemService->setMfaConfigured(true, loginName);
        std::rethrow_exception(error);
    }
    if (kind.programming)
        std::rethrow_exception(error);
    logger().w(QStringLiteral("... reauthentication from credentials failed."), describeException(error));
    co_return User();
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::tryReauthenticate()
{
    resetStates();
    if (!isPlatformCompatible())
        co_return;
    m_loginInProgress = true;
    emit changed();
    std::exception_ptr error;
    try {
        co_await _getAuthenticatedUser(false);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        m_loginInProgress = false;
        emit changed();
        co_return;
    }
    const ErrorKind kind = classify(error);
    if (kind.mfaChallenge()) {
        co_await m_systemService->logout(true);
        emit changed();
    }
    // The restore is over either way; the login form shows at once, the session-loss message on top.
    if (m_loginInProgress) {
        m_loginInProgress = false;
        emit changed();
    }
    if (kind.authCode != AuthenticationException::NoRememberedAuthenticationData) {
        logger().w(QStringLiteral("Session could not be recovered."), describeException(error));
        notifySessionLost();
    }
}

QCoro::Task<std::optional<QString>> CognitoACIDAuthenticationProvider::getApiToken()
{
    std::exception_ptr error;
    std::optional<QString> token;
    try {
        const User user = co_await _getAuthenticatedUser(true);
        const auto session = co_await user->getSession();
        if (session)
            token = session->idToken().jwtToken();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && classify(error).programming)
        std::rethrow_exception(error);
    co_return token;
}

// ---------------------------------------------------------------- challenges

QCoro::Task<void> CognitoACIDAuthenticationProvider::sendMfaCode(QString code)
{
    const User user = _getUser();
    const QString challenge = pendingChallengeName(m_pendingMfaType);
    std::exception_ptr error;
    QString trace;
    try {
        const auto session = co_await user->sendMfaCode(code, challenge);
        if (!session)
            throw StateError(QStringLiteral("MFA did not return a session!"));
        co_await _handleValidLogin(user);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kCodeMismatch) || kind.pool(kExpiredCode))
        throw AuthenticationException::fromCode(AuthenticationException::InvalidMfaCode);
    if (kind.lockedOut())
        throw AuthenticationException::fromCode(AuthenticationException::TooManyRequests);
    _throwCommonExceptions(error, trace, true);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::sendNewPassword(QString newPassword, bool rememberChoice)
{
    const User user = _getUser();
    std::exception_ptr error;
    QString trace;
    try {
        co_await user->completeNewPasswordChallenge(newPassword);
        co_await _handleValidLogin(user);
        m_systemService->setRememberedCredentials(rememberChoice, m_email.value_or(QString()), newPassword);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kInvalidPassword))
        throw AuthenticationException::fromCode(AuthenticationException::PasswordPolicy);
    _throwCommonExceptions(error, trace, true);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::confirmSignUp(QString code)
{
    const User user = _getUser();
    std::exception_ptr error;
    QString trace;
    try {
        co_await user->confirmRegistration(code);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (error) {
        const ErrorKind kind = classify(error);
        if (kind.programming)
            std::rethrow_exception(error);
        if (kind.pool(kCodeMismatch) || kind.pool(kExpiredCode) || kind.pool(kInvalidParameter))
            throw AuthenticationException::fromCode(AuthenticationException::InvalidSignUpCode);
        _throwCommonExceptions(error, trace, true);
    }
    // Not awaited: the pending state clears, and a session follows if one can be restored.
    tryReauthenticate();
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::resendSignUpConfirmationMessage()
{
    const User user = _getUser();
    std::exception_ptr error;
    QString trace;
    try {
        co_await user->resendConfirmationCode();
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    if (classify(error).programming)
        std::rethrow_exception(error);
    _throwCommonExceptions(error, trace, true);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::requestPasswordReset(QString userName)
{
    if (!isPlatformCompatible())
        co_return;
    const User user = co_await _getNewUser(userName);
    std::exception_ptr error;
    QString trace;
    try {
        co_await user->forgotPassword();
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error) {
        m_currentUser = user;
        co_return;
    }
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    // Whether an address exists is not revealed.
    if (kind.pool(kUserNotFound))
        co_return;
    if (kind.pool(kInvalidParameter))
        throw AuthenticationException::fromCode(AuthenticationException::UsernameNotEmail);
    if (kind.pool(kNotAuthorized) && kind.message == kResetNotPossible) {
        // A user who must still change the initial password: nothing of a session is lost.
        logger().w(QStringLiteral("Password reset refused by the user pool"), describeException(error));
        throw AuthenticationException::unexpected(error, trace);
    }
    _throwCommonExceptions(error, trace, true);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::resendPasswordResetCode()
{
    const User user = _getUser();
    co_await requestPasswordReset(user->username());
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::completePasswordReset(QString newPassword, QString code)
{
    const User user = _getUser();
    std::exception_ptr error;
    QString trace;
    try {
        co_await user->confirmPassword(code, newPassword);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (!kind.poolError)
        _throwCommonExceptions(error, trace, true);
    if (kind.pool(kCodeMismatch))
        throw AuthenticationException::fromCode(AuthenticationException::InvalidPasswordResetCode);
    if (kind.pool(kExpiredCode)) {
        co_await requestPasswordReset(user->username());
        throw AuthenticationException::fromCode(AuthenticationException::OutdatedPasswordResetCode);
    }
    if (kind.pool(kInvalidPassword) || (kind.pool(kInvalidParameter) && newPassword.size() < 2))
        throw AuthenticationException::fromCode(AuthenticationException::PasswordPolicy);
    _throwCommonExceptions(error, trace, true);
}

QCoro::Task<bool> CognitoACIDAuthenticationProvider::confirmIdentity(
    QString password, MfaCodeRequester mfaCodeRequester)
{
    std::exception_ptr error;
    QString trace;
    User checked;
    std::optional<bool> result;
    try {
        co_await _getAuthenticatedUser();
        // The user signs in with the e-mail address; a fresh user object leaves the session alone.
        const User candidate = co_await _getNewUser(m_email.value_or(QString()));
        candidate->setProofOnly();
        checked = candidate;
        const auto session = co_await candidate->authenticateUser(password);
        result = bool(session);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (result) {
        if (*result)
            m_systemService->setConnectionLost(false);
        co_return *result;
    }
    const ErrorKind kind = classify(error);
    if (!kind.challenge.isEmpty()) {
        // A challenge of the silent re-sign-in, before the check itself began.
        if (!checked)
            throw AuthenticationException(QStringLiteral("Could not get authenticated user."), std::nullopt,
                std::nullopt, error, trace);
        logger().d(QStringLiteral("Identity check needs ") + kind.challenge);
        const bool confirmed = co_await _checkPasswordCheckMfa(checked, mfaCodeRequester, error, trace);
        m_systemService->setConnectionLost(false);
        co_return confirmed;
    }
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kPasswordResetRequired))
        throw AuthenticationException::fromCode(AuthenticationException::PasswordResetRequired);
    if (kind.pool(kNotAuthorized) && kind.message == kIncorrectCredentials)
        throw AuthenticationException::fromCode(AuthenticationException::IncorrectUsernameOrPassword);
    if (kind.lockedOut())
        throw AuthenticationException::fromCode(AuthenticationException::TooManyRequests);
    _throwCommonExceptions(error, trace, false);
}

QCoro::Task<bool> CognitoACIDAuthenticationProvider::_checkPasswordCheckMfa(
    User user, MfaCodeRequester mfaCodeRequester, std::exception_ptr challenge, QString trace)
{
    const ErrorKind challengeKind = classify(challenge);
    const QString name = challengeKind.challenge;
    logger().d(QStringLiteral("Identity check challenge ") + name);
    if (name != kSmsMfa && name != kSoftwareTokenMfa)
        throw AuthenticationException::unexpected(challenge, trace);
    // Not a conditional expression around the co_await: g++ 12 destroys its result twice.
    std::optional<QString> code;
    const MfaCodeSource source = mfaCodeSource(challengeKind);
    if (mfaCodeRequester)
        code = co_await mfaCodeRequester(source);
    if (!code)
        co_return false;
    std::exception_ptr error;
    QString errorTrace;
    bool confirmed = false;
    try {
        confirmed = bool(co_await user->sendMfaCode(*code, name));
    } catch (...) {
        error = std::current_exception();
        errorTrace = currentStackTrace();
    }
    if (!error)
        co_return confirmed;
    logger().d(QStringLiteral("Identity check failed"), describeException(error));
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kPasswordResetRequired))
        throw AuthenticationException::fromCode(AuthenticationException::PasswordResetRequired);
    if (kind.lockedOut())
        throw AuthenticationException::fromCode(AuthenticationException::TooManyRequests);
    // The pool takes each authenticator code once; the user must wait for the next one, which a
    // plain "failed" would not tell (an expired SMS code stays a failed confirmation).
    if (kind.pool(kExpiredCode) && name == kSoftwareTokenMfa)
        throw AuthenticationException::fromCode(AuthenticationException::MfaCodeAlreadyUsed);
    // A wrong code is a failed confirmation, not an error.
    if (kind.pool(kNotAuthorized) || kind.pool(kCodeMismatch) || kind.pool(kExpiredCode))
        co_return false;
    _throwCommonExceptions(error, errorTrace, false);
}

// ---------------------------------------------------------------- account security

QCoro::Task<void> CognitoACIDAuthenticationProvider::changeMfaType(MfaType target)
{
    std::exception_ptr error;
    QString trace;
    try {
        const User user = co_await _getAuthenticatedUser();
        if (target == m_mfaType)
            co_return;
        const std::optional<QString> email = m_email;
        switch (m_mfaType) {
        case MfaType::SMS:
            co_await _disableSmsMfa(user);
            break;
        case MfaType::SOFTWARE_AUTHENTICATOR:
            co_await _disableAuthenticatorMfa(user);
            break;
        case MfaType::NONE:
            if (email)
                m_systemService->setMfaConfigured(false, *email);
            break;
        }
        switch (target) {
        case MfaType::SMS:
            co_await _enableSmsMfa(user);
            if (m_email)
                m_systemService->setMfaConfigured(true, *m_email);
            break;
        case MfaType::SOFTWARE_AUTHENTICATOR:
            co_await _enableAuthenticatorMfa(user);
            if (email)
                m_systemService->setMfaConfigured(true, *email);
            break;
        case MfaType::NONE:
            break;
        }
        m_mfaType = co_await CognitoUserCustomAdditions::getMfaSettings(user);
        m_systemService->setConnectionLost(false);
        emit changed();
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    if (classify(error).programming)
        std::rethrow_exception(error);
    _throwCommonExceptions(error, trace, false);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_enableSmsMfa(User user)
{
    if (!m_phoneNumberVerified.value_or(false))
        throw StateError(QStringLiteral("A verified phone number is required for SMS-MFA"));
    std::exception_ptr error;
    QString trace;
    try {
        co_await CognitoUserCustomAdditions::enableMfa(user);
        m_mfaType = co_await CognitoUserCustomAdditions::getMfaSettings(user);
        emit changed();
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kInvalidParameter) && kind.message == kNoSmsDeliveryConfig)
        throw StateError(QStringLiteral("User has to have a verified phone number"));
    _throwCommonExceptions(error, trace, false);
}

namespace {
// Runs one request of the additions and maps its ordinary errors.
template<typename Operation>
QCoro::Task<void> mappedAddition(CognitoACIDAuthenticationProvider *provider, Operation operation)
{
    std::exception_ptr error;
    QString trace;
    try {
        co_await operation();
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    if (classify(error).programming)
        std::rethrow_exception(error);
    provider->_throwCommonExceptions(error, trace, false);
}
} // namespace

QCoro::Task<void> CognitoACIDAuthenticationProvider::_disableSmsMfa(User user)
{
    // A named lambda: g++ 12 destroys the captures of a lambda written inside a co_await twice.
    const auto operation = [user] { return CognitoUserCustomAdditions::disableMfa(user); };
    co_await mappedAddition(this, operation);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_enableAuthenticatorMfa(User user)
{
    // A named lambda: g++ 12 destroys the captures of a lambda written inside a co_await twice.
    const auto operation = [user] { return CognitoUserCustomAdditions::enableTotpMfa(user); };
    co_await mappedAddition(this, operation);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_disableAuthenticatorMfa(User user)
{
    // A named lambda: g++ 12 destroys the captures of a lambda written inside a co_await twice.
    const auto operation = [user] { return CognitoUserCustomAdditions::disableTotpMfa(user); };
    co_await mappedAddition(this, operation);
}

QCoro::Task<std::optional<QString>> CognitoACIDAuthenticationProvider::getSoftwareTokenSecret()
{
    std::exception_ptr error;
    QString trace;
    std::optional<QString> secret;
    try {
        const User user = co_await _getAuthenticatedUser();
        secret = co_await CognitoUserCustomAdditions::associateSoftwareToken(user);
        m_systemService->setConnectionLost(false);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (error) {
        if (classify(error).programming)
            std::rethrow_exception(error);
        _throwCommonExceptions(error, trace, false);
    }
    co_return secret;
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::sendSoftwareTokenAssociationResponse(QString code)
{
    std::exception_ptr error;
    QString trace;
    bool accepted = false;
    try {
        const User user = co_await _getAuthenticatedUser();
        accepted = co_await CognitoUserCustomAdditions::verifySoftwareToken(user, code);
        m_systemService->setConnectionLost(false);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error) {
        // An answer other than SUCCESS did not register the authenticator either.
        if (!accepted)
            throw AuthenticationException::fromCode(AuthenticationException::InvalidSoftwareTokenCode);
        co_return;
    }
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kCodeMismatch) || kind.pool(kExpiredCode) || kind.pool(kEnableSoftwareTokenMfa)
        || kind.pool(kInvalidParameter))
        throw AuthenticationException::fromCode(AuthenticationException::InvalidSoftwareTokenCode);
    _throwCommonExceptions(error, trace, false);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::changePassword(QString oldPassword, QString newPassword)
{
    std::exception_ptr error;
    QString trace;
    try {
        const User user = co_await _getAuthenticatedUser();
        co_await user->changePassword(oldPassword, newPassword);
        m_systemService->setConnectionLost(false);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kInvalidPassword))
        throw AuthenticationException::fromCode(AuthenticationException::PasswordPolicy);
    if (kind.pool(kNotAuthorized) && kind.message == kIncorrectCredentials)
        throw AuthenticationException::fromCode(AuthenticationException::IncorrectOldPassword);
    if (kind.pool(kInvalidParameter))
        throw AuthenticationException::fromCode(AuthenticationException::PasswordChangeParameter);
    _throwCommonExceptions(error, trace, false);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::changePhoneNumber(QString number)
{
    logger().i(QStringLiteral("Changing phone number to ") + number);
    std::exception_ptr error;
    QString trace;
    try {
        const User user = co_await _getAuthenticatedUser();
        const QList<userpool::CognitoUserAttribute> attributes { userpool::CognitoUserAttribute {
            QStringLiteral("phone_number"), number } };
        co_await user->updateAttributes(attributes);
        co_await user->getAttributeVerificationCode(QStringLiteral("phone_number"));
        co_await _updateUserData();
        m_systemService->setConnectionLost(false);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kInvalidParameter)) {
        logger().d(kind.message);
        throw AuthenticationException::fromCode(AuthenticationException::InvalidPhoneNumber);
    }
    _throwCommonExceptions(error, trace, false);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::sendPhoneNumberVerificationCode(QString code)
{
    std::exception_ptr error;
    QString trace;
    try {
        const User user = co_await _getAuthenticatedUser();
        co_await user->verifyAttribute(QStringLiteral("phone_number"), code);
        co_await _updateUserData();
        m_systemService->setConnectionLost(false);
    } catch (...) {
        error = std::current_exception();
        trace = currentStackTrace();
    }
    if (!error)
        co_return;
    const ErrorKind kind = classify(error);
    if (kind.programming)
        std::rethrow_exception(error);
    if (kind.pool(kCodeMismatch) || kind.pool(kExpiredCode))
        throw AuthenticationException::fromCode(AuthenticationException::InvalidAttributeVerificationCode);
    _throwCommonExceptions(error, trace, false);
}

} // namespace vantra

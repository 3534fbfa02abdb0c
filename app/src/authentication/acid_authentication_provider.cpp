/*
 * Signs users in against a remote user pool, keeps their session usable and turns the pool's
 * errors into AuthenticationException codes. Each operation runs its steps through attempt(),
 * which catches and classifies what they throw; _mapError() then tries the operation's own
 * PoolErrorTable and falls back to the common rules in _throwCommonExceptions(). State shared
 * between calls lives on the provider: the lazily built pool, the current user object, and flags
 * such as m_loginInProgress or the pending MFA type, which pages read after changed(). Operations
 * of a signed-in user first call _getAuthenticatedUser(), which checks the access token against a
 * margin and, when it is stale, tries the stored token, a refresh and the remembered credentials
 * in turn. A sign-in challenge leaves the user object in m_currentUser, so the matching send or
 * confirm call can finish it.
 */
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
#include <vector>

namespace vantra {

using userpool::CognitoClientException;
using userpool::CognitoUserChallengeException;
using userpool::CognitoUserSession;

namespace {

// Set once by getInstance() and never cleared or deleted here; the fast path reads it without
// taking the lock.
CognitoACIDAuthenticationProvider *g_instance = nullptr;
// Serialises the first creation, so concurrent getInstance() callers cannot build two providers.
AsyncMutex g_instanceLock;

// Error type names compared exactly with CognitoClientException::code() in ruleFor(); a different
// spelling never matches any row.
constexpr QLatin1String kNotAuthorized("NotAuthorizedException");
constexpr QLatin1String kUserNotFound("UserNotFoundException");
constexpr QLatin1String kPasswordResetRequired("PasswordResetRequiredException");
constexpr QLatin1String kTooManyRequests("TooManyRequestsException");
constexpr QLatin1String kLimitExceeded("LimitExceededException");
constexpr QLatin1String kUserNotConfirmed("UserNotConfirmedException");
constexpr QLatin1String kInvalidParameter("InvalidParameterException");
constexpr QLatin1String kInvalidPassword("InvalidPasswordException");
constexpr QLatin1String kCodeMismatch("CodeMismatchException");
constexpr QLatin1String kExpiredCode("ExpiredCodeException");
constexpr QLatin1String kEnableSoftwareTokenMfa("EnableSoftwareTokenMFAException");

// Exact pool messages that tell apart the variants of one error type; a rule with a message
// compares the whole text.
constexpr QLatin1String kIncorrectCredentials("Incorrect username or password.");
constexpr QLatin1String kUserDisabled("User is disabled.");
// The pool's lock after too many failed proofs or codes (it backs off exponentially).
constexpr QLatin1String kResetNotPossible("User password cannot be reset in the current state.");
constexpr QLatin1String kPasswordAttemptsExceeded("Password attempts exceeded");
constexpr QLatin1String kMissingUsername("Missing required parameter USERNAME");
constexpr QLatin1String kNoSmsDeliveryConfig("User does not have delivery config set to turn on SMS_MFA");

// Challenge names as carried by CognitoUserChallengeException::challengeName().
constexpr QLatin1String kSmsMfa("SMS_MFA");
constexpr QLatin1String kSoftwareTokenMfa("SOFTWARE_TOKEN_MFA");
constexpr QLatin1String kNewPasswordRequired("NEW_PASSWORD_REQUIRED");
constexpr QLatin1String kConfirmationNecessary("USER_CONFIRMATION_NECESSARY");

// The pool's verdicts that a session is gone for good.
bool isFinalTokenVerdict(const QString &message)
{
    // Exact comparison only: any other refresh failure, such as a network error, leaves the
    // session recoverable and the recovery loop keeps trying.
    return message == QLatin1String("Refresh Token has expired")
        || message == QLatin1String("Access Token has been revoked")
        || message == QLatin1String("Refresh Token has been revoked");
}

// What a caught error is.
struct ErrorKind {
    // Set for std::logic_error and for throws that are not std::exception; every caller rethrows
    // these instead of mapping them.
    bool programming = false; // not an ordinary exception: propagates unchanged
    // Set only for CognitoClientException; code and message then hold the pool's error type and
    // text.
    bool poolError = false;
    QString code;
    QString message;
    QString challenge; // name of the sign-in challenge, if it is one
    QJsonObject challengeParameters;
    // Set only when the error is already an AuthenticationException; holds its code so later steps
    // can keep it.
    std::optional<int> authCode;
    bool authException = false;

    // False for every error that did not come from the pool, since code stays empty for those.
    bool pool(const QString &type) const { return poolError && code == type; }
    // Only SMS and authenticator challenges count; new-password and confirmation challenges are
    // not MFA.
    bool mfaChallenge() const { return challenge == kSmsMfa || challenge == kSoftwareTokenMfa; }
};

// Where the code of an SMS or authenticator challenge comes from.
MfaCodeSource mfaCodeSource(const ErrorKind &kind)
{
    // Every name other than SMS_MFA, even an empty one, yields the authenticator with no
    // destination.
    if (kind.challenge != kSmsMfa)
        return { MfaType::SOFTWARE_AUTHENTICATOR, {} };
    // The destination is whatever the pool sent with the challenge; it is empty when the parameter
    // is missing.
    return { MfaType::SMS,
        kind.challengeParameters.value(QLatin1String("CODE_DELIVERY_DESTINATION")).toString() };
}

// The first matching handler wins, so a more specific exception type must stay above any base type
// it may derive from; a plain std::exception leaves every flag false and is later treated as an
// unexpected error.
ErrorKind classify(const std::exception_ptr &error)
{
    ErrorKind kind;
    try {
        // error must not be null; attempt() and _mapError() only call this after checking that it
        // is set.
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

// Wraps a code as an exception_ptr so authenticate() can hold the outcome and throw it after its
// cleanup.
std::exception_ptr codeError(int code)
{
    return std::make_exception_ptr(AuthenticationException::fromCode(code));
}

// What an operation's steps threw, with where.
struct Failure {
    // Null when the steps finished; kind then stays default-constructed, so checks such as
    // kind.programming are false on success.
    std::exception_ptr error;
    QString trace;
    ErrorKind kind;
};

// Runs an operation's steps (a named lambda: g++ 12 destroys the captures of a lambda written
// inside a co_await twice) and keeps what they throw for the operation's table.
template<typename Steps>
QCoro::Task<Failure> attempt(Steps steps)
{
    Failure failure;
    try {
        co_await steps();
    } catch (...) {
        failure.error = std::current_exception();
        // Taken inside the handler, so the trace is recorded where the exception was caught.
        failure.trace = currentStackTrace();
    }
    // Classified only on failure; a successful run leaves kind empty.
    if (failure.error)
        failure.kind = classify(failure.error);
    co_return failure;
}

// Runs an operation's steps and maps what they throw through its table.
template<typename Steps>
QCoro::Task<void> mapped(
    CognitoACIDAuthenticationProvider *provider, Steps steps, const PoolErrorTable &table)
{
    // _mapError() returns normally on success and for NotAnError rows, so this task then completes
    // without throwing.
    const Failure failure = co_await attempt(std::move(steps));
    provider->_mapError(failure.error, failure.trace, table);
}

} // namespace

// What a pool error means to an operation.
struct PoolRule {
    // The effect runs in _throwRule() before the rule's code is thrown.
    enum Effect {
        None,
        SessionLost, // the session is gone: the app returns to the login page
        ConnectionLost, // the pool could not be reached
        LogPoolMessage, // the pool's message says which input it refused
    };
    // A code of the answer that is not an error for the operation: it answers "no" (a wrong
    // code in a check) or there is nothing to do (an address that is not revealed to exist).
    static constexpr int NotAnError = -1;

    // Compared with ErrorKind::code, the pool's error type.
    QString type;
    QString message; // empty: any message
    int code; // an AuthenticationException code, or NotAnError
    Effect effect = None;
};

// An operation's own pool errors; the common mapping takes the rest.
struct PoolErrorTable {
    // ruleFor() stops at the first match: in kIdentitySmsCode the "Password attempts exceeded" row
    // must stay above the catch-all NotAuthorized row, or too many attempts would read as a plain
    // wrong code.
    std::vector<PoolRule> rules; // the first that fits: a row with a message before one without
    // Passed on as signalSessionLoss; it only matters for errors that fall through to the
    // unexpected branch of _throwCommonExceptions().
    bool sessionLoss; // whether an error no row names ends the session
};

namespace {

using Code = AuthenticationException::Code;

// Errors that did not come from the pool never match; a rule with an empty message matches any
// text of its type.
const PoolRule *ruleFor(const ErrorKind &kind, const std::vector<PoolRule> &rules)
{
    if (!kind.poolError)
        return nullptr;
    for (const PoolRule &rule : rules)
        if (kind.code == rule.type && (rule.message.isEmpty() || kind.message == rule.message))
            return &rule;
    return nullptr;
}

// The pool errors every operation maps alike.
const std::vector<PoolRule> kCommonRules {
    { kNotAuthorized, {}, Code::SessionNotRecoverable, PoolRule::SessionLost },
    { kUserNotFound, {}, Code::SessionNotRecoverable, PoolRule::SessionLost },
    { kPasswordResetRequired, {}, Code::PasswordResetRequired, PoolRule::SessionLost },
    { kTooManyRequests, {}, Code::TooManyRequests },
    { kLimitExceeded, {}, Code::TooManyRequests },
    { kUserNotConfirmed, {}, Code::SessionNotRecoverable, PoolRule::SessionLost },
    { CognitoClientException::NetworkError, {}, Code::ConnectionFailed, PoolRule::ConnectionLost },
};

// The tables of the operations. An error that breaks off a sign-in or one of its challenges ends
// the session; one of an operation of a signed-in user leaves it to the session keeping.

const PoolErrorTable kSignIn {
    {
        { kNotAuthorized, kIncorrectCredentials, Code::IncorrectUsernameOrPassword },
        { kNotAuthorized, kUserDisabled, Code::UserDisabled },
        { kNotAuthorized, kPasswordAttemptsExceeded, Code::TooManyRequests },
        { kInvalidParameter, kMissingUsername, Code::IncorrectUsernameOrPassword },
        { CognitoClientException::NetworkError, {}, Code::ConnectionFailed, PoolRule::ConnectionLost },
    },
    true,
};

// A wrong or expired code becomes InvalidMfaCode; a NotAuthorized error with any other message
// falls to the common rules and ends the session.
const PoolErrorTable kMfaCode {
    {
        { kCodeMismatch, {}, Code::InvalidMfaCode },
        { kExpiredCode, {}, Code::InvalidMfaCode },
        { kNotAuthorized, kPasswordAttemptsExceeded, Code::TooManyRequests },
    },
    true,
};

// Only a policy refusal is specific; with sessionLoss set, any other unmapped error ends the
// session as well.
const PoolErrorTable kNewPassword { { { kInvalidPassword, {}, Code::PasswordPolicy } }, true };

// A malformed code, reported as InvalidParameter, also counts as a bad sign-up code.
const PoolErrorTable kSignUpCode {
    {
        { kCodeMismatch, {}, Code::InvalidSignUpCode },
        { kExpiredCode, {}, Code::InvalidSignUpCode },
        { kInvalidParameter, {}, Code::InvalidSignUpCode },
    },
    true,
};

// No rows of its own: the common rules decide, and an error they do not name ends the session.
const PoolErrorTable kSignUpCodeRequest { {}, true };

// The NotAnError row makes _mapError() return normally, so requestPasswordReset() ends without an
// error and without storing the user.
const PoolErrorTable kPasswordResetRequest {
    {
        // Whether an address exists is not revealed.
        { kUserNotFound, {}, PoolRule::NotAnError },
        { kInvalidParameter, {}, Code::UsernameNotEmail },
    },
    true,
};

// An expired code has its own code here; completePasswordReset() also requests a new code before
// throwing it.
const PoolErrorTable kPasswordReset {
    {
        { kCodeMismatch, {}, Code::InvalidPasswordResetCode },
        { kExpiredCode, {}, Code::OutdatedPasswordResetCode },
        { kInvalidPassword, {}, Code::PasswordPolicy },
    },
    true,
};

// sessionLoss is false, yet a NotAuthorized error with another message still reaches the common
// SessionLost row.
const PoolErrorTable kIdentityPassword {
    {
        { kPasswordResetRequired, {}, Code::PasswordResetRequired },
        { kNotAuthorized, kIncorrectCredentials, Code::IncorrectUsernameOrPassword },
        { kNotAuthorized, kPasswordAttemptsExceeded, Code::TooManyRequests },
    },
    false,
};

// A wrong code is a failed confirmation, not an error.
const PoolErrorTable kIdentitySmsCode {
    {
        { kPasswordResetRequired, {}, Code::PasswordResetRequired },
        { kNotAuthorized, kPasswordAttemptsExceeded, Code::TooManyRequests },
        { kNotAuthorized, {}, PoolRule::NotAnError },
        { kCodeMismatch, {}, PoolRule::NotAnError },
        { kExpiredCode, {}, PoolRule::NotAnError },
    },
    false,
};

// The pool takes each authenticator code once; the user must wait for the next one, which a
// plain "failed" would not tell (an expired SMS code stays a failed confirmation).
const PoolErrorTable kIdentityAuthenticatorCode {
    {
        { kPasswordResetRequired, {}, Code::PasswordResetRequired },
        { kNotAuthorized, kPasswordAttemptsExceeded, Code::TooManyRequests },
        { kExpiredCode, {}, Code::MfaCodeAlreadyUsed },
        { kNotAuthorized, {}, PoolRule::NotAnError },
        { kCodeMismatch, {}, PoolRule::NotAnError },
    },
    false,
};

// Common rules only; an error they do not name is thrown as unexpected and leaves the session in
// place.
const PoolErrorTable kAccount { {}, false };

// Every refusal of the registration code, including a malformed one, becomes
// InvalidSoftwareTokenCode.
const PoolErrorTable kAuthenticatorRegistration {
    {
        { kCodeMismatch, {}, Code::InvalidSoftwareTokenCode },
        { kExpiredCode, {}, Code::InvalidSoftwareTokenCode },
        { kEnableSoftwareTokenMfa, {}, Code::InvalidSoftwareTokenCode },
        { kInvalidParameter, {}, Code::InvalidSoftwareTokenCode },
    },
    false,
};

// Incorrect credentials here means the old password was wrong, not the sign-in.
const PoolErrorTable kPasswordChange {
    {
        { kInvalidPassword, {}, Code::PasswordPolicy },
        { kNotAuthorized, kIncorrectCredentials, Code::IncorrectOldPassword },
        { kInvalidParameter, {}, Code::PasswordChangeParameter },
    },
    false,
};

// LogPoolMessage writes the pool's own text to the debug log before InvalidPhoneNumber is thrown.
const PoolErrorTable kPhoneNumber {
    { { kInvalidParameter, {}, Code::InvalidPhoneNumber, PoolRule::LogPoolMessage } },
    false,
};

// A wrong or expired verification code both map to one code; anything else uses the common rules
// without ending the session.
const PoolErrorTable kPhoneNumberCode {
    {
        { kCodeMismatch, {}, Code::InvalidAttributeVerificationCode },
        { kExpiredCode, {}, Code::InvalidAttributeVerificationCode },
    },
    false,
};

// The attributes a new-password challenge demands ("userAttributes.<name>", sent as JSON text).
QStringList requiredAttributes(const QJsonObject &challengeParameters)
{
    // The parameter may arrive as an array or as JSON text; text that is not a valid JSON array,
    // or a missing value, gives an empty list.
    const QJsonValue value = challengeParameters.value(QLatin1String("requiredAttributes"));
    const QJsonArray list
        = value.isArray() ? value.toArray() : QJsonDocument::fromJson(value.toString().toUtf8()).array();
    QStringList names;
    // Entries that are empty or not strings are skipped, so a list holding only such entries
    // counts as demanding nothing.
    for (const QJsonValue &entry : list)
        if (!entry.toString().isEmpty())
            names << entry.toString();
    return names;
}

// Gives sendMfaCode() the challenge name of the pending MFA type; with no pending type, or NONE,
// it throws UnsupportedError before any exchange.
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

// Adapts the pool's storage interface to SystemService properties; m_systemService must be set,
// since every call dereferences it.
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

// Checked again after the lock, because another caller may have created the instance while this
// one waited; the new provider is also handed to AuthenticationService::installInstance().
QCoro::Task<CognitoACIDAuthenticationProvider *> CognitoACIDAuthenticationProvider::getInstance()
{
    if (g_instance)
        co_return g_instance;
    auto guard = co_await g_instanceLock.lock();
    if (g_instance)
        co_return g_instance;
    // Awaited under the lock, so other first callers wait until the provider exists.
    SystemService *systemService = co_await SystemService::getInstance();
    auto *provider = new CognitoACIDAuthenticationProvider(systemService);
    g_instance = provider;
    AuthenticationService::installInstance(provider);
    co_return provider;
}

// The next _getUserPool() builds the pool again from the current configuration; m_currentUser is
// not touched here.
void CognitoACIDAuthenticationProvider::reset()
{
    m_userPool.reset();
    logger().d(QStringLiteral("Cognito pool reset"));
}

// Besides the base states, forgets the current user, so _getUser() throws until a sign-in or reset
// request stores another.
void CognitoACIDAuthenticationProvider::resetStates()
{
    AuthenticationService::resetStates();
    m_currentUser.reset();
}

// Carries SessionLost so listeners can tell a lost session from other changes.
void CognitoACIDAuthenticationProvider::notifySessionLost()
{
    emit changed(SessionLost);
}

// Only Compatible passes; any other value is logged together with the API version before returning
// false.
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

// The shared pointer is copied out, so a later reset() cannot destroy a pool still in use by the
// caller.
QCoro::Task<std::shared_ptr<userpool::CognitoUserPool>> CognitoACIDAuthenticationProvider::_getUserPool()
{
    if (m_userPool)
        co_return std::shared_ptr<userpool::CognitoUserPool>(m_userPool);
    // Same double check as getInstance(): a caller that waited on the lock may find the pool
    // already built.
    auto guard = co_await m_poolLock.lock();
    if (m_userPool)
        co_return std::shared_ptr<userpool::CognitoUserPool>(m_userPool);
    const std::optional<QString> poolId = m_systemService->cognitoUserPoolId();
    const std::optional<QString> clientId = m_systemService->cognitoUserPoolClientId();
    logger().d(QStringLiteral("Initialising cognito pool ") + poolId.value_or(QStringLiteral("null"))
        + QStringLiteral(" : ") + clientId.value_or(QStringLiteral("null")));
    // Runs before the configuration check, so building a pool always forgets the current user,
    // even when the call then throws.
    resetStates();
    // A missing or empty id throws PoolNotInitialized and leaves m_userPool null, so the next call
    // tries again.
    if (!poolId || poolId->isEmpty() || !clientId || clientId->isEmpty()) {
        logger().w(QStringLiteral("Failed to initialize userpool. API baseurl: ")
            + m_systemService->getApiBaseUrl() + QStringLiteral(", user pool id: ")
            + poolId.value_or(QStringLiteral("null")) + QStringLiteral(", client id: ")
            + clientId.value_or(QStringLiteral("null")));
        throw AuthenticationException::fromCode(AuthenticationException::PoolNotInitialized);
    }
    // Each pool gets its own storage adaptor; the developer setting may name another identity
    // endpoint.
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
    // Every user object gets its own storage adaptor over the same SystemService.
    co_return pool->newUser(userName, std::make_shared<CognitoPersistantSecureStorage>(m_systemService));
}

// Synchronous: challenge and reset follow-ups need the user object that authenticate() or
// requestPasswordReset() stored.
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
    // Logged first, then tried in this order: a common rule, an already mapped
    // AuthenticationException, an MFA challenge and, last, the unexpected case.
    logger().e(QStringLiteral("Error received from Cognito"), describeException(error), trace);
    const ErrorKind kind = classify(error);
    // Every common row carries a code, so a match here always throws.
    if (const PoolRule *rule = ruleFor(kind, kCommonRules))
        _throwRule(*rule, kind.message);
    // Already mapped one level further down (the session keeping, a nested operation): keep its code.
    if (kind.authException && kind.authCode)
        std::rethrow_exception(error);
    // An MFA challenge that reaches here (for example during a silent re-sign-in) ends the session
    // and asks for an MFA answer.
    if (kind.mfaChallenge()) {
        notifySessionLost();
        throw AuthenticationException::fromCode(AuthenticationException::MfaResponseRequired);
    }
    logger().e(QStringLiteral("Unexpected Exception occurred"));
    // Only tables with sessionLoss set end the session for an error that no rule names.
    if (signalSessionLoss)
        notifySessionLost();
    // The original error and trace travel inside the unexpected exception.
    throw AuthenticationException::unexpected(error, trace);
}

// A null error returns quietly, which lets mapped() call this after successful steps.
void CognitoACIDAuthenticationProvider::_mapError(
    std::exception_ptr error, const QString &trace, const PoolErrorTable &table)
{
    if (!error)
        return;
    const ErrorKind kind = classify(error);
    // Programming errors skip both tables and keep their own type.
    if (kind.programming)
        std::rethrow_exception(error);
    // A table rule takes precedence over the common rules; a NotAnError row returns normally.
    if (const PoolRule *rule = ruleFor(kind, table.rules)) {
        _throwRule(*rule, kind.message);
        return;
    }
    _throwCommonExceptions(error, trace, table.sessionLoss);
}

// Performs the rule's effect, then throws its code unless the row is NotAnError.
void CognitoACIDAuthenticationProvider::_throwRule(const PoolRule &rule, const QString &poolMessage)
{
    switch (rule.effect) {
    case PoolRule::None:
        break;
    case PoolRule::SessionLost:
        notifySessionLost();
        break;
    case PoolRule::ConnectionLost:
        m_systemService->setConnectionLost(true);
        break;
    case PoolRule::LogPoolMessage:
        logger().d(poolMessage);
        break;
    }
    // Reached with NotAnError only for rows that mean "no" or "nothing to do"; the caller then
    // carries on.
    if (rule.code != PoolRule::NotAnError)
        throw AuthenticationException::fromCode(rule.code);
}

// ---------------------------------------------------------------- sign-in

QCoro::Task<void> CognitoACIDAuthenticationProvider::authenticate(
    QString userName, QString password, bool rememberCredentials)
{
    // The pool does not trim: "a@b.test " would be another, unknown user.
    userName = userName.trimmed();
    // Clears any earlier challenge state and user before a new attempt.
    resetStates();
    // An incompatible platform ends the call without an error and without changed().
    if (!isPlatformCompatible())
        co_return;
    // Checked after trimming, although the password is sent unchanged: "   " fails here as
    // IncorrectUsernameOrPassword without asking the pool.
    if (userName.trimmed().isEmpty() || password.trimmed().isEmpty()) {
        emit changed();
        throw AuthenticationException::fromCode(AuthenticationException::IncorrectUsernameOrPassword);
    }

    User user;
    const auto newUser = [&]() -> QCoro::Task<void> { user = co_await _getNewUser(userName); };
    // A failure to get the pool (such as PoolNotInitialized) is rethrown unmapped, before the
    // progress flag is raised.
    const Failure noUser = co_await attempt(newUser);
    if (noUser.error) {
        emit changed();
        std::rethrow_exception(noUser.error);
    }

    // Raised before the pool exchange so the login page shows progress; _handleValidLogin() lowers
    // it on success.
    m_loginInProgress = true;
    emit changed();
    const auto steps = [&]() -> QCoro::Task<void> {
        co_await user->authenticateUser(password);
        // Credentials are remembered and the MFA mark cleared only once the password was accepted
        // without a challenge.
        m_systemService->setRememberedCredentials(rememberCredentials, userName, password);
        m_systemService->setMfaConfigured(false, userName);
        m_systemService->setConnectionLost(false);
        co_await _handleValidLogin(user);
    };
    const Failure failure = co_await attempt(steps);
    // On success _handleValidLogin() has already set m_isAuthenticated and the user.
    if (!failure.error) {
        emit changed();
        co_return;
    }

    const ErrorKind &kind = failure.kind;
    // Holds the error to throw after the cleanup below; it stays null for the challenge branches,
    // which end normally with the user stored for the follow-up call.
    std::exception_ptr outcome;
    // Catches the mapped exception instead of letting it escape, so the sign-out and flag reset
    // below still run.
    auto map = [&] {
        try {
            _mapError(failure.error, failure.trace, kSignIn);
        } catch (...) {
            outcome = std::current_exception();
        }
    };
    // Challenges are tested before pool errors; each branch that keeps the user stores it so
    // confirmSignUp(), sendMfaCode() or sendNewPassword() can continue.
    if (kind.challenge == kConfirmationNecessary) {
        m_userConfirmationPending = true;
        m_currentUser = user;
    } else if (kind.challenge == kSoftwareTokenMfa || kind.challenge == kSmsMfa) {
        // Marks MFA as configured for this name, so later silent sign-ins skip the password
        // exchange in _reauthenticateFromSavedCredentials().
        m_systemService->setRememberedCredentials(rememberCredentials, userName, password);
        m_systemService->setMfaConfigured(true, userName);
        m_currentUser = user;
        // Picks the challenge name sendMfaCode() will send; the destination is empty for an
        // authenticator.
        m_pendingMfaType = kind.challenge == kSmsMfa ? MfaType::SMS : MfaType::SOFTWARE_AUTHENTICATOR;
        m_pendingMfaDestination = mfaCodeSource(kind).destination;
    } else if (kind.challenge == kNewPasswordRequired
        && !requiredAttributes(kind.challengeParameters).isEmpty()) {
        // The new-password dialog asks for nothing but the password: the pool would refuse it.
        logger().e(QStringLiteral("The user pool requires attributes for a new password that cannot be "
                                  "provided here: ")
            + requiredAttributes(kind.challengeParameters).join(QStringLiteral(", ")));
        // The attempt is signed out through the system service before RequiredAttributesMissing is
        // thrown.
        co_await m_systemService->logout(true);
        outcome = codeError(AuthenticationException::RequiredAttributesMissing);
    } else if (kind.challenge == kNewPasswordRequired) {
        m_newPasswordRequired = true;
        m_currentUser = user;
    } else if (kind.pool(kUserNotConfirmed)) {
        m_userConfirmationPending = true;
        m_currentUser = user;
    } else if (kind.pool(kPasswordResetRequired)) {
        m_passwordResetRequired = true;
        m_currentUser = user;
    } else if (kind.pool(kNotAuthorized) || kind.pool(CognitoClientException::NetworkError)) {
        co_await m_systemService->logout(true);
        map();
    } else {
        map();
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
        // Runs even when the sign-out threw, so flags and the stored user are cleared either way.
        resetStates();
    }
    // An error ends the attempt: the login page must not stay on the progress view.
    if (outcome)
        m_loginInProgress = false;
    // One notification for every branch, after the state is final, then the held error is thrown.
    emit changed();
    if (outcome)
        std::rethrow_exception(outcome);
}

// The flags change before the awaits, so if reading attributes or MFA settings throws, the user
// counts as signed in; authenticate() then signs out again.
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
    // Goes through _getAuthenticatedUser(), which finds the user just stored.
    co_await _updateUserData();
    // The MFA type is read back from the pool rather than assumed.
    m_mfaType = co_await CognitoUserCustomAdditions::getMfaSettings(user);
    emit changed();
}

// Attributes without a name are skipped; a missing value becomes an empty string. Errors map
// through kAccount.
QCoro::Task<QMap<QString, QString>> CognitoACIDAuthenticationProvider::_fetchUserAttributes()
{
    QMap<QString, QString> attributes;
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser();
        const auto list = co_await user->getUserAttributes();
        for (const auto &attribute : list) {
            if (!attribute.name)
                continue;
            attributes.insert(*attribute.name, attribute.value.value_or(QString()));
        }
    };
    co_await mapped(this, steps, kAccount);
    co_return attributes;
}

// Emits changed() only when one of the four values differs from what is stored.
QCoro::Task<void> CognitoACIDAuthenticationProvider::_updateUserData()
{
    const QMap<QString, QString> attributes = co_await _fetchUserAttributes();
    auto text = [&attributes](const char *name) -> std::optional<QString> {
        const auto it = attributes.constFind(QLatin1String(name));
        return it == attributes.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    auto flag = [&text](const char *name) -> std::optional<bool> {
        const auto value = text(name);
        // Only the exact text "true" is true: "True" or "1" give false, and an absent attribute
        // gives none.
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
    // Prefers the current user; otherwise asks the pool for the stored one, and does nothing when
    // there is none.
    const auto steps = [&]() -> QCoro::Task<void> {
        User user = m_currentUser;
        if (!user)
            user = co_await (co_await _getUserPool())->getCurrentUser();
        if (user)
            co_await user->signOut(false);
    };
    // Only programming errors propagate; any other failure is logged and the caller carries on.
    const Failure failure = co_await attempt(steps);
    if (failure.kind.programming)
        std::rethrow_exception(failure.error);
    if (failure.error)
        logger().w(QStringLiteral("Could not delete the stored session"), describeException(failure.error));
}

// Both paths end in resetStates() and changed() and return true; only rethrown errors stop them
// earlier.
QCoro::Task<bool> CognitoACIDAuthenticationProvider::logOut(bool withoutValidSession)
{
    if (withoutValidSession) {
        // Forgets which user to restore (LastAuthUser) without asking the pool anything.
        const auto forget = [&]() -> QCoro::Task<void> {
            const auto pool = co_await _getUserPool();
            // A user object with an empty name serves only to reach signOut(false).
            co_await pool->newUser(QString())->signOut(false);
        };
        const Failure failure = co_await attempt(forget);
        // Without a pool configuration there is nothing stored to forget.
        if (failure.error && failure.kind.authCode != AuthenticationException::PoolNotInitialized)
            std::rethrow_exception(failure.error);
    } else {
        // Stays null when _getAuthenticatedUser() itself failed; only then is the stored session
        // removed through _forgetStoredSession().
        User signingOut;
        const auto signOut = [&]() -> QCoro::Task<void> {
            // Without retries: at most one recovery pass before signing out.
            signingOut = co_await _getAuthenticatedUser(false);
            co_await signingOut->signOut(true);
        };
        const Failure failure = co_await attempt(signOut);
        if (failure.kind.programming)
            std::rethrow_exception(failure.error);
        if (failure.error) {
            // The user asked to sign out: the tokens leave this computer all the same (a failed
            // revocation has removed them already); a pool that could not be told lets the refresh
            // token run out on its own.
            logger().w(QStringLiteral("Excetion during sign out"), describeException(failure.error));
            if (!signingOut)
                co_await _forgetStoredSession();
        }
    }
    resetStates();
    emit changed();
    co_return true;
}

// _getAuthenticatedUser() runs outside attempt(), so its errors reach the caller unchanged; a
// failed global sign-out returns false and leaves the state untouched.
QCoro::Task<bool> CognitoACIDAuthenticationProvider::globalLogOut()
{
    const User user = co_await _getAuthenticatedUser();
    const auto steps = [&] { return user->globalSignOut(); };
    const Failure failure = co_await attempt(steps);
    if (failure.kind.programming)
        std::rethrow_exception(failure.error);
    if (failure.error) {
        logger().w(QStringLiteral("Error received from Cognito"), describeException(failure.error));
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
    // A missing session never counts as valid.
    if (!session)
        return false;
    // On the pool's clock: the drift is how far ours is ahead of it.
    qint64 now = 0;
    // now is our time minus the drift; an overflow counts as invalid. Example: local 1000 s and
    // drift 5 s give now 995, so an expiry of 1300 passes only with a margin below 305 s.
    if (qSubOverflow(SessionClock::current().currentSeconds(), session->clockDrift(), &now))
        return false;
    const qint64 expiry = session->accessToken().expiration();
    logger().t(QStringLiteral("Checking access token validity. Time left: %1 s").arg(expiry - now));
    // Strictly less: a token whose remaining time equals the margin is already stale.
    return now + validityMarginSeconds < expiry;
}

QCoro::Task<CognitoACIDAuthenticationProvider::User> CognitoACIDAuthenticationProvider::_getAuthenticatedUser(
    bool withRetries)
{
    // With retries there are three passes and two pauses between them; without, one pass and no
    // pause.
    const int attempts = withRetries ? 3 : 1;
    User user = m_currentUser;
    std::shared_ptr<CognitoUserSession> session;
    if (user) {
        // A failed getSession() is logged and treated as no session, which sends the first pass to
        // the stored-token path.
        const auto getSession = [&]() -> QCoro::Task<void> { session = co_await user->getSession(); };
        const Failure failure = co_await attempt(getSession);
        if (failure.kind.programming)
            std::rethrow_exception(failure.error);
        if (failure.error) {
            logger().w(QStringLiteral("Could not get the session of the current user"),
                describeException(failure.error));
            session.reset();
        }
        if (session && _isSessionValid(session))
            co_return user;
    }

    // Once set by a final verdict, later passes skip the token steps and go straight to the saved
    // credentials.
    bool unrecoverable = false;
    for (int pass = 1; pass <= attempts; ++pass) {
        logger().i(QStringLiteral("Trying to recover user session..."));
        if (!unrecoverable) {
            // Without a user or session the stored tokens are tried; with both, the session is
            // refreshed.
            if (!user || !session) {
                User restored;
                const auto fromToken
                    = [&]() -> QCoro::Task<void> { restored = co_await _reauthenticateFromToken(); };
                const Failure failure = co_await attempt(fromToken);
                // Checked before the failure, since _reauthenticateFromToken() returns a user only
                // when it did not throw.
                if (restored)
                    co_return restored;
                if (failure.kind.programming)
                    std::rethrow_exception(failure.error);
                if (failure.error) {
                    // No stored tokens or a final verdict both arrive as TokenRefreshNotPossible.
                    if (failure.kind.authCode == AuthenticationException::TokenRefreshNotPossible)
                        unrecoverable = true;
                    logger().i(QStringLiteral("Failed to authenticate from token"),
                        describeException(failure.error));
                }
            } else {
                logger().i(QStringLiteral(
                    "Outdated or soon to be outdated session detected. Trying to refresh session..."));
                std::shared_ptr<CognitoUserSession> renewed;
                const auto refresh = [&]() -> QCoro::Task<void> {
                    renewed = co_await user->refreshSession(session->refreshToken());
                };
                const Failure failure = co_await attempt(refresh);
                if (failure.kind.programming)
                    std::rethrow_exception(failure.error);
                if (failure.error) {
                    if (failure.kind.poolError && isFinalTokenVerdict(failure.kind.message))
                        unrecoverable = true;
                    logger().i(
                        QStringLiteral("Failed to refresh access token"), describeException(failure.error));
                } else if (_isSessionValid(renewed)) {
                    logger().i(QStringLiteral("... session refresh successful."));
                    co_return user;
                } else if (renewed) {
                    session = renewed;
                }
            }
        }

        // Runs on every pass, also after a token step just failed.
        logger().i(QStringLiteral("Reauthenticating user..."));
        const QString loginName = m_systemService->loginName();
        const QString password = m_systemService->password();
        // A failed re-sign-in returns null and the pass counts as failed; a configured MFA throws
        // MfaResponseRequired out of the loop.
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

        // The pause runs between passes only, never after the last one.
        logger().i(QStringLiteral("Session recovery failed. Try (%1/%2)").arg(pass).arg(attempts));
        if (pass != attempts)
            co_await SessionClock::current().pause(std::chrono::milliseconds(recoveryPauseMs));
    }
    // Every pass failed without a final verdict: the loss is reported as temporary.
    throw AuthenticationException::fromCode(AuthenticationException::TemporarySessionLoss);
}

QCoro::Task<CognitoACIDAuthenticationProvider::User>
CognitoACIDAuthenticationProvider::_reauthenticateFromToken()
{
    logger().i(QStringLiteral("Reauthenticating from token..."));
    const auto pool = co_await _getUserPool();
    // Null when the pool has no stored user.
    const User user = co_await pool->getCurrentUser();
    if (!user) {
        logger().i(QStringLiteral("No user tokens found"));
        throw AuthenticationException::fromCode(AuthenticationException::TokenRefreshNotPossible);
    }
    bool restored = false;
    const auto steps = [&]() -> QCoro::Task<void> {
        std::shared_ptr<CognitoUserSession> session = co_await user->getSession();
        // Refreshed only when the stored session is stale; a fresh one is used as it is.
        if (session && !_isSessionValid(session))
            session = co_await user->refreshSession(session->refreshToken());
        // A renewed session that is still inside the margin would start the recovery over again.
        if (session && _isSessionValid(session)) {
            co_await _handleValidLogin(user);
            restored = true;
        }
    };
    const Failure failure = co_await attempt(steps);
    // No error but no valid session: an empty user, which the caller counts as a failed pass.
    if (!failure.error) {
        logger().i(restored ? QStringLiteral("... reauthentication from token successful.")
                            : QStringLiteral("... reauthentication from token failed."));
        co_return restored ? user : User();
    }
    // Errors not from the pool, including those of _handleValidLogin(), propagate unchanged.
    if (!failure.kind.poolError)
        std::rethrow_exception(failure.error);
    // A final verdict becomes TokenRefreshNotPossible, which marks the recovery unrecoverable;
    // other pool errors give an empty user.
    if (isFinalTokenVerdict(failure.kind.message))
        throw AuthenticationException::fromCode(AuthenticationException::TokenRefreshNotPossible);
    logger().i(QStringLiteral("Reauthenticating from token not possible."), describeException(failure.error));
    co_return User();
}

QCoro::Task<CognitoACIDAuthenticationProvider::User>
CognitoACIDAuthenticationProvider::_reauthenticateFromSavedCredentials(QString loginName, QString password)
{
    logger().i(QStringLiteral("Reauthenticating from saved creadentials..."));
    // Checked before any exchange, so for a user marked as using MFA the stored password is never
    // sent.
    if (m_systemService->isMfaConfigured(loginName)) {
        // A silent sign-in cannot answer an MFA challenge: the password is not even sent.
        logger().i(QStringLiteral("... detected configured MFA. Skipping reauthentication from credentials"));
        // The session-loss notice goes out only while a user object is stored.
        if (m_currentUser)
            notifySessionLost();
        throw AuthenticationException::fromCode(AuthenticationException::MfaResponseRequired);
    }
    // Outside attempt(): a failure to get the pool propagates unchanged.
    const User user = co_await _getNewUser(loginName);
    bool restored = false;
    const auto steps = [&]() -> QCoro::Task<void> {
        const auto session = co_await user->authenticateUser(password);
        if (session && _isSessionValid(session)) {
            co_await _handleValidLogin(user);
            restored = true;
        }
    };
    const Failure failure = co_await attempt(steps);
    if (!failure.error) {
        logger().i(restored
                ? QStringLiteral("... reauthentication from credentials successful.")
                : QStringLiteral("... reauthentication from credentials failed. Session was not valid"));
        co_return restored ? user : User();
    }
    // Records the MFA mark, so later passes stop before sending the password.
    if (failure.kind.mfaChallenge()) {
        logger().i(QStringLiteral("Unexpected MFA challenge encountered"));
        m_systemService->setMfaConfigured(true, loginName);
    }
    // MFA challenges and programming errors propagate; any other failure is logged and yields an
    // empty user.
    if (failure.kind.mfaChallenge() || failure.kind.programming)
        std::rethrow_exception(failure.error);
    logger().w(
        QStringLiteral("... reauthentication from credentials failed."), describeException(failure.error));
    co_return User();
}

// Restores a session without user input; failures caught by attempt() are not rethrown, they end
// in a session-loss notice or in silence.
QCoro::Task<void> CognitoACIDAuthenticationProvider::tryReauthenticate()
{
    resetStates();
    if (!isPlatformCompatible())
        co_return;
    m_loginInProgress = true;
    emit changed();
    const auto steps = [&] { return _getAuthenticatedUser(false); };
    // Without retries: one recovery pass.
    const Failure failure = co_await attempt(steps);
    if (!failure.error) {
        m_loginInProgress = false;
        emit changed();
        co_return;
    }
    const ErrorKind &kind = failure.kind;
    // Only a raw challenge signs out here; MfaResponseRequired is an AuthenticationException and
    // skips this branch.
    if (kind.mfaChallenge()) {
        co_await m_systemService->logout(true);
        emit changed();
    }
    // The restore is over either way; the login form shows at once, the session-loss message on top.
    if (m_loginInProgress) {
        m_loginInProgress = false;
        emit changed();
    }
    // Nothing was remembered: the login form shows without a session-loss message.
    if (kind.authCode != AuthenticationException::NoRememberedAuthenticationData) {
        logger().w(QStringLiteral("Session could not be recovered."), describeException(failure.error));
        notifySessionLost();
    }
}

// Any failure other than a programming error yields none; recovery uses three passes.
QCoro::Task<std::optional<QString>> CognitoACIDAuthenticationProvider::getApiToken()
{
    std::optional<QString> token;
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser(true);
        const auto session = co_await user->getSession();
        // The ID token of the session is what is handed out.
        if (session)
            token = session->idToken().jwtToken();
    };
    const Failure failure = co_await attempt(steps);
    if (failure.kind.programming)
        std::rethrow_exception(failure.error);
    co_return token;
}

// ---------------------------------------------------------------- challenges

QCoro::Task<void> CognitoACIDAuthenticationProvider::sendMfaCode(QString code)
{
    const User user = _getUser();
    // Resolved before the exchange, so an unsupported type fails without contacting the pool.
    const QString challenge = pendingChallengeName(m_pendingMfaType);
    const auto steps = [&]() -> QCoro::Task<void> {
        const auto session = co_await user->sendMfaCode(code, challenge);
        if (!session)
            throw StateError(QStringLiteral("MFA did not return a session!"));
        co_await _handleValidLogin(user);
    };
    co_await mapped(this, steps, kMfaCode);
}

// The new password is remembered under m_email, which _handleValidLogin() has just reread.
QCoro::Task<void> CognitoACIDAuthenticationProvider::sendNewPassword(QString newPassword, bool rememberChoice)
{
    const User user = _getUser();
    const auto steps = [&]() -> QCoro::Task<void> {
        co_await user->completeNewPasswordChallenge(newPassword);
        co_await _handleValidLogin(user);
        m_systemService->setRememberedCredentials(rememberChoice, m_email.value_or(QString()), newPassword);
    };
    co_await mapped(this, steps, kNewPassword);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::confirmSignUp(QString code)
{
    const User user = _getUser();
    const auto steps = [&] { return user->confirmRegistration(code); };
    // When the code is refused, mapped() throws and tryReauthenticate() is not reached.
    co_await mapped(this, steps, kSignUpCode);
    // Not awaited: the pending state clears, and a session follows if one can be restored.
    tryReauthenticate();
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::resendSignUpConfirmationMessage()
{
    const User user = _getUser();
    const auto steps = [&] { return user->resendConfirmationCode(); };
    co_await mapped(this, steps, kSignUpCodeRequest);
}

// Does not reset states; on success the user object is stored for completePasswordReset() and
// resendPasswordResetCode().
QCoro::Task<void> CognitoACIDAuthenticationProvider::requestPasswordReset(QString userName)
{
    if (!isPlatformCompatible())
        co_return;
    const User user = co_await _getNewUser(userName);
    const auto steps = [&] { return user->forgotPassword(); };
    const Failure failure = co_await attempt(steps);
    if (!failure.error) {
        m_currentUser = user;
        co_return;
    }
    // Caught before the table, which would send this NotAuthorized error to the common SessionLost
    // row.
    if (failure.kind.pool(kNotAuthorized) && failure.kind.message == kResetNotPossible) {
        // A user who must still change the initial password: nothing of a session is lost.
        logger().w(
            QStringLiteral("Password reset refused by the user pool"), describeException(failure.error));
        throw AuthenticationException::unexpected(failure.error, failure.trace);
    }
    _mapError(failure.error, failure.trace, kPasswordResetRequest);
}

// Requests again with the stored user's name, which stores a fresh user object in its place.
QCoro::Task<void> CognitoACIDAuthenticationProvider::resendPasswordResetCode()
{
    const User user = _getUser();
    co_await requestPasswordReset(user->username());
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::completePasswordReset(QString newPassword, QString code)
{
    const User user = _getUser();
    const auto steps = [&] { return user->confirmPassword(code, newPassword); };
    const Failure failure = co_await attempt(steps);
    // The pool reports a very short password as InvalidParameter: "a" (size 1) becomes
    // PasswordPolicy; longer ones fall through to the table and the common rules.
    if (failure.kind.pool(kInvalidParameter) && newPassword.size() < 2)
        throw AuthenticationException::fromCode(AuthenticationException::PasswordPolicy);
    // The user gets a new code along with the message that the old one ran out.
    if (failure.kind.pool(kExpiredCode))
        co_await requestPasswordReset(user->username());
    // Returns normally when the reset succeeded, since the error is null.
    _mapError(failure.error, failure.trace, kPasswordReset);
}

QCoro::Task<bool> CognitoACIDAuthenticationProvider::confirmIdentity(
    QString password, MfaCodeRequester mfaCodeRequester)
{
    User checked;
    bool confirmed = false;
    const auto steps = [&]() -> QCoro::Task<void> {
        // Makes sure the session is live first; a challenge here arrives with checked still null.
        co_await _getAuthenticatedUser();
        // The user signs in with the e-mail address; a fresh user object leaves the session alone.
        const User candidate = co_await _getNewUser(m_email.value_or(QString()));
        candidate->setProofOnly();
        checked = candidate;
        const auto session = co_await candidate->authenticateUser(password);
        // A null session counts as not confirmed, without an error.
        confirmed = bool(session);
    };
    const Failure failure = co_await attempt(steps);
    if (!failure.error) {
        if (confirmed)
            m_systemService->setConnectionLost(false);
        co_return confirmed;
    }
    const QString &challenge = failure.kind.challenge;
    // Any challenge leads here; _checkPasswordCheckMfa() throws an unexpected error for those that
    // are not MFA.
    if (!challenge.isEmpty()) {
        // A challenge of the silent re-sign-in, before the check itself began.
        if (!checked)
            throw AuthenticationException(QStringLiteral("Could not get authenticated user."), std::nullopt,
                std::nullopt, failure.error, failure.trace);
        logger().d(QStringLiteral("Identity check needs ") + challenge);
        const bool passed
            = co_await _checkPasswordCheckMfa(checked, mfaCodeRequester, failure.error, failure.trace);
        m_systemService->setConnectionLost(false);
        co_return passed;
    }
    _mapError(failure.error, failure.trace, kIdentityPassword);
    co_return false;
}

QCoro::Task<bool> CognitoACIDAuthenticationProvider::_checkPasswordCheckMfa(
    User user, MfaCodeRequester mfaCodeRequester, std::exception_ptr challenge, QString trace)
{
    // The stored challenge is classified again to read its name and parameters.
    const ErrorKind challengeKind = classify(challenge);
    const QString name = challengeKind.challenge;
    logger().d(QStringLiteral("Identity check challenge ") + name);
    if (name != kSmsMfa && name != kSoftwareTokenMfa)
        throw AuthenticationException::unexpected(challenge, trace);
    // Not a conditional expression around the co_await: g++ 12 destroys its result twice.
    std::optional<QString> code;
    const MfaCodeSource source = mfaCodeSource(challengeKind);
    // No requester, or a requester that returns none, ends the check as failed without an
    // exchange.
    if (mfaCodeRequester)
        code = co_await mfaCodeRequester(source);
    if (!code)
        co_return false;
    bool confirmed = false;
    const auto steps
        = [&]() -> QCoro::Task<void> { confirmed = bool(co_await user->sendMfaCode(*code, name)); };
    const Failure failure = co_await attempt(steps);
    if (!failure.error)
        co_return confirmed;
    logger().d(QStringLiteral("Identity check failed"), describeException(failure.error));
    // In both tables wrong and expired codes are NotAnError, so _mapError() returns and the check
    // reports false.
    _mapError(failure.error, failure.trace,
        name == kSoftwareTokenMfa ? kIdentityAuthenticatorCode : kIdentitySmsCode);
    co_return false;
}

// ---------------------------------------------------------------- account security

QCoro::Task<void> CognitoACIDAuthenticationProvider::changeMfaType(MfaType target)
{
    // Nothing happens when the target is already active; otherwise the current MFA is switched
    // off, the target switched on and the result read back.
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser();
        if (target == m_mfaType)
            co_return;
        // Copied before the exchanges; the SMS branch reads m_email afterwards instead.
        const std::optional<QString> email = m_email;
        switch (m_mfaType) {
        case MfaType::SMS:
            co_await _disableSmsMfa(user);
            break;
        case MfaType::SOFTWARE_AUTHENTICATOR:
            co_await _disableAuthenticatorMfa(user);
            break;
        case MfaType::NONE:
            // Clears the MFA mark while no MFA was active.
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
        // Read back from the pool, so m_mfaType follows what the pool holds rather than the
        // target.
        m_mfaType = co_await CognitoUserCustomAdditions::getMfaSettings(user);
        m_systemService->setConnectionLost(false);
        emit changed();
    };
    co_await mapped(this, steps, kAccount);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_enableSmsMfa(User user)
{
    // Checked locally before any exchange, from the last attributes read.
    if (!m_phoneNumberVerified.value_or(false))
        throw StateError(QStringLiteral("A verified phone number is required for SMS-MFA"));
    const auto steps = [&]() -> QCoro::Task<void> {
        co_await CognitoUserCustomAdditions::enableMfa(user);
        m_mfaType = co_await CognitoUserCustomAdditions::getMfaSettings(user);
        emit changed();
    };
    const Failure failure = co_await attempt(steps);
    // This pool refusal becomes a StateError; every other error maps through kAccount.
    if (failure.kind.pool(kInvalidParameter) && failure.kind.message == kNoSmsDeliveryConfig)
        throw StateError(QStringLiteral("User has to have a verified phone number"));
    _mapError(failure.error, failure.trace, kAccount);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_disableSmsMfa(User user)
{
    // The user is captured by value, so the lambda holds its own copy while the task runs.
    const auto steps = [user] { return CognitoUserCustomAdditions::disableMfa(user); };
    co_await mapped(this, steps, kAccount);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_enableAuthenticatorMfa(User user)
{
    const auto steps = [user] { return CognitoUserCustomAdditions::enableTotpMfa(user); };
    co_await mapped(this, steps, kAccount);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::_disableAuthenticatorMfa(User user)
{
    const auto steps = [user] { return CognitoUserCustomAdditions::disableTotpMfa(user); };
    co_await mapped(this, steps, kAccount);
}

QCoro::Task<std::optional<QString>> CognitoACIDAuthenticationProvider::getSoftwareTokenSecret()
{
    std::optional<QString> secret;
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser();
        // The secret comes from the association exchange and is returned as it is.
        secret = co_await CognitoUserCustomAdditions::associateSoftwareToken(user);
        m_systemService->setConnectionLost(false);
    };
    co_await mapped(this, steps, kAccount);
    co_return secret;
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::sendSoftwareTokenAssociationResponse(QString code)
{
    bool accepted = false;
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser();
        accepted = co_await CognitoUserCustomAdditions::verifySoftwareToken(user, code);
        m_systemService->setConnectionLost(false);
    };
    // Refusals of the code are mapped by kAuthenticatorRegistration.
    co_await mapped(this, steps, kAuthenticatorRegistration);
    // An answer other than SUCCESS did not register the authenticator either.
    if (!accepted)
        throw AuthenticationException::fromCode(AuthenticationException::InvalidSoftwareTokenCode);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::changePassword(QString oldPassword, QString newPassword)
{
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser();
        co_await user->changePassword(oldPassword, newPassword);
        m_systemService->setConnectionLost(false);
    };
    // A wrong old password maps to IncorrectOldPassword rather than to a failed sign-in.
    co_await mapped(this, steps, kPasswordChange);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::changePhoneNumber(QString number)
{
    // The new number is written to the info log.
    logger().i(QStringLiteral("Changing phone number to ") + number);
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser();
        const QList<userpool::CognitoUserAttribute> attributes { userpool::CognitoUserAttribute {
            QStringLiteral("phone_number"), number } };
        // The attribute is changed first, then a verification code is requested, then the
        // attributes are reread so the verified flag follows.
        co_await user->updateAttributes(attributes);
        co_await user->getAttributeVerificationCode(QStringLiteral("phone_number"));
        co_await _updateUserData();
        m_systemService->setConnectionLost(false);
    };
    co_await mapped(this, steps, kPhoneNumber);
}

QCoro::Task<void> CognitoACIDAuthenticationProvider::sendPhoneNumberVerificationCode(QString code)
{
    const auto steps = [&]() -> QCoro::Task<void> {
        const User user = co_await _getAuthenticatedUser();
        // The attributes are reread after verification, so m_phoneNumberVerified follows the pool.
        co_await user->verifyAttribute(QStringLiteral("phone_number"), code);
        co_await _updateUserData();
        m_systemService->setConnectionLost(false);
    };
    co_await mapped(this, steps, kPhoneNumberCode);
}

} // namespace vantra

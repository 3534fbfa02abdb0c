/*
 * Maps the numeric AuthenticationException codes to fixed English messages and builds exceptions
 * from them. fromCode takes its text from messageFor, so a code and its message always match. Any
 * code outside the list gets the generic unexpected-error text, which is the same text
 * unexpected() uses. unexpected() builds an error without a code that wraps a caught exception
 * and, when one is given, its stack trace.
 */
#include "authentication_exceptions.h"

namespace vantra {

// Takes any int, not only enum values. The numbering has gaps (1, 3, 7, 10 and more), and any
// unlisted number, such as 3 or -1, falls to the default text instead of failing.
QString AuthenticationException::messageFor(int code)
{
    switch (code) {
    case InvalidMfaCode:
        return QStringLiteral("Invalid MFA code");
    case IncorrectUsernameOrPassword:
        return QStringLiteral("Incorrect username or password");
    case UserDisabled:
        return QStringLiteral("User is disabled");
    case InvalidSignUpCode:
        return QStringLiteral("Invalid sign up code");
    case UsernameNotEmail:
        return QStringLiteral("Username is not a valid email address");
    case PasswordPolicy:
        return QStringLiteral("Password does not conform to password policy");
    case PasswordResetRequired:
        return QStringLiteral("Password reset required");
    case InvalidSoftwareTokenCode:
        return QStringLiteral("Invalid software token association code");
    case InvalidAttributeVerificationCode:
        return QStringLiteral("Invalid attribute verification code");
    case IncorrectOldPassword:
        return QStringLiteral("Incorrect old password");
    case InvalidPhoneNumber:
        return QStringLiteral("Not a valid phone number");
    case TooManyRequests:
        return QStringLiteral("Too many retries/requests");
    case InvalidPasswordResetCode:
        return QStringLiteral("Invalid password reset code");
    case SessionNotRecoverable:
        return QStringLiteral("Session not recoverable");
    case OutdatedPasswordResetCode:
        return QStringLiteral("Outdated password reset code");
    case PoolNotInitialized:
        return QStringLiteral("Cognito pool not initialized");
    case PasswordChangeParameter:
        // The text spells out the condition the caller checked, an entry shorter than two
        // characters, so the log shows why the change was refused.
        return QStringLiteral(
            "Invalid parameter while requesting a cognito password change (entry length < 2)");
    case TokenRefreshNotPossible:
        return QStringLiteral("Token refresh not possible");
    case TemporarySessionLoss:
        return QStringLiteral("Temporary session loss");
    case ConnectionFailed:
        return QStringLiteral("Connection failed");
    case MfaResponseRequired:
        return QStringLiteral("MFA response required");
    case NoRememberedAuthenticationData:
        return QStringLiteral("No remembered authentication data");
    case RequiredAttributesMissing:
        return QStringLiteral("The user pool requires attributes that cannot be provided");
    case MfaCodeAlreadyUsed:
        return QStringLiteral("MFA code already used");
    default:
        return QStringLiteral("An unexpected exception occurred");
    }
}

AuthenticationException AuthenticationException::fromCode(int code)
{
    // The message always comes from messageFor, so an unknown code still gives an exception that
    // carries that code, paired with the generic text.
    return AuthenticationException(messageFor(code), code);
}

AuthenticationException AuthenticationException::unexpected(
    std::exception_ptr cause, const QString &stackTrace)
{
    // Passes nullopt for the code and for the next argument, so this error has no code. An empty
    // stackTrace is stored as nullopt rather than as an empty string, so "no trace" shows up as
    // absence.
    return AuthenticationException(QStringLiteral("An unexpected exception occurred"), std::nullopt,
        std::nullopt, std::move(cause),
        stackTrace.isEmpty() ? std::nullopt : std::optional<QString>(stackTrace));
}

} // namespace vantra

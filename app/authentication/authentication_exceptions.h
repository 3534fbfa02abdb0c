#pragma once

#include "app_export.h"
#include "common/exception.h"

#include <stdexcept>

namespace vantra {

// The sign-in errors the screens turn into messages; see code().
class APP_EXPORT AuthenticationException : public AbstractQelException {
public:
    enum Code {
        InvalidMfaCode = 2,
        IncorrectUsernameOrPassword = 4,
        UserDisabled = 5,
        InvalidSignUpCode = 6,
        UsernameNotEmail = 8,
        PasswordPolicy = 9,
        PasswordResetRequired = 11,
        InvalidSoftwareTokenCode = 13,
        InvalidAttributeVerificationCode = 14,
        IncorrectOldPassword = 16,
        InvalidPhoneNumber = 18,
        TooManyRequests = 19,
        InvalidPasswordResetCode = 20,
        SessionNotRecoverable = 21,
        OutdatedPasswordResetCode = 22,
        PoolNotInitialized = 23,
        PasswordChangeParameter = 24,
        TokenRefreshNotPossible = 28,
        TemporarySessionLoss = 29,
        ConnectionFailed = 30,
        MfaResponseRequired = 31,
        NoRememberedAuthenticationData = 32,
        // The pool asks, with a new password, for account details this program cannot collect.
        RequiredAttributesMissing = 33,
        // An authenticator code the pool has already accepted once; the next one is needed.
        MfaCodeAlreadyUsed = 34,
    };

    using AbstractQelException::AbstractQelException;

    // The error of a code with its fixed message.
    static AuthenticationException fromCode(int code);
    static QString messageFor(int code);
    // "An unexpected exception occurred", without code, carrying what caused it.
    static AuthenticationException unexpected(std::exception_ptr cause, const QString &stackTrace);

    QString typeName() const override { return QStringLiteral("AuthenticationException"); }
    // A temporary session loss counts as a failed connection for the service requests.
    bool meansConnectionLoss() const override { return code() == TemporarySessionLoss; }
};

// A call made in a state that does not allow it ("No user session in
// progress. Authenticate first"). A programming-level error: never mapped to
// a code, it reaches the caller as it is.
class APP_EXPORT StateError : public std::logic_error {
public:
    explicit StateError(const QString &message)
        : std::logic_error(message.toStdString())
    {
    }
};

// An operation that does not exist for the given value (a programming error).
class APP_EXPORT UnsupportedError : public std::logic_error {
public:
    explicit UnsupportedError(const QString &message)
        : std::logic_error(message.toStdString())
    {
    }
};

} // namespace vantra

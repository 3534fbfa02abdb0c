#pragma once

#include "app_export.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace vantra::userpool {

// A failure reported by the user pool or met on the way to it.
//  - code: the pool's error type ("NotAuthorizedException"), "NetworkError" when the pool could not
//    be reached, "Unknown error" for an answer that could not be read, empty for the client's own
//    refusals ("User is not authenticated").
//  - message: the pool's English text, compared exactly by callers.
//  - statusCode: the HTTP status, when an answer arrived.
class APP_EXPORT CognitoClientException : public std::runtime_error {
public:
    CognitoClientException(QString code, QString message, std::optional<int> statusCode = std::nullopt);

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }

    static inline const QString NetworkError = QStringLiteral("NetworkError");
    static inline const QString UnknownError = QStringLiteral("Unknown error");

private:
    QString m_code;
    QString m_message;
    std::optional<int> m_statusCode;
};

// The pool wants more than the password before it hands out a session. The
// user object keeps the challenge session so that the answer can follow.
class APP_EXPORT CognitoUserChallengeException : public std::runtime_error {
public:
    CognitoUserChallengeException(QString challengeName, QJsonObject challengeParameters = {});

    const QString &challengeName() const { return m_challengeName; }
    const QJsonObject &challengeParameters() const { return m_challengeParameters; }

private:
    QString m_challengeName;
    QJsonObject m_challengeParameters;
};

// An SMS code is awaited (SMS_MFA).
class APP_EXPORT CognitoUserMfaRequiredException : public CognitoUserChallengeException {
public:
    using CognitoUserChallengeException::CognitoUserChallengeException;
};

// An authenticator code is awaited (SOFTWARE_TOKEN_MFA).
class APP_EXPORT CognitoUserTotpRequiredException : public CognitoUserChallengeException {
public:
    using CognitoUserChallengeException::CognitoUserChallengeException;
};

// The pool demands a new password (NEW_PASSWORD_REQUIRED).
class APP_EXPORT CognitoUserNewPasswordRequiredException : public CognitoUserChallengeException {
public:
    using CognitoUserChallengeException::CognitoUserChallengeException;
};

// The account has to be confirmed with the code sent at sign-up.
class APP_EXPORT CognitoUserConfirmationNecessaryException : public CognitoUserChallengeException {
public:
    CognitoUserConfirmationNecessaryException();
};

} // namespace vantra::userpool

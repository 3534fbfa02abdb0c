/*
 * Builds the what() texts of the user-pool exceptions and stores their fields for the accessors.
 * CognitoClientException's text carries the optional status, the code and the message. A challenge
 * exception's text names its challenge, and the confirmation exception is a challenge without
 * parameters.
 */
#include "cognito_client_exceptions.h"

namespace vantra::userpool {

namespace {
// Example: code "NetworkError", message "Host not found" and no status give
// "CognitoClientException{code: NetworkError, message: Host not found}". An empty code prints as
// "null".
std::string describe(const QString &code, const QString &message, std::optional<int> status)
{
    QString text = QStringLiteral("CognitoClientException{");
    if (status)
        text += QStringLiteral("statusCode: %1, ").arg(*status);
    text += QStringLiteral("code: ") + (code.isEmpty() ? QStringLiteral("null") : code)
        + QStringLiteral(", message: ") + message + QLatin1Char('}');
    return text.toStdString();
}
} // namespace

CognitoClientException::CognitoClientException(QString code, QString message, std::optional<int> statusCode)
    : std::runtime_error(describe(code, message, statusCode))
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_statusCode(statusCode)
{
}

CognitoUserChallengeException::CognitoUserChallengeException(
    QString challengeName, QJsonObject challengeParameters)
    : std::runtime_error("Challenge " + challengeName.toStdString() + " required")
    , m_challengeName(std::move(challengeName))
    , m_challengeParameters(std::move(challengeParameters))
{
}

// Only the challenge name is set, so challengeParameters() is an empty object.
CognitoUserConfirmationNecessaryException::CognitoUserConfirmationNecessaryException()
    : CognitoUserChallengeException(QStringLiteral("USER_CONFIRMATION_NECESSARY"))
{
}

} // namespace vantra::userpool

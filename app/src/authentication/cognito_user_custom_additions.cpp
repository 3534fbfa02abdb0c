/*
 * Sends the user pool's multi-factor and software-token requests for a signed-in CognitoUser,
 * straight through that user's pool client. Each public operation first gets the access token from
 * accessToken, which throws StateError unless the user has a session that is valid at the pool's
 * current time. The enable operations read GetUser first, so the other factor's enabled state is
 * sent back to SetUserMFAPreference instead of being overwritten. The disable operations send only
 * the one settings block they change. getMfaSettings maps GetUser's answer to an MfaType through
 * mfaTypeFromGetUser.
 */
#include "cognito_user_custom_additions.h"

#include "authentication/authentication_exceptions.h"
#include "src/authentication/userpool/cognito_client_exceptions.h"
#include "src/authentication/userpool/cognito_user.h"
#include "src/authentication/userpool/cognito_user_pool.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vantra {

namespace {
const QString kSmsMfa = QStringLiteral("SMS_MFA");
const QString kSoftwareTokenMfa = QStringLiteral("SOFTWARE_TOKEN_MFA");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// The names in UserMFASettingList; none when the answer has no list.
std::optional<QStringList> settingList(const QJsonObject &answer)
{
    const QJsonValue value = answer.value(QLatin1String("UserMFASettingList"));
    // A missing member and a non-array value both give nullopt. An empty array gives an empty
    // list, and mfaTypeFromGetUser treats that as NONE just the same.
    if (!value.isArray())
        return std::nullopt;
    QStringList names;
    // Entries that are not strings become empty strings, so they never match an MFA name.
    for (const QJsonValue &name : value.toArray())
        names << name.toString();
    return names;
}

// The user is taken by shared_ptr value, so the coroutine frame keeps the user and its pool alive
// while the request is suspended.
QCoro::Task<QJsonObject> getUser(std::shared_ptr<userpool::CognitoUser> user, QString accessToken)
{
    const QJsonObject body { { QStringLiteral("AccessToken"), accessToken } };
    co_return co_await user->pool()->client().request(QStringLiteral("GetUser"), body);
}

// The pool's answer is discarded, and failures reach the caller as exceptions from the client
// request.
QCoro::Task<void> setPreference(std::shared_ptr<userpool::CognitoUser> user, QJsonObject body)
{
    co_await user->pool()->client().request(QStringLiteral("SetUserMFAPreference"), body);
}
} // namespace

// A null user and a session that is missing or expired by the pool's clock give the same error,
// before any request is sent.
QString CognitoUserCustomAdditions::accessToken(const User &user)
{
    if (!user)
        throw StateError(QStringLiteral("User is not authenticated"));
    const auto session = user->signInUserSession();
    if (!session || !session->isValid(user->pool()->nowSeconds()))
        throw StateError(QStringLiteral("User is not authenticated"));
    return session->accessToken().jwtToken();
}

// The preferred kind must also appear in the list. For example, PreferredMfaSetting "SMS_MFA" with
// a list of ["SOFTWARE_TOKEN_MFA"] returns NONE. A missing PreferredMfaSetting reads as an empty
// string and also gives NONE.
MfaType CognitoUserCustomAdditions::mfaTypeFromGetUser(const QJsonObject &answer)
{
    const auto list = settingList(answer);
    if (!list)
        return MfaType::NONE;
    const QString preferred = answer.value(QLatin1String("PreferredMfaSetting")).toString();
    if (preferred == kSmsMfa && list->contains(kSmsMfa))
        return MfaType::SMS;
    if (preferred == kSoftwareTokenMfa && list->contains(kSoftwareTokenMfa))
        return MfaType::SOFTWARE_AUTHENTICATOR;
    return MfaType::NONE;
}

// The token check comes before the GetUser request, so a signed-out user fails without a network
// round trip.
QCoro::Task<MfaType> CognitoUserCustomAdditions::getMfaSettings(User user)
{
    const QString token = accessToken(user);
    const QJsonObject answer = co_await getUser(user, token);
    co_return mfaTypeFromGetUser(answer);
}

QCoro::Task<void> CognitoUserCustomAdditions::enableTotpMfa(User user)
{
    const QString token = accessToken(user);
    const QJsonObject answer = co_await getUser(user, token);
    // A missing setting list counts as SMS not listed, so SMS is then sent as disabled.
    const bool smsListed = settingList(answer).value_or(QStringList()).contains(kSmsMfa);
    // TOTP becomes enabled and preferred, while SMS keeps the enabled state read above but always
    // loses its preference.
    const QJsonObject body { { QStringLiteral("AccessToken"), token },
        { QStringLiteral("SMSMfaSettings"),
            QJsonObject {
                { QStringLiteral("Enabled"), smsListed }, { QStringLiteral("PreferredMfa"), kFalse } } },
        { QStringLiteral("SoftwareTokenMfaSettings"),
            QJsonObject {
                { QStringLiteral("Enabled"), kTrue }, { QStringLiteral("PreferredMfa"), kTrue } } } };
    co_await setPreference(user, body);
}

QCoro::Task<void> CognitoUserCustomAdditions::enableMfa(User user)
{
    const QString token = accessToken(user);
    const QJsonObject answer = co_await getUser(user, token);
    // This mirrors enableTotpMfa: the software token stays enabled only if GetUser already listed
    // it.
    const bool totpListed = settingList(answer).value_or(QStringList()).contains(kSoftwareTokenMfa);
    // SMS becomes enabled and preferred, and the software token keeps its listed state but is no
    // longer preferred.
    const QJsonObject body { { QStringLiteral("AccessToken"), token },
        { QStringLiteral("SMSMfaSettings"),
            QJsonObject { { QStringLiteral("Enabled"), kTrue }, { QStringLiteral("PreferredMfa"), kTrue } } },
        { QStringLiteral("SoftwareTokenMfaSettings"),
            QJsonObject {
                { QStringLiteral("PreferredMfa"), kFalse }, { QStringLiteral("Enabled"), totpListed } } } };
    co_await setPreference(user, body);
}

QCoro::Task<void> CognitoUserCustomAdditions::disableTotpMfa(User user)
{
    const QString token = accessToken(user);
    // Only the software-token block is sent, so the pool keeps whatever SMS setting it has.
    const QJsonObject body { { QStringLiteral("AccessToken"), token },
        { QStringLiteral("SoftwareTokenMfaSettings"),
            QJsonObject {
                { QStringLiteral("Enabled"), kFalse }, { QStringLiteral("PreferredMfa"), kFalse } } } };
    co_await setPreference(user, body);
}

QCoro::Task<void> CognitoUserCustomAdditions::disableMfa(User user)
{
    const QString token = accessToken(user);
    // Only the SMS block is sent, so the pool keeps the software-token setting as it is.
    const QJsonObject body { { QStringLiteral("AccessToken"), token },
        { QStringLiteral("SMSMfaSettings"),
            QJsonObject {
                { QStringLiteral("Enabled"), kFalse }, { QStringLiteral("PreferredMfa"), kFalse } } } };
    co_await setPreference(user, body);
}

QCoro::Task<std::optional<QString>> CognitoUserCustomAdditions::associateSoftwareToken(User user)
{
    const QString token = accessToken(user);
    const QJsonObject body { { QStringLiteral("AccessToken"), token } };
    const QJsonObject answer
        = co_await user->pool()->client().request(QStringLiteral("AssociateSoftwareToken"), body);
    // If the answer has no SecretCode that is a string, the result is nullopt rather than an
    // exception.
    const QJsonValue secret = answer.value(QLatin1String("SecretCode"));
    if (!secret.isString())
        co_return std::nullopt;
    co_return secret.toString();
}

QCoro::Task<bool> CognitoUserCustomAdditions::verifySoftwareToken(User user, QString code)
{
    const QString token = accessToken(user);
    const QJsonObject body { { QStringLiteral("AccessToken"), token }, { QStringLiteral("UserCode"), code } };
    const QJsonObject answer
        = co_await user->pool()->client().request(QStringLiteral("VerifySoftwareToken"), body);
    // Any Status other than exactly "SUCCESS" gives false, and so does a missing Status. Errors
    // the pool reports still arrive as exceptions from the request.
    co_return answer.value(QLatin1String("Status")).toString() == QLatin1String("SUCCESS");
}

} // namespace vantra

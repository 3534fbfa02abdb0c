#pragma once

#include "app_export.h"
#include "cognito_storage.h"
#include "cognito_user_session.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra::userpool {

class CognitoUserPool;

struct CognitoUserAttribute {
    std::optional<QString> name;
    std::optional<QString> value;
};

// One user of the pool, addressed by the name as typed. Keeps the session of
// its last sign-in in memory and its token entries in the storage:
//   CognitoIdentityServiceProvider.<clientId>.LastAuthUser
//   CognitoIdentityServiceProvider.<clientId>.<user>.idToken / .accessToken / .refreshToken / .clockDrift
// and, where the pool tracks devices, the device this machine is to the pool (kept across sign-outs):
//   CognitoIdentityServiceProvider.<clientId>.<user>.deviceKey / .deviceGroupKey / .randomPasswordKey
// A sign-in that needs an answer throws one of the challenge exceptions and
// keeps the pool's challenge session for the answer.
class APP_EXPORT CognitoUser : public std::enable_shared_from_this<CognitoUser> {
public:
    CognitoUser(
        QString username, std::shared_ptr<CognitoUserPool> pool, std::shared_ptr<CognitoStorage> storage);

    const QString &username() const { return m_username; }
    std::shared_ptr<CognitoUserPool> pool() const { return m_pool; }
    // The session of the last sign-in or refresh, as held in memory.
    std::shared_ptr<CognitoUserSession> signInUserSession() const { return m_signInUserSession; }

    // Password sign-in (SRP): the session, or a challenge exception.
    QCoro::Task<std::shared_ptr<CognitoUserSession>> authenticateUser(QString password);
    // Answers an SMS_MFA or SOFTWARE_TOKEN_MFA challenge; nullptr when the pool sent no tokens.
    QCoro::Task<std::shared_ptr<CognitoUserSession>> sendMfaCode(QString code, QString challengeName);
    QCoro::Task<std::shared_ptr<CognitoUserSession>> completeNewPasswordChallenge(QString newPassword);

    // The session in memory or in the storage, renewed through the refresh token once expired.
    // Fails when no tokens are stored.
    QCoro::Task<std::shared_ptr<CognitoUserSession>> getSession();
    QCoro::Task<std::shared_ptr<CognitoUserSession>> refreshSession(QString refreshToken);

    // Operations on the signed-in user; they need a valid session in memory.
    QCoro::Task<QList<CognitoUserAttribute>> getUserAttributes();
    QCoro::Task<void> updateAttributes(QList<CognitoUserAttribute> attributes);
    QCoro::Task<void> getAttributeVerificationCode(QString attributeName);
    QCoro::Task<void> verifyAttribute(QString attributeName, QString code);
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword);

    // Codes for users who are not signed in.
    QCoro::Task<void> confirmRegistration(QString code);
    QCoro::Task<void> resendConfirmationCode();
    QCoro::Task<void> forgotPassword();
    QCoro::Task<void> confirmPassword(QString code, QString newPassword);

    // Revokes the refresh token at the pool when asked and the pool can (the tokens carry
    // "origin_jti"; a pool that answers UnsupportedOperationException has nothing to revoke), and
    // deletes the stored token entries (LastAuthUser included) in every case, also when the
    // revocation failed; that failure is rethrown afterwards. Without revocation no request is made.
    QCoro::Task<void> signOut(bool revokeToken);
    // Ends every session of the user at the pool, then deletes the stored entries.
    QCoro::Task<void> globalSignOut();

    // The access token of a valid session in memory; throws "User is not authenticated".
    QString validAccessToken() const;

    // A user object that only proves the password (and code) of someone signed in already: its
    // sign-in stores no tokens and neither names nor registers this device, so the session in use
    // and its device binding stay as they are, and a remembered device cannot skip the code.
    void setProofOnly() { m_proofOnly = true; }

    // The time a password proof is stamped with: ours, moved by the offset of the pool's clock.
    QDateTime poolTime() const;

private:
    struct Device {
        QString key;
        QString groupKey;
        QString password;
        bool confirmed() const { return !key.isEmpty() && !groupKey.isEmpty() && !password.isEmpty(); }
    };
    QCoro::Task<Device> storedDevice();
    // Answers a device challenge if the pool sent one, takes the tokens, and confirms a device the
    // pool just issued.
    QCoro::Task<std::shared_ptr<CognitoUserSession>> finishSignIn(QJsonObject answer, Device device);
    QCoro::Task<QJsonObject> answerDeviceChallenge(QJsonObject challenge, Device device);
    QCoro::Task<void> confirmNewDevice(QJsonObject newDevice);
    QString key(const QString &item) const;
    QString challengeUsername() const;
    std::shared_ptr<CognitoUserSession> takeAuthenticationResult(const QJsonObject &answer);
    void cacheTokens();
    void clearCachedTokens();

    QString m_username;
    QString m_challengeUsername; // the pool's name for the user in challenge answers
    QString m_challengeSession;
    std::shared_ptr<CognitoUserPool> m_pool;
    std::shared_ptr<CognitoStorage> m_storage;
    std::shared_ptr<CognitoUserSession> m_signInUserSession;
    bool m_proofOnly = false;
};

} // namespace vantra::userpool

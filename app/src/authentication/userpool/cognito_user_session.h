#pragma once

#include "app_export.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantra::userpool {

// A JWT as the pool issues it; the claims are read without checking the
// signature (the service API checks it).
class APP_EXPORT CognitoJwtToken {
public:
    CognitoJwtToken() = default;
    explicit CognitoJwtToken(QString token);

    const QString &jwtToken() const { return m_token; }
    bool isEmpty() const { return m_token.isEmpty(); }
    const QJsonObject &payload() const { return m_payload; }
    // The "exp" claim, seconds since the epoch; 0 when missing.
    qint64 expiration() const;
    // The "iat" claim; 0 when missing.
    qint64 issuedAt() const;

private:
    QString m_token;
    QJsonObject m_payload;
};

// ID, access and refresh token of one sign-in, and how far the local clock
// is ahead of the pool's (seconds).
class APP_EXPORT CognitoUserSession {
public:
    CognitoUserSession(CognitoJwtToken idToken, CognitoJwtToken accessToken, QString refreshToken,
        std::optional<qint64> clockDrift, qint64 nowSeconds);

    const CognitoJwtToken &idToken() const { return m_idToken; }
    const CognitoJwtToken &accessToken() const { return m_accessToken; }
    const QString &refreshToken() const { return m_refreshToken; }
    qint64 clockDrift() const { return m_clockDrift; }

    // The client's own view: both tokens unexpired on the pool's clock.
    bool isValid(qint64 nowSeconds) const;

private:
    CognitoJwtToken m_idToken;
    CognitoJwtToken m_accessToken;
    QString m_refreshToken;
    qint64 m_clockDrift = 0;
};

} // namespace vantra::userpool

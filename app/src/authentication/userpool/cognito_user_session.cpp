/*
 * Holds the tokens of one sign-in and judges locally whether they are still usable. Each token's
 * middle JWT segment is decoded to read its "exp" and "iat" claims. The session keeps the offset
 * between the local clock and the pool's, so isValid compares expiries on the pool's clock.
 */
#include "cognito_user_session.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QStringList>
#include <QtNumeric>
#include <algorithm>
#include <optional>

namespace vantra::userpool {

CognitoJwtToken::CognitoJwtToken(QString token)
    : m_token(std::move(token))
{
    // A string without a "." or a payload that is not a JSON object leaves m_payload empty, so
    // both claims then read as 0.
    const QStringList parts = m_token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return;
    const QByteArray json = QByteArray::fromBase64(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isObject())
        m_payload = document.object();
}

qint64 CognitoJwtToken::expiration() const
{
    return m_payload.value(QLatin1String("exp")).toInteger(0);
}

qint64 CognitoJwtToken::issuedAt() const
{
    return m_payload.value(QLatin1String("iat")).toInteger(0);
}

CognitoUserSession::CognitoUserSession(CognitoJwtToken idToken, CognitoJwtToken accessToken,
    QString refreshToken, std::optional<qint64> clockDrift, qint64 nowSeconds)
    : m_idToken(std::move(idToken))
    , m_accessToken(std::move(accessToken))
    , m_refreshToken(std::move(refreshToken))
{
    if (clockDrift) {
        m_clockDrift = *clockDrift;
    } else {
        // If either token lacks "iat", the minimum is 0 and the drift stays 0; otherwise, for
        // example, now 1000 and earliest iat 990 give a drift of 10.
        const qint64 issued = std::min(m_idToken.issuedAt(), m_accessToken.issuedAt());
        m_clockDrift = issued > 0 ? nowSeconds - issued : 0;
    }
}

bool CognitoUserSession::isValid(qint64 nowSeconds) const
{
    // The drift comes from the tokens' "iat" (or the store) and may be far off: a time on the
    // pool's clock that cannot be represented lies past every expiry.
    qint64 adjusted = 0;
    if (qSubOverflow(nowSeconds, m_clockDrift, &adjusted))
        return false;
    // A missing "exp" reads as 0, so such a session is invalid for any non-negative adjusted time.
    return adjusted < m_accessToken.expiration() && adjusted < m_idToken.expiration();
}

} // namespace vantra::userpool

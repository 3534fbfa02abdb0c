// Drives an in-process IdentityPool the way a user-pool client does: JSON 1.1 calls and the SRP sign-in.
#pragma once

#include "identity_pool.h"

#include <QDateTime>
#include <QJsonObject>
#include <memory>

struct IdpCall {
    int status = 0;
    QJsonObject body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool ok() const { return status == 200; }
    QString type() const { return body.value("__type").toString(); }
    QString message() const { return body.value("message").toString(); }
    QString challenge() const { return body.value("ChallengeName").toString(); }
    QString session() const { return body.value("Session").toString(); }
    QJsonObject tokens() const { return body.value("AuthenticationResult").toObject(); }
    QString accessToken() const { return tokens().value("AccessToken").toString(); }
    QByteArray header(const QByteArray &name) const;
};

// A pool on a clock the test moves.
struct IdpFixture {
    explicit IdpFixture(
        const QString &stateDir = {}, const QString &clientId = {}, const QStringList &settings = {});
    std::shared_ptr<QDateTime> clock;
    std::unique_ptr<devstack::IdentityPool> pool;
    void advance(qint64 seconds) { *clock = clock->addSecs(seconds); }
};

class IdpTestClient {
public:
    explicit IdpTestClient(devstack::IdentityPool &pool)
        : m_pool(pool)
    {
    }
    IdpCall call(const QString &operation, QJsonObject body);
    struct SignInOptions {
        QString timestamp; // the claim's TIMESTAMP as sent; default: the pool's time, canonical
        QString deviceKey; // DEVICE_KEY sent with the sign-in
    };
    // USER_SRP_AUTH and the PASSWORD_VERIFIER answer; returns the second answer (or the first on error).
    IdpCall signIn(const QString &userName, const QString &password, const SignInOptions &options);
    IdpCall signIn(const QString &userName, const QString &password)
    {
        return signIn(userName, password, {});
    }
    IdpCall respond(const QString &challenge, const QString &session, const QJsonObject &responses);
    // Signs in a user without MFA and returns the access token (empty on failure).
    QString accessTokenFor(const QString &userName, const QString &password);
    IdpCall refresh(const QString &refreshToken, const QString &deviceKey = {});
    IdpCall admin(const QByteArray &method, const QString &path, const QJsonObject &body = {});
    // The code of the newest outbox message to an address.
    QString lastCode(const QString &to);

private:
    devstack::IdentityPool &m_pool;
};

QJsonObject jwtClaims(const QString &token);

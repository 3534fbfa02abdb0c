#pragma once

#include "app_export.h"
#include "cognito_client.h"
#include "cognito_storage.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra::userpool {

class CognitoUser;

// One user pool and app client. The region is the part of the pool id before
// "_"; the pool's name, which enters the password proof, the part after it.
class APP_EXPORT CognitoUserPool : public std::enable_shared_from_this<CognitoUserPool> {
public:
    // endpoint: replaces https://cognito-idp.<region>.amazonaws.com/ (dev stack).
    // Throws std::runtime_error for a pool id that is not <region>_<name>.
    CognitoUserPool(QString userPoolId, QString clientId, std::shared_ptr<CognitoStorage> storage,
        std::optional<QString> endpoint = std::nullopt);

    const QString &userPoolId() const { return m_userPoolId; }
    const QString &clientId() const { return m_clientId; }
    const QString &region() const { return m_region; }
    const QString &poolName() const { return m_poolName; }
    std::shared_ptr<CognitoStorage> storage() const { return m_storage; }
    CognitoClient &client() { return *m_client; }

    // "CognitoIdentityServiceProvider." + client id
    QString keyPrefix() const;
    QString lastUserKey() const;

    // A user object for the name (as typed), keeping its entries in the given storage or the pool's.
    std::shared_ptr<CognitoUser> newUser(
        const QString &userName, std::shared_ptr<CognitoStorage> storage = {});
    // The user of the last successful sign-in ("LastAuthUser"), or none.
    QCoro::Task<std::shared_ptr<CognitoUser>> getCurrentUser();

    // Seconds since the epoch for token validity; SessionClock unless replaced.
    qint64 nowSeconds() const;

private:
    QString m_userPoolId;
    QString m_clientId;
    QString m_region;
    QString m_poolName;
    std::shared_ptr<CognitoStorage> m_storage;
    std::unique_ptr<CognitoClient> m_client;
};

} // namespace vantra::userpool

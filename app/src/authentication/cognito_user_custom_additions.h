#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra {

namespace userpool {
class CognitoUser;
}

// User-pool requests for the multi-factor settings and the software token,
// which the pool client has no calls for. Stateless; every operation needs a
// session the client considers valid and fails with the state error "User is
// not authenticated" otherwise.
class APP_EXPORT CognitoUserCustomAdditions {
public:
    using User = std::shared_ptr<userpool::CognitoUser>;

    // NONE without a UserMFASettingList; SMS when preferred and listed; SOFTWARE_AUTHENTICATOR likewise.
    static QCoro::Task<MfaType> getMfaSettings(User user);
    // Decides the kind from GetUser's PreferredMfaSetting and UserMFASettingList.
    static MfaType mfaTypeFromGetUser(const QJsonObject &answer);

    static QCoro::Task<void> enableTotpMfa(User user);
    static QCoro::Task<void> enableMfa(User user);
    static QCoro::Task<void> disableTotpMfa(User user);
    static QCoro::Task<void> disableMfa(User user);
    static QCoro::Task<std::optional<QString>> associateSoftwareToken(User user);
    static QCoro::Task<bool> verifySoftwareToken(User user, QString code);

private:
    static QString accessToken(const User &user);
};

} // namespace vantra

#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantra {

// What the account security dialogs ask of the authentication provider. The
// running program uses the signed-in provider; tests install their own.
class APP_EXPORT AccountSecurityOperations {
public:
    virtual ~AccountSecurityOperations() = default;

    virtual QString phoneNumber() const = 0;
    virtual QCoro::Task<void> changePassword(QString oldPassword, QString newPassword) = 0;
    virtual QCoro::Task<void> changePhoneNumber(QString number) = 0;
    virtual QCoro::Task<void> sendPhoneNumberVerificationCode(QString code) = 0;
    virtual QCoro::Task<void> sendSoftwareTokenAssociationResponse(QString code) = 0;
    virtual QCoro::Task<void> changeMfaType(MfaType target) = 0;

    // The installed operations, or those of the identity-pool provider.
    static AccountSecurityOperations *current();
    static void install(AccountSecurityOperations *operations);
};

} // namespace vantra

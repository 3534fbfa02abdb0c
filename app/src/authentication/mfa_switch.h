#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"

#include <functional>
#include <qcoro/qcorotask.h>

namespace vantra {

class CognitoACIDAuthenticationProvider;

// Switching the multi-factor kind turns the old kind off before the new one
// on, so a failure half-way can leave the account with another kind than the
// one shown. After any failure the kind really active is read back from the
// pool and shown before the error is passed on.
struct MfaSwitchSteps {
    std::function<QCoro::Task<void>(MfaType)> change;
    std::function<QCoro::Task<MfaType>()> readBack;
    std::function<void(MfaType)> show;
};

APP_EXPORT QCoro::Task<void> switchMfaType(MfaSwitchSteps steps, MfaType target);
// The same with the provider's own steps.
APP_EXPORT QCoro::Task<void> switchMfaType(CognitoACIDAuthenticationProvider *provider, MfaType target);

} // namespace vantra

#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra {

class SituationService;

// What the manage account page needs of the provider, the account service, the
// situation service and the system service. The running program uses the
// process-wide services; tests install their own. changed() fires whenever one
// of them notifies.
class APP_EXPORT ManageAccountServices : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The installed services, or the process-wide ones.
    static ManageAccountServices *current();
    // nullptr: back to the process-wide services.
    static void install(ManageAccountServices *services);

    // Provider state.
    virtual QString phoneNumber() const = 0;
    virtual bool phoneNumberVerified() const = 0;
    virtual MfaType mfaType() const = 0;
    // Provider operations.
    virtual QCoro::Task<void> changeMfaType(MfaType target) = 0;
    virtual QCoro::Task<std::optional<QString>> getSoftwareTokenSecret() = 0;

    // Account settings.
    virtual bool areSettingAvailable() const = 0;
    virtual std::optional<QString> userHomeCn() const = 0;
    virtual QCoro::Task<bool> setUserHome(QString canonicalName) = 0;
    // The display name of the loaded area with this canonical name; none when it is not loaded.
    virtual std::optional<QString> areaDisplayName(const QString &canonicalName) const = 0;
    // The areas the home area is chosen from (none in tests that do not open the choice).
    virtual SituationService *situationService() const = 0;

    // Session.
    virtual QCoro::Task<bool> globalLogout() = 0;
    virtual bool connectionLost() const = 0;
    virtual void showConnectionLostSnackbar() = 0;

signals:
    void changed();
};

} // namespace vantra

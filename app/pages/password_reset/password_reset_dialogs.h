#pragma once

#include "app_export.h"
#include "common/page_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

namespace password_reset {
APP_EXPORT QString passwordsDifferText();
APP_EXPORT QString validEmailText();
APP_EXPORT QString invalidVerificationCodeText();
} // namespace password_reset

// StartResetPasswordDialog: asks the user pool to mail a reset code to the e-mail address.
// Closes with true when the code was requested, false on Cancel.
class APP_EXPORT StartResetPasswordController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)

public:
    explicit StartResetPasswordController(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);

    Q_INVOKABLE void ok();
    Q_INVOKABLE void cancel();
    QCoro::Task<void> okTask();

signals:
    void changed();

private:
    QString m_email;
};

// FinishResetPasswordDialog: new password twice and the mailed code. Closes with true when the
// password was reset, false on Cancel. Cancel while a completion is under way waits for its
// outcome (busy): success closes with true, a failure is reported and the dialog stays.
class APP_EXPORT FinishResetPasswordController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
    Q_PROPERTY(QString repeatedPassword READ repeatedPassword WRITE setRepeatedPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit FinishResetPasswordController(QObject *parent = nullptr);

    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &text);
    QString repeatedPassword() const { return m_repeatedPassword; }
    void setRepeatedPassword(const QString &text);
    QString code() const { return m_code; }
    void setCode(const QString &text);
    bool success() const { return m_success; }
    // Cancel came while a completion was under way.
    bool busy() const { return m_cancelPending; }

    Q_INVOKABLE void ok();
    Q_INVOKABLE void cancel();
    QCoro::Task<void> okTask();

signals:
    void changed();

private:
    QString m_newPassword;
    QString m_repeatedPassword;
    QString m_code;
    bool m_success = false;
    bool m_cancelPending = false;
};

} // namespace vantra

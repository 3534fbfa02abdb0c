#pragma once

#include "app_export.h"
#include "common/page_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class AuthenticationService;

namespace login_in_progress {
APP_EXPORT QString invalidCodeText();
APP_EXPORT QString enterAndConfirmPasswordText();
APP_EXPORT QString codeExpiredText();
APP_EXPORT QString codeSentText();
APP_EXPORT QString accountConfirmedText();
} // namespace login_in_progress

// The page shown while a sign-in or session restore runs: which challenge dialog is due and
// what its buttons do. The view shows exactly the dialog named by `dialog`, reports whether
// the page is shown and hands in the dialog layer as `page` for the notices.
class APP_EXPORT LoginInProgressController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Dialog dialog READ dialog NOTIFY dialogChanged)
    // The MFA dialog's line that says where the code comes from.
    Q_PROPERTY(QString mfaCodeSource READ mfaCodeSource NOTIFY dialogChanged)

public:
    enum class Dialog { None, MfaCode, NewPassword, Confirmation, PasswordReset };
    Q_ENUM(Dialog)

    explicit LoginInProgressController(QObject *parent = nullptr);

    // The dialog the provider's state asks for; the later challenge wins should two flags be set.
    static Dialog dialogFor(const AuthenticationService *state);

    Dialog dialog() const { return m_dialog; }
    QString mfaCodeSource() const { return m_mfaCodeSource; }

    // The MFA dialog's OK and Enter: the code as typed.
    Q_INVOKABLE void sendMfaCode(const QString &code);
    Q_INVOKABLE void sendNewPassword(const QString &newPassword, const QString &repeatedPassword);
    Q_INVOKABLE void confirmSignUp(const QString &code);
    // "Send code again" of the confirmation dialog and of the password-reset dialog: a new code
    // is requested and the user told that it was sent (or why not).
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void resendResetCode();
    Q_INVOKABLE void completePasswordReset(
        const QString &newPassword, const QString &repeatedPassword, const QString &code);
    // Cancel in every dialog: ends the sign-in.
    Q_INVOKABLE void cancel();

    QCoro::Task<void> _sendMfaCode(QString code);
    QCoro::Task<void> _sendNewPassword(QString newPassword, QString repeatedPassword);
    QCoro::Task<void> _confirmSignUp(QString code);
    QCoro::Task<void> _resendCode(bool passwordReset);
    QCoro::Task<void> _completePasswordReset(QString newPassword, QString repeatedPassword, QString code);

signals:
    void dialogChanged();

private:
    void updateDialog();

    Dialog m_dialog = Dialog::None;
    QString m_mfaCodeSource;
};

} // namespace vantra

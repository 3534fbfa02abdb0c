#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"
#include "common/page_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

// Identity confirmation before sensitive account actions: the account password and, where the
// account uses MFA, a current MFA code.
namespace mfa_check {

// Shows ConfirmIdentifyDialog above page; true exactly when the identity was confirmed,
// false when the dialog was cancelled or dismissed.
APP_EXPORT QCoro::Task<bool> confirmIdentity(QObject *page);

// Presents an AuthenticationException code (none: an error without code) on page. For codes 11
// and 21 the logout starts as soon as the message dialog is shown.
APP_EXPORT void _handleCommonErrors(std::optional<int> code, QObject *page);

APP_EXPORT QUrl confirmIdentifyDialogUrl();
APP_EXPORT QUrl confirmMfaCodeDialogUrl();

APP_EXPORT QString authenticationFailedText();
APP_EXPORT QString passwordPolicyText();
APP_EXPORT QString passwordResetRequiredText();
APP_EXPORT QString incorrectOldPasswordText();
APP_EXPORT QString tooManyRequestsText();
APP_EXPORT QString sessionExpiredText();
APP_EXPORT QString authenticationServerUnreachableText();
APP_EXPORT QString errorOccurredText();
APP_EXPORT QString codeAlreadyUsedText();
// The line of a code dialog that says where the code comes from.
APP_EXPORT QString codeSourceText(const MfaCodeSource &source);

} // namespace mfa_check

// ConfirmIdentifyDialog: the password field, OK and Cancel. The view reports whether it is
// shown and closes with closeRequested (true: confirmed; invalid: cancelled).
class APP_EXPORT ConfirmIdentifyDialogController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)

public:
    explicit ConfirmIdentifyDialogController(QObject *parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString &password);

    // OK and Enter: the password as typed.
    Q_INVOKABLE void ok();
    Q_INVOKABLE void cancel();
    QCoro::Task<void> _evaluatePassword(QString password);
    // Asks for the MFA code in ConfirmMfaCodeDialog above this dialog, saying where it comes
    // from; none when cancelled.
    QCoro::Task<std::optional<QString>> _showEnterMfaDialog(MfaCodeSource source);

signals:
    void changed();

private:
    QString m_password;
};

// ConfirmMfaCodeDialog: one code field, OK and Cancel; closes with the code (invalid: cancelled).
class APP_EXPORT ConfirmMfaCodeDialogController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)

public:
    explicit ConfirmMfaCodeDialogController(QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);

    Q_INVOKABLE void ok();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    QString m_code;
};

} // namespace vantra

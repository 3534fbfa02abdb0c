#pragma once

#include "app_export.h"
#include "common/page_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class AccountSecurityOperations;

// Common part of the account security dialogs. The view sets page to its content item (whose
// snackbar area shows the notices) and closes the dialog on closeRequested.
class APP_EXPORT AccountDialogController : public PageController {
    Q_OBJECT

public:
    using PageController::PageController;

protected:
    static AccountSecurityOperations *operations();
};

class APP_EXPORT ChangePasswordDialogController : public AccountDialogController {
    Q_OBJECT
    QML_ELEMENT

public:
    using AccountDialogController::AccountDialogController;

    static QString incorrectCurrentPasswordText();
    static QString passwordsDoNotMatchText();
    static QString successText();

    // The three texts as typed.
    Q_INVOKABLE void ok(
        const QString &currentPassword, const QString &newPassword, const QString &confirmation);
    QCoro::Task<void> okTask(QString currentPassword, QString newPassword, QString confirmation);
};

class APP_EXPORT ChangePhoneNumberDialogController : public AccountDialogController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentNumberText READ currentNumberText CONSTANT)
    Q_PROPERTY(bool hasCurrentNumber READ hasCurrentNumber CONSTANT)

public:
    explicit ChangePhoneNumberDialogController(QObject *parent = nullptr);

    static QString invalidFormatText();
    static QString notSpecifiedText();

    // The provider's number when the dialog opened, or "Not specified".
    QString currentNumberText() const;
    bool hasCurrentNumber() const { return !m_currentNumber.isEmpty(); }

    // "Verify" or Enter: the number as typed.
    Q_INVOKABLE void verify(const QString &number);
    QCoro::Task<void> verifyTask(QString number);

private:
    QString m_currentNumber;
};

class APP_EXPORT VerifyPhoneNumberDialogController : public AccountDialogController {
    Q_OBJECT
    QML_ELEMENT

public:
    using AccountDialogController::AccountDialogController;

    static QString missingCodeText();
    static QString invalidCodeText();

    // "OK": an empty field is refused here.
    Q_INVOKABLE void ok(const QString &code);
    // Enter in the field: sends the code as it is.
    Q_INVOKABLE void submit(const QString &code);
    QCoro::Task<void> okTask(QString code);
    QCoro::Task<void> verifyTask(QString code);
};

class APP_EXPORT RegisterSoftwareAuthenticatorDialogController : public AccountDialogController {
    Q_OBJECT
    QML_ELEMENT
    // Shown and copied only: never stored or logged.
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY secretChanged)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY secretChanged)
    Q_PROPERTY(QString storeLinkText READ storeLinkText CONSTANT)

public:
    using AccountDialogController::AccountDialogController;

    // "otpauth://totp/Vantra?secret=" followed by the secret.
    static QString keyUri(const QString &secret);
    static QString storeUrl();
    static QString storeLinkText() { return QStringLiteral("Google Authenticator"); }
    static QString missingCodeText();
    static QString invalidCodeText();
    static QString connectionFailedText();
    static QString otherErrorText();

    QString secret() const { return m_secret; }
    void setSecret(const QString &secret);
    QString qrPayload() const { return keyUri(m_secret); }

    // Puts the secret on the clipboard exactly as shown.
    Q_INVOKABLE void copySecret() const;
    // Opens the authenticator's store page in the external browser; false when it cannot.
    Q_INVOKABLE bool openStorePage() const;
    Q_INVOKABLE void ok(const QString &code);
    QCoro::Task<void> okTask(QString code);

signals:
    void secretChanged();

private:
    QString m_secret;
};

// Opens the account security dialogs above page, each in a layer with its own
// snackbar area; completes when the dialog closes, with its result.
class APP_EXPORT AccountSecurityDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AccountSecurityDialogs *instance();
    static AccountSecurityDialogs *create(QQmlEngine *, QJSEngine *);

    static QUrl changePasswordDialogUrl();
    static QUrl changePhoneNumberDialogUrl();
    static QUrl verifyPhoneNumberDialogUrl();
    static QUrl registerSoftwareAuthenticatorDialogUrl();

    static QCoro::Task<QVariant> showChangePasswordDialog(QObject *page);
    static QCoro::Task<QVariant> showChangePhoneNumberDialog(QObject *page);
    static QCoro::Task<QVariant> showVerifyPhoneNumberDialog(QObject *page);
    static QCoro::Task<QVariant> showRegisterSoftwareAuthenticatorDialog(QObject *page, QString secret);

    // For views: open without waiting.
    Q_INVOKABLE void openChangePasswordDialog(QObject *page);
    Q_INVOKABLE void openChangePhoneNumberDialog(QObject *page);

private:
    explicit AccountSecurityDialogs(QObject *parent = nullptr);
};

} // namespace vantra

#pragma once

#include "app_export.h"
#include "common/page_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

namespace login_page {

// The common error presentation of the sign-in screens: an AuthenticationException code (none:
// an error without code) as a snackbar or message dialog on page.
APP_EXPORT void handleCommonErrors(std::optional<int> code, QObject *page);

APP_EXPORT QString credentialsIncorrectText();
APP_EXPORT QString userDeactivatedText();
APP_EXPORT QString requiredAttributesMissingText();
APP_EXPORT QString clientOutdatedText();
APP_EXPORT QString platformOutdatedText();
APP_EXPORT QString serverUnreachableText();
APP_EXPORT QString passwordPolicyText();
APP_EXPORT QString passwordResetRequiredText();
APP_EXPORT QString tooManyRequestsText();
APP_EXPORT QString sessionNotRestoredText();
APP_EXPORT QString poolNotInitializedText(const QString &serverAddress);
APP_EXPORT QString authenticationServerUnreachableText();
APP_EXPORT QString errorOccurredText();
APP_EXPORT QString passwordChangedText();

} // namespace login_page

// The login form: e-mail address, password, remember choice; login, compatibility check,
// password reset. The view binds the fields, reports whether the page is shown and moves the
// focus on focusPasswordRequested.
class APP_EXPORT LoginPageController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool rememberCredentials READ rememberCredentials WRITE setRememberCredentials NOTIFY
            rememberCredentialsChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY versionLineChanged)

public:
    explicit LoginPageController(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool rememberCredentials() const { return m_rememberCredentials; }
    void setRememberCredentials(bool remember);
    QString versionLine() const { return m_versionLine; }

    static QUrl startResetPasswordDialogUrl();
    static QUrl finishResetPasswordDialogUrl();

    // Fills the fields with the remembered credentials once the system service is ready.
    Q_INVOKABLE void load();
    QCoro::Task<void> loadTask();
    // Enter in the e-mail field.
    Q_INVOKABLE void submitEmail();
    // The Login button and Enter in the password field.
    Q_INVOKABLE void login();
    Q_INVOKABLE void resetPassword();

    QCoro::Task<void> _handleLogin();
    QCoro::Task<void> _handlePasswordReset();
    QCoro::Task<bool> checkPlatformCompatibility();

signals:
    void emailChanged();
    void passwordChanged();
    void rememberCredentialsChanged();
    void versionLineChanged();
    void focusPasswordRequested();

private:
    QCoro::Task<void> _fixRefreshProblem();

    QString m_email;
    QString m_password;
    bool m_rememberCredentials = false;
    QString m_versionLine;
};

} // namespace vantra

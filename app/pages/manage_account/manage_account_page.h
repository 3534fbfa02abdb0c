#pragma once

#include "app_export.h"
#include "authentication/authentication_service.h"
#include "common/page_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class AllAreasPageController;
class ManageAccountServices;

// The manage account page: phone number, home area, password, multi-factor
// kind and signing out on all devices. Sensitive changes ask for the identity
// first; the work is done by the provider, the account service and the account
// security dialogs. The view sets page and shown, and pops the page on
// closeRequested.
class APP_EXPORT ManageAccountPageController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString phoneNumberText READ phoneNumberText NOTIFY changed)
    Q_PROPERTY(bool phoneNumberProvided READ phoneNumberProvided NOTIFY changed)
    Q_PROPERTY(QString homeAreaText READ homeAreaText NOTIFY changed)
    Q_PROPERTY(bool homeAreaSet READ homeAreaSet NOTIFY changed)
    Q_PROPERTY(int mfaType READ mfaTypeValue NOTIFY changed)
    Q_PROPERTY(QString mfaSummary READ mfaSummary NOTIFY changed)

public:
    explicit ManageAccountPageController(QObject *parent = nullptr);

    bool busy() const { return m_busy; }

    QString phoneNumberText() const;
    bool phoneNumberProvided() const;
    QString homeAreaText() const;
    bool homeAreaSet() const;
    MfaType mfaType() const;
    int mfaTypeValue() const { return int(mfaType()); }
    QString mfaSummary() const;

    static QString notProvidedText();
    static QString setHomeAreaText();
    static QString homeAreaSelectionTitle();
    static QString settingsNotLoadedText();
    static QString homeAreaSetText();
    static QString homeAreaFailedText();
    static QString verifyPhoneFirstText();
    static QString smsActivationFailedText();
    static QString featureNotAvailableText();
    static QString disableMfaTitle();
    static QString disableMfaQuestion();
    static QString globalLogoutTitle();
    static QString globalLogoutQuestion();
    static QString globalLogoutSuccessText();
    static QString globalLogoutFailedText();

    // Entries of the page; each runs to its end on its own.
    Q_INVOKABLE void changePhoneNumber();
    Q_INVOKABLE void changeHomeArea();
    Q_INVOKABLE void changePassword();
    // A radio choice of the multi-factor entry (an MfaType value); the selected one does nothing.
    Q_INVOKABLE void chooseMfa(int value);
    Q_INVOKABLE void globalLogout();
    // The area choice as this page opens it; without an owner, the page the navigator opens with
    // it takes it.
    Q_INVOKABLE vantra::AllAreasPageController *createHomeAreaChoice(QObject *owner = nullptr);

    QCoro::Task<void> _changePhoneNumber();
    QCoro::Task<void> _changeHomeArea();
    QCoro::Task<void> _homeAreaChosen(QString canonicalName);
    QCoro::Task<void> _createChangePasswordDialog();
    QCoro::Task<void> _chooseMfa(MfaType target);
    QCoro::Task<void> _enableSmsMfa();
    QCoro::Task<void> _enableAuthenticatorMFA();
    QCoro::Task<void> _disableMfa();
    QCoro::Task<void> _globalLogout();

signals:
    void changed();
    // The view opens the area choice page and asks createHomeAreaChoice for its controller.
    void homeAreaChoiceRequested();

private:
    static ManageAccountServices *services();
    // Identity confirmation: true only when confirmed and the page is still shown.
    QCoro::Task<bool> identityConfirmed();
    QCoro::Task<void> reportMfaChangeTask(QCoro::Task<void> change);
    void setBusy(bool busy);

    // What the entries show. After a successful sign-out on all devices the services are reset
    // at once; the page keeps showing the account until the user closed the success message.
    struct Shown {
        QString phoneNumber;
        std::optional<QString> homeAreaName;
        MfaType mfaType = MfaType::NONE;
    };
    Shown current() const;
    Shown shownNow() const { return m_frozen ? *m_frozen : current(); }

    std::optional<Shown> m_frozen;
    bool m_busy = false;
};

// Answers the account service's "set it now" of the home-area message by opening the manage
// account page.
class APP_EXPORT ManageAccount : public QObject {
    Q_OBJECT

public:
    static ManageAccount *instance();

private:
    explicit ManageAccount(QObject *parent = nullptr);
};

} // namespace vantra

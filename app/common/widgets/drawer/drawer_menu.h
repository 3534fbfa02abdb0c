#pragma once

#include "app_export.h"
#include "common/page_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

// What the navigation drawer needs of the services; its pages open through the Navigator.
// The running program uses the process-wide ones; tests install their own.
// changed() fires when the user management service notifies.
class APP_EXPORT DrawerServices : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static DrawerServices *current();
    // nullptr: back to the process-wide services.
    static void install(DrawerServices *services);

    // True when the system could open the address in the external browser.
    virtual bool launchUrl(const QUrl &url) = 0;
    virtual void copyToClipboard(const QString &text) = 0;

    // Starts the throttled fetch of the manageable groups.
    virtual void requestManageableGroups() = 0;
    virtual bool hasManageableGroups() const = 0;
    virtual bool userManagementLoading() const = 0;

    virtual QString appVersion() const = 0;
    virtual QString buildNumber() const = 0;
    virtual int currentYear() const = 0;

    virtual QCoro::Task<bool> logout() = 0;
    virtual bool connectionLost() const = 0;
    virtual void showConnectionLostSnackbar() = 0;

signals:
    void changed();
};

// The side panel of the signed-in application: destinations, help, version and
// logout. The view sets page (the drawer, for dialogs) and shown, closes the
// drawer on closeRequested and shows a modal progress indicator while
// loggingOut is set.
class APP_EXPORT DrawerMenuController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool userManagementEnabled READ userManagementEnabled NOTIFY changed)
    Q_PROPERTY(bool userManagementLoading READ userManagementLoading NOTIFY changed)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
    Q_PROPERTY(QString noticeLine READ noticeLine NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)

public:
    explicit DrawerMenuController(QObject *parent = nullptr);

    bool userManagementEnabled() const;
    bool userManagementLoading() const;
    bool loggingOut() const { return m_loggingOut; }
    // The maker's notice with the current year.
    QString noticeLine() const;
    // "Vantra 1.2.3 (Build 45)".
    QString versionLine() const;

    // The deployment's maker's notice; %1 stands for the year.
    static QString makerNotice();
    static QString helpSiteUrl();
    static QUrl helpUrl();
    static QUrl aboutUrl(const QString &version);
    static QString logoutFailedText();

    // The drawer was opened: asks for the manageable groups (throttled).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openAlerts();
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void openUserManagement();
    // Without a browser the address is shown in a snackbar whose button copies it.
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openAbout();
    static QString noBrowserText(const QString &address);
    static QString copyText();
    static QString addressCopiedText();
    Q_INVOKABLE void logout();

    QCoro::Task<void> openUserManagementTask();
    QCoro::Task<void> logoutTask();

signals:
    void changed();

private:
    static DrawerServices *services();
    void setLoggingOut(bool value);

    bool m_loggingOut = false;
};

} // namespace vantra

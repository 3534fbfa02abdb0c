#pragma once

#include "app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <qqmlintegration.h>

namespace vantra {

class AuthenticationService;
class SystemService;

// navigatorKey: the root navigator, reachable from code outside any page. Every page opened on top
// of the home content, and every page leaving, goes through it: callers ask, the root StackView
// follows the signals.
class APP_EXPORT Navigator : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NavigatorKey)
    QML_SINGLETON

public:
    // The pages opened on top of the home content; pageUrl() holds their files.
    enum class Route {
        Settings,
        Alerts, // the notification configuration page
        ManageAccount,
        UserManagement,
        AllAreas, // the area choice; its opener hands in the controller
    };
    Q_ENUM(Route)

    static Navigator *instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // The root StackView registers itself when the application frame exists.
    Q_INVOKABLE void attach(QQuickItem *stackView);
    Q_INVOKABLE void detach(QQuickItem *stackView);
    QQuickItem *currentNavigator() const { return m_stackView; }
    // The page shown on top, as context for dialogs.
    QQuickItem *currentPage() const;

    Q_INVOKABLE QUrl pageUrl(vantra::Navigator::Route route) const;

    // Opens the route's page on top with these initial properties. An object among them without a
    // parent (a controller made for the page) belongs to the page from then on, and is deleted
    // when no page took it. False when there is no root navigator to open it on.
    Q_INVOKABLE bool push(vantra::Navigator::Route route, const QVariantMap &properties = {});
    // Closes the page on top; given a page, closes it and every page above it.
    Q_INVOKABLE void pop(QQuickItem *page = nullptr);
    // Closes every dialog and page above the first route.
    void popToFirst();

signals:
    void pushRequested(vantra::Navigator::Route route, const QVariantMap &properties);
    void popRequested(QQuickItem *page);
    void popToFirstRequested();

private:
    explicit Navigator(QObject *parent = nullptr);
    QPointer<QQuickItem> m_stackView;
};

using Route = Navigator::Route;

// Brings the user back to the login page when the provider reports the session as lost.
class APP_EXPORT SessionLossMonitor {
public:
    static void start(AuthenticationService *provider, SystemService *systemService);
    static QString sessionExpiredText();
};

} // namespace vantra

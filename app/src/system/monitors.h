#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickItem>
#include <qqmlintegration.h>

#include "app_export.h"

namespace vantra {

class AuthenticationService;
class SystemService;

// navigatorKey: the root navigator, reachable from code outside any page.
class APP_EXPORT Navigator : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NavigatorKey)
    QML_SINGLETON

public:
    static Navigator *instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // The root StackView registers itself when the application frame exists.
    Q_INVOKABLE void attach(QQuickItem *stackView);
    Q_INVOKABLE void detach(QQuickItem *stackView);
    QQuickItem *currentNavigator() const { return m_stackView; }
    // The page shown on top, as context for dialogs.
    QQuickItem *currentPage() const;

    // Closes every dialog and page above the first route.
    void popToFirst();

signals:
    void popToFirstRequested();

private:
    explicit Navigator(QObject *parent = nullptr);
    QPointer<QQuickItem> m_stackView;
};

// Brings the user back to the login page when the provider reports the session as lost.
class APP_EXPORT SessionLossMonitor
{
public:
    static void start(AuthenticationService *provider, SystemService *systemService);
    static QString sessionExpiredText();
};

} // namespace vantra

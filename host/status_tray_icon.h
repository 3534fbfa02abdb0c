#pragma once

#include "platform/platform_plugins.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

// The tray icon and its menu, where the desktop has a tray (a status notifier host on Linux).
class DesktopStatusTray final : public vantra::platform::StatusTray {
public:
    DesktopStatusTray();
    ~DesktopStatusTray() override;

    static bool available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &text) override;
    void setMenu(const Menu &menu) override;
    void showMessage(const QString &title, const QString &text) override;

private:
    void trigger(Action action);

    QMenu m_menu;
    QAction *m_show = nullptr;
    QAction *m_refresh = nullptr;
    QAction *m_logOut = nullptr;
    QAction *m_quit = nullptr;
    QSystemTrayIcon m_icon;
};

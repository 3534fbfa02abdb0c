/*
 * Builds the tray icon's menu with four fixed entries and forwards menu choices and icon clicks as
 * Action values through onAction, and message clicks through onMessageClicked; either callback may
 * be unset. setMenu later swaps the labels and ties two entries to the signed-in state.
 */
#include "status_tray_icon.h"

DesktopStatusTray::DesktopStatusTray()
{
    // Fixed labels until setMenu replaces them.
    m_show = m_menu.addAction(QStringLiteral("Show Vantra"));
    m_refresh = m_menu.addAction(QStringLiteral("Refresh now"));
    m_logOut = m_menu.addAction(QStringLiteral("Log out"));
    m_menu.addSeparator();
    m_quit = m_menu.addAction(QStringLiteral("Quit"));
    QObject::connect(m_show, &QAction::triggered, [this] { trigger(Action::Show); });
    QObject::connect(m_refresh, &QAction::triggered, [this] { trigger(Action::Refresh); });
    QObject::connect(m_logOut, &QAction::triggered, [this] { trigger(Action::LogOut); });
    QObject::connect(m_quit, &QAction::triggered, [this] { trigger(Action::Quit); });
    m_icon.setContextMenu(&m_menu);
    QObject::connect(&m_icon, &QSystemTrayIcon::messageClicked, [this] {
        if (onMessageClicked)
            onMessageClicked();
    });
    // A plain click shows the window, as the first entry does.
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single click or a double click shows the window; other activation reasons are
        // ignored here.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            trigger(Action::Show);
    });
}

// The callbacks are cleared before the icon is hidden, so a signal raised during teardown reaches
// no caller-supplied function.
DesktopStatusTray::~DesktopStatusTray()
{
    onAction = nullptr;
    onMessageClicked = nullptr;
    m_icon.hide();
}

void DesktopStatusTray::setIcon(const QIcon &icon)
{
    m_icon.setIcon(icon);
    // Shown once it has an icon: an empty one would show as a blank spot.
    m_icon.show();
}

void DesktopStatusTray::setToolTip(const QString &text)
{
    m_icon.setToolTip(text);
}

void DesktopStatusTray::setMenu(const Menu &menu)
{
    m_show->setText(menu.show);
    m_refresh->setText(menu.refresh);
    m_logOut->setText(menu.logOut);
    m_quit->setText(menu.quit);
    // Refresh and log out are disabled while signed out; show and quit stay enabled.
    m_refresh->setEnabled(menu.signedIn);
    m_logOut->setEnabled(menu.signedIn);
}

void DesktopStatusTray::showMessage(const QString &title, const QString &text)
{
    m_icon.showMessage(title, text, QSystemTrayIcon::Information);
}

void DesktopStatusTray::trigger(Action action)
{
    if (onAction)
        onAction(action);
}

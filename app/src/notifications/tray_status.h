#pragma once

#include "app_export.h"
#include "desktop_alerts.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace vantra {

namespace platform {
class StatusTray;
}

// What the tray shows: the program's icon with a dot in the colour of the worst status among the
// followed areas, a tooltip with the count of each status, and a menu to show the window, refresh,
// log out and quit. Outside a session only the icon and "Show" and "Quit" are left. The host's
// tray outlives the event loop, not this object: nothing here touches it after the loop.
class APP_EXPORT TrayStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY changed)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)

public:
    // What the menu's entries do; the real ones unless a test gives others.
    struct Actions {
        std::function<void()> show;
        std::function<void()> refresh;
        std::function<void()> logOut;
        std::function<void()> quit;
    };

    TrayStatus(platform::StatusTray *tray, DesktopAlerts *alerts, QObject *parent = nullptr);
    TrayStatus(platform::StatusTray *tray, DesktopAlerts *alerts, Actions actions, QObject *parent = nullptr);

    // No colour while no followed area has a known status.
    QColor dotColor() const { return m_dotColor; }
    QString toolTip() const { return m_toolTip; }
    bool signedIn() const { return m_signedIn; }

    static QColor colorOf(AlertStatus status);
    static QString toolTipOf(bool signedIn, const FollowedSummary &summary);
    // The program's icon, with the dot when there is a colour.
    static QIcon iconWith(const QColor &dot);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void act(int action);

    platform::StatusTray *m_tray = nullptr;
    QPointer<DesktopAlerts> m_alerts;
    Actions m_actions;
    QColor m_dotColor;
    QString m_toolTip;
    bool m_signedIn = false;
    bool m_iconSet = false;
};

} // namespace vantra

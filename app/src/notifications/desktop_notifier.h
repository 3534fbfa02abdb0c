#pragma once

#include "app_export.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace vantra {

// Shows desktop notifications with one action, "Show". Notifications that cannot be shown are
// dropped: the window keeps showing the same news.
class APP_EXPORT DesktopNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // key comes back through showRequested when the user picks "Show".
    virtual void notify(const QString &summary, const QString &body, const QString &key) = 0;

signals:
    void showRequested(const QString &key);
};

// The freedesktop notification service on the session bus. Without one, a line is logged once
// and every notification is dropped.
class APP_EXPORT FreedesktopNotifier : public DesktopNotifier {
    Q_OBJECT

public:
    explicit FreedesktopNotifier(QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body, const QString &key) override;

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QHash<uint, QString> m_keys;
    bool m_told = false;
};

namespace platform {
class StatusTray;
}

// Messages from the tray icon (Windows); clicking the last one is its "Show".
class APP_EXPORT TrayMessageNotifier : public DesktopNotifier {
    Q_OBJECT

public:
    explicit TrayMessageNotifier(platform::StatusTray *tray, QObject *parent = nullptr);
    ~TrayMessageNotifier() override;

    void notify(const QString &summary, const QString &body, const QString &key) override;

private:
    platform::StatusTray *m_tray = nullptr;
    QString m_lastKey;
};

} // namespace vantra

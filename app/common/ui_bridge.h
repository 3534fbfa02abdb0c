#pragma once

#include "app_export.h"
#include "common/dialog.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <qqmlintegration.h>

namespace vantra {

// The running program's UiPort: hands dialog and snackbar requests to the QML
// hosts of the root frame and of dialog layers with their own snackbar area.
class APP_EXPORT UiBridge : public QObject, public UiPort {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static UiBridge *instance();
    static UiBridge *create(QQmlEngine *, QJSEngine *);

    void presentDialog(DialogRequest *request) override;
    bool presentSnackbar(const SnackbarSpec &spec, QObject *page) override;
    bool hasRootMessenger() const override;

    // A snackbar area; the first one registered is the root messenger.
    // root: the application's own area, first whenever it registers (page areas
    // may register before it, as at a start that restores a session).
    Q_INVOKABLE void registerMessenger(QQuickItem *area, bool root = false);
    Q_INVOKABLE void unregisterMessenger(QQuickItem *area);
    Q_INVOKABLE void triggerSnackbarAction(int actionId);

    // Controls at the bottom that a notice must not cover (the signal table's pager).
    Q_INVOKABLE void keepClearOfSnackbars(QQuickItem *item);
    Q_INVOKABLE void releaseSnackbarClearance(QQuickItem *item);
    // How far above its bottom edge `area` shows a notice so that it covers none of them.
    Q_INVOKABLE qreal snackbarClearance(QQuickItem *area) const;

signals:
    void snackbarClearanceChanged();
    void dialogRequested(vantra::DialogRequest *request);
    // area: the messenger that shows it; every area clears itself first.
    void snackbarRequested(QQuickItem *area, const QString &text, const QString &actionLabel, int actionId,
        int durationMs, bool showCloseIcon);
    void snackbarsCleared();

private:
    explicit UiBridge(QObject *parent = nullptr);
    QQuickItem *messengerFor(QObject *page) const;

    QList<QPointer<QQuickItem>> m_messengers;
    QList<QPointer<QQuickItem>> m_keepClear;
    QHash<int, std::function<void()>> m_actions;
    int m_nextActionId = 1;
};

} // namespace vantra

#pragma once

#include "app_export.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

// Asks before the application is left through the home content.
class APP_EXPORT ExitConfirmation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ExitConfirmation *instance();
    static ExitConfirmation *create(QQmlEngine *, QJSEngine *);

    // true (Yes), false (No) or nullopt (dismissed).
    static QCoro::Task<std::optional<bool>> showExitConfirmationDialog(QObject *page);

    Q_INVOKABLE void ask(QQuickItem *wrapper);

private:
    explicit ExitConfirmation(QObject *parent = nullptr);
    QCoro::Task<void> askAndQuit(QQuickItem *wrapper);
};

} // namespace vantra

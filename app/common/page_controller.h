#pragma once

#include "app_export.h"
#include "authentication/authentication_exceptions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantra {

// Common part of the controllers of pages and dialogs. The view sets page (the item on which
// dialogs open and whose snackbar area shows notices) and, for a page that can be covered,
// shown; it closes on closeRequested. The controller lives as long as its view: a coroutine of
// it takes presence() before its first suspension and checks it after each one, so that an
// operation ending after the view has gone touches nothing.
class APP_EXPORT PageController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit PageController(QObject *parent = nullptr);

    QObject *page() const { return m_page; }
    void setPage(QObject *page);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    // alive() while the controller exists; shown() while it exists and its page is shown.
    class Presence {
    public:
        explicit Presence(const PageController *controller)
            : m_controller(controller)
        {
        }
        bool alive() const { return !m_controller.isNull(); }
        bool shown() const { return m_controller && m_controller->m_shown; }

    private:
        QPointer<const PageController> m_controller;
    };
    Presence presence() const { return Presence(this); }

signals:
    void pageChanged();
    void shownChanged();
    void closeRequested(const QVariant &result = {});

protected:
    // A notice on this controller's page.
    void showSnackbar(const QString &text) const;

    QPointer<QObject> m_page;
    bool m_shown = false;
};

// An authentication error a page presents: its code, or none.
struct AuthenticationFailure {
    std::optional<int> code;
};

// Awaits an operation whose authentication errors the page presents; empty when it succeeded.
// Other errors pass on.
inline QCoro::Task<std::optional<AuthenticationFailure>> authenticationFailureOf(QCoro::Task<void> operation)
{
    try {
        co_await std::move(operation);
    } catch (const AuthenticationException &error) {
        co_return AuthenticationFailure { error.code() };
    }
    co_return std::nullopt;
}

} // namespace vantra

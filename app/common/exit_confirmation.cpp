/*
 * Provides a QML singleton that asks a yes/no exit question and closes the window on Yes. ask()
 * starts askAndQuit() without awaiting it; that coroutine awaits showExitConfirmationDialog(),
 * which builds a YesNo spec and turns the answer into an optional.
 */
#include "exit_confirmation.h"

#include "common/dialog.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQuickWindow>

namespace vantra {

ExitConfirmation::ExitConfirmation(QObject *parent)
    : QObject(parent)
{
}

ExitConfirmation *ExitConfirmation::instance()
{
    static ExitConfirmation *confirmation = new ExitConfirmation();
    return confirmation;
}

ExitConfirmation *ExitConfirmation::create(QQmlEngine *, QJSEngine *)
{
    // With C++ ownership the QML engine will not delete the single instance it is handed.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QCoro::Task<std::optional<bool>> ExitConfirmation::showExitConfirmationDialog(QObject *page)
{
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::YesNo;
    spec.title = QCoreApplication::translate("ExitConfirmationWrapper", "Confirm Exit");
    spec.message
        = QCoreApplication::translate("ExitConfirmationWrapper", "Are you sure you want to exit the app?");
    const QVariant answer = co_await QelSimpleDialogs::show(std::move(spec), page);
    // A dismissed dialog answers with an invalid QVariant; both that and a null value become
    // nullopt.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toBool();
}

void ExitConfirmation::ask(QQuickItem *wrapper)
{
    askAndQuit(wrapper);
}

QCoro::Task<void> ExitConfirmation::askAndQuit(QQuickItem *wrapper)
{
    // The item may be destroyed while the dialog is open; the guard then turns null and nothing is
    // closed or quit.
    QPointer<QQuickItem> guard(wrapper);
    const auto answer = co_await showExitConfirmationDialog(wrapper);
    if (answer == true && guard) {
        if (auto *window = guard->window())
            window->close();
        else
            QCoreApplication::quit();
    }
}

} // namespace vantra

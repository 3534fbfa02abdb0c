/*
 * Builds snackbar specifications and hands them to the current UI port; without a port nothing is
 * shown.
 */
#include "snackbar.h"

namespace vantra {

void showTextSnackbar(const QString &text, QObject *page)
{
    UiPort *port = UiPort::current();
    if (!port)
        return;
    SnackbarSpec spec;
    spec.text = text;
    port->presentSnackbar(spec, page);
}

void showTextAndButtonSnackbar(const QString &text, const QString &label, std::function<void()> action)
{
    UiPort *port = UiPort::current();
    // This variant always presents with a null page, so it also gives up when there is no root
    // messenger.
    if (!port || !port->hasRootMessenger())
        return;
    SnackbarSpec spec;
    spec.text = text;
    spec.actionLabel = label;
    spec.action = std::move(action);
    spec.durationMs = 8000;
    spec.showCloseIcon = true;
    port->presentSnackbar(spec, nullptr);
}

} // namespace vantra

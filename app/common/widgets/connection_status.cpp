/*
 * Builds the translated connection notices and shows them as plain text snackbars.
 */
#include "connection_status.h"

#include "common/snackbar.h"
#include "src/system/monitors.h"

#include <QCoreApplication>

namespace vantra {

QString connectionLostText()
{
    return QCoreApplication::translate("ConnectionStatus", "Failed to connect to the Vantra server.");
}

QString connectionRestoredText()
{
    return QCoreApplication::translate("ConnectionStatus", "Connection restored");
}

void showConnectionRestoredSnackbar()
{
    // Before the root navigator exists the notice is dropped, not queued.
    if (!Navigator::instance()->currentNavigator())
        return;
    showTextSnackbar(connectionRestoredText());
}

void showConnectionLostSnackbar()
{
    if (!Navigator::instance()->currentNavigator())
        return;
    showTextSnackbar(connectionLostText());
}

} // namespace vantra

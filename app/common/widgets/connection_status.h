#pragma once

#include "app_export.h"

#include <QString>

namespace vantra {

// "Failed to connect to the Vantra server." in the current language.
APP_EXPORT QString connectionLostText();

// "Connection restored" in the current language.
APP_EXPORT QString connectionRestoredText();

// Through the root messenger, once the root navigator exists.
APP_EXPORT void showConnectionLostSnackbar();
APP_EXPORT void showConnectionRestoredSnackbar();

} // namespace vantra

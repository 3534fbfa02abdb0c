#pragma once

#include "common/dialog.h"

namespace vantra {

// Replaces whatever snackbar is shown or queued. page: the nearest messenger
// to that page shows it; none → the root messenger; no messenger → nothing.
APP_EXPORT void showTextSnackbar(const QString &text, QObject *page = nullptr);
// Root messenger only: text, an action button and a close icon, for 8 seconds.
APP_EXPORT void showTextAndButtonSnackbar(
    const QString &text, const QString &label, std::function<void()> action);

} // namespace vantra

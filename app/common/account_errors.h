#pragma once

#include "app_export.h"

#include <QObject>
#include <optional>

namespace vantra {

// Presents an AuthenticationException code (none: an error without code) the way the account
// page, its dialogs and the identity check do: a snackbar on page, or for a password reset that
// is due or a session that is gone a message dialog, with the logout starting as soon as it shows.
APP_EXPORT void presentAccountError(std::optional<int> code, QObject *page);

} // namespace vantra

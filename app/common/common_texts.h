#pragma once

#include "app_export.h"

#include <QString>

namespace vantra {

// The error texts several screens show alike, translated once (context "CommonTexts").
namespace common_texts {

APP_EXPORT QString passwordPolicy();
// The long form; the login page says it shorter in German.
APP_EXPORT QString passwordResetRequired();
APP_EXPORT QString incorrectCurrentPassword();
APP_EXPORT QString tooManyRequests();
APP_EXPORT QString sessionExpired();
APP_EXPORT QString sessionNotRestored();
APP_EXPORT QString authenticationServerUnreachable();
APP_EXPORT QString errorOccurred();

} // namespace common_texts

} // namespace vantra

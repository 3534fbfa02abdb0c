#pragma once

#include "app_export.h"

#include <QJsonParseError>
#include <QString>

namespace vantra {

// What QJsonParseError::errorString() says, but always in English (Qt translates
// it into the program's language; the log stays English), with the offset.
APP_EXPORT QString jsonParseErrorText(const QJsonParseError &error);

} // namespace vantra

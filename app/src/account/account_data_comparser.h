#pragma once

#include "app_export.h"
#include "src/account/account_data.h"

#include <QByteArray>
#include <QJsonValue>
#include <optional>

namespace vantra {

// Reads the account settings document of the service. All or nothing: any
// structural fault (missing object, "mail"/"push" not booleans, a wrong type)
// logs "Failed to parse account settings :" with the document and yields none.
// Area entries without an area name are skipped; "areas" may be missing.
class APP_EXPORT AccountSettingsParser {
public:
    static std::optional<AccountSettings> parse(const QJsonValue &json);
    // The document as text (UTF-8); text that is not JSON is logged the same way.
    static std::optional<AccountSettings> parseText(const QByteArray &json);
};

// Writes the account settings document, keys in the service's order:
// "home", "notificationSubscriptions" {"system", "homeArea", "areas"}; within an
// area "area" and the six transitions; within a choice "mail", "push".
class APP_EXPORT AccountSettingsComposer {
public:
    // Compact JSON text, UTF-8.
    static QByteArray compose(const AccountSettings &settings);
};

} // namespace vantra

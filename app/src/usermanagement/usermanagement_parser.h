#pragma once

#include "src/usermanagement/group_data.h"

#include <QStringList>
#include <optional>

namespace vantra {

// [{"canonicalName": "..."}, ...] → groups in array order (equal names are
// kept). Anything else: logged at error level, empty result.
class APP_EXPORT GroupParser {
public:
    static GroupList parse(const QString &json);
    // The same, but none (logged the same way) when the document cannot be read.
    static std::optional<GroupList> tryParse(const QString &json);
};

// [{"email": "..."}, ...] → addresses in array order. Anything else: logged
// at error level, empty result.
class APP_EXPORT GroupMemberParser {
public:
    static QStringList parse(const QString &json);
};

} // namespace vantra

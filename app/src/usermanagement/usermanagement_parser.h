#pragma once

#include "src/usermanagement/group_data.h"

#include <QStringList>

namespace vantra {

// [{"canonicalName": "..."}, ...] → groups in array order (equal names are
// kept). Anything else: logged at error level, empty result.
class APP_EXPORT GroupParser {
public:
    static GroupList parse(const QString &json);
};

// [{"email": "..."}, ...] → addresses in array order. Anything else: logged
// at error level, empty result.
class APP_EXPORT GroupMemberParser {
public:
    static QStringList parse(const QString &json);
};

} // namespace vantra

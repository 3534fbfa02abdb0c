#pragma once

#include "app_export.h"

#include <QList>
#include <QString>

namespace vantra {

// A group of the service's organisation, identified by its canonical name.
struct APP_EXPORT Group {
    QString canonicalName;

    bool operator==(const Group &other) const = default;
};

using GroupList = QList<Group>;

} // namespace vantra

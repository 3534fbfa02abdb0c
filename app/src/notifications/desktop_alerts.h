#pragma once

#include "app_export.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace vantra {

class SituationData;

// A followed area's status as alerts see it; unknown when the area has no index.
enum class AlertStatus { unknown, green, yellow, red };

APP_EXPORT AlertStatus alertStatusOf(const SituationData &data);

// Which status changes of followed areas become a desktop alert: the user's alert level of the
// area (0 off, 1 red only, 2 yellow and red) and whether all-clears are wanted, exactly as the
// alert settings write them for the service's own messages.
class APP_EXPORT DesktopAlertRules {
public:
    struct Followed {
        QString canonicalName;
        int level = 0;
        bool allClears = false;
        AlertStatus status = AlertStatus::unknown;
    };

    static bool raises(int level, bool allClears, AlertStatus before, AlertStatus after);

    // The followed areas after a refresh; answers the names whose change is to be told. The first
    // sight of an area (first load, newly followed) only records it; an area without an index keeps
    // its last known status, so a gap in the data never tells the same change twice.
    QStringList update(const QList<Followed> &followed);

    // Signed out: nothing seen so far counts.
    void reset() { m_last.clear(); }

private:
    QHash<QString, AlertStatus> m_last;
};

} // namespace vantra

#include "desktop_alerts.h"

#include "src/situation/situation_data.h"

namespace vantra {

AlertStatus alertStatusOf(const SituationData &data)
{
    const std::optional<double> value = data.statusValue();
    if (!value)
        return AlertStatus::unknown;
    if (*value >= data.thresholdRed())
        return AlertStatus::red;
    if (*value >= data.thresholdYellow())
        return AlertStatus::yellow;
    return AlertStatus::green;
}

bool DesktopAlertRules::raises(int level, bool allClears, AlertStatus before, AlertStatus after)
{
    if (before == after || before == AlertStatus::unknown || after == AlertStatus::unknown)
        return false;
    switch (after) {
    case AlertStatus::red:
        return level >= 1;
    case AlertStatus::yellow:
        // Up from green is an alert of level 2, down from red an all-clear.
        return before == AlertStatus::green ? level == 2 : level >= 1 && allClears;
    case AlertStatus::green:
        return allClears && (before == AlertStatus::red ? level >= 1 : level == 2);
    case AlertStatus::unknown:
        break;
    }
    return false;
}

QStringList DesktopAlertRules::update(const QList<Followed> &followed)
{
    QStringList raised;
    QHash<QString, AlertStatus> seen;
    for (const Followed &area : followed) {
        const auto last = m_last.constFind(area.canonicalName);
        const AlertStatus before = last == m_last.cend() ? AlertStatus::unknown : *last;
        const AlertStatus now = area.status == AlertStatus::unknown ? before : area.status;
        if (last != m_last.cend() && raises(area.level, area.allClears, before, now))
            raised << area.canonicalName;
        seen.insert(area.canonicalName, now);
    }
    // Areas no longer followed are forgotten: following one again starts afresh.
    m_last = std::move(seen);
    return raised;
}

} // namespace vantra

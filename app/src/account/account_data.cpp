/*
 * Holds one user's account settings as records: per-transition mail/push choices grouped into area
 * blocks, one block for the home area and an ordered list of further blocks keyed by canonical
 * name. Blocks sit behind shared pointers, so a caller that fetches one edits the stored block in
 * place. clone() deep-copies at every level, and sameContent compares by value in list order.
 * Setting the home area drops that area's own entry from the list.
 */
#include "account_data.h"

#include <algorithm>

namespace vantra {

// Each transition left empty in choices gets a default NotificationSettings, which has mail and
// push on; e.g. Choices{.redToGreen = NotificationSettings(false, false)} gives five all-on
// choices and one all-off.
AreaNotificationSettings::AreaNotificationSettings(std::optional<QString> strAreaCN, Choices choices)
    : strAreaCN(std::move(strAreaCN))
    , notificationSettingsGreenToYellow(choices.greenToYellow.value_or(NotificationSettings()))
    , notificationSettingsYellowToRed(choices.yellowToRed.value_or(NotificationSettings()))
    , notificationSettingsGreenToRed(choices.greenToRed.value_or(NotificationSettings()))
    , notificationSettingsRedToYellow(choices.redToYellow.value_or(NotificationSettings()))
    , notificationSettingsYellowToGreen(choices.yellowToGreen.value_or(NotificationSettings()))
    , notificationSettingsRedToGreen(choices.redToGreen.value_or(NotificationSettings()))
{
}

std::shared_ptr<AreaNotificationSettings> AreaNotificationSettings::clone() const
{
    // The copy holds its own optional name and six choice values, so editing it leaves this block
    // unchanged.
    return std::make_shared<AreaNotificationSettings>(*this);
}

AccountSettings::AccountSettings(std::optional<QString> strHome)
    : strHome(std::move(strHome))
    , homeAreaNotificationSettings(std::make_shared<AreaNotificationSettings>())
{
}

// A null homeArea is replaced by a fresh default block, so homeAreaNotificationSettings is
// non-null after either constructor; clone() and sameContent dereference it without a check.
AccountSettings::AccountSettings(
    std::optional<QString> strHome, SystemNotificationSettings system, AreaNotificationSettingsPtr homeArea)
    : strHome(std::move(strHome))
    , systemNotificationSettings(system)
    , homeAreaNotificationSettings(
          homeArea ? std::move(homeArea) : std::make_shared<AreaNotificationSettings>())
{
}

void AccountSettings::setHomeArea(const QString &canonicalName)
{
    strHome = canonicalName;
    removeAreaNotificationSettings(canonicalName);
}

bool AccountSettings::hasAreaNotificationSettings(const QString &canonicalName) const
{
    return areaNotificationSettings(canonicalName) != nullptr;
}

void AccountSettings::addNewAreaNotificationSettings(const QString &canonicalName)
{
    putAreaNotificationSettings(canonicalName, std::make_shared<AreaNotificationSettings>(canonicalName));
}

void AccountSettings::putAreaNotificationSettings(
    const QString &canonicalName, AreaNotificationSettingsPtr settings)
{
    // A linear search keeps an existing entry at its position, so putting a' into [a, b] gives
    // [a', b]; a new name is appended. Names match by exact, case-sensitive QString comparison.
    for (auto &[name, block] : m_areas) {
        if (name == canonicalName) {
            block = std::move(settings);
            return;
        }
    }
    m_areas.emplace_back(canonicalName, std::move(settings));
}

void AccountSettings::removeAreaNotificationSettings(const QString &canonicalName)
{
    // Removes every entry with that name; a name that is not present leaves the list unchanged.
    std::erase_if(m_areas, [&canonicalName](const auto &entry) { return entry.first == canonicalName; });
}

AreaNotificationSettingsPtr AccountSettings::areaNotificationSettings(const QString &canonicalName) const
{
    for (const auto &[name, block] : m_areas) {
        // Returns the stored pointer itself, so changes made through it change this record.
        if (name == canonicalName)
            return block;
    }
    return nullptr;
}

QList<AreaNotificationSettingsPtr> AccountSettings::getAllAreaNotificationSettings() const
{
    QList<AreaNotificationSettingsPtr> blocks;
    blocks.reserve(qsizetype(m_areas.size()));
    for (const auto &entry : m_areas)
        blocks << entry.second;
    return blocks;
}

QList<QString> AccountSettings::areaNames() const
{
    QList<QString> names;
    names.reserve(qsizetype(m_areas.size()));
    for (const auto &entry : m_areas)
        names << entry.first;
    return names;
}

AccountSettings AccountSettings::clone() const
{
    // Every block is cloned and the list order is kept, which sameContent needs because it
    // compares position by position.
    AccountSettings copy(strHome, systemNotificationSettings.clone(), homeAreaNotificationSettings->clone());
    copy.m_areas.reserve(m_areas.size());
    for (const auto &[name, block] : m_areas)
        copy.m_areas.emplace_back(name, block->clone());
    return copy;
}

bool AccountSettings::sameContent(const AccountSettings &other) const
{
    if (strHome != other.strHome || !(systemNotificationSettings == other.systemNotificationSettings)
        || !(*homeAreaNotificationSettings == *other.homeAreaNotificationSettings)
        || m_areas.size() != other.m_areas.size())
        return false;
    // Order counts: [a, b] and [b, a] with equal blocks are not the same content.
    for (size_t i = 0; i < m_areas.size(); ++i) {
        if (m_areas[i].first != other.m_areas[i].first || !(*m_areas[i].second == *other.m_areas[i].second))
            return false;
    }
    return true;
}

} // namespace vantra

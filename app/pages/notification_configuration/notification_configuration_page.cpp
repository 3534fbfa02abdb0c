/*
 * Maps a three-step alert level plus an all-clears flag onto the mail and push choices of six
 * status transitions, and reads it back from them. Exposes the area panels to QML as a list model
 * whose roles are all derived from each row's block. The page controller builds those rows from
 * the account and situation services and writes slider and switch input straight into the blocks
 * the rows point at, saving after each change. It also serves the bells of the area choice page
 * and asks before leaving when a save failed. Every path that changes data ends in rebuild, which
 * refreshes the model, bumps the revision and emits changed.
 */
#include "notification_configuration_page.h"

#include "common/detach.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/styling/styles.h"
#include "pages/all_areas/all_areas_page.h"
#include "src/account/account_service.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <algorithm>
#include <cmath>

namespace vantra {

namespace {

// Key of the home panel; area panels use "area:" plus the canonical name, so the two kinds of key
// cannot collide.
const QString kHomeKey = QStringLiteral("home");

// Material Icons code points.
constexpr char16_t kBellFilled = 0xe7f4;
constexpr char16_t kBellOutlined = 0xe7f5;

QColor bellOnColor()
{
    return QColor::fromRgba(0xFFF0C080);
}

QColor blueGrey()
{
    return QColor::fromRgba(0xFF607D8B);
}

// Mail and push are always written together, although level and allClears read only the mail flag.
void setBoth(NotificationSettings &choice, bool on)
{
    choice.mail = on;
    choice.push = on;
}

} // namespace

// --- AlertLevels ---

int AlertLevels::level(const AreaNotificationSettings &block)
{
    // Yellow is tested first because level 2 also sets green-to-red. Push flags are ignored, so a
    // block with green-to-yellow mail but no green-to-red mail still reads as 2.
    if (block.notificationSettingsGreenToYellow.mail)
        return 2;
    if (block.notificationSettingsGreenToRed.mail)
        return 1;
    return 0;
}

bool AlertLevels::allClears(const AreaNotificationSettings &block)
{
    // Only red-to-green mail counts; the other two all-clear transitions are not read.
    return block.notificationSettingsRedToGreen.mail;
}

void AlertLevels::write(AreaNotificationSettings &block, int level, bool allClears)
{
    // For example, level 1 with allClears turns on green-to-red, yellow-to-red, red-to-green and
    // red-to-yellow and turns off the other two. Level 0 turns all six off whatever the flag says.
    setBoth(block.notificationSettingsGreenToRed, level >= 1);
    setBoth(block.notificationSettingsYellowToRed, level >= 1);
    setBoth(block.notificationSettingsGreenToYellow, level == 2);
    setBoth(block.notificationSettingsRedToGreen, level >= 1 && allClears);
    setBoth(block.notificationSettingsRedToYellow, level >= 1 && allClears);
    setBoth(block.notificationSettingsYellowToGreen, level == 2 && allClears);
}

QString AlertLevels::levelText(int level)
{
    switch (level) {
    // Any level other than 1 or 2 gives the "off" text.
    case 2:
        return QCoreApplication::translate(
            "NotificationConfigurationArea", "Alerts: situation status yellow and red");
    case 1:
        return QCoreApplication::translate("NotificationConfigurationArea", "Alerts: situation status red");
    default:
        return QCoreApplication::translate("NotificationConfigurationArea", "Alerts: off");
    }
}

// Example: for width 248 and x 0.5 this gives 124 + 24 - 24 - 15 = 109. At x 0 it gives 9 and at x
// 1 it gives 209, so the ring is centred on 24 and on 224.
qreal AlertLevels::markerLeft(qreal trackWidth, qreal x)
{
    // The stops lie 24 in from both ends of the track; the ring is 30 across.
    return trackWidth * x + 24 - 48 * x - 15;
}

// --- AlertAreaListModel ---

void AlertAreaListModel::update(QList<Row> rows, const QSet<QString> &expanded)
{
    // A reset happens only when the sequence of keys changes. With the same keys, every row is
    // reported as changed instead, so QML keeps its delegates and a slider being dragged is not
    // recreated. Going from empty to empty emits nothing.
    bool sameKeys = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows[i].key == m_rows[i].key;
    if (!sameKeys) {
        beginResetModel();
        m_rows = std::move(rows);
        m_expanded = expanded;
        endResetModel();
        // The count changes only on a reset, since equal keys mean an equal size.
        emit countChanged();
        return;
    }
    m_rows = std::move(rows);
    m_expanded = expanded;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

QStringList AlertAreaListModel::titles() const
{
    QStringList titles;
    for (const Row &row : m_rows)
        titles << row.title;
    return titles;
}

int AlertAreaListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AlertAreaListModel::data(const QModelIndex &index, int role) const
{
    // Child indexes and rows out of range get an invalid QVariant.
    if (index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    const AreaNotificationSettings &block = *row.block;
    const int level = AlertLevels::level(block);
    const bool allClears = AlertLevels::allClears(block);
    switch (role) {
    case KeyRole:
        return row.key;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case HomeIconRole:
        // The home-area block as the service sends it has no area name.
        return !block.strAreaCN.has_value();
    case LevelRole:
        return level;
    case AllClearsRole:
        return allClears;
    case ExpandedRole:
        return m_expanded.contains(row.key);
    case LevelTextRole:
        return AlertLevels::levelText(level);
    case RedLightColorRole:
        // The red light shows for levels 1 and 2, and the yellow light only for 2.
        return level >= 1 ? StatusColors::statusRed : StatusColors::statusNotAvaliable;
    case YellowLightVisibleRole:
        return level == 2;
    case AllClearsColorRole:
        return allClears ? StatusColors::statusGreen : StatusColors::statusNotAvaliable;
    default:
        return {};
    }
}

QHash<int, QByteArray> AlertAreaListModel::roleNames() const
{
    return { { KeyRole, "key" }, { TitleRole, "title" }, { HomeIconRole, "homeIcon" }, { LevelRole, "level" },
        { AllClearsRole, "allClears" }, { ExpandedRole, "expanded" }, { LevelTextRole, "levelText" },
        { RedLightColorRole, "redLightColor" }, { YellowLightVisibleRole, "yellowLightVisible" },
        { AllClearsColorRole, "allClearsColor" } };
}

// --- NotificationConfigurationPageController ---

NotificationConfigurationPageController::NotificationConfigurationPageController(QObject *parent)
    : PageController(parent)
{
    // The level texts follow a change of language.
    QCoreApplication::instance()->installEventFilter(this);
}

NotificationConfigurationPageController::~NotificationConfigurationPageController() = default;

bool NotificationConfigurationPageController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is never swallowed. The rebuild rereads the level texts in the new language.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        rebuild();
    return QObject::eventFilter(watched, event);
}

AccountService *NotificationConfigurationPageController::service() const
{
    // With no service handed in, the process-wide instance is used.
    return m_service ? m_service.data() : AccountService::getInstance();
}

SituationService *NotificationConfigurationPageController::situation() const
{
    // May be null while the situation data is not ready. Then lookUpArea finds nothing and every
    // named block is listed as unmatched.
    return m_situation ? m_situation.data() : SituationService::instanceIfReady();
}

void NotificationConfigurationPageController::setAccountService(AccountService *service)
{
    // The old service's signals are dropped here; rebuild connects the new one.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    rebuild();
}

void NotificationConfigurationPageController::setSituationService(SituationService *service)
{
    if (m_situation)
        disconnect(m_situation, nullptr, this, nullptr);
    m_situation = service;
    rebuild();
}

bool NotificationConfigurationPageController::settingsAvailable() const
{
    return service()->areSettingAvailable();
}

Area *NotificationConfigurationPageController::lookUpArea(const QString &canonicalName) const
{
    SituationService *areas = situation();
    return areas ? areas->getAreaByCN(canonicalName) : nullptr;
}

void NotificationConfigurationPageController::rebuild()
{
    AccountService *account = service();
    // Follow both services from the first draw on (the process-wide ones may be created late).
    if (!m_service) {
        // Once set, the service is kept, so later rebuilds go on using the same instance.
        m_service = account;
    }
    // UniqueConnection keeps repeated rebuilds from adding duplicate connections.
    connect(account, &AccountService::changed, this, &NotificationConfigurationPageController::rebuild,
        Qt::UniqueConnection);
    if (SituationService *areas = situation()) {
        m_situation = areas;
        connect(areas, &SituationService::changed, this, &NotificationConfigurationPageController::rebuild,
            Qt::UniqueConnection);
    }

    QList<AlertAreaListModel::Row> rows;
    QStringList unmatched;
    if (account->areSettingAvailable()) {
        if (Area *home = account->getUserHomeArea())
            rows << AlertAreaListModel::Row { kHomeKey, home->displayName(),
                account->getHomeAreaNotificationSettings() };
        // Blocks without an area name are skipped; the home block arrives separately above.
        QList<AlertAreaListModel::Row> known;
        for (const AreaNotificationSettingsPtr &block :
            account->getAllAreaNotificationSettings().value_or(QList<AreaNotificationSettingsPtr> {})) {
            if (!block->strAreaCN)
                continue;
            if (Area *area = lookUpArea(*block->strAreaCN))
                known << AlertAreaListModel::Row { QStringLiteral("area:") + *block->strAreaCN,
                    area->displayName(), block };
            else
                unmatched << *block->strAreaCN;
        }
        // Code unit by code unit, as everywhere names are sorted for the user.
        std::stable_sort(known.begin(), known.end(),
            [](const AlertAreaListModel::Row &a, const AlertAreaListModel::Row &b) {
                // A stable sort keeps the service's order among equal titles.
                return a.title < b.title;
            });
        std::sort(unmatched.begin(), unmatched.end());
        rows << known;
    }
    // The expanded keys survive because row keys stay the same across rebuilds.
    m_panels.update(std::move(rows), m_expanded);
    m_unmatched = unmatched;
    // The revision changes on every rebuild, so bindings that read it update even when the model's
    // rows do not.
    ++m_revision;
    emit changed();
}

void NotificationConfigurationPageController::sliderMoved(int row, double value)
{
    if (row < 0 || row >= m_panels.rows().size())
        return;
    m_movedWhilePressed.insert(row);
    const AreaNotificationSettings &block = *m_panels.rows()[row].block;
    // lround rounds halves away from zero. For example, 1.4 gives 1 and 1.5 gives 2; out-of-range
    // values are clamped first.
    const int level = int(std::lround(std::clamp(value, 0.0, 2.0)));
    // A save happens only when the rounded stop changes, not on every small move of a drag.
    if (level != AlertLevels::level(block))
        _updateSettings(row, level, AlertLevels::allClears(block));
}

void NotificationConfigurationPageController::sliderReleased(int row, double value)
{
    if (row < 0 || row >= m_panels.rows().size())
        return;
    // A tap without a move still writes the level it shows: a block whose choices
    // do not match any level exactly is set straight this way.
    if (m_movedWhilePressed.remove(row))
        return;
    const AreaNotificationSettings &block = *m_panels.rows()[row].block;
    const int level = int(std::lround(std::clamp(value, 0.0, 2.0)));
    _updateSettings(row, level, AlertLevels::allClears(block));
}

void NotificationConfigurationPageController::setAllClears(int row, bool on)
{
    if (row < 0 || row >= m_panels.rows().size())
        return;
    const AreaNotificationSettings &block = *m_panels.rows()[row].block;
    // The current level is kept. At level 0 the flag changes nothing, since write needs a level of
    // at least 1.
    _updateSettings(row, AlertLevels::level(block), on);
}

void NotificationConfigurationPageController::toggleExpanded(int row)
{
    if (row < 0 || row >= m_panels.rows().size())
        return;
    const QString &key = m_panels.rows()[row].key;
    // remove returns false when the key is absent, which turns the call into a toggle.
    if (!m_expanded.remove(key))
        m_expanded.insert(key);
    rebuild();
}

void NotificationConfigurationPageController::_updateSettings(int row, int level, bool allClears)
{
    if (row < 0 || row >= m_panels.rows().size())
        return;
    AccountService *account = service();
    const AreaNotificationSettingsPtr block = m_panels.rows()[row].block;
    // The settings are cached before the block is changed in place through the row's pointer. The
    // save then runs detached.
    account->cacheUserSettings();
    AlertLevels::write(*block, level, allClears);
    detach(account->persistUserSettings(), QStringLiteral("Writing the account settings"));
    rebuild();
}

void NotificationConfigurationPageController::removeUnmatched(const QString &canonicalName)
{
    service()->removeAreaNotificationSettings(canonicalName);
    rebuild();
}

QList<Area *> NotificationConfigurationPageController::getIgnoredAreas() const
{
    // Only the home area is left out; with no home area the list is empty.
    if (Area *home = service()->getUserHomeArea())
        return { home };
    return {};
}

int NotificationConfigurationPageController::areaChoiceComparator(
    AccountService *service, const Area *a, const Area *b)
{
    // Areas with alerts sort before those without, and a null service makes all areas equal. The
    // QPointer captured below turns null once the account service is destroyed.
    const bool first = service && service->hasAreaNotificationSettings(a->canonicalName());
    const bool second = service && service->hasAreaNotificationSettings(b->canonicalName());
    if (first == second)
        return 0;
    return first ? -1 : 1;
}

AllAreasPageController *NotificationConfigurationPageController::createAreaChoice(QObject *parent)
{
    // When parent is null, the page the navigator opens takes ownership, as the header says.
    auto *choice = new AllAreasPageController(parent);
    // Owned by its page, never collected by QML.
    QJSEngine::setObjectOwnership(choice, QJSEngine::CppOwnership);
    choice->setService(situation());
    choice->setTitle(QCoreApplication::translate("NotificationConfigurationPage", "Select areas"));
    // No selection action: rows only carry their bells.
    choice->setExcludedAreas(getIgnoredAreas());
    // The order is taken once; a bell pressed later does not move its row.
    choice->setComparator([account = QPointer<AccountService>(service())](
                              const Area *a, const Area *b) { return areaChoiceComparator(account, a, b); });
    choice->load();
    return choice;
}

bool NotificationConfigurationPageController::hasAlerts(const QString &canonicalName, int) const
{
    return service()->hasAreaNotificationSettings(canonicalName);
}

QString NotificationConfigurationPageController::bellGlyph(const QString &canonicalName, int) const
{
    // The glyph is filled when the area has alerts and outlined when it has none.
    return QString(QChar(hasAlerts(canonicalName) ? kBellFilled : kBellOutlined));
}

QColor NotificationConfigurationPageController::bellColor(const QString &canonicalName, int) const
{
    return hasAlerts(canonicalName) ? bellOnColor() : blueGrey();
}

void NotificationConfigurationPageController::toggleBell(const QString &canonicalName)
{
    // Adds or removes the whole block; its level comes from the account service, not from here.
    AccountService *account = service();
    if (account->hasAreaNotificationSettings(canonicalName))
        account->removeAreaNotificationSettings(canonicalName);
    else
        account->addAreaNotificationSettings(canonicalName);
}

void NotificationConfigurationPageController::tryToLeave()
{
    // One question at a time; a second back press while it runs does nothing.
    if (m_leaving)
        return;
    m_leaving = true;
    // Lets the view show the leaving state while the question runs.
    emit changed();
    detach(_tryToLeavePage(), QStringLiteral("Leaving the alerts page"), this,
        [this](std::optional<bool> leave) {
            m_leaving = false;
            emit changed();
            // An empty result means the task failed; the page then stays.
            if (leave.value_or(false))
                emit closeRequested();
        });
}

QCoro::Task<bool> NotificationConfigurationPageController::_tryToLeavePage()
{
    // Presence and the QPointer are taken before any await. After each await, a dead page or a
    // destroyed service ends the task with false.
    const Presence here = presence();
    QPointer<AccountService> account(service());
    if (!account->hasUnsavedChanges())
        co_return true;
    // A successful save leaves at once without asking.
    if (co_await account->persistUserSettings())
        co_return true;
    if (!here.alive() || !account)
        co_return false;
    DialogRequest::Spec spec;
    spec.kind = DialogRequest::Kind::YesNo;
    spec.title = QCoreApplication::translate("NotificationConfigurationPage", "Unsaved Changes");
    spec.message = QCoreApplication::translate("NotificationConfigurationPage",
        "Your changes could not be saved. Are you sure you want to leave this page?");
    const QVariant answer = co_await QelSimpleDialogs::show(std::move(spec), m_page);
    if (!here.alive() || !account)
        co_return false;
    // Only an explicit yes leaves; a dismissed dialog gives an invalid or null answer and the page
    // stays.
    if (!answer.isValid() || answer.isNull() || !answer.toBool())
        co_return false;
    // The unsaved settings are reverted and the panels rebuilt before the page is allowed to
    // close.
    account->revertUnsavedUserSettings();
    rebuild();
    co_return true;
}

} // namespace vantra

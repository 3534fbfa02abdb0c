/*
 * Drives the user management page. The controller reads groups and members from a user management
 * service, filters and sorts the members, and passes them with their ticks to UserListModel, which
 * applies only the differences as row inserts, removals and tick changes. open() must come first:
 * it fetches the service if none was handed in, starts its refresh and selects the first group.
 * dispose() resets the service, and after that open() does nothing. A group choice is sent to the
 * service after the next drawn frame. Adding and removing members ask for confirmation, call the
 * service, and list any failed addresses in a dialog.
 */
#include "user_management_page.h"

#include "common/detach.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/snackbar.h"
#include "src/usermanagement/usermanagement_exceptions.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

namespace vantra {

namespace {

// update() needs exactly this order, because its merge compares rows with the same operator<.
QStringList sortedByCodeUnits(QStringList list)
{
    // QString's operator< compares UTF-16 code units, not by locale.
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

int UserListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_emails.size());
}

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_emails.size())
        return {};
    const QString &email = m_emails.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case EmailRole:
        return email;
    case SelectedRole:
        // The tick is looked up by address, so it stays with the address rather than with the row.
        return m_selected.contains(email);
    default:
        return {};
    }
}

QHash<int, QByteArray> UserListModel::roleNames() const
{
    // These are the names QML delegates use; DisplayRole also yields the address but gets no name
    // here.
    return { { EmailRole, "email" }, { SelectedRole, "selected" } };
}

void UserListModel::update(const QStringList &emails, const QStringList &selected)
{
    const QStringList wanted = emails; // may be our own list
    // Both lists are sorted and free of duplicates: merge them row by row, so
    // the view keeps its place when a refresh changes a few members.
    const QStringList before = m_selected;
    m_selected = selected;
    int row = 0;
    qsizetype next = 0;
    // Merge trace: rows [a,c,d] and wanted [b,c]. a<b removes a, giving [c,d]. b<c inserts b at
    // row 0, giving [b,c,d]. c equals c and stays. Wanted is then exhausted, so d is removed,
    // leaving [b,c].
    while (row < m_emails.size() || next < wanted.size()) {
        // Remove when no wanted address is left, or when the current row sorts before the next
        // wanted address.
        if (next >= wanted.size() || (row < m_emails.size() && m_emails.at(row) < wanted.at(next))) {
            beginRemoveRows({}, row, row);
            m_emails.removeAt(row);
            endRemoveRows();
        } else if (row >= m_emails.size() || wanted.at(next) < m_emails.at(row)) {
            beginInsertRows({}, row, row);
            m_emails.insert(row, wanted.at(next));
            endInsertRows();
            ++row;
            ++next;
        } else {
            const QString &email = m_emails.at(row);
            // An equal row only signals when its tick flipped, so unchanged rows keep their
            // delegates.
            if (before.contains(email) != m_selected.contains(email))
                emit dataChanged(index(row), index(row), { SelectedRole });
            ++row;
            ++next;
        }
    }
}

// The default scheduler is the service's afterNextDrawnFrame; setFrameScheduler replaces it.
UserManagementPageController::UserManagementPageController(QObject *parent)
    : QObject(parent)
    , m_afterNextFrame(&UserManagementService::afterNextDrawnFrame)
{
    // Texts made here follow a change of language.
    QCoreApplication::instance()->installEventFilter(this);
}

UserManagementPageController::~UserManagementPageController()
{
    // This resets the service only if the page is still open, so an earlier dispose() is not
    // repeated.
    dispose();
}

bool UserManagementPageController::eventFilter(QObject *watched, QEvent *event)
{
    // Emitting changed makes every property that notifies on it re-read its translated text; the
    // event itself is passed on, not consumed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        emit changed();
    return QObject::eventFilter(watched, event);
}

QString UserManagementPageController::splitMemberPattern()
{
    // A run of commas, spaces, tabs, semicolons or line breaks counts as one separator.
    return QStringLiteral(R"([,\s\t;\r\n]+)");
}

QString UserManagementPageController::emailPattern()
{
    // The local part allows letters, digits and ._%+-, then an at sign, then a domain of letters,
    // digits, dots and hyphens that ends in a dot and at least two letters.
    return QStringLiteral(R"(^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$)");
}

QStringList UserManagementPageController::splitMembers(const QString &text)
{
    // \s as in the add field's help: every Unicode space separates.
    static const QRegularExpression split(
        splitMemberPattern(), QRegularExpression::UseUnicodePropertiesOption);
    // For example, "  x;y  " gives ["x","y"]; a text of blanks only gives one empty part, which
    // isValidEmail rejects.
    return text.trimmed().split(split);
}

bool UserManagementPageController::isValidEmail(const QString &text)
{
    // The whole text must match; "$" alone would also accept a final line break.
    static const QRegularExpression email(QRegularExpression::anchoredPattern(emailPattern()));
    return email.match(text).hasMatch();
}

void UserManagementPageController::setService(UserManagementService *service)
{
    if (m_service == service)
        return;
    // Dropping the old connections stops a previous service from driving this page.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    if (m_service) {
        connect(m_service, &UserManagementService::changed, this,
            &UserManagementPageController::onServiceChanged);
        connect(m_service, &UserManagementService::groupsRequestFailed, this, [this] {
            // The error snackbar appears only while the page is open.
            if (m_open)
                showTextSnackbar(
                    QCoreApplication::translate("UserManagementPage", "An error occurred"), m_page);
        });
    }
    // The list is recomputed at once, so it reflects the new service, or becomes empty for none.
    onServiceChanged();
}

UserManagementService *UserManagementPageController::service() const
{
    return m_service;
}

void UserManagementPageController::setPage(QObject *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void UserManagementPageController::open()
{
    if (m_open || m_disposed)
        return;
    if (!m_service)
        setService(UserManagementService::getInstance());
    // m_open is set before the group text, so setGroupText schedules the selection of that group.
    m_open = true;
    m_service->startBackgroundRefresh();
    const QStringList names = groupNames();
    // The first group in code-unit order is picked, or an empty text when there are no groups.
    setGroupText(names.isEmpty() ? QString() : names.first());
    _updateUserSelectionAndFilterState();
}

void UserManagementPageController::dispose()
{
    // This is a no-op when the page is not open, so the destructor after an explicit dispose()
    // does nothing.
    if (!m_open)
        return;
    m_open = false;
    m_disposed = true;
    if (m_service)
        m_service->reset();
}

void UserManagementPageController::setGroupText(const QString &text)
{
    if (text == m_groupText)
        return;
    m_groupText = text;
    emit groupTextChanged();
    // A complaint about the addresses typed for the previous group does not carry over.
    if (m_addError) {
        m_addError.reset();
        emit changed();
    }
    // The selection is scheduled for after the next frame; before open() nothing is sent.
    _updateSelectedGroup();
}

void UserManagementPageController::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    emit filterTextChanged();
    _updateUserSelectionAndFilterState();
}

void UserManagementPageController::setAddText(const QString &text)
{
    if (text == m_addText)
        return;
    m_addText = text;
    emit addTextChanged();
    // changed is emitted as well, because addEnabled depends on this text.
    emit changed();
}

void UserManagementPageController::_updateSelectedGroup()
{
    if (!m_open)
        return;
    // The guard is needed because the callback may run after the controller is destroyed.
    QPointer<UserManagementPageController> self(this);
    // Several text changes before the frame each schedule a callback, and each of them sends the
    // text current at that time.
    m_afterNextFrame(this, [self] {
        if (!self || !self->m_open || !self->m_service)
            return;
        // The text as it is once the frame is drawn.
        detach(self->m_service->setSelectedGroup(self->m_groupText), QStringLiteral("Selecting the group"));
    });
}

void UserManagementPageController::onServiceChanged()
{
    _updateUserSelectionAndFilterState();
}

void UserManagementPageController::_updateUserSelectionAndFilterState()
{
    // Without a service the list is empty, so every row is removed.
    const QStringList members = m_service ? m_service->members() : QStringList();
    QStringList visible;
    for (const QString &member : members) {
        // This is a case-sensitive substring test, and an empty filter keeps every member.
        if (member.contains(m_filterText, Qt::CaseSensitive))
            visible << member;
    }
    visible = sortedByCodeUnits(visible);
    // Sorting first keeps the order sorted after deduplication, which update() requires.
    visible.removeDuplicates();
    // Ticks on members that are gone or hidden by the filter are dropped; a tick hidden by typing
    // a filter does not come back when the filter is cleared.
    m_selected.removeIf(
        [&](const QString &email) { return !members.contains(email) || !visible.contains(email); });
    m_users.update(visible, m_selected);
    emit changed();
}

QStringList UserManagementPageController::groupNames() const
{
    return m_service ? sortedByCodeUnits(m_service->groupNames()) : QStringList();
}

QString UserManagementPageController::groupError() const
{
    // Without a service, or with no manageable groups, the page reports that no group may be
    // managed; otherwise it reports only the current group's missing privilege.
    if (!m_service || m_service->getManageableGroups().isEmpty())
        return QCoreApplication::translate("UserManagementPage", "You may not manage groups.");
    if (!m_service->isGroupManageable())
        return QCoreApplication::translate(
            "UserManagementPage", "You are missing the privilege to manage this group.");
    return {};
}

QStringList UserManagementPageController::selectedUsers() const
{
    return sortedByCodeUnits(m_selected);
}

bool UserManagementPageController::loading() const
{
    return m_service && m_service->isLoading();
}

bool UserManagementPageController::groupManageable() const
{
    return m_service && m_service->isGroupManageable();
}

bool UserManagementPageController::listShown() const
{
    // The list shows only when the group has members and the filter leaves at least one of them.
    return m_service && !m_service->members().isEmpty() && !m_users.emails().isEmpty();
}

QString UserManagementPageController::listMessage() const
{
    if (!m_service || m_service->members().isEmpty()) {
        // An empty group gets its message only once loading is over and the group is manageable.
        if (loading() || !groupManageable())
            return {};
        return QCoreApplication::translate("UserManagementPage", "The group does not contain users.");
    }
    if (m_users.emails().isEmpty())
        return QCoreApplication::translate("UserManagementPage", "No users match the current filter.");
    return {};
}

bool UserManagementPageController::menuEnabled() const
{
    return !m_selected.isEmpty() && groupManageable();
}

bool UserManagementPageController::addEnabled() const
{
    return !m_addText.isEmpty() && groupManageable();
}

QString UserManagementPageController::addHelpText() const
{
    // The three paragraphs are translated separately and joined with CRLF.
    return QCoreApplication::translate("UserManagementPage",
               "You may add multiple users at once separating their e-mail adress with space, comma, tab, "
               "linebreak or semicolon.")
        + QStringLiteral("\r\n")
        + QCoreApplication::translate("UserManagementPage",
            "If a user does not have a Vantra account yet a registration invitation will be sent to the "
            "e-mail address.")
        + QStringLiteral("\r\n")
        + QCoreApplication::translate("UserManagementPage", "Invitations are valid for 180 days.");
}

void UserManagementPageController::chooseGroup(const QString &canonicalName)
{
    setGroupText(canonicalName);
    if (!m_service)
        return;
    // Unlike setGroupText alone, this sends the selection at once, whether or not the page is
    // open.
    detach(m_service->setSelectedGroup(canonicalName), QStringLiteral("Selecting the group"));
}

void UserManagementPageController::toggleUser(const QString &email)
{
    setUserSelected(email, !m_selected.contains(email));
}

void UserManagementPageController::setUserSelected(const QString &email, bool selected)
{
    if (selected == m_selected.contains(email))
        return;
    if (selected) {
        // Only visible rows can be ticked, so an address outside the list is ignored.
        if (!m_users.emails().contains(email))
            return;
        m_selected << email;
    } else {
        m_selected.removeAll(email);
    }
    // The emails are the same, so update() only signals the one row whose tick flipped.
    m_users.update(m_users.emails(), m_selected);
    emit changed();
}

void UserManagementPageController::submitAddField()
{
    if (addEnabled())
        addMembers();
}

void UserManagementPageController::addMembers()
{
    detach(addMembersTask(), QStringLiteral("Adding users"));
}

QCoro::Task<void> UserManagementPageController::addMembersTask()
{
    // The guard is needed because the awaited dialog and service call can outlast the controller.
    QPointer<UserManagementPageController> self(this);
    const QStringList parts = splitMembers(m_addText);
    for (const QString &part : parts) {
        // The first invalid part stops the whole add: nothing is sent, and the message names that
        // part.
        if (!isValidEmail(part)) {
            m_addError
                = QCoreApplication::translate("UserManagementPage", "'%1' is not a valid e-mail address.")
                      .arg(part);
            emit changed();
            co_return;
        }
    }
    // The error is cleared even when the group then turns out not to be manageable.
    m_addError.reset();
    emit changed();
    if (!groupManageable())
        co_return;

    const QString title = QCoreApplication::translate("UserManagementPage", "Add User");
    const QString question = parts.size() == 1
        ? QCoreApplication::translate("UserManagementPage", "Do you want to add user %1 to group %2?")
              .arg(parts.first(), m_groupText)
        : QCoreApplication::translate("UserManagementPage", "Do you want to add %1 users to group %2?")
              .arg(QString::number(parts.size()), m_groupText);
    const std::optional<bool> answer
        = co_await QelSimpleDialogs::showBasicQuestionDialog(title, question, m_page);
    // A dismissed dialog, a No, or a page closed meanwhile all end the add here.
    if (!self || !m_open || answer != true)
        co_return;

    // The service is held now and guarded, because it may go away during the call.
    QPointer<UserManagementService> service = m_service;
    if (!service)
        co_return;
    std::optional<QStringList> failed;
    try {
        co_await service->addUserToGroup(parts, m_groupText);
    } catch (const UserManagementException &error) {
        // Missing details become an empty list; any set value means the add failed. Other
        // exception types are left to the detach wrapper.
        failed = error.details().value_or(QStringList());
    }
    if (!self || !m_open)
        co_return;
    if (!failed) {
        // Done: the field is free for the next addresses, and the user is told so.
        setAddText(QString());
        showTextSnackbar(parts.size() == 1
                ? QCoreApplication::translate("UserManagementPage", "Member added.")
                : QCoreApplication::translate("UserManagementPage", "%1 members added.")
                      .arg(QString::number(parts.size())),
            m_page);
        co_return;
    }
    // Failed addresses are listed; the add text stays for correction.
    co_await QelSimpleDialogs::showListDialog(title,
        QCoreApplication::translate("UserManagementPage", "Failed to add the following users:"), *failed,
        m_page);
}

void UserManagementPageController::removeMembers()
{
    detach(removeMembersTask(), QStringLiteral("Removing users"));
}

QCoro::Task<void> UserManagementPageController::removeMembersTask()
{
    QPointer<UserManagementPageController> self(this);
    // Nothing happens when the group is not manageable or no row is ticked.
    if (!groupManageable() || m_selected.isEmpty())
        co_return;
    // A sorted copy is taken before the dialog, so ticks changed while it is open do not alter
    // what is removed.
    const QStringList selected = selectedUsers();
    const QString title = QCoreApplication::translate("UserManagementPage", "Remove User");
    const QString question = selected.size() == 1
        ? QCoreApplication::translate("UserManagementPage", "Do you want to remove user %1 from group %2?")
              .arg(selected.first(), m_groupText)
        : QCoreApplication::translate("UserManagementPage", "Do you want to remove %1 users from group %2?")
              .arg(QString::number(selected.size()), m_groupText);
    const std::optional<bool> answer
        = co_await QelSimpleDialogs::showBasicQuestionDialog(title, question, m_page);
    if (!self || !m_open || answer != true)
        co_return;

    QPointer<UserManagementService> service = m_service;
    if (!service)
        co_return;
    std::optional<QStringList> failed;
    try {
        co_await service->removeUsersFromGroup(selected, m_groupText);
    } catch (const UserManagementException &error) {
        failed = error.details().value_or(QStringList());
    }
    // Success shows no notice here, unlike adding.
    if (!failed || !self || !m_open)
        co_return;
    co_await QelSimpleDialogs::showListDialog(title,
        QCoreApplication::translate("UserManagementPage", "Failed to remove the following users:"), *failed,
        m_page);
}

} // namespace vantra

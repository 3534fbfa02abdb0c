#pragma once

#include "app_export.h"
#include "src/usermanagement/usermanagement_service.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

// The visible members of the user management page, with their tick.
class APP_EXPORT UserListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { EmailRole = Qt::UserRole + 1, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // emails: sorted code unit by code unit, no duplicates. Rows are inserted
    // and removed one by one; ticks change row by row.
    void update(const QStringList &emails, const QStringList &selected);
    const QStringList &emails() const { return m_emails; }

private:
    QStringList m_emails;
    QStringList m_selected;
};

// Rules of the user management page: pick a manageable group, list, filter
// and tick its members, remove the ticked ones, add members by e-mail address.
// The view binds to the properties and forwards input; the page reports
// whether it is open (open() / dispose()).
class APP_EXPORT UserManagementPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QString groupText READ groupText WRITE setGroupText NOTIFY groupTextChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(QString addText READ addText WRITE setAddText NOTIFY addTextChanged)
    Q_PROPERTY(QStringList groupNames READ groupNames NOTIFY changed)
    Q_PROPERTY(QString groupError READ groupError NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *users READ users CONSTANT)
    Q_PROPERTY(bool listShown READ listShown NOTIFY changed)
    Q_PROPERTY(QString listMessage READ listMessage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool groupManageable READ groupManageable NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool menuEnabled READ menuEnabled NOTIFY changed)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY changed)
    Q_PROPERTY(QString addError READ addError NOTIFY changed)
    Q_PROPERTY(QString addHelpText READ addHelpText NOTIFY changed)

public:
    explicit UserManagementPageController(QObject *parent = nullptr);
    ~UserManagementPageController() override;

    // The split and e-mail patterns of the add field.
    static QString splitMemberPattern();
    static QString emailPattern();
    // The add text trimmed and split by the split pattern (empty parts kept).
    static QStringList splitMembers(const QString &text);
    static bool isValidEmail(const QString &text);

    // Tests hand in the service and the frame scheduler before open().
    void setService(UserManagementService *service);
    void setFrameScheduler(UserManagementService::FrameScheduler scheduler)
    {
        m_afterNextFrame = std::move(scheduler);
    }

    QObject *page() const { return m_page; }
    void setPage(QObject *page);
    QString groupText() const { return m_groupText; }
    void setGroupText(const QString &text);
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);
    QString addText() const { return m_addText; }
    void setAddText(const QString &text);

    QStringList groupNames() const;
    QString groupError() const;
    QAbstractItemModel *users() { return &m_users; }
    QStringList visibleUsers() const { return m_users.emails(); }
    QStringList selectedUsers() const;
    bool listShown() const;
    QString listMessage() const;
    bool loading() const;
    bool groupManageable() const;
    int selectedCount() const { return int(m_selected.size()); }
    bool menuEnabled() const;
    bool addEnabled() const;
    QString addError() const { return m_addError.value_or(QString()); }
    bool hasAddError() const { return m_addError.has_value(); }
    QString addHelpText() const;
    bool isOpen() const { return m_open; }

    // Opening: starts the background refresh and picks the first group.
    Q_INVOKABLE void open();
    // Closing: resets the service.
    Q_INVOKABLE void dispose();

    // An entry of the group selector was chosen.
    Q_INVOKABLE void chooseGroup(const QString &canonicalName);
    Q_INVOKABLE void toggleUser(const QString &email);
    Q_INVOKABLE void setUserSelected(const QString &email, bool selected);

    Q_INVOKABLE void addMembers();
    QCoro::Task<void> addMembersTask();
    Q_INVOKABLE void removeMembers();
    QCoro::Task<void> removeMembersTask();
    // Enter in the add field: adds when adding is possible.
    Q_INVOKABLE void submitAddField();

signals:
    void pageChanged();
    void groupTextChanged();
    void filterTextChanged();
    void addTextChanged();
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserManagementService *service() const;
    void onServiceChanged();
    void _updateSelectedGroup();
    void _updateUserSelectionAndFilterState();

    QPointer<UserManagementService> m_service;
    UserManagementService::FrameScheduler m_afterNextFrame;
    QPointer<QObject> m_page;
    QString m_groupText;
    QString m_filterText;
    QString m_addText;
    QStringList m_selected;
    std::optional<QString> m_addError;
    UserListModel m_users;
    bool m_open = false;
    bool m_disposed = false;
};

} // namespace vantra

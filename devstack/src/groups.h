// Groups of the organisation, their members and who may manage them; persisted in the profile's
// state folder.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace devstack {

struct Group {
    QString canonicalName;
    QStringList managers;
    QStringList members;
};

class GroupStore {
public:
    explicit GroupStore(const QString &dir);

    QList<Group> managedBy(const QString &email) const;
    QList<Group> memberOf(const QString &email) const;
    bool mayManage(const QString &email, const QString &group) const;
    QStringList members(const QString &group) const;
    // false when already a member / not a member.
    bool addMember(const QString &group, const QString &email);
    bool removeMember(const QString &group, const QString &email);
    void reset();

    static QList<Group> defaults();

private:
    Group *find(const QString &name);
    void load();
    void save() const;

    QString m_file;
    QList<Group> m_groups;
};

} // namespace devstack

/*
 * GroupStore keeps the groups in memory. It loads them from groups.json in the profile folder at
 * construction and writes the whole list back after each successful membership change. Defaults
 * apply when the file is missing, unreadable or yields no named group. Addresses are compared
 * case-insensitively and group names exactly. reset deletes the file and returns to the defaults
 * without writing.
 */
#include "groups.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace devstack {
namespace {

// addMember refuses a member once a group already holds this many.
constexpr qsizetype kMaxMembers = 10000;

bool containsAddress(const QStringList &list, const QString &email)
{
    return list.contains(email, Qt::CaseInsensitive);
}

} // namespace

GroupStore::GroupStore(const QString &dir)
    : m_file(dir + QStringLiteral("/groups.json"))
{
    // The folder is created here so that later saves can create the file.
    QDir().mkpath(dir);
    load();
}

QList<Group> GroupStore::defaults()
{
    // The demo address manages both default groups and is also listed among their members.
    const QString demo = QStringLiteral("demo@vantra.test");
    return {
        { QStringLiteral("Krisenstab Nord"), { demo },
            { demo, QStringLiteral("member@vantra.test"), QStringLiteral("anna.becker@vantra.test"),
                QStringLiteral("jonas.weber@vantra.test"), QStringLiteral("lea.hoffmann@vantra.test") } },
        { QStringLiteral("Lagezentrum Süd"), { demo },
            { demo, QStringLiteral("sms@vantra.test"), QStringLiteral("max.fischer@vantra.test") } },
    };
}

void GroupStore::load()
{
    // Defaults are set first, so any failure to read or parse the file leaves them in place.
    m_groups = defaults();
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // A file that is not valid JSON, or whose top level is not an array, gives an empty list and
    // so keeps the defaults.
    const QJsonArray list = QJsonDocument::fromJson(f.readAll()).array();
    QList<Group> stored;
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        Group g;
        g.canonicalName = o.value(QStringLiteral("canonicalName")).toString();
        for (const QJsonValue &m : o.value(QStringLiteral("managers")).toArray())
            g.managers.append(m.toString());
        for (const QJsonValue &m : o.value(QStringLiteral("members")).toArray())
            g.members.append(m.toString());
        // Entries without a name are dropped; non-text entries in the address lists become empty
        // texts.
        if (!g.canonicalName.isEmpty())
            stored.append(g);
    }
    // The stored groups replace the defaults only if at least one was read, so a file holding []
    // still gives the defaults.
    if (!stored.isEmpty())
        m_groups = stored;
}

void GroupStore::save() const
{
    QJsonArray list;
    for (const Group &g : m_groups) {
        list.append(QJsonObject {
            { QStringLiteral("canonicalName"), g.canonicalName },
            { QStringLiteral("managers"), QJsonArray::fromStringList(g.managers) },
            { QStringLiteral("members"), QJsonArray::fromStringList(g.members) },
        });
    }
    QSaveFile f(m_file);
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous file. If
    // open fails, the change stays in memory only and nothing is reported.
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(list).toJson());
        f.commit();
    }
}

Group *GroupStore::find(const QString &name)
{
    for (Group &g : m_groups) {
        if (g.canonicalName == name)
            return &g;
    }
    return nullptr;
}

QList<Group> GroupStore::managedBy(const QString &email) const
{
    QList<Group> out;
    for (const Group &g : m_groups) {
        if (containsAddress(g.managers, email))
            out.append(g);
    }
    return out;
}

QList<Group> GroupStore::memberOf(const QString &email) const
{
    QList<Group> out;
    for (const Group &g : m_groups) {
        // Managers count as members here, although members() returns only the members list.
        if (containsAddress(g.members, email) || containsAddress(g.managers, email))
            out.append(g);
    }
    return out;
}

bool GroupStore::mayManage(const QString &email, const QString &group) const
{
    for (const Group &g : m_groups) {
        // The first group with that exact name decides; no match means false.
        if (g.canonicalName == group)
            return containsAddress(g.managers, email);
    }
    return false;
}

QStringList GroupStore::members(const QString &group) const
{
    for (const Group &g : m_groups) {
        if (g.canonicalName == group)
            return g.members;
    }
    return {};
}

bool GroupStore::addMember(const QString &group, const QString &email)
{
    Group *g = find(group);
    // Refused for an unknown group, for an address already present in any letter case, and for a
    // full group. Accepted addresses are stored in lower case.
    if (!g || containsAddress(g->members, email) || g->members.size() >= kMaxMembers)
        return false;
    g->members.append(email.toLower());
    save();
    return true;
}

bool GroupStore::removeMember(const QString &group, const QString &email)
{
    Group *g = find(group);
    if (!g)
        return false;
    const qsizetype removed
        = g->members.removeIf([&](const QString &m) { return m.compare(email, Qt::CaseInsensitive) == 0; });
    if (removed == 0)
        return false;
    save();
    return true;
}

void GroupStore::reset()
{
    // Nothing is written here; the next change saves the defaults plus that change, and a restart
    // before then finds no file and loads the defaults.
    QFile::remove(m_file);
    m_groups = defaults();
}

} // namespace devstack

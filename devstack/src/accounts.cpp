/*
 * Stores each account's notification settings as one JSON file per lower-cased e-mail address
 * under an "accounts" folder, and a separate counter file for push subscriptions. Reads and writes
 * both go through normalise, which checks a document and rebuilds it with only the known keys.
 * settings falls back to built-in defaults when the file is missing, unreadable or invalid.
 * setSettings writes only a document that passes normalise, and writes it through QSaveFile so a
 * failed write leaves the old file. reset deletes every stored file, so all accounts return to
 * their defaults.
 */
#include "accounts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace devstack {
namespace {

// Each area block carries one mail/push choice for each of these six names; readArea requires all
// six, and areaBlock enables all six.
const char *const kTransitions[]
    = { "greenToYellow", "yellowToRed", "greenToRed", "redToYellow", "yellowToGreen", "redToGreen" };

// Bounds on the number of areas and on the length of names, which keep stored documents small.
constexpr int kMaxAreas = 1000;
constexpr int kMaxNameLength = 256;

QJsonObject choice(bool mail, bool push)
{
    return QJsonObject { { QStringLiteral("mail"), mail }, { QStringLiteral("push"), push } };
}

// A null area value is used for the home area block, which has no area name of its own.
QJsonObject areaBlock(const QJsonValue &area)
{
    QJsonObject o;
    o.insert(QStringLiteral("area"), area);
    for (const char *t : kTransitions)
        o.insert(QLatin1String(t), choice(true, true));
    return o;
}

std::optional<QJsonObject> readChoice(const QJsonValue &v, const QString &where, QString *error)
{
    const QJsonObject o = v.toObject();
    const QJsonValue mail = o.value(QStringLiteral("mail"));
    const QJsonValue push = o.value(QStringLiteral("push"));
    // The check is on v itself, because toObject on a non-object gives an empty object; a missing
    // or non-boolean flag fails, and any other keys are dropped because a new object is built.
    if (!v.isObject() || !mail.isBool() || !push.isBool()) {
        *error = where + QStringLiteral(" needs boolean \"mail\" and \"push\"");
        return std::nullopt;
    }
    return choice(mail.toBool(), push.toBool());
}

std::optional<QJsonObject> readArea(const QJsonValue &v, const QString &where, QString *error)
{
    if (!v.isObject()) {
        *error = where + QStringLiteral(" must be an object");
        return std::nullopt;
    }
    const QJsonObject o = v.toObject();
    const QJsonValue area = o.value(QStringLiteral("area"));
    // A missing area is treated like null and stored as null; numbers, arrays and objects are
    // rejected.
    if (!area.isNull() && !area.isUndefined() && !area.isString()) {
        *error = where + QStringLiteral(".area must be a text or null");
        return std::nullopt;
    }
    if (area.toString().size() > kMaxNameLength) {
        *error = where + QStringLiteral(".area is too long");
        return std::nullopt;
    }
    QJsonObject out;
    out.insert(QStringLiteral("area"), area.isString() ? area : QJsonValue());
    for (const char *t : kTransitions) {
        const auto c
            = readChoice(o.value(QLatin1String(t)), where + QLatin1Char('.') + QLatin1String(t), error);
        if (!c)
            return std::nullopt;
        out.insert(QLatin1String(t), *c);
    }
    return out;
}

} // namespace

bool isValidEmail(const QString &email)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^[A-Za-z0-9_%+-][A-Za-z0-9._%+-]{0,63}@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)"));
    // ".." is rejected anywhere in the address, because the pattern alone would allow two dots in
    // the local part.
    return email.size() <= 254 && !email.contains(QLatin1String("..")) && re.match(email).hasMatch();
}

AccountStore::AccountStore(const QString &dir, const QString &defaultHome)
    : m_dir(dir + QStringLiteral("/accounts"))
    , m_defaultHome(defaultHome)
{
    // The folder is created at construction, so later writes do not have to create it.
    QDir().mkpath(m_dir);
}

QString AccountStore::fileFor(const QString &email) const
{
    // Lower-casing makes addresses that differ only in letter case share one file.
    return m_dir + QLatin1Char('/') + email.toLower() + QStringLiteral(".json");
}

QJsonObject AccountStore::defaultSettings(const QString &home, const QStringList &areas)
{
    QJsonArray list;
    for (const QString &a : areas)
        list.append(areaBlock(a));
    QJsonObject subscriptions;
    subscriptions.insert(
        QStringLiteral("system"), QJsonObject { { QStringLiteral("systemMessages"), choice(true, true) } });
    subscriptions.insert(QStringLiteral("homeArea"), areaBlock(QJsonValue()));
    subscriptions.insert(QStringLiteral("areas"), list);
    QJsonObject doc;
    doc.insert(QStringLiteral("home"), home.isEmpty() ? QJsonValue() : QJsonValue(home));
    doc.insert(QStringLiteral("notificationSubscriptions"), subscriptions);
    return doc;
}

QJsonObject AccountStore::settings(const QString &email) const
{
    QFile f(fileFor(email));
    // A stored file is used only if it still passes normalise; a parse error or an invalid
    // document falls through to the defaults, and the error text is dropped.
    if (f.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        QString ignored;
        if (const auto stored = normalise(doc.object(), &ignored))
            return *stored;
    }
    // The defaults depend on the address, so fixture accounts start with different home and area
    // settings.
    const QString user = email.toLower();
    // The demo user has a home county and follows two more areas; one fixture user has no home yet.
    if (user == QLatin1String("demo@vantra.test"))
        return defaultSettings(m_defaultHome, { QStringLiteral("B:09"), QStringLiteral("L:DE") });
    if (user == QLatin1String("member@vantra.test"))
        return defaultSettings(QString(), {});
    return defaultSettings(m_defaultHome, {});
}

QString AccountStore::home(const QString &email) const
{
    // A null home gives an empty string.
    return settings(email).value(QStringLiteral("home")).toString();
}

std::optional<QJsonObject> AccountStore::normalise(const QJsonObject &doc, QString *error)
{
    const QJsonValue home = doc.value(QStringLiteral("home"));
    // The "home" key must be present: a missing key gives an undefined value, which is neither
    // text nor null and is rejected.
    if (!home.isString() && !home.isNull()) {
        *error = QStringLiteral("\"home\" must be a text or null");
        return std::nullopt;
    }
    if (home.toString().size() > kMaxNameLength) {
        *error = QStringLiteral("\"home\" is too long");
        return std::nullopt;
    }
    const QJsonValue subsValue = doc.value(QStringLiteral("notificationSubscriptions"));
    if (!subsValue.isObject()) {
        *error = QStringLiteral("\"notificationSubscriptions\" must be an object");
        return std::nullopt;
    }
    const QJsonObject subs = subsValue.toObject();
    const auto system
        = readChoice(subs.value(QStringLiteral("system")).toObject().value(QStringLiteral("systemMessages")),
            QStringLiteral("system.systemMessages"), error);
    if (!system)
        return std::nullopt;
    const auto homeArea = readArea(subs.value(QStringLiteral("homeArea")), QStringLiteral("homeArea"), error);
    if (!homeArea)
        return std::nullopt;
    QJsonArray areas;
    const QJsonValue areasValue = subs.value(QStringLiteral("areas"));
    // "areas" may be left out and then becomes an empty array, but if it is present it must be an
    // array.
    if (!areasValue.isUndefined() && !areasValue.isArray()) {
        *error = QStringLiteral("\"areas\" must be an array");
        return std::nullopt;
    }
    const QJsonArray given = areasValue.toArray();
    // The count is checked before any element is read, so an oversized array fails without
    // validating each block.
    if (given.size() > kMaxAreas) {
        *error = QStringLiteral("too many areas");
        return std::nullopt;
    }
    for (qsizetype i = 0; i < given.size(); ++i) {
        const auto block = readArea(given.at(i), QStringLiteral("areas[%1]").arg(i), error);
        if (!block)
            return std::nullopt;
        areas.append(*block);
    }
    // The output is rebuilt from validated parts only, so unknown keys in the input are never
    // stored or returned.
    QJsonObject outSubs;
    outSubs.insert(QStringLiteral("system"), QJsonObject { { QStringLiteral("systemMessages"), *system } });
    outSubs.insert(QStringLiteral("homeArea"), *homeArea);
    outSubs.insert(QStringLiteral("areas"), areas);
    QJsonObject out;
    out.insert(QStringLiteral("home"), home);
    out.insert(QStringLiteral("notificationSubscriptions"), outSubs);
    return out;
}

std::optional<QJsonObject> AccountStore::setSettings(
    const QString &email, const QByteArray &body, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // A body that parses as an array or a scalar is rejected here, because normalise needs an
    // object.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("body is not a JSON object");
        return std::nullopt;
    }
    const auto normal = normalise(doc.object(), error);
    if (!normal)
        return std::nullopt;
    // Nothing is written unless normalise succeeded, and commit() replaces the file only after a
    // complete write.
    QSaveFile f(fileFor(email));
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(*normal).toJson()) < 0 || !f.commit()) {
        *error = QStringLiteral("cannot store the settings");
        return std::nullopt;
    }
    return normal;
}

int AccountStore::pushSubscriptions(const QString &email) const
{
    QFile f(m_dir + QLatin1Char('/') + email.toLower() + QStringLiteral(".push"));
    if (f.open(QIODevice::ReadOnly))
        return f.readAll().trimmed().toInt();
    // With no counter file, the demo account, matched without regard to case, starts with one
    // subscription and every other account with none.
    return email.compare(QLatin1String("demo@vantra.test"), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

bool AccountStore::deletePushSubscriptions(const QString &email)
{
    // Returns false when the count is already 0; otherwise it stores "0" and returns true.
    if (pushSubscriptions(email) == 0)
        return false;
    QSaveFile f(m_dir + QLatin1Char('/') + email.toLower() + QStringLiteral(".push"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("0\n");
        f.commit();
    }
    return true;
}

void AccountStore::reset()
{
    QDir dir(m_dir);
    // Removing the folder also removes the push counter files, so push counts go back to their
    // built-in starting values.
    dir.removeRecursively();
    QDir().mkpath(m_dir);
}

} // namespace devstack

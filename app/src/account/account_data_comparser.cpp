/*
 * Converts the service's account settings JSON to and from AccountSettings. Reading goes through
 * small helpers that throw ShapeError at the first wrong type; parse catches it, logs the document
 * and returns none, so a partly read record never leaves this code. parseText first checks that
 * the bytes are a JSON object, then passes it to parse. Writing builds compact JSON by hand in one
 * byte array, escaping strings through QJsonDocument, which keeps a fixed key order instead of the
 * sorted order a QJsonObject would produce.
 */
#include "account_data_comparser.h"

#include "common/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <stdexcept>

namespace vantra {

namespace {

// A structural fault of the document; ends the whole parse.
struct ShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QJsonObject objectAt(const QJsonValue &value, const char *what)
{
    // A missing key reads as undefined and fails here too, with what naming the part, e.g. "system
    // is not an object".
    if (!value.isObject())
        throw ShapeError(std::string(what) + " is not an object");
    return value.toObject();
}

// Text or null; a missing key reads as null, as the service's own readers do.
std::optional<QString> optionalText(const QJsonValue &value, const char *what)
{
    // {"home":null} and {} read the same; a number, boolean, array or object throws.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw ShapeError(std::string(what) + " is neither a text nor null");
    return value.toString();
}

NotificationSettings readChoice(const QJsonValue &value, const char *what)
{
    const QJsonObject object = objectAt(value, what);
    const QJsonValue mail = object.value(QLatin1String("mail"));
    const QJsonValue push = object.value(QLatin1String("push"));
    // Both keys must be JSON booleans; a missing key or "mail":1 rejects the choice, so a
    // half-filled choice gets no default.
    if (!mail.isBool() || !push.isBool())
        throw ShapeError(std::string(what) + " needs boolean \"mail\" and \"push\"");
    return NotificationSettings(mail.toBool(), push.toBool());
}

AreaNotificationSettingsPtr readArea(const QJsonValue &value)
{
    const QJsonObject object = objectAt(value, "area object");
    // All six transitions are required, since readChoice throws on a missing key; the Choices
    // defaults are never used when reading.
    AreaNotificationSettings::Choices choices;
    choices.greenToYellow = readChoice(object.value(QLatin1String("greenToYellow")), "greenToYellow");
    choices.yellowToRed = readChoice(object.value(QLatin1String("yellowToRed")), "yellowToRed");
    choices.greenToRed = readChoice(object.value(QLatin1String("greenToRed")), "greenToRed");
    choices.redToYellow = readChoice(object.value(QLatin1String("redToYellow")), "redToYellow");
    choices.yellowToGreen = readChoice(object.value(QLatin1String("yellowToGreen")), "yellowToGreen");
    choices.redToGreen = readChoice(object.value(QLatin1String("redToGreen")), "redToGreen");
    return std::make_shared<AreaNotificationSettings>(
        optionalText(object.value(QLatin1String("area")), "area"), choices);
}

AccountSettings read(const QJsonValue &json)
{
    // Checks run in this order: document, home, notificationSubscriptions, system, homeArea, then
    // areas; the first failure ends the whole parse. The home-area block is accepted even when its
    // "area" is null.
    const QJsonObject document = objectAt(json, "document");
    std::optional<QString> home = optionalText(document.value(QLatin1String("home")), "home");
    const QJsonObject subscriptions
        = objectAt(document.value(QLatin1String("notificationSubscriptions")), "notificationSubscriptions");
    const QJsonObject system = objectAt(subscriptions.value(QLatin1String("system")), "system");
    SystemNotificationSettings systemSettings(
        readChoice(system.value(QLatin1String("systemMessages")), "systemMessages"));
    AreaNotificationSettingsPtr homeArea = readArea(subscriptions.value(QLatin1String("homeArea")));
    AccountSettings settings(std::move(home), systemSettings, std::move(homeArea));

    const QJsonValue areas = subscriptions.value(QLatin1String("areas"));
    // A missing or null "areas" gives a record without further areas, the same as an empty array.
    if (areas.isUndefined() || areas.isNull())
        return settings;
    if (!areas.isArray())
        throw ShapeError("areas is not an array");
    for (const QJsonValue &entry : areas.toArray()) {
        // readArea throws on a malformed entry, so one bad entry rejects the whole document, not
        // just that area.
        AreaNotificationSettingsPtr block = readArea(entry);
        // Blocks without an area cannot be addressed; a later one of the same name wins its place.
        if (block->strAreaCN)
            settings.putAreaNotificationSettings(*block->strAreaCN, block);
    }
    return settings;
}

void logFailure(const QString &input, const char *reason)
{
    logger().e(QStringLiteral("Failed to parse account settings :\r\n") + clipForLog(input),
        QString::fromUtf8(reason));
}

QString jsonText(const QJsonValue &value)
{
    // Objects and arrays are serialised directly; a QJsonDocument cannot hold a bare scalar.
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar: written inside an array, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // e.g. true becomes [true] (6 bytes), and mid(1, 4) leaves true.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// A JSON string literal with JSON's escaping.
QByteArray quoted(const QString &text)
{
    // e.g. a"b becomes ["a\"b"] (9 bytes), and mid(1, 7) leaves "a\"b" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

void writeChoice(QByteArray &out, const char *key, const NotificationSettings &choice)
{
    // Writes "key":{"mail":…,"push":…}; key is not escaped, and every caller passes a fixed plain
    // name.
    out += '"';
    out += key;
    out += "\":{\"mail\":";
    out += choice.mail ? "true" : "false";
    out += ",\"push\":";
    out += choice.push ? "true" : "false";
    out += '}';
}

void writeArea(QByteArray &out, const AreaNotificationSettings &area)
{
    out += "{\"area\":";
    // A missing name is written as null, which optionalText reads back as none, so compose and
    // parse agree on it.
    out += area.strAreaCN ? quoted(*area.strAreaCN) : QByteArray("null");
    out += ',';
    writeChoice(out, "greenToYellow", area.notificationSettingsGreenToYellow);
    out += ',';
    writeChoice(out, "yellowToRed", area.notificationSettingsYellowToRed);
    out += ',';
    writeChoice(out, "greenToRed", area.notificationSettingsGreenToRed);
    out += ',';
    writeChoice(out, "redToYellow", area.notificationSettingsRedToYellow);
    out += ',';
    writeChoice(out, "yellowToGreen", area.notificationSettingsYellowToGreen);
    out += ',';
    writeChoice(out, "redToGreen", area.notificationSettingsRedToGreen);
    out += '}';
}

} // namespace

std::optional<AccountSettings> AccountSettingsParser::parse(const QJsonValue &json)
{
    try {
        return read(json);
    } catch (const ShapeError &error) {
        // jsonText serialises the value again, so the log shows compact JSON rather than the text
        // as received.
        logFailure(jsonText(json), error.what());
        return std::nullopt;
    }
}

std::optional<AccountSettings> AccountSettingsParser::parseText(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Syntax errors and non-object documents are logged with the raw bytes under the same prefix
    // as structural faults.
    if (parseError.error != QJsonParseError::NoError) {
        logFailure(QString::fromUtf8(json), "not JSON");
        return std::nullopt;
    }
    if (!document.isObject()) {
        logFailure(QString::fromUtf8(json), "document is not an object");
        return std::nullopt;
    }
    return parse(document.object());
}

QByteArray AccountSettingsComposer::compose(const AccountSettings &settings)
{
    QByteArray out;
    // Only an initial reservation; the array grows as needed.
    out.reserve(512);
    out += "{\"home\":";
    out += settings.strHome ? quoted(*settings.strHome) : QByteArray("null");
    out += ",\"notificationSubscriptions\":{\"system\":{";
    writeChoice(out, "systemMessages", settings.systemNotificationSettings.systemMessages);
    out += "},\"homeArea\":";
    writeArea(out, *settings.homeAreaNotificationSettings);
    out += ",\"areas\":[";
    bool first = true;
    // Areas are written in the record's insertion order; the comma goes before every element but
    // the first, so an empty list writes "areas":[].
    for (const AreaNotificationSettingsPtr &area : settings.getAllAreaNotificationSettings()) {
        if (!first)
            out += ',';
        first = false;
        writeArea(out, *area);
    }
    // Closes the areas array, notificationSubscriptions and the document.
    out += "]}}";
    return out;
}

} // namespace vantra

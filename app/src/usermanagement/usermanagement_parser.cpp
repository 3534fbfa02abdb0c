/*
 * Turns group-management JSON answers into lists. A shared helper checks that the document is an
 * array of objects and collects one text member from each. The group and member parsers build
 * their results from it. On any other shape, the first problem found becomes the reason in an
 * error log entry together with the clipped document, and the caller gets nullopt or an empty
 * list.
 */
#include "usermanagement_parser.h"

#include "common/json_error_text.h"
#include "common/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vantra {

namespace {

// The text member `key` of every object of a JSON array; nullopt with a
// reason when the document has any other shape.
std::optional<QStringList> textMembers(const QString &json, QLatin1String key, QString *reason)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *reason = jsonParseErrorText(parseError);
        return std::nullopt;
    }
    if (!document.isArray()) {
        *reason = QStringLiteral("not an array");
        return std::nullopt;
    }
    QStringList values;
    const QJsonArray array = document.array();
    // Stops at the first bad element, so a partly valid array gives nothing rather than its valid
    // prefix. Example: [{"email":"a"},{"x":1}] fails with "element 1 has no text \"email\"".
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue entry = array.at(i);
        if (!entry.isObject()) {
            *reason = QStringLiteral("element %1 is not an object").arg(i);
            return std::nullopt;
        }
        const QJsonValue value = entry.toObject().value(key);
        if (!value.isString()) {
            *reason = QStringLiteral("element %1 has no text \"%2\"").arg(i).arg(key);
            return std::nullopt;
        }
        values << value.toString();
    }
    return values;
}

} // namespace

GroupList GroupParser::parse(const QString &json)
{
    // An empty array and a failure both give an empty list here; tryParse tells them apart.
    return tryParse(json).value_or(GroupList {});
}

std::optional<GroupList> GroupParser::tryParse(const QString &json)
{
    QString reason;
    const auto names = textMembers(json, QLatin1String("canonicalName"), &reason);
    if (!names) {
        logger().e(QStringLiteral("Failed to parse groups :\r\n") + clipForLog(json), reason);
        return std::nullopt;
    }
    GroupList groups;
    groups.reserve(names->size());
    for (const QString &name : *names)
        groups << Group { name };
    return groups;
}

QStringList GroupMemberParser::parse(const QString &json)
{
    QString reason;
    auto addresses = textMembers(json, QLatin1String("email"), &reason);
    if (!addresses) {
        logger().e(QStringLiteral("Failed to parse group members:\r\n") + clipForLog(json), reason);
        return {};
    }
    return *addresses;
}

} // namespace vantra

/*
 * Turns the JSON of a factor's signals into FactorSignalData objects. parse reads the shared
 * fields from the signal object and from its nested signalData object, then the fields of the
 * requested factor class. A field of the wrong JSON type throws SignalFormatError, which parse
 * catches and logs, returning nullptr so that one signal is skipped. A text over
 * DocumentLimits::maxTextLength throws SignalDocumentOutsized, and when that reaches parseList the
 * whole list is discarded. Display items are parsed one by one; a malformed item is dropped
 * without dropping its signal.
 */
#include "factor_signal_data_parser.h"

#include "common/logger.h"
#include "situation_data_parser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace vantra {

namespace {

QString checkedText(QString text)
{
    // Throws SignalDocumentOutsized rather than SignalFormatError; parseList catches exactly that
    // type.
    if (exceedsTextLimit(text))
        throw SignalDocumentOutsized(
            "a text of more than " + std::to_string(DocumentLimits::maxTextLength) + " characters");
    return text;
}

std::optional<QString> optionalString(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // A missing key and a JSON null both mean absent; any other non-text type is an error.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw SignalFormatError("not a text: " + key.toString().toStdString());
    return checkedText(value.toString());
}

// A date-time that does not read is an error of the signal, not a warning.
QDateTime optionalTime(const QJsonObject &object, QLatin1String key)
{
    // An absent or null key yields an invalid QDateTime, which the data classes read as absent; a
    // present text that does not parse throws.
    const auto text = optionalString(object, key);
    if (!text)
        return {};
    QDateTime time = parseIsoDateTime(QStringView(*text));
    if (!time.isValid())
        throw SignalFormatError("not a date-time: " + key.toString().toStdString());
    return time;
}

// JSON has one kind of number: 12 and 12.0 are the same measurement.
std::optional<double> optionalNumber(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // QJsonValue keeps every JSON number as a double, so isDouble also accepts whole numbers.
    if (!value.isDouble())
        throw SignalFormatError("not a number: " + key.toString().toStdString());
    return value.toDouble();
}

std::optional<qint64> optionalInteger(const QJsonObject &object, QLatin1String key)
{
    const auto number = optionalNumber(object, key);
    if (!number)
        return std::nullopt;
    // Rejects NaN, infinity, fractions and magnitudes above 9e15, a bound below 2^53 (about
    // 9.007e15), under which every whole number is exact as a double; for example 3.0 gives 3,
    // while 3.5 throws.
    if (!std::isfinite(*number) || std::trunc(*number) != *number || std::fabs(*number) > 9.0e15)
        throw SignalFormatError("not an integer: " + key.toString().toStdString());
    return qint64(*number);
}

} // namespace

std::optional<QStringList> getStringList(const QJsonValue &json)
{
    // Missing or null gives no list, unlike an empty array, which gives an empty list.
    if (json.isNull() || json.isUndefined())
        return std::nullopt;
    if (!json.isArray())
        throw SignalFormatError("not a list of texts");
    QStringList list;
    const QJsonArray array = json.toArray();
    list.reserve(array.size());
    for (const QJsonValue &item : array) {
        // A single non-text item rejects the whole list.
        if (!item.isString())
            throw SignalFormatError("not a list of texts");
        list.append(checkedText(item.toString()));
    }
    return list;
}

// An item lacking key or type gives nullopt without a log entry; a wrongly typed field is logged
// and also gives nullopt, so generateDisplayData simply skips the item. type is required but not
// kept.
std::optional<DisplayData> DisplayDataParser::parse(const QJsonValue &json)
{
    try {
        if (!json.isObject())
            throw SignalFormatError("display data is not an object");
        const QJsonObject object = json.toObject();
        const auto key = optionalString(object, QLatin1String("key"));
        const auto type = optionalString(object, QLatin1String("type"));
        if (!key || !type)
            return std::nullopt;
        const QJsonValue value = object.value(QLatin1String("value"));
        // A text value is checked only for its length; the value is kept as the raw JSON value of
        // any type, and stays undefined when the key is missing.
        if (value.isString())
            (void)checkedText(value.toString());
        return DisplayData { *key, value };
    } catch (const SignalFormatError &) {
        logger().e(QStringLiteral("Failed to parse displaydata:\r\n") + clipForLog(encodeJson(json)));
        return std::nullopt;
    }
}

QList<DisplayData> generateDisplayData(const QJsonValue &json)
{
    QList<DisplayData> list;
    // Missing or null displayData gives an empty list; a non-array throws, which drops the whole
    // signal in parse.
    if (json.isNull() || json.isUndefined())
        return list;
    if (!json.isArray())
        throw SignalFormatError("display data is not a list");
    for (const QJsonValue &item : json.toArray()) {
        if (auto data = DisplayDataParser::parse(item))
            list.append(std::move(*data));
    }
    return list;
}

std::optional<FactorSignalDataList> FactorSignalDataParser::parseList(
    FactorClass factorClass, const QJsonArray &items)
{
    FactorSignalDataList list;
    try {
        for (const QJsonValue &item : items) {
            // Items for which parse returns nullptr are skipped; the rest keep their order.
            if (auto signal = parse(factorClass, item))
                list.append(std::move(signal));
        }
    } catch (const SignalDocumentOutsized &error) {
        logger().e(QStringLiteral("Failed to parse signals: ") + QString::fromUtf8(error.what()));
        // Signals already parsed are discarded too: one oversized text empties the whole result.
        return std::nullopt;
    }
    return list;
}

FactorSignalDataPtr FactorSignalDataParser::parse(FactorClass factorClass, const QJsonValue &json)
{
    // A factorGroup yields no signal, whatever the JSON.
    if (factorClass == FactorClass::factorGroup)
        return nullptr;
    try {
        if (!json.isObject())
            throw SignalFormatError("signal is not an object");
        const QJsonObject object = json.toObject();
        const auto connectorId = optionalString(object, QLatin1String("signalConnectorId"));
        const auto signalId = optionalString(object, QLatin1String("signalId"));
        const auto signalType = optionalString(object, QLatin1String("signalType"));
        const QDateTime creationTime = optionalTime(object, QLatin1String("creationTime"));
        const QDateTime lastUpdateTime = optionalTime(object, QLatin1String("lastUpdateTime"));
        const QDateTime retirementTime = optionalTime(object, QLatin1String("retirementTime"));
        QList<DisplayData> displayData = generateDisplayData(object.value(QLatin1String("displayData")));
        const QJsonValue dataValue = object.value(QLatin1String("signalData"));
        // A missing or null signalData becomes an empty object through toObject, so every field
        // read from it is absent.
        if (!dataValue.isUndefined() && !dataValue.isNull() && !dataValue.isObject())
            throw SignalFormatError("signalData is not an object");
        const QJsonObject data = dataValue.toObject();
        const auto subtype = optionalString(data, QLatin1String("subtype"));
        const auto id = optionalString(data, QLatin1String("id"));
        const auto displayTitle = optionalString(data, QLatin1String("displayTitle"));

        std::shared_ptr<FactorSignalData> signal;
        switch (factorClass) {
        case FactorClass::measurement: {
            auto measurement = std::make_shared<FactorSignalDataMeasurement>();
            measurement->value = optionalNumber(data, QLatin1String("value"));
            measurement->unit = optionalString(data, QLatin1String("unit"));
            signal = measurement;
            break;
        }
        case FactorClass::state: {
            auto state = std::make_shared<FactorSignalDataState>();
            state->state = optionalString(data, QLatin1String("state"));
            state->displayState = optionalString(data, QLatin1String("displayState"));
            signal = state;
            break;
        }
        case FactorClass::event: {
            auto event = std::make_shared<FactorSignalDataEvent>();
            event->categories = getStringList(data.value(QLatin1String("categories")));
            // impact must be a whole number; a fractional value makes the whole event a format
            // error.
            event->impact = optionalInteger(data, QLatin1String("impact"));
            event->displayImpact = optionalString(data, QLatin1String("displayImpact"));
            // Checked, not kept.
            (void)getStringList(data.value(QLatin1String("locations")));
            event->displayLocation = optionalString(data, QLatin1String("displayLocation"));
            event->startTime = optionalTime(data, QLatin1String("startTime"));
            event->endTime = optionalTime(data, QLatin1String("endTime"));
            signal = event;
            break;
        }
        case FactorClass::factorGroup:
            return nullptr;
        }
        // Every field is read and validated before this point, so a throw never leaves a partly
        // filled signal to be returned.
        signal->signalConnectorId = connectorId;
        signal->signalId = signalId;
        signal->signalType = signalType;
        signal->subtype = subtype;
        signal->id = id;
        signal->displayTitle = displayTitle;
        signal->displayData = std::move(displayData);
        signal->creationTime = creationTime;
        signal->lastUpdateTime = lastUpdateTime;
        signal->retirementTime = retirementTime;
        return signal;
    } catch (const SignalFormatError &) {
        // The JSON is shortened by clipForLog before logging; the caller moves on to the next
        // item.
        logger().e(QStringLiteral("Failed to parse ") + FactorClasses::text(factorClass)
            + QStringLiteral(":\r\n") + clipForLog(encodeJson(json)));
        return nullptr;
    }
}

} // namespace vantra

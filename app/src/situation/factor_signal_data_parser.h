#pragma once

#include "app_export.h"
#include "factor_signal_data.h"

#include <QJsonArray>
#include <QJsonValue>
#include <optional>

namespace vantra {

// One signal object to the record kind of the factor class; nullptr when it
// cannot be read (logged) and always for factor groups (not logged).
class APP_EXPORT FactorSignalDataParser {
public:
    // Throws SignalDocumentOutsized for a text beyond DocumentLimits: the
    // whole document is unreadable then, not only this signal.
    static FactorSignalDataPtr parse(FactorClass factorClass, const QJsonValue &json);
    // The signals of a document's array in order, or none (logged in one line)
    // when the document is beyond DocumentLimits.
    static std::optional<FactorSignalDataList> parseList(FactorClass factorClass, const QJsonArray &items);
};

// One display object: nullptr when "key" or "type" is missing (silently) or a
// value has the wrong type (logged).
class APP_EXPORT DisplayDataParser {
public:
    static std::optional<DisplayData> parse(const QJsonValue &json);
};

// The display list: null gives an empty list; anything but an array is an
// error (DisplayListError).
APP_EXPORT QList<DisplayData> generateDisplayData(const QJsonValue &json);
// null gives none; otherwise every element must be a text (StringListError).
APP_EXPORT std::optional<QStringList> getStringList(const QJsonValue &json);

class APP_EXPORT SignalFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class APP_EXPORT SignalDocumentOutsized : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vantra

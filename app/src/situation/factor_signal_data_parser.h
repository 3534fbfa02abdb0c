#pragma once

#include "app_export.h"
#include "factor_signal_data.h"

#include <QJsonValue>
#include <optional>

namespace vantra {

// One signal object to the record kind of the factor class; nullptr when it
// cannot be read (logged) and always for factor groups (not logged).
class APP_EXPORT FactorSignalDataParser {
public:
    static FactorSignalDataPtr parse(FactorClass factorClass, const QJsonValue &json);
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

} // namespace vantra

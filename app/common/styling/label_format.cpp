/*
 * Turns values into display text with the user's date and number formats. fromSystemService reads
 * those formats once the system service is ready and otherwise keeps the struct's defaults.
 * formatLabel chooses a rendering by the variant's type and then adds the optional prefix and
 * suffix.
 */
#include "label_format.h"

#include "src/system/system_service.h"

#include <QDateTime>

namespace vantra {

LabelFormats LabelFormats::fromSystemService()
{
    LabelFormats formats;
    if (auto *service = SystemService::instanceIfReady()) {
        formats.dateFormat = service->getDateFormat();
        formats.decimal = service->getDecimalFormat();
    }
    return formats;
}

QString formatNumber(double value, const QLocale &locale)
{
    // At most three fraction digits, no trailing zeros.
    QString text = locale.toString(value, 'f', 3);
    const QString point = locale.decimalPoint();
    // The guard keeps zeros of the integer part; for example, 2.5 gives "2.500" then "2.5", and
    // 3.0 gives "3.000", "3." and finally "3".
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

QString formatIndexValue(double value, const QLocale &locale)
{
    return locale.toString(value, 'f', 2);
}

QString formatLabel(const QVariant &value, const std::optional<QString> &strPrefix,
    const std::optional<QString> &strSuffix, bool bSuffixParenthesis, const LabelFormats &formats)
{
    QString valueText;
    bool isText = false;
    switch (value.typeId()) {
    case QMetaType::QString:
        valueText = value.toString();
        isText = true;
        break;
    case QMetaType::QDateTime: {
        const QDateTime local = value.toDateTime().toLocalTime();
        // The C locale keeps any month or day names in the pattern untranslated; the time of day
        // is always appended.
        valueText = QLocale::c().toString(local, formats.dateFormat + QStringLiteral(" HH:mm:ss"));
        break;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer type goes through toLongLong and gets the decimal locale's digit grouping.
        valueText = formats.decimal.toString(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        valueText = formatNumber(value.toDouble(), formats.decimal);
        break;
    default:
        // Other types use QVariant's own conversion, e.g. a bool becomes "true".
        valueText = value.toString();
        break;
    }
    // Prefix and suffix are left out where they equal the value itself.
    const bool prefixIsValue = isText && strPrefix && *strPrefix == valueText;
    const bool suffixIsValue = isText && strSuffix && *strSuffix == valueText;
    QString result;
    if (strPrefix && !prefixIsValue)
        result += *strPrefix + QLatin1Char(' ');
    result += valueText;
    if (strSuffix && !suffixIsValue)
        result += bSuffixParenthesis ? QStringLiteral(" (") + *strSuffix + QLatin1Char(')')
                                     : QLatin1Char(' ') + *strSuffix;
    return result;
}

} // namespace vantra

#pragma once

#include "app_export.h"

#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

namespace vantra {

// The user's formats, as the local preferences give them.
struct LabelFormats {
    QString dateFormat = QStringLiteral("yyyy-MM-dd");
    QLocale decimal = QLocale(QLocale::English, QLocale::UnitedStates);

    static LabelFormats fromSystemService(); // defaults when the service is not up yet
};

APP_EXPORT QString formatNumber(double value, const QLocale &locale);
// A situation index as the cards and the map show it: always two decimals.
APP_EXPORT QString formatIndexValue(double value, const QLocale &locale);
APP_EXPORT QString formatLabel(const QVariant &value, const std::optional<QString> &strPrefix = std::nullopt,
    const std::optional<QString> &strSuffix = std::nullopt, bool bSuffixParenthesis = false,
    const LabelFormats &formats = LabelFormats::fromSystemService());

} // namespace vantra

// German and English texts of the dev stack's service answers (area kinds, country and state
// names, factor names, signal texts). The service answers in the language of the "locale" query.
#pragma once

#include <QString>

namespace devstack {

enum class Lang { De, En };

// "de-DE" (or any German tag) gives German, everything else English.
Lang langFromLocale(const QString &locale);

inline const char *pick(Lang lang, const char *de, const char *en)
{
    return lang == Lang::De ? de : en;
}

inline QString tr2(Lang lang, const char *de, const char *en)
{
    return QString::fromUtf8(pick(lang, de, en));
}

// Country name by alpha-2 code; null when the code is not one of Germany's neighbours.
QString countryName(const QString &code, Lang lang);
// English name of a German state or Bavarian regional council where it differs; the name otherwise.
QString englishRegionName(const QString &germanName);
// English word for an official kind of area (BEZ); the German word when no translation is known.
QString englishKind(const QString &bez);

} // namespace devstack

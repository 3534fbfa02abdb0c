/*
 * Turns a locale tag into a language and gives country names by alpha-2 code as well as English
 * names for German regions and official area kinds. Country names come from a fixed table of ten
 * codes. Region and kind names are looked up in static hashes that fall back to the German word
 * when no English one is listed.
 */
#include "texts.h"

#include <QHash>

namespace devstack {

// Only the first two letters count, case-insensitively: "de", "de-AT" and "DE_ch" give German; an
// empty locale gives English.
Lang langFromLocale(const QString &locale)
{
    return locale.startsWith(QLatin1String("de"), Qt::CaseInsensitive) ? Lang::De : Lang::En;
}

// Compares the code case-sensitively with each table row in turn, so "de" finds nothing; unknown
// codes give a null QString.
QString countryName(const QString &code, Lang lang)
{
    struct Name {
        const char *code, *de, *en;
    };
    static const Name names[] = {
        { "DE", "Deutschland", "Germany" },
        { "AT", "Österreich", "Austria" },
        { "BE", "Belgien", "Belgium" },
        { "CH", "Schweiz", "Switzerland" },
        { "CZ", "Tschechien", "Czechia" },
        { "DK", "Dänemark", "Denmark" },
        { "FR", "Frankreich", "France" },
        { "LU", "Luxemburg", "Luxembourg" },
        { "NL", "Niederlande", "Netherlands" },
        { "PL", "Polen", "Poland" },
    };
    for (const Name &n : names) {
        if (code == QLatin1String(n.code))
            return tr2(lang, n.de, n.en);
    }
    return QString();
}

// Names missing from the table, including states whose English name is the same, come back
// unchanged.
QString englishRegionName(const QString &germanName)
{
    // Built on the first call and shared by later ones, as function-local statics are.
    static const QHash<QString, QString> names = {
        { QStringLiteral("Bayern"), QStringLiteral("Bavaria") },
        { QStringLiteral("Hessen"), QStringLiteral("Hesse") },
        { QStringLiteral("Niedersachsen"), QStringLiteral("Lower Saxony") },
        { QStringLiteral("Nordrhein-Westfalen"), QStringLiteral("North Rhine-Westphalia") },
        { QStringLiteral("Rheinland-Pfalz"), QStringLiteral("Rhineland-Palatinate") },
        { QStringLiteral("Sachsen"), QStringLiteral("Saxony") },
        { QStringLiteral("Sachsen-Anhalt"), QStringLiteral("Saxony-Anhalt") },
        { QStringLiteral("Thüringen"), QStringLiteral("Thuringia") },
        { QStringLiteral("Mecklenburg-Vorpommern"), QStringLiteral("Mecklenburg-Western Pomerania") },
        { QStringLiteral("Oberbayern"), QStringLiteral("Upper Bavaria") },
        { QStringLiteral("Niederbayern"), QStringLiteral("Lower Bavaria") },
        { QStringLiteral("Oberpfalz"), QStringLiteral("Upper Palatinate") },
        { QStringLiteral("Oberfranken"), QStringLiteral("Upper Franconia") },
        { QStringLiteral("Mittelfranken"), QStringLiteral("Middle Franconia") },
        { QStringLiteral("Unterfranken"), QStringLiteral("Lower Franconia") },
        { QStringLiteral("Schwaben"), QStringLiteral("Swabia") },
    };
    return names.value(germanName, germanName);
}

// Exact, case-sensitive look-up: a kind not in the table, or spelt differently, is returned as
// given; "Amt" is listed and kept as is.
QString englishKind(const QString &bez)
{
    static const QHash<QString, QString> kinds = {
        { QStringLiteral("Regierungsbezirk"), QStringLiteral("government region") },
        { QStringLiteral("Landkreis"), QStringLiteral("district") },
        { QStringLiteral("Kreis"), QStringLiteral("district") },
        { QStringLiteral("Kreisfreie Stadt"), QStringLiteral("urban district") },
        { QStringLiteral("Stadtkreis"), QStringLiteral("urban district") },
        { QStringLiteral("Regionalverband"), QStringLiteral("regional association") },
        { QStringLiteral("Samtgemeinde"), QStringLiteral("joint municipality") },
        { QStringLiteral("Verbandsgemeinde"), QStringLiteral("collective municipality") },
        { QStringLiteral("Verwaltungsgemeinschaft"), QStringLiteral("administrative community") },
        { QStringLiteral("Verwaltungsverband"), QStringLiteral("administrative association") },
        { QStringLiteral("Gemeindeverwaltungsverband"),
            QStringLiteral("municipal administrative association") },
        { QStringLiteral("Erfüllende Gemeinde"), QStringLiteral("lead municipality") },
        { QStringLiteral("Amt"), QStringLiteral("Amt") },
    };
    return kinds.value(bez, bez);
}

} // namespace devstack

/*
 * Builds the list of areas a named profile serves. loadTable reads a tab-separated table into
 * AreaDef records, deriving display and search names through applyDisplayNames; makeProfile then
 * selects from that table for the demo and stress profiles, or returns a hand-built test profile
 * that ignores the table. Each profile's list goes through linkAreas, which drops neighbours
 * outside the profile and rebuilds children from parent links, so both lists name only served
 * areas. The test profile also carries a fixed level per area and one raw malformed record.
 */
#include "area_catalog.h"

#include <QFile>
#include <QHash>
#include <QSet>

namespace devstack {
namespace {

// Matching is exact and case-sensitive. No text maps to FreeText, so table rows can never be
// free-text areas; an unknown type yields nullopt, which loadTable reports as an unreadable
// record.
std::optional<AreaType> typeFromText(const QString &text)
{
    if (text == QLatin1String("country"))
        return AreaType::Country;
    if (text == QLatin1String("state"))
        return AreaType::State;
    if (text == QLatin1String("district"))
        return AreaType::District;
    if (text == QLatin1String("county"))
        return AreaType::County;
    if (text == QLatin1String("collective"))
        return AreaType::Collective;
    if (text == QLatin1String("municipality"))
        return AreaType::Municipality;
    return std::nullopt;
}

// Free-text areas get their display names as given, not through applyDisplayNames, and use the
// same text as name and search name.
AreaDef freeText(
    const char *cn, const char *searchName, const char *de, const char *en, double lat, double lon)
{
    AreaDef a;
    a.cn = QString::fromUtf8(cn);
    a.type = AreaType::FreeText;
    a.name = QString::fromUtf8(searchName);
    a.searchName = a.name;
    a.displayDe = QString::fromUtf8(de);
    a.displayEn = QString::fromUtf8(en);
    a.lat = lat;
    a.lon = lon;
    return a;
}

// Children and neighbours restricted to the areas the profile serves.
void linkAreas(QList<AreaDef> &areas)
{
    // Maps each cn to its position; if a cn occurred twice, the later position would win.
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < areas.size(); ++i)
        index.insert(areas[i].cn, i);
    for (AreaDef &a : areas) {
        // Children are cleared first so a repeated call rebuilds them instead of appending
        // duplicates.
        a.children.clear();
        QStringList kept;
        for (const QString &n : a.neighbors) {
            if (index.contains(n))
                kept.append(n);
        }
        a.neighbors = kept;
    }
    // Child order follows the order of areas in the list. An area whose parent is not served
    // appears in no children list; in the test profile, L:DE gets B:09 and K:09184 gets its three
    // municipalities.
    for (const AreaDef &a : std::as_const(areas)) {
        if (!a.parent.isEmpty() && index.contains(a.parent))
            areas[index.value(a.parent)].children.append(a.cn);
    }
}

QList<AreaDef> demoFreeTextAreas()
{
    return {
        freeText("F:allgaeu", "Allgäu", "Allgäu", "Allgäu", 47.65, 10.35),
        freeText("F:ruhrgebiet", "Ruhrgebiet", "Ruhrgebiet", "Ruhr area", 51.47, 7.20),
        freeText("F:metropolregion-muenchen", "Metropolregion München", "Metropolregion München",
            "Munich Metropolitan Region", 48.20, 11.60),
        freeText("F:altstadt-lehel", "Altstadt-Lehel", "Altstadt-Lehel", "Altstadt-Lehel", 48.1374, 11.5850),
        freeText("F:schwabing-freimann", "Schwabing-Freimann", "Schwabing-Freimann", "Schwabing-Freimann",
            48.1800, 11.6050),
    };
}

// Display and search names come from applyDisplayNames; the neighbours given here are pruned later
// by linkAreas.
AreaDef official(const char *cn, AreaType type, const char *name, const char *bez, const char *parent,
    QStringList neighbors, double lat, double lon)
{
    AreaDef a;
    a.cn = QString::fromUtf8(cn);
    a.type = type;
    a.name = QString::fromUtf8(name);
    a.bez = QString::fromUtf8(bez);
    a.parent = QString::fromUtf8(parent);
    a.neighbors = std::move(neighbors);
    a.lat = lat;
    a.lon = lon;
    AreaCatalog::applyDisplayNames(a);
    return a;
}

Profile testProfile()
{
    Profile p;
    p.name = QStringLiteral("test");
    p.fixedValues = true;
    p.defaultHome = QStringLiteral("K:09162");
    using T = AreaType;
    p.areas = {
        official("L:DE", T::Country, "Deutschland", "Bundesrepublik", "", { QStringLiteral("L:AT") }, 51.16,
            10.45),
        official("L:AT", T::Country, "Austria", "", "", { QStringLiteral("L:DE") }, 47.58, 14.55),
        official("B:09", T::State, "Bayern", "Freistaat", "L:DE", {}, 48.74, 11.82),
        official("RP:091", T::District, "Oberbayern", "Regierungsbezirk", "B:09", {}, 48.03, 11.68),
        official("K:09162", T::County, "München", "Kreisfreie Stadt", "RP:091", { QStringLiteral("K:09184") },
            48.149, 11.548),
        official("K:09184", T::County, "München", "Landkreis", "RP:091", { QStringLiteral("K:09162") },
            48.008, 11.649),
        official("G:09162000", T::Municipality, "München", "Stadt", "K:09162",
            { QStringLiteral("G:09184119"), QStringLiteral("G:09184130") }, 48.149, 11.548),
        official("G:09184119", T::Municipality, "Garching b. München", "Stadt", "K:09184",
            { QStringLiteral("G:09162000"), QStringLiteral("G:09184130"), QStringLiteral("G:09184149") },
            48.26, 11.63),
        official("G:09184130", T::Municipality, "Ismaning", "Gemeinde", "K:09184",
            { QStringLiteral("G:09162000"), QStringLiteral("G:09184119") }, 48.22, 11.68),
        official("G:09184149", T::Municipality, "Unterschleißheim", "Stadt", "K:09184",
            { QStringLiteral("G:09184119") }, 48.28, 11.57),
        freeText("F:altstadt-lehel", "Altstadt-Lehel", "Altstadt-Lehel", "Altstadt-Lehel", 48.1374, 11.5850),
        freeText("F:atlantis", "Atlantis", "Atlantis", "Atlantis", 0, 0),
    };
    // Links are built before the levels are set; the levels refer to areas by cn only.
    linkAreas(p.areas);
    // One level between 0 and 1 for each of the twelve areas listed above.
    p.levels = {
        { QStringLiteral("L:DE"), 0.30 },
        { QStringLiteral("L:AT"), 0.20 },
        { QStringLiteral("B:09"), 0.35 },
        { QStringLiteral("RP:091"), 0.40 },
        { QStringLiteral("K:09162"), 0.55 },
        { QStringLiteral("K:09184"), 0.25 },
        { QStringLiteral("G:09162000"), 0.75 },
        { QStringLiteral("G:09184119"), 0.15 },
        { QStringLiteral("G:09184130"), 0.05 },
        { QStringLiteral("G:09184149"), 0.45 },
        { QStringLiteral("F:altstadt-lehel"), 0.60 },
        { QStringLiteral("F:atlantis"), 0.30 },
    };
    // A threshold given as text: readers must replace this record by a placeholder.
    p.malformedArea = QByteArrayLiteral(
        R"({"canonicalName":"K:09999","location":{"displayName":"Fehlerkreis","searchName":"K:09999"},)"
        R"("statusThresholdYellow":"0.4","statusThresholdRed":0.7,"children":[],"neighbors":[],)"
        R"("statusValue":0.5,"factor":"K:09999.root"})");
    // Both names refer to areas that this profile serves.
    p.malformedAfter = QStringLiteral("K:09184");
    p.malformedFactorArea = QStringLiteral("K:09162");
    return p;
}

} // namespace

void AreaCatalog::applyDisplayNames(AreaDef &a)
{
    // Every type except FreeText searches by its cn; FreeText overrides this with its name below.
    a.searchName = a.cn;
    switch (a.type) {
    case AreaType::Country: {
        // Skips the two-character prefix, so "L:DE" gives "DE"; a null name from countryName falls
        // back to the official name.
        const QString code = a.cn.mid(2);
        const QString de = countryName(code, Lang::De);
        a.displayDe = de.isNull() ? a.name : de;
        const QString en = countryName(code, Lang::En);
        a.displayEn = en.isNull() ? a.name : en;
        break;
    }
    case AreaType::State:
        a.displayDe = a.name;
        a.displayEn = englishRegionName(a.name);
        break;
    case AreaType::District:
    case AreaType::County:
    case AreaType::Collective:
        // The kind is appended in parentheses when present, e.g. K:09184 with name München and bez
        // Landkreis gives "München (Landkreis)"; the English form translates both parts.
        a.displayDe = a.bez.isEmpty() ? a.name : a.name + QStringLiteral(" (") + a.bez + QLatin1Char(')');
        a.displayEn = a.bez.isEmpty()
            ? englishRegionName(a.name)
            : englishRegionName(a.name) + QStringLiteral(" (") + englishKind(a.bez) + QLatin1Char(')');
        break;
    case AreaType::Municipality:
        a.displayDe = a.name;
        a.displayEn = a.name;
        break;
    case AreaType::FreeText:
        a.searchName = a.name;
        break;
    }
}

std::optional<QList<AreaDef>> AreaCatalog::loadTable(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the area table %1").arg(path);
        return std::nullopt;
    }
    QList<AreaDef> areas;
    const QList<QByteArray> lines = file.readAll().split('\n');
    int lineNo = 0;
    for (const QByteArray &raw : lines) {
        ++lineNo;
        QByteArray line = raw;
        // Strips the carriage return of Windows line endings, so blank CRLF lines are skipped too.
        if (line.endsWith('\r'))
            line.chop(1);
        if (lineNo == 1 || line.isEmpty())
            continue;
        // Fields in order: cn, type, name, bez, parent, comma-separated neighbours, latitude,
        // longitude.
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 8) {
            *error = QStringLiteral("%1:%2: expected 8 fields").arg(path).arg(lineNo);
            return std::nullopt;
        }
        const auto type = typeFromText(QString::fromUtf8(f[1]));
        bool latOk = false, lonOk = false;
        AreaDef a;
        a.cn = QString::fromUtf8(f[0]);
        a.name = QString::fromUtf8(f[2]);
        a.bez = QString::fromUtf8(f[3]);
        a.parent = QString::fromUtf8(f[4]);
        // An empty field is left as an empty list, because splitting an empty string would give
        // one empty neighbour.
        if (!f[5].isEmpty())
            a.neighbors = QString::fromUtf8(f[5]).split(QLatin1Char(','));
        a.lat = f[6].toDouble(&latOk);
        a.lon = f[7].toDouble(&lonOk);
        if (!type || a.cn.isEmpty() || !latOk || !lonOk) {
            *error = QStringLiteral("%1:%2: unreadable record").arg(path).arg(lineNo);
            return std::nullopt;
        }
        a.type = *type;
        applyDisplayNames(a);
        areas.append(std::move(a));
    }
    return areas;
}

std::optional<Profile> AreaCatalog::makeProfile(
    const QString &name, const QList<AreaDef> &table, QString *error)
{
    // The test profile is returned before the table check, so it works with an empty table.
    if (name == QLatin1String("test"))
        return testProfile();
    if (name != QLatin1String("demo") && name != QLatin1String("stress")) {
        *error = QStringLiteral("unknown profile %1 (demo, stress or test)").arg(name);
        return std::nullopt;
    }
    if (table.isEmpty()) {
        *error = QStringLiteral("the %1 profile needs the area table").arg(name);
        return std::nullopt;
    }
    Profile p;
    p.name = name;
    // The stress profile serves only the table's municipalities, without free-text areas.
    if (name == QLatin1String("stress")) {
        // Every municipality of Germany.
        p.defaultHome = QStringLiteral("G:09162000");
        for (const AreaDef &a : table) {
            if (a.type == AreaType::Municipality)
                p.areas.append(a);
        }
    } else {
        // The country and its neighbours, all states, councils and counties, and in detail the home
        // county with the counties around it and one county of another state with collectives.
        p.defaultHome = QStringLiteral("K:09162");
        // The detail set starts with the home county and K:03355, then gains the home county's
        // neighbours as listed in the table.
        QSet<QString> detailCounties { p.defaultHome, QStringLiteral("K:03355") };
        for (const AreaDef &a : table) {
            if (a.cn == p.defaultHome)
                detailCounties.unite(QSet<QString>(a.neighbors.cbegin(), a.neighbors.cend()));
        }
        QHash<QString, QString> parentOf;
        for (const AreaDef &a : table)
            parentOf.insert(a.cn, a.parent);
        // Walks up parent links until a cn starting with "K:" is found, e.g. a municipality under
        // K:09162 yields K:09162; when no county lies above, the walk ends at the empty string.
        const auto countyOf = [&](QString cn) {
            while (!cn.isEmpty() && !cn.startsWith(QLatin1String("K:")))
                cn = parentOf.value(cn);
            return cn;
        };
        for (const AreaDef &a : table) {
            // All areas other than municipalities and collectives are kept; those two types are
            // kept only when their county is in the detail set.
            const bool detail = a.type == AreaType::Municipality || a.type == AreaType::Collective;
            if (!detail || detailCounties.contains(countyOf(a.cn)))
                p.areas.append(a);
        }
        p.areas.append(demoFreeTextAreas());
    }
    linkAreas(p.areas);
    return p;
}

} // namespace devstack

// The areas a profile serves: read from the area table (devstack/data/areas_de.tsv) for the demo
// and stress profiles, hand-made for the test profile (see README.md).
#pragma once

#include "texts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace devstack {

enum class AreaType { Country, State, District, County, Collective, Municipality, FreeText };

struct AreaDef {
    QString cn;
    AreaType type = AreaType::FreeText;
    QString name; // official short name (GEN)
    QString bez; // official kind (BEZ)
    QString parent;
    QStringList neighbors;
    QStringList children; // filled by the profile: only areas the profile serves
    double lat = 0;
    double lon = 0;
    QString displayDe;
    QString displayEn;
    QString searchName;

    const QString &displayName(Lang lang) const { return lang == Lang::De ? displayDe : displayEn; }
};

// Leaf values of a test-profile area: the area's level plus a fixed offset per leaf factor.
struct FixedArea {
    QString cn;
    double level = 0;
};

struct Profile {
    QString name;
    QList<AreaDef> areas;
    QString defaultHome; // home area of the fixture users that have one
    // Test profile only: one unreadable area record, served right after the area `malformedAfter`,
    // and one unreadable factor below the weather group of `malformedFactorArea`.
    QByteArray malformedArea;
    QString malformedAfter;
    QString malformedFactorArea;
    bool fixedValues = false; // test profile: leaf values from levels, no simulated history
    QList<FixedArea> levels;
};

class AreaCatalog {
public:
    // The table as the geodata tool writes it; error set and nullopt when unreadable.
    static std::optional<QList<AreaDef>> loadTable(const QString &path, QString *error);
    // "demo" and "stress" need the table, "test" does not.
    static std::optional<Profile> makeProfile(
        const QString &name, const QList<AreaDef> &table, QString *error);
    // Names shown for an area of the table, per language.
    static void applyDisplayNames(AreaDef &area);
};

} // namespace devstack

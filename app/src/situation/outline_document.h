#pragma once

#include "app_export.h"
#include "situation_data.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vantra {

// A fill that could not be completed (document unreadable, key missing, bad centre).
class APP_EXPORT GeoInformationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One outline document: key → {"geometry", "center"}. Parsing checks the
// whole document and reads every entry's centre and plain outline; an
// entry's outline as a JSON object is built when asked for, one shared
// QJsonObject per key, so areas filled again and again keep the same object
// (and views their caches).
class APP_EXPORT OutlineDocument : public GeometrySource {
public:
    struct Entry {
        QJsonObject geometry; // empty when the entry has none
        LatLng center;
    };

    // An entry's outline as plain coordinates, read straight from the
    // document (no JSON objects in between): what the map draws.
    struct Outline {
        struct Polygon {
            std::vector<LatLng> outer;
            std::vector<std::vector<LatLng>> holes; // empty rings left out
        };
        std::vector<Polygon> polygons;
    };
    using OutlinePtr = std::shared_ptr<const Outline>;

    // GeoInformationError unless json is a JSON object. The document keeps
    // the bytes (shared, not copied).
    static std::shared_ptr<OutlineDocument> parse(const QByteArray &json);
    ~OutlineDocument() override;

    qsizetype size() const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    // GeoInformationError for a missing key or a "center" that is not two
    // floating-point numbers.
    Entry entry(const QString &key) const;
    // The entry's centre alone (same errors as entry()).
    LatLng center(const QString &key) const;
    // The entry's outline as a shared object, built on first use; empty when
    // the key is missing or the entry has none.
    QJsonObject geometry(const QString &key) const override;
    bool hasGeometry(const QString &key) const override;

    // Whether geometry is the object entry() handed out for the key.
    bool handedOut(const QString &key, const QJsonObject &geometry) const;
    // The outline of the key's entry when geometry is the object entry()
    // handed out for it. Null when the key is missing,
    // geometry is another object, or the geometry is not a "Polygon" or
    // "MultiPolygon" whose positions are all pairs of numbers (readers of
    // the JSON object decide what to do with those).
    OutlinePtr outline(const QString &key, const QJsonObject &geometry) const;
    // The outline of the key's entry, on any thread (while others use the
    // document too); null as above.
    OutlinePtr read(const QString &key) const;

private:
    OutlineDocument();
    struct Data;
    std::unique_ptr<Data> d;
};

using OutlineDocumentPtr = std::shared_ptr<const OutlineDocument>;

} // namespace vantra

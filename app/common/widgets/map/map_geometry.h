#pragma once

#include "app_export.h"

#include <QColor>
#include <QList>
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace vantra {

// A position on the globe (WGS 84 degrees).
struct GeoCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoCoordinate &) const = default;
};

// A point of the Web Mercator plane, normalised: the world spans 0..1 in x
// (west to east) and y (north to south).
struct MapPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MapPoint &) const = default;
};

struct MapBounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return !(minX <= maxX && minY <= maxY); }
    void extend(const MapPoint &p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    bool intersects(const MapBounds &o) const
    {
        return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
    }
    double width() const { return maxX - minX; }
};

// EPSG:3857 on the normalised plane; a zoom level z shows the world 256 · 2^z
// pixels wide.
namespace WebMercator {
inline constexpr double maxLatitude = 85.05112877980659;
APP_EXPORT MapPoint project(const GeoCoordinate &coordinate);
APP_EXPORT GeoCoordinate unproject(const MapPoint &point);
inline double worldSize(double zoom)
{
    return 256.0 * std::exp2(zoom);
}
} // namespace WebMercator

// Triangles covering a polygon with holes, by ear clipping. points holds the
// rings one after the other (not closed: the last point is not the first
// again); ring r spans [ringStarts[r], ringStarts[r + 1]); ring 0 is the
// outer ring. Returns three point indices per triangle.
APP_EXPORT std::vector<uint32_t> triangulatePolygon(
    std::span<const MapPoint> points, std::span<const uint32_t> ringStarts);

// Simplifies a closed ring (not repeating its first point) so that no point
// is farther than tolerance from the result (Douglas-Peucker). Keeps at least
// three points unless the ring is smaller than the tolerance (then none).
APP_EXPORT std::vector<MapPoint> simplifyRing(std::span<const MapPoint> ring, double tolerance);

// Clears the upper halves of the AVX registers when the processor has them.
// Some libraries in this process (the QML runtime among them) leave them set;
// until something clears them, every switch between the SSE code built here
// and the math and string functions' AVX code stalls: projecting a state's
// outlines took 10 ms instead of 0.6. Called where the map's numeric work
// starts, on whichever thread it runs.
APP_EXPORT void clearUpperVectorState();

// One polygon of a map layer, projected once: rings on the Mercator plane,
// triangles of its area, the miter direction of every ring point (for
// outlines of any width) and its bounds. Immutable once built (levels of
// detail are added on the GUI thread only), shared by every layer and view
// that shows it.
class APP_EXPORT MapShape {
public:
    // Rings, triangles and miters at one level of detail.
    struct Level {
        // Projected rings without repeated points; empty when the outer ring
        // has fewer than three distinct points.
        std::vector<MapPoint> points;
        std::vector<uint32_t> ringStarts;
        std::vector<uint32_t> triangles;
        // Per point: offset direction across the outline, scaled so that both
        // neighbouring edges keep their distance (limited at sharp corners).
        std::vector<MapPoint> miters;
    };

    // The rings are projected, not kept: whoever has them keeps them.
    MapShape(const std::vector<GeoCoordinate> &outer, const std::vector<std::vector<GeoCoordinate>> &holes);
    ~MapShape();
    MapShape(const MapShape &) = delete;
    MapShape &operator=(const MapShape &) = delete;

    // Full detail.
    const Level &full() const { return m_full; }
    const std::vector<MapPoint> &points() const { return m_full.points; }
    const std::vector<uint32_t> &ringStarts() const { return m_full.ringStarts; }
    qsizetype ringCount() const { return qsizetype(m_full.ringStarts.size()) - 1; }
    const std::vector<uint32_t> &triangles() const { return m_full.triangles; }
    const std::vector<MapPoint> &miters() const { return m_full.miters; }
    // The detail a zoom level needs: points closer than a quarter unit at the
    // zoom's whole level are merged. Built on first use; GUI thread only.
    const Level &levelFor(double zoom) const;

    const MapBounds &bounds() const { return m_bounds; }
    // Centroid of the outer ring's area (the mean of its points when it has no area).
    const MapPoint &centroid() const { return m_centroid; }
    // Where the label goes: the point farthest inside (holes count as
    // outside), found once with the shape, and its distance from the
    // outline (0 for a shape without area).
    const MapPoint &labelPoint() const { return m_labelPoint; }
    double labelDistance() const { return m_labelDistance; }

private:
    static constexpr int levelCount = 16; // whole zoom levels 0..15; above: full detail
    static void build(Level &level);
    void placeLabel();

    Level m_full;
    // Made on the first question for a level: most shapes are never drawn at every level.
    struct Levels {
        std::unique_ptr<Level> owned[levelCount];
        const Level *forZoom[levelCount] = {};
    };
    mutable std::unique_ptr<Levels> m_levels;
    MapBounds m_bounds;
    MapPoint m_centroid;
    MapPoint m_labelPoint;
    double m_labelDistance = 0;
};

using MapShapePtr = std::shared_ptr<const MapShape>;

// A polygon as a layer draws it.
struct MapPolygon {
    MapShapePtr shape;
    QColor fillColor;
    QColor borderColor;
    double borderWidth = 0;
    QString label;
    // Shown whatever room there is (made smaller or wrapped, kept in view).
    bool keepLabel = false;
};

} // namespace vantra

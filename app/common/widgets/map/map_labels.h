#pragma once

#include "app_export.h"
#include "map_geometry.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

namespace vantra {

// A point well inside a polygon and its distance from the nearest edge.
struct LabelPole {
    MapPoint point;
    double distance = 0; // negative: no point inside was found
};

// The pole of inaccessibility: the point inside the polygon (holes are
// outside) farthest from its outline, found to within precision by
// subdividing cells of the bounding box, the most promising cell first.
// points and ringStarts as for triangulatePolygon. With `within`, only
// points inside that box count (the box's edges act as outline too).
APP_EXPORT LabelPole poleOfInaccessibility(std::span<const MapPoint> points,
    std::span<const uint32_t> ringStarts, double precision, const MapBounds *within = nullptr);

// Distance from p to the polygon's outline, positive inside, negative
// outside (in a hole too).
APP_EXPORT double signedDistance(
    const MapPoint &p, std::span<const MapPoint> points, std::span<const uint32_t> ringStarts);

// A label as it is drawn: its lines and the factor on the map's label font.
struct LabelLayout {
    QStringList lines;
    double scale = 1;
    QSizeF size; // in item units, before the two units of room around it
    bool fits = true;
};

// Measures one line of text at the map's label font size (scale 1).
using LabelMeasure = std::function<double(const QString &line)>;

// Lays out a label that must be shown where `room` units of width are
// available: as one line when it fits, else wrapped onto two lines at a
// space, else both made smaller, down to minScale (then it is shown
// anyway, not fitting). lineHeight is the height of a line at scale 1.
APP_EXPORT LabelLayout fitLabel(
    const QString &text, double room, const LabelMeasure &measure, double lineHeight, double minScale);

// Where a label that must stay visible goes (plane coordinates): at the
// pole when that is inside `visible` (the view, less half the label's size
// at every edge); otherwise at the point of `visible` nearest to the pole
// when that lies inside the polygon, else at the visible point of the
// polygon farthest from its outline and the view's edge, and when no part
// of the polygon is visible at the nearest point of `visible`.
APP_EXPORT MapPoint keptLabelPoint(
    const MapShape::Level &level, const MapPoint &pole, const MapBounds &visible, double precision);

} // namespace vantra

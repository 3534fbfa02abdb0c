/*
 * Finds where and how a polygon's label fits: a signed distance from a point to a multi-ring
 * outline, a search for the interior point farthest from every edge, a size and line split for the
 * text, and the point for a kept label whose pole is out of view. signedDistance is the inner call
 * of the pole search, and keptLabelPoint falls back to that search limited to the visible
 * rectangle. Points are one flat array; ringStarts holds each ring's first index plus a final end
 * index, so it has one entry more than there are rings. The first ring, starting at index 0, is
 * taken as the outer one.
 */
#include "map_labels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <queue>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTRA_MAP_SSE2 1
#endif

namespace vantra {

namespace {

// Projects p onto ab with parameter t: t <= 0 keeps a, t > 1 takes b, and otherwise the point
// between them. A zero-length segment skips the projection. Example: a=(0,0), b=(2,0), p=(3,1)
// gives t=1.5, so b is used and the result is 1+1=2.
double segmentDistanceSquared(double px, double py, const MapPoint &a, const MapPoint &b)
{
    double x = a.x;
    double y = a.y;
    double dx = b.x - x;
    double dy = b.y - y;
    if (dx != 0 || dy != 0) {
        const double t = ((px - x) * dx + (py - y) * dy) / (dx * dx + dy * dy);
        if (t > 1) {
            x = b.x;
            y = b.y;
        } else if (t > 0) {
            x += dx * t;
            y += dy * t;
        }
    }
    dx = px - x;
    dy = py - y;
    return dx * dx + dy * dy;
}

// A square of the pole search. No point in it lies farther than half a diagonal from the centre,
// so best is an upper bound for the whole cell.
struct Cell {
    double x;
    double y;
    double half; // half the cell's side
    double distance; // at the centre
    double best; // the most any point of the cell can have
};

} // namespace

// Even-odd ray casting over all rings, so a hole flips a point back outside. The result is the
// distance to the nearest edge, positive inside and negative outside. It is minus infinity when no
// ring has two points.
double signedDistance(
    const MapPoint &p, std::span<const MapPoint> points, std::span<const uint32_t> ringStarts)
{
    bool inside = false;
    double nearest = std::numeric_limits<double>::infinity();
    const auto edge = [&](const MapPoint &a, const MapPoint &b) {
        // The && skips the division unless the edge spans p.y, so horizontal edges never divide by
        // zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
        nearest = std::min(nearest, segmentDistanceSquared(p.x, p.y, a, b));
    };
#ifdef VANTRA_MAP_SSE2
    // Two edges at a time, each lane with the very operations of the scalar
    // code (selects instead of branches): the same result to the last bit,
    // in about half the time. The label search asks this hundreds of times a shape.
    const __m128d px = _mm_set1_pd(p.x);
    const __m128d py = _mm_set1_pd(p.y);
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1);
    __m128d nearestPair = _mm_set1_pd(nearest);
    // Pair crossings are counted here and folded into inside by their parity after the loop.
    int crossings = 0;
    const auto select = [](__m128d mask, __m128d yes, __m128d no) {
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    };
#endif
    for (size_t r = 0; r + 1 < ringStarts.size(); ++r) {
        const uint32_t begin = ringStarts[r];
        const uint32_t end = ringStarts[r + 1];
        // A ring of fewer than two points has no edge.
        if (end - begin < 2)
            continue;
        // Edges from each point back to the one before it, the first from the last.
        edge(points[begin], points[end - 1]);
        uint32_t i = begin + 1;
#ifdef VANTRA_MAP_SSE2
        // Handles edges (i, i-1) and (i+1, i) together. Each load reads a point's x and y as one
        // pair of doubles.
        for (; i + 1 < end; i += 2) {
            const __m128d a0 = _mm_loadu_pd(&points[i].x);
            const __m128d a1 = _mm_loadu_pd(&points[i + 1].x);
            const __m128d b0 = _mm_loadu_pd(&points[i - 1].x);
            const __m128d ax = _mm_unpacklo_pd(a0, a1);
            const __m128d ay = _mm_unpackhi_pd(a0, a1);
            // The second edge's earlier point is points[i], so a0 fills the second lane of b.
            const __m128d bx = _mm_unpacklo_pd(b0, a0);
            const __m128d by = _mm_unpackhi_pd(b0, a0);
            // Crossings of the ray to the east (a division by zero only where the edge does not span p.y).
            const __m128d spans = _mm_xor_pd(_mm_cmpgt_pd(ay, py), _mm_cmpgt_pd(by, py));
            const __m128d crossX = _mm_add_pd(
                _mm_div_pd(_mm_mul_pd(_mm_sub_pd(bx, ax), _mm_sub_pd(py, ay)), _mm_sub_pd(by, ay)), ax);
            // movemask gives one bit per lane, and the next line adds the set bits.
            const int crossed = _mm_movemask_pd(_mm_and_pd(spans, _mm_cmplt_pd(px, crossX)));
            crossings += (crossed & 1) + (crossed >> 1);
            // The nearest point of the segment, as segmentDistanceSquared finds it.
            const __m128d dx = _mm_sub_pd(bx, ax);
            const __m128d dy = _mm_sub_pd(by, ay);
            // Mirrors the scalar zero-length check. A zero-length edge makes t NaN, but this mask
            // keeps it out of both selects, so a is used.
            const __m128d length = _mm_or_pd(_mm_cmpneq_pd(dx, zero), _mm_cmpneq_pd(dy, zero));
            const __m128d t = _mm_div_pd(
                _mm_add_pd(_mm_mul_pd(_mm_sub_pd(px, ax), dx), _mm_mul_pd(_mm_sub_pd(py, ay), dy)),
                _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
            const __m128d beyond = _mm_and_pd(length, _mm_cmpgt_pd(t, one));
            const __m128d within = _mm_andnot_pd(beyond, _mm_and_pd(length, _mm_cmpgt_pd(t, zero)));
            const __m128d x = select(beyond, bx, select(within, _mm_add_pd(ax, _mm_mul_pd(dx, t)), ax));
            const __m128d y = select(beyond, by, select(within, _mm_add_pd(ay, _mm_mul_pd(dy, t)), ay));
            const __m128d ex = _mm_sub_pd(px, x);
            const __m128d ey = _mm_sub_pd(py, y);
            nearestPair = _mm_min_pd(nearestPair, _mm_add_pd(_mm_mul_pd(ex, ex), _mm_mul_pd(ey, ey)));
        }
#endif
        // Takes the odd last edge of a ring, and every edge when SSE2 is absent.
        for (; i < end; ++i)
            edge(points[i], points[i - 1]);
    }
#ifdef VANTRA_MAP_SSE2
    if (crossings % 2)
        inside = !inside;
    // Folds both lanes into the scalar minimum.
    nearest = std::min(
        { nearest, _mm_cvtsd_f64(nearestPair), _mm_cvtsd_f64(_mm_unpackhi_pd(nearestPair, nearestPair)) });
#endif
    if (!std::isfinite(nearest))
        return -std::numeric_limits<double>::infinity();
    return (inside ? 1 : -1) * std::sqrt(nearest);
}

// Best-first subdivision: cells sit in a max-heap by their bound, and the best centre seen is
// kept. A cell is split into quarters until its bound cannot beat that centre by more than
// precision. With within, the box is clipped and distances are capped by the rectangle's edges, so
// the result stays inside it. Returns minus infinity for an outer ring under three points or an
// empty clipped box.
LabelPole poleOfInaccessibility(std::span<const MapPoint> points, std::span<const uint32_t> ringStarts,
    double precision, const MapBounds *within)
{
    if (ringStarts.size() < 2 || ringStarts[1] < 3)
        return { {}, -std::numeric_limits<double>::infinity() };
    MapBounds box;
    for (uint32_t i = 0; i < ringStarts[1]; ++i)
        box.extend(points[i]);
    if (within) {
        box.minX = std::max(box.minX, within->minX);
        box.minY = std::max(box.minY, within->minY);
        box.maxX = std::min(box.maxX, within->maxX);
        box.maxY = std::min(box.maxY, within->maxY);
        if (box.isEmpty())
            return { {}, -std::numeric_limits<double>::infinity() };
    }
    const auto distanceAt = [&](double x, double y) {
        double d = signedDistance({ x, y }, points, ringStarts);
        if (within)
            d = std::min({ d, x - within->minX, within->maxX - x, y - within->minY, within->maxY - y });
        return d;
    };
    const auto cell = [&](double x, double y, double half) {
        const double d = distanceAt(x, y);
        return Cell { x, y, half, d, d + half * std::numbers::sqrt2 };
    };
    const double width = box.maxX - box.minX;
    const double height = box.maxY - box.minY;
    // A flat box has no area to search, so its corner is taken as it is.
    if (width <= 0 || height <= 0) {
        const MapPoint corner { box.minX, box.minY };
        return { corner, distanceAt(corner.x, corner.y) };
    }
    // Square cells as wide as the box is narrow; for long thin boxes fewer,
    // larger ones (cells are split where it matters).
    const double size = std::max(std::min(width, height), std::max(width, height) / 64);
    // A billionth of the cell size is the lowest precision, so a zero precision still ends the
    // splitting.
    precision = std::max(precision, size * 1e-9);

    const auto lessPromising = [](const Cell &a, const Cell &b) { return a.best < b.best; };
    std::priority_queue<Cell, std::vector<Cell>, decltype(lessPromising)> queue(lessPromising);
    const double half = size / 2;
    // The last column or row may reach past the box edge. Its cells are still scored by their
    // distance.
    for (double x = box.minX; x < box.maxX; x += size) {
        for (double y = box.minY; y < box.maxY; y += size)
            queue.push(cell(x + half, y + half, half));
    }

    // First guesses: the centroid of the outer ring (often right for convex
    // shapes) and the middle of the box.
    Cell best = cell(box.minX + width / 2, box.minY + height / 2, 0);
    {
        double area = 0;
        double cx = 0;
        double cy = 0;
        const MapPoint &origin = points[0];
        // Shoelace centroid taken relative to points[0]; f is twice a signed triangle area.
        // Dividing by 3 * area cancels the factor and the sign.
        for (uint32_t i = 0, j = ringStarts[1] - 1; i < ringStarts[1]; j = i++) {
            const double ax = points[j].x - origin.x, ay = points[j].y - origin.y;
            const double bx = points[i].x - origin.x, by = points[i].y - origin.y;
            const double f = ax * by - bx * ay;
            area += f;
            cx += (ax + bx) * f;
            cy += (ay + by) * f;
        }
        if (area != 0) {
            const Cell centroid = cell(origin.x + cx / (3 * area), origin.y + cy / (3 * area), 0);
            if (centroid.distance > best.distance)
                best = centroid;
        }
    }

    // Bounded for outlines that are not simple polygons.
    for (int probes = 0; !queue.empty() && probes < 100'000; ++probes) {
        const Cell current = queue.top();
        queue.pop();
        if (current.distance > best.distance)
            best = current;
        // This cell cannot beat best by more than precision, so it is not split.
        if (current.best - best.distance <= precision)
            continue;
        const double h = current.half / 2;
        queue.push(cell(current.x - h, current.y - h, h));
        queue.push(cell(current.x + h, current.y - h, h));
        queue.push(cell(current.x - h, current.y + h, h));
        queue.push(cell(current.x + h, current.y + h, h));
    }
    return { { best.x, best.y }, best.distance };
}

LabelLayout fitLabel(
    const QString &text, double room, const LabelMeasure &measure, double lineHeight, double minScale)
{
    // Two lines split at the space that makes the longer one shortest.
    QStringList wrapped;
    double wrappedWidth = std::numeric_limits<double>::infinity();
    // A space at index 0 is skipped. Halves left empty by runs of spaces are skipped below.
    for (qsizetype i = text.indexOf(QLatin1Char(' ')); i > 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
        const QString first = text.left(i).trimmed();
        const QString second = text.mid(i + 1).trimmed();
        if (first.isEmpty() || second.isEmpty())
            continue;
        const double width = std::max(measure(first), measure(second));
        if (width < wrappedWidth) {
            wrappedWidth = width;
            wrapped = { first, second };
        }
    }
    const double oneLine = measure(text);
    const auto layout = [&](double scale, bool wrap, bool fits) {
        return wrap
            ? LabelLayout { wrapped, scale, QSizeF(wrappedWidth * scale, 2 * lineHeight * scale), fits }
            : LabelLayout { { text }, scale, QSizeF(oneLine * scale, lineHeight * scale), fits };
    };
    const auto fitsAt = [room](double width) { return width + 2 < room; };
    // The largest size at which it fits, one line before two at each size.
    constexpr double step = 0.125;
    // The tolerance lets a minScale reached by repeated subtraction, such as 0.625, still be
    // tried.
    for (double scale = 1; scale >= minScale - 1e-9; scale -= step) {
        if (fitsAt(oneLine * scale))
            return layout(scale, false, true);
        if (!wrapped.isEmpty() && fitsAt(wrappedWidth * scale))
            return layout(scale, true, true);
    }
    // Nothing fits, so the text is given at minScale, wrapped if any split exists, with fits
    // false.
    return layout(minScale, !wrapped.isEmpty(), false);
}

// Keeps the pole when it is visible. Otherwise the pole is clamped to the visible rectangle and
// used if that point lies inside the shape. Failing that, a pole is searched within the view, with
// the clamped point as the last resort.
MapPoint keptLabelPoint(
    const MapShape::Level &level, const MapPoint &pole, const MapBounds &visible, double precision)
{
    const auto inVisible = [&visible](const MapPoint &p) {
        return p.x >= visible.minX && p.x <= visible.maxX && p.y >= visible.minY && p.y <= visible.maxY;
    };
    if (inVisible(pole))
        return pole;
    const MapPoint clamped { std::clamp(pole.x, visible.minX, visible.maxX),
        std::clamp(pole.y, visible.minY, visible.maxY) };
    // Without points, the clamped point is taken without a test.
    if (level.points.empty() || signedDistance(clamped, level.points, level.ringStarts) > 0)
        return clamped;
    const LabelPole inside = poleOfInaccessibility(level.points, level.ringStarts, precision, &visible);
    return inside.distance > 0 ? inside.point : clamped;
}

} // namespace vantra

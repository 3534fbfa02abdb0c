/*
 * Turns geographic polygons into Web Mercator geometry ready to draw: projected rings, fill
 * triangles, outline miter offsets, bounds, a centroid and a label point. MapShape packs the outer
 * ring and its holes into one point array, with ringStarts marking where each ring begins. build()
 * then triangulates that array with the ear clipper and computes a miter for each point.
 * levelFor() creates simplified copies for each whole zoom level on demand and caches them; when
 * simplifying saves little, it reuses the full level.
 */
#include "map_geometry.h"

#include "map_labels.h"

#include <algorithm>
#include <numbers>

namespace vantra {

void clearUpperVectorState()
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // Also checks that the system saves the AVX registers.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        __asm__ volatile("vzeroupper");
#endif
}

// --- Web Mercator ---

MapPoint WebMercator::project(const GeoCoordinate &coordinate)
{
    // Clamping keeps the sine away from ±1, where the logarithm diverges. Latitude 0 and longitude
    // 0 map to (0.5, 0.5); x runs from 0 at -180° to 1 at 180°, and y grows southward.
    const double latitude = std::clamp(coordinate.latitude, -maxLatitude, maxLatitude);
    const double sine = std::sin(latitude * std::numbers::pi / 180.0);
    return { (coordinate.longitude + 180.0) / 360.0,
        0.5 - std::log((1.0 + sine) / (1.0 - sine)) / (4.0 * std::numbers::pi) };
}

GeoCoordinate WebMercator::unproject(const MapPoint &point)
{
    // The inverse of project: y = 0 gives atan(sinh(π)), about 85.05°, and y = 0.5 gives 0°.
    const double n = std::numbers::pi * (1.0 - 2.0 * point.y);
    return { std::atan(std::sinh(n)) * 180.0 / std::numbers::pi, point.x * 360.0 - 180.0 };
}

// --- triangulation ---

namespace {

// Ear clipping on a circular list of ring points. Holes are joined to the
// outer ring by bridges (a cut from a hole point to a visible outer point,
// walked in both directions), which leaves one ring to clip.
class EarClipper {
public:
    // index refers to the caller's points array, so duplicated bridge nodes still name real points
    // in the triangles.
    struct Node {
        uint32_t index;
        double x;
        double y;
        Node *prev = nullptr;
        Node *next = nullptr;
    };

    EarClipper(std::span<const MapPoint> points, std::span<const uint32_t> ringStarts)
        : m_points(points)
    {
        // Nodes link to each other by raw pointers into m_pool, so the pool must never reallocate.
        // The reservation covers one node per point plus two per hole bridge, and any new
        // push_back needs room within it.
        m_pool.reserve(points.size() + 2 * ringStarts.size() + 2);
        Node *outer = linkRing(ringStarts[0], ringStarts[1], true);
        if (!outer || outer->next == outer->prev)
            return;
        std::vector<Node *> holes;
        for (size_t r = 1; r + 1 < ringStarts.size(); ++r) {
            Node *hole = linkRing(ringStarts[r], ringStarts[r + 1], false);
            // Holes with fewer than three points are ignored. Each kept hole is represented by its
            // easternmost node.
            if (hole && hole->next != hole->prev)
                holes.push_back(rightmost(hole));
        }
        // From east to west, so that every bridge meets the ring as it is by then.
        std::sort(holes.begin(), holes.end(), [](const Node *a, const Node *b) { return a->x > b->x; });
        for (Node *hole : holes) {
            // A hole that gets no bridge stays out of the ring and is filled over.
            if (Node *bridge = findBridge(hole, outer))
                outer = split(bridge, hole);
        }
        clip(outer);
    }

    std::vector<uint32_t> takeTriangles() { return std::move(m_triangles); }

private:
    static double cross(const Node *a, const Node *b, const Node *c)
    {
        // Positive when a, b, c turn counter-clockwise in the plane's x/y axes. On the positively
        // oriented ring this marks a convex corner; a negative value marks a reflex one.
        return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
    }
    static bool sameSpot(const Node *a, const Node *b) { return a->x == b->x && a->y == b->y; }
    static bool inTriangle(const Node *a, const Node *b, const Node *c, const Node *p)
    {
        // Points on the boundary count as inside. The test expects a, b, c in positive order.
        return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
    }

    Node *insert(uint32_t index, double x, double y, Node *last)
    {
        m_pool.push_back(Node { index, x, y });
        Node *node = &m_pool.back();
        // With no previous node, the new one forms a one-node loop. Otherwise it goes after last,
        // so successive calls build the ring in call order and return its newest node.
        if (!last) {
            node->prev = node->next = node;
        } else {
            node->next = last->next;
            node->prev = last;
            last->next->prev = node;
            last->next = node;
        }
        return node;
    }

    static void remove(Node *node)
    {
        // The removed node keeps its own prev and next; filter() relies on this to step back to
        // the live predecessor.
        node->next->prev = node->prev;
        node->prev->next = node->next;
    }

    // The ring as a circular list, turned so that its area is positive
    // (outer ring) or negative (hole).
    Node *linkRing(uint32_t begin, uint32_t end, bool positive)
    {
        if (end - begin < 3)
            return nullptr;
        double area = 0;
        // Shoelace sum, which is twice the signed area. The square (0,0),(1,0),(1,1),(0,1) gives
        // 2, so it is linked in order as an outer ring and reversed as a hole.
        for (uint32_t i = begin, j = end - 1; i < end; j = i++)
            area += (m_points[j].x * m_points[i].y - m_points[i].x * m_points[j].y);
        Node *last = nullptr;
        if ((area > 0) == positive) {
            for (uint32_t i = begin; i < end; ++i)
                last = insert(i, m_points[i].x, m_points[i].y, last);
        } else {
            for (uint32_t i = end; i-- > begin;)
                last = insert(i, m_points[i].x, m_points[i].y, last);
        }
        return last;
    }

    static Node *rightmost(Node *start)
    {
        Node *best = start;
        for (Node *p = start->next; p != start; p = p->next) {
            if (p->x > best->x || (p->x == best->x && p->y < best->y))
                best = p;
        }
        return best;
    }

    // An outer point that sees hole point m: the ray from m to the east meets
    // the nearest edge; its eastern end is visible unless reflex points lie in
    // the triangle between, then the one at the smallest angle to the ray is.
    static Node *findBridge(const Node *m, Node *outer)
    {
        double nearest = std::numeric_limits<double>::infinity();
        Node *candidate = nullptr;
        Node *p = outer;
        do {
            const Node *a = p;
            const Node *b = p->next;
            // An outer point lying exactly on the ray is itself a candidate.
            if (a->y == m->y && a->x >= m->x && a->x < nearest) {
                nearest = a->x;
                candidate = p;
            } else if (((a->y < m->y && m->y < b->y) || (b->y < m->y && m->y < a->y))) {
                const double x = a->x + (m->y - a->y) * (b->x - a->x) / (b->y - a->y);
                if (x >= m->x && x < nearest) {
                    nearest = x;
                    candidate = a->x > b->x ? p : p->next;
                }
            }
            p = p->next;
        } while (p != outer);
        if (!candidate)
            return nullptr;
        // The ray hit an outer point exactly, and that point is the bridge.
        if (candidate->y == m->y && candidate->x == nearest)
            return candidate;
        const Node hit { 0, nearest, m->y };
        Node *best = candidate;
        double bestTangent = std::numeric_limits<double>::infinity();
        p = outer;
        do {
            // Only reflex outer points lying between the hole point and the candidate in x can
            // block the view.
            if (p != candidate && p->x >= m->x && p->x <= candidate->x && cross(p->prev, p, p->next) < 0) {
                // The corner order is chosen so that the triangle is passed in positive
                // orientation.
                const bool inside = m->y < candidate->y ? inTriangle(m, &hit, candidate, p)
                                                        : inTriangle(m, candidate, &hit, p);
                if (inside && !sameSpot(p, m)) {
                    const double dx = p->x - m->x;
                    // The smallest angle to the ray wins, measured as the tangent |dy|/dx. A point
                    // straight above or below m gets the largest value, and ties go to the point
                    // farther east.
                    const double tangent
                        = dx > 0 ? std::abs(p->y - m->y) / dx : std::numeric_limits<double>::max();
                    if (tangent < bestTangent || (tangent == bestTangent && p->x > best->x)) {
                        best = p;
                        bestTangent = tangent;
                    }
                }
            }
            p = p->next;
        } while (p != outer);
        return best;
    }

    // Joins the hole holding `hole` into the ring holding `bridge`; returns a node of the ring.
    Node *split(Node *bridge, Node *hole)
    {
        // The duplicates of the bridge and hole points let the ring go into the hole and come back
        // out along the same cut.
        m_pool.push_back(Node { bridge->index, bridge->x, bridge->y });
        Node *bridge2 = &m_pool.back();
        m_pool.push_back(Node { hole->index, hole->x, hole->y });
        Node *hole2 = &m_pool.back();
        Node *bridgeNext = bridge->next;
        Node *holePrev = hole->prev;
        // ring ... bridge -> hole -> (around the hole) -> hole2 -> bridge2 -> bridgeNext ...
        bridge->next = hole;
        hole->prev = bridge;
        holePrev->next = hole2;
        hole2->prev = holePrev;
        hole2->next = bridge2;
        bridge2->prev = hole2;
        bridge2->next = bridgeNext;
        bridgeNext->prev = bridge2;
        return bridge2;
    }

    bool isEar(const Node *ear) const
    {
        const Node *a = ear->prev;
        const Node *c = ear->next;
        // Reflex and straight corners are never ears.
        if (cross(a, ear, c) <= 0)
            return false;
        // Only the reflex points of the rest of the ring are tested. Points at the same spot as a
        // corner, such as bridge duplicates, are skipped. Each test walks the whole ring.
        for (const Node *p = c->next; p != a; p = p->next) {
            if (sameSpot(p, a) || sameSpot(p, ear) || sameSpot(p, c))
                continue;
            if (cross(p->prev, p, p->next) <= 0 && inTriangle(a, ear, c, p))
                return false;
        }
        return true;
    }

    // Drops repeated and collinear points; null when nothing with area is left.
    static Node *filter(Node *start)
    {
        Node *p = start;
        Node *end = start;
        bool again = false;
        do {
            again = false;
            // Two or fewer nodes have no area left.
            if (p->next == p || p->next == p->prev)
                return nullptr;
            if (sameSpot(p, p->next) || cross(p->prev, p, p->next) == 0) {
                remove(p);
                // After a removal the scan steps back to the predecessor and starts a full round
                // from there, since that corner may now be collinear too.
                p = end = p->prev;
                again = true;
            } else {
                p = p->next;
            }
        } while (again || p != end);
        return end;
    }

    void addTriangle(const Node *ear)
    {
        m_triangles.push_back(ear->prev->index);
        m_triangles.push_back(ear->index);
        m_triangles.push_back(ear->next->index);
    }

    void clip(Node *ear)
    {
        // Pass 0: true ears. Pass 1: after dropping degenerate points.
        // Pass 2: any convex corner. Pass 3: any corner (broken rings still end).
        int pass = 0;
        Node *stop = ear;
        // Stops when two nodes remain; every take removes one node.
        while (ear->prev != ear->next) {
            Node *next = ear->next;
            const bool take = pass < 2 ? isEar(ear) : (pass == 3 || cross(ear->prev, ear, next) > 0);
            if (take) {
                addTriangle(ear);
                remove(ear);
                // Continues two nodes past the removed ear. A full round from any point without a
                // take moves on to the next pass.
                ear = next->next;
                stop = ear;
                pass = 0;
                continue;
            }
            ear = next;
            if (ear == stop) {
                // Only the end of pass 0 filters the ring; a null result means nothing with area
                // is left.
                if (pass == 0) {
                    ear = filter(ear);
                    if (!ear)
                        return;
                }
                // Pass 3 takes every corner, so the loop always ends.
                ++pass;
                stop = ear;
            }
        }
    }

    std::span<const MapPoint> m_points;
    std::vector<Node> m_pool;
    std::vector<uint32_t> m_triangles;
};

} // namespace

std::vector<uint32_t> triangulatePolygon(
    std::span<const MapPoint> points, std::span<const uint32_t> ringStarts)
{
    // Fewer than two ring starts describe no ring. The result is index triples into points.
    if (ringStarts.size() < 2)
        return {};
    EarClipper clipper(points, ringStarts);
    return clipper.takeTriangles();
}

// --- MapShape ---

namespace {

// Projected ring without repeated points and without the closing point.
std::vector<MapPoint> projectRing(const std::vector<GeoCoordinate> &ring)
{
    std::vector<MapPoint> points;
    points.reserve(ring.size());
    for (const GeoCoordinate &coordinate : ring) {
        const MapPoint point = WebMercator::project(coordinate);
        // Consecutive coordinates that project to the same point, as clamped polar ones can, are
        // kept once.
        if (points.empty() || !(points.back() == point))
            points.push_back(point);
    }
    // Trailing points equal to the first, such as the usual closing point, are removed.
    while (points.size() > 1 && points.back() == points.front())
        points.pop_back();
    return points;
}

MapPoint normalised(double x, double y)
{
    const double length = std::sqrt(x * x + y * y);
    return length > 0 ? MapPoint { x / length, y / length } : MapPoint {};
}

} // namespace

std::vector<MapPoint> simplifyRing(std::span<const MapPoint> ring, double tolerance)
{
    const size_t n = ring.size();
    // Rings of up to three points are returned unchanged.
    if (n < 4)
        return { ring.begin(), ring.end() };
    // Anchors: the first point and the one farthest from it.
    size_t far = 0;
    double farthest = -1;
    for (size_t i = 1; i < n; ++i) {
        const double d = std::hypot(ring[i].x - ring[0].x, ring[i].y - ring[0].y);
        if (d > farthest) {
            farthest = d;
            far = i;
        }
    }
    // A ring lying within tolerance of its first point vanishes, and the result is empty.
    if (farthest <= tolerance)
        return {};
    std::vector<char> keep(n, 0);
    keep[0] = keep[far] = 1;
    const double limit = tolerance * tolerance;
    // Two spans cover the closed ring, from 0 to far and from far back round to 0; this is why
    // last is read modulo n.
    std::vector<std::pair<size_t, size_t>> stack { { 0, far }, { far, n } };
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        const MapPoint &a = ring[first];
        const MapPoint &b = ring[last % n];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = dx * dx + dy * dy;
        size_t index = 0;
        // Starting from the squared tolerance, only a point farther than the tolerance from the
        // segment is kept. All distances are compared squared.
        double worst = limit;
        for (size_t i = first + 1; i < last; ++i) {
            double px = ring[i].x - a.x;
            double py = ring[i].y - a.y;
            double d;
            if (length == 0) {
                d = px * px + py * py;
            } else {
                // Measures the distance to the segment, not to the infinite line: the projection
                // parameter is clamped to the segment's ends.
                const double t = std::clamp((px * dx + py * dy) / length, 0.0, 1.0);
                px -= t * dx;
                py -= t * dy;
                d = px * px + py * py;
            }
            if (d > worst) {
                worst = d;
                index = i;
            }
        }
        // index stays 0 when no point qualified, since 0 never lies inside a span's open range.
        if (index) {
            keep[index] = 1;
            stack.push_back({ first, index });
            stack.push_back({ index, last });
        }
    }
    std::vector<MapPoint> result;
    for (size_t i = 0; i < n; ++i) {
        if (keep[i])
            result.push_back(ring[i]);
    }
    if (result.size() < 3) {
        // A sliver: the point farthest from the anchors' line keeps it a ring.
        size_t best = 0;
        double bestDistance = -1;
        for (size_t i = 0; i < n; ++i) {
            if (keep[i])
                continue;
            // The magnitude of the cross product is proportional to the distance from the anchors'
            // line, which is enough for comparing points.
            const double d = std::abs((ring[far].x - ring[0].x) * (ring[i].y - ring[0].y)
                - (ring[far].y - ring[0].y) * (ring[i].x - ring[0].x));
            if (d > bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        keep[best] = 1;
        result.clear();
        for (size_t i = 0; i < n; ++i) {
            if (keep[i])
                result.push_back(ring[i]);
        }
    }
    return result;
}

void MapShape::build(Level &level)
{
    level.triangles = triangulatePolygon(level.points, level.ringStarts);

    // Outlines: each ring point moves along the bisector of its two edge
    // normals, far enough to keep the stroke's width along both edges.
    constexpr double miterLimit = 3.0;
    const auto &points = level.points;
    level.miters.resize(points.size());
    for (size_t r = 0; r + 1 < level.ringStarts.size(); ++r) {
        const uint32_t begin = level.ringStarts[r];
        const uint32_t end = level.ringStarts[r + 1];
        const uint32_t count = end - begin;
        for (uint32_t k = 0; k < count; ++k) {
            const MapPoint &p = points[begin + k];
            const MapPoint &prev = points[begin + (k + count - 1) % count];
            const MapPoint &next = points[begin + (k + 1) % count];
            const MapPoint d0 = normalised(p.x - prev.x, p.y - prev.y);
            const MapPoint d1 = normalised(next.x - p.x, next.y - p.y);
            const MapPoint n0 { -d0.y, d0.x };
            const MapPoint n1 { -d1.y, d1.x };
            // n0 and n1 are the edge directions turned 90° counter-clockwise. The miter is their
            // bisector, scaled to 1/cos of its angle to n1. For a right-angle corner with d0 =
            // (1,0) and d1 = (0,1), the cosine is 0.707 and the miter is (-1, 1), of length 1.414.
            MapPoint miter = normalised(n0.x + n1.x, n0.y + n1.y);
            // Opposite normals, as at a spike that turns back on itself, cancel out, so the
            // outgoing edge's normal is used instead.
            if (miter == MapPoint {}) {
                level.miters[begin + k] = n1;
                continue;
            }
            const double cosine = miter.x * n1.x + miter.y * n1.y;
            // Sharp corners would push the point far out, so the length is capped at three.
            const double length = std::min(cosine > 0 ? 1.0 / cosine : miterLimit, miterLimit);
            level.miters[begin + k] = { miter.x * length, miter.y * length };
        }
    }
}

MapShape::MapShape(
    const std::vector<GeoCoordinate> &outer, const std::vector<std::vector<GeoCoordinate>> &holes)
{
    clearUpperVectorState();
    std::vector<MapPoint> ring = projectRing(outer);
    // Fewer than three distinct projected points leave every member at its default.
    if (ring.size() < 3)
        return;
    Level &level = m_full;
    level.ringStarts.push_back(0);
    // Each call appends the ring's end offset, so ring r spans ringStarts[r] to ringStarts[r+1].
    auto addRing = [&level](std::vector<MapPoint> &&points) {
        // Most outlines are one ring: it becomes the points as it is.
        if (level.points.empty())
            level.points = std::move(points);
        else
            level.points.insert(level.points.end(), points.begin(), points.end());
        level.ringStarts.push_back(uint32_t(level.points.size()));
    };
    addRing(std::move(ring));
    for (const auto &hole : holes) {
        std::vector<MapPoint> points = projectRing(hole);
        if (points.size() >= 3)
            addRing(std::move(points));
    }
    build(level);

    for (const MapPoint &point : level.points)
        m_bounds.extend(point);
    const auto &points = level.points;
    double area = 0;
    double cx = 0;
    double cy = 0;
    const uint32_t outerCount = level.ringStarts[1];
    // Area-weighted centroid of the outer ring only. The sum is twice the area, and the 3 in the
    // divisor completes the usual 1/(6A).
    for (uint32_t i = 0, j = outerCount - 1; i < outerCount; j = i++) {
        // Relative to the first point, for precision on the small plane.
        const double ax = points[j].x - points[0].x, ay = points[j].y - points[0].y;
        const double bx = points[i].x - points[0].x, by = points[i].y - points[0].y;
        const double f = ax * by - bx * ay;
        area += f;
        cx += (ax + bx) * f;
        cy += (ay + by) * f;
    }
    if (area != 0) {
        m_centroid = { points[0].x + cx / (3 * area), points[0].y + cy / (3 * area) };
    } else {
        // A ring of zero area, such as one of collinear points, takes the plain average of its
        // points.
        for (uint32_t i = 0; i < outerCount; ++i) {
            m_centroid.x += points[i].x / outerCount;
            m_centroid.y += points[i].y / outerCount;
        }
    }
    placeLabel();
}

void MapShape::placeLabel()
{
    // A label needs a point well inside, not an exact one: to a 100th of the
    // shape's size, on rings simplified to half of that (a tenth of the
    // work on detailed outlines).
    const double size = std::max(m_bounds.width(), m_bounds.maxY - m_bounds.minY);
    const double precision = size / 100;
    std::vector<MapPoint> points;
    std::vector<uint32_t> starts { 0 };
    for (size_t r = 0; r + 1 < m_full.ringStarts.size(); ++r) {
        const std::span<const MapPoint> ring(
            m_full.points.data() + m_full.ringStarts[r], m_full.ringStarts[r + 1] - m_full.ringStarts[r]);
        std::vector<MapPoint> simplified = simplifyRing(ring, precision / 2);
        // A hole that simplifies away is dropped, while the outer ring falls back to its full
        // detail.
        if (simplified.size() < 3) {
            if (r > 0)
                continue;
            simplified.assign(ring.begin(), ring.end());
        }
        points.insert(points.end(), simplified.begin(), simplified.end());
        starts.push_back(uint32_t(points.size()));
    }
    const LabelPole pole = poleOfInaccessibility(points, starts, precision);
    // Without a positive distance, the centroid serves as the label point.
    if (pole.distance > 0) {
        m_labelPoint = pole.point;
        m_labelDistance = pole.distance;
    } else {
        m_labelPoint = m_centroid;
    }
}

MapShape::~MapShape() = default;

const MapShape::Level &MapShape::levelFor(double zoom) const
{
    const int whole = int(std::floor(zoom));
    // Negative zooms, zooms of levelCount and above, and empty shapes all use the full level.
    if (whole < 0 || whole >= levelCount || m_full.points.empty())
        return m_full;
    if (!m_levels)
        m_levels = std::make_unique<Levels>();
    const Level *&forZoom = m_levels->forZoom[whole];
    // A cached entry may point at m_full when the simplified copy was not worth keeping.
    if (forZoom)
        return *forZoom;
    clearUpperVectorState();
    const double tolerance = 0.25 / WebMercator::worldSize(whole);
    auto level = std::make_unique<Level>();
    level->ringStarts.push_back(0);
    for (size_t r = 0; r + 1 < m_full.ringStarts.size(); ++r) {
        const std::span<const MapPoint> ring(
            m_full.points.data() + m_full.ringStarts[r], m_full.ringStarts[r + 1] - m_full.ringStarts[r]);
        std::vector<MapPoint> simplified = simplifyRing(ring, tolerance);
        // An outer ring that simplifies away is replaced by three of its points at the thirds of
        // the ring: for nine points, those at 0, 3 and 6.
        if (simplified.size() < 3) {
            if (r > 0)
                continue; // a hole too small to see
            // Keep a tiny area visible.
            simplified = { ring[0], ring[ring.size() / 3], ring[2 * ring.size() / 3] };
        }
        level->points.insert(level->points.end(), simplified.begin(), simplified.end());
        level->ringStarts.push_back(uint32_t(level->points.size()));
    }
    // Not worth a copy when little is saved.
    if (level->points.size() * 10 >= m_full.points.size() * 9) {
        // Keeping at least 90% of the points is not worth a copy. 950 of 1000 gives 9500 ≥ 9000
        // and reuses the full level, while 850 would get a level of its own.
        forZoom = &m_full;
        return m_full;
    }
    build(*level);
    forZoom = level.get();
    // owned keeps the level alive while forZoom points into it.
    m_levels->owned[whole] = std::move(level);
    return *forZoom;
}

} // namespace vantra

/*
 * Draws the selected area, its child areas or neighbours, and a country backdrop on a MapItem, and
 * keeps the camera in step with the selected area. The camera centre, zoom and last selected area
 * are static, so a view created later opens where the previous one left off; g_shown points to the
 * started view so the static moveAndZoom can move it. start() connects the situation, system and
 * provider notifications to rebuild(), which redraws the backdrop and the area polygons from
 * outlines converted once and cached by area key. Taps and selectAtCenter hit-test the drawn
 * polygons from the top down and select the area; a selection made elsewhere moves and zooms the
 * map, one made on the map does not.
 */
#include "map_view.h"

#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/styling/label_format.h"
#include "common/styling/styles.h"
#include "src/situation/map_info_provider.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <functional>

namespace vantra {

// Stays empty until an area is moved to, a drag ends or the keyboard moves the map; setMap then
// falls back to defaultCenter.
std::optional<LatLng> MapView::_center;
double MapView::zoom = MapView::initialZoom;
QPointer<Area> MapView::lastSelectedArea;

namespace {

// Set by start(); the view's destructor clears it only when it still points to that view.
QPointer<MapView> g_shown;
// Read by each MapView constructor, so setDefaultServices affects only views created after it.
QPointer<SituationService> g_defaultSituationService;
QPointer<MapInfoProvider> g_defaultProvider;
QPointer<SystemService> g_defaultSystemService;

const QString attributionAddress = QStringLiteral("https://gdz.bkg.bund.de/index.php/default/open-data.html");

// One member polygon of an outline, converted and projected once.
struct OutlinePart {
    // Either aliases one polygon inside a document's outline, keeping the whole outline alive, or
    // owns rings read from JSON.
    std::shared_ptr<const AreaPolygon::Rings> rings;
    MapShapePtr shape;
};

// Converted outlines by area, kept while the area's outline stays the same
// object: rebuilding the polygons on every notification costs a lookup.
struct CachedOutline {
    // With a document reference set, the cache entry is matched by this reference alone; otherwise
    // by the geometry JSON stored beside it.
    GeometryRef source;
    QJsonObject geometry;
    std::vector<OutlinePart> parts;
};

// Lives for the whole process; entries are overwritten but never removed.
QHash<QString, CachedOutline> &outlineCache()
{
    static QHash<QString, CachedOutline> cache;
    return cache;
}

// Raised by the JSON readers below for malformed coordinates and caught only in outlineOf.
class OutlineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A GeoJSON ring as latitude/longitude points; positions are longitude first.
std::vector<LatLng> ringOf(const QJsonValue &ring)
{
    // A value that is not an array reads as an empty ring.
    std::vector<LatLng> points;
    const QJsonArray positions = ring.toArray();
    points.reserve(size_t(positions.size()));
    for (const QJsonValue &position : positions) {
        const QJsonArray pair = position.toArray();
        if (pair.size() < 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
            throw OutlineError("Outline position is not a pair of numbers");
        // Extra elements after the first two are ignored; [13.4, 52.5] gives latitude 52.5,
        // longitude 13.4.
        points.push_back({ pair.at(1).toDouble(), pair.at(0).toDouble() });
    }
    return points;
}

// Projects the outer ring and each hole once into a shape for the map.
OutlinePart partOf(std::shared_ptr<const AreaPolygon::Rings> rings)
{
    std::vector<std::vector<GeoCoordinate>> geoHoles;
    geoHoles.reserve(rings->holes.size());
    for (const auto &hole : rings->holes)
        geoHoles.push_back(geoRing(hole));
    MapShapePtr shape = std::make_shared<const MapShape>(geoRing(rings->outer), std::move(geoHoles));
    return { std::move(rings), std::move(shape) };
}

OutlinePart partOf(const QJsonArray &polygon)
{
    // The outer ring itself may be empty; only a polygon without any ring is rejected.
    if (polygon.isEmpty())
        throw OutlineError("Outline polygon without rings");
    std::vector<LatLng> outer = ringOf(polygon.at(0)); // _getOuterRing
    std::vector<std::vector<LatLng>> holes;
    for (qsizetype i = 1; i < polygon.size(); ++i) { // _getHoles
        std::vector<LatLng> hole = ringOf(polygon.at(i));
        // Empty holes are dropped so they produce no ring on the map.
        if (!hole.empty())
            holes.push_back(std::move(hole));
    }
    return partOf(std::make_shared<const AreaPolygon::Rings>(
        AreaPolygon::Rings { std::move(outer), std::move(holes) }));
}

// The parts of an area's outline. Outlines from a loaded outline document
// come as plain coordinates from it, projected off the GUI thread where the
// provider prepares them (none while that runs; the view draws again when
// they are ready); others (geocoding results) are read from the JSON object.
// An outline that refers to a document entry is known by that reference and
// its JSON object is only read when the document has no plain outline for it.
const std::vector<OutlinePart> &outlineOf(const QString &key, const GeometryRef &source,
    const std::function<const QJsonObject &()> &geometryOf,
    const std::function<MapInfoProvider::AreaOutline()> &plain)
{
    // operator[] creates an empty entry for a key seen for the first time, which then misses both
    // tests below.
    CachedOutline &cached = outlineCache()[key];
    if (source.source) {
        // A referenced outline with no parts is converted again on every call.
        if (cached.source == source && !cached.parts.empty())
            return cached.parts;
    } else if (!cached.source.source && cached.geometry == geometryOf()
        && (!cached.parts.empty() || cached.geometry.isEmpty())) {
        return cached.parts;
    }
    cached.parts.clear();
    const MapInfoProvider::AreaOutline outline = plain ? plain() : MapInfoProvider::AreaOutline();
    // While the provider is still preparing, the entry forgets its source and JSON so the next
    // call misses and asks again; outlinesPrepared triggers that next call through rebuild().
    if (outline.pending) {
        cached.source = {};
        cached.geometry = QJsonObject();
        return cached.parts;
    }
    cached.source = source;
    // The JSON is kept only when there is no reference, since a referenced entry is never compared
    // by its JSON.
    cached.geometry = source.source ? QJsonObject() : geometryOf();
    if (outline.outline) {
        const auto &polygons = outline.outline->polygons;
        cached.parts.reserve(polygons.size());
        for (size_t i = 0; i < polygons.size(); ++i) {
            // The rings stay in the document's outline.
            std::shared_ptr<const AreaPolygon::Rings> rings(outline.outline, &polygons[i]);
            // Uses the shapes the provider already projected where there are enough of them; with
            // three polygons and two shapes, only the third is projected here.
            if (i < outline.shapes.size())
                cached.parts.push_back({ std::move(rings), outline.shapes[i] });
            else
                cached.parts.push_back(partOf(std::move(rings)));
        }
        return cached.parts;
    }
    const QJsonObject &geometry = geometryOf();
    const QString type = geometry.value(QLatin1StringView("type")).toString();
    const QJsonArray coordinates = geometry.value(QLatin1StringView("coordinates")).toArray();
    try {
        // Any other geometry type yields no parts, without a log entry.
        if (type == QLatin1StringView("Polygon")) {
            cached.parts.push_back(partOf(coordinates));
        } else if (type == QLatin1StringView("MultiPolygon")) {
            for (const QJsonValue &polygon : coordinates)
                cached.parts.push_back(partOf(polygon.toArray()));
        }
    } catch (const OutlineError &error) {
        // One malformed polygon drops every part of the area, so nothing half-drawn is shown; the
        // error is logged again on each reconversion.
        cached.parts.clear();
        logger().e(QStringLiteral("Cannot draw the outline of ") + key, QString::fromUtf8(error.what()));
    }
    return cached.parts;
}

QColor withLightness(const QColor &color, double lightness)
{
    // Keeps hue, saturation and alpha and replaces only the HSL lightness, so areas of the same
    // status colour differ only in brightness.
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness), hsl.alphaF());
}

// Tells the view when the language changed (its texts are translated in C++).
class LanguageWatcher : public QObject {
public:
    explicit LanguageWatcher(MapView *view)
        : QObject(view)
        , m_view(view)
    {
        // Watches the application object, where Qt delivers LanguageChange; being parented to the
        // view, the watcher goes away with it.
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            QMetaObject::invokeMethod(m_view, &MapView::attributionChanged, Qt::QueuedConnection);
        return false;
    }

private:
    MapView *m_view;
};

} // namespace

// --- AreaPolygon ---

AreaPolygon::AreaPolygon(
    Area *area, std::vector<LatLng> points, std::vector<std::vector<LatLng>> holePointsList)
    : AreaPolygon(area, std::make_shared<const Rings>(Rings { std::move(points), std::move(holePointsList) }))
{
}

// A null rings pointer becomes empty rings, so m_rings is never null for contains().
AreaPolygon::AreaPolygon(Area *area, std::shared_ptr<const Rings> rings)
    : m_area(area)
    , m_rings(rings ? std::move(rings) : std::make_shared<const Rings>())
{
    const std::vector<LatLng> &points = m_rings->outer;
    // An outer ring without points leaves the bounds unset; contains() rejects such a polygon
    // before reading them.
    if (points.empty())
        return;
    m_minLatitude = m_maxLatitude = points.front().latitude;
    m_minLongitude = m_maxLongitude = points.front().longitude;
    for (const LatLng &p : points) {
        m_minLatitude = std::min(m_minLatitude, p.latitude);
        m_maxLatitude = std::max(m_maxLatitude, p.latitude);
        m_minLongitude = std::min(m_minLongitude, p.longitude);
        m_maxLongitude = std::max(m_maxLongitude, p.longitude);
    }
}

// Tests the point against the outer ring: bounding box first, then a crossing count of the ring's
// edges.
bool AreaPolygon::contains(const LatLng &point) const
{
    const std::vector<LatLng> &points = m_rings->outer;
    if (points.empty())
        return false;
    const double x = point.longitude;
    const double y = point.latitude;
    if (x < m_minLongitude || x > m_maxLongitude || y < m_minLatitude || y > m_maxLatitude)
        return false;
    // A point exactly on a vertex counts as inside.
    for (const LatLng &vertex : points) {
        if (vertex.latitude == y && vertex.longitude == x)
            return true;
    }
    int crossings = 0;
    // Edges run from each point to the next; the ring is taken as given, with its last point
    // joining the first only if it repeats it.
    for (size_t i = 1; i < points.size(); ++i) {
        const double x1 = points[i - 1].longitude;
        const double y1 = points[i - 1].latitude;
        const double x2 = points[i].longitude;
        const double y2 = points[i].latitude;
        // A point on a horizontal edge, between its ends, counts as inside.
        if (y1 == y && y2 == y && x > std::min(x1, x2) && x < std::max(x1, x2))
            return true;
        // Only edges that span the point's latitude, with the lower end excluded, are counted, so
        // a vertex shared by two edges is not counted twice.
        if (!(y > std::min(y1, y2) && y <= std::max(y1, y2) && x <= std::max(x1, x2) && y1 != y2))
            continue;
        // The longitude where the edge meets the point's latitude; the count takes crossings at or
        // east of the point, and an odd count means inside.
        const double crossing = (y - y1) * (x2 - x1) / (y2 - y1) + x1;
        if (x == crossing)
            return true;
        if (x1 == x2 || x <= crossing)
            ++crossings;
    }
    return crossings % 2 == 1;
}

// Orders area kinds by size, district 0 up to continent 6; no type and any kind not listed rank
// -1, below district.
int AreaPolygon::kindRank(std::optional<AreaType> type)
{
    if (!type)
        return -1;
    switch (*type) {
    case AreaType::district:
        return 0;
    case AreaType::township:
        return 1;
    case AreaType::county:
        return 2;
    case AreaType::state_district:
        return 3;
    case AreaType::state:
        return 4;
    case AreaType::country:
        return 5;
    case AreaType::continent:
        return 6;
    }
    return -1;
}

int AreaPolygon::compareArea(const Area *other) const
{
    // A null area ranks like a missing type, -1.
    const int mine = kindRank(m_area ? m_area->areaType() : std::nullopt);
    const int theirs = kindRank(other ? other->areaType() : std::nullopt);
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

// --- MapView: class-level rules ---

std::optional<double> MapView::zoomForType(std::optional<AreaType> type)
{
    // Without a type, moveAndZoom keeps the current zoom and only recentres.
    if (!type)
        return std::nullopt;
    switch (*type) {
    case AreaType::district:
        return 12;
    case AreaType::township:
        return 11;
    case AreaType::county:
        return 10.5;
    case AreaType::state_district:
        return 9;
    case AreaType::state:
        return 8;
    case AreaType::country:
        return 6;
    case AreaType::continent:
        return 3;
    }
    return std::nullopt;
}

std::optional<double> MapView::childThresholdForType(std::optional<AreaType> type)
{
    // Zoom at which a selected area gives way to its children; no type gives 0, so children always
    // replace it, and a district never does.
    if (!type)
        return 0.0;
    switch (*type) {
    case AreaType::district:
        return std::nullopt;
    case AreaType::township:
        return 11.5;
    case AreaType::county:
        return 11;
    case AreaType::state_district:
        return 9.5;
    case AreaType::state:
        return 8.5;
    case AreaType::country:
        return 6.5;
    case AreaType::continent:
        return 4;
    }
    return std::nullopt;
}

MapView *MapView::shown()
{
    return g_shown;
}

void MapView::moveAndZoom(Area *area)
{
    // Areas without a location are ignored.
    if (!area || !area->location())
        return;
    // The static camera changes even when no view is shown, so the next setMap opens at this area.
    _center = area->location();
    if (const std::optional<double> typeZoom = zoomForType(area->areaType()))
        zoom = *typeZoom;
    if (MapView *view = g_shown) {
        view->_updatePositionAndZoom();
        // The zoom decides which child areas are drawn.
        view->rebuild();
    }
}

// --- MapView ---

void MapView::setDefaultServices(
    SituationService *situation, MapInfoProvider *provider, SystemService *system)
{
    g_defaultSituationService = situation;
    g_defaultProvider = provider;
    g_defaultSystemService = system;
}

// The LanguageWatcher is owned by the view through its parent.
MapView::MapView(QObject *parent)
    : QObject(parent)
    , m_situationService(g_defaultSituationService)
    , m_provider(g_defaultProvider)
    , m_systemService(g_defaultSystemService)
{
    new LanguageWatcher(this);
}

MapView::~MapView()
{
    if (g_shown == this)
        g_shown = nullptr;
}

void MapView::setSituationService(SituationService *service)
{
    m_situationService = service;
}

void MapView::setMapInfoProvider(MapInfoProvider *provider)
{
    m_provider = provider;
}

void MapView::setSystemService(SystemService *service)
{
    m_systemService = service;
}

SituationService *MapView::situationService() const
{
    // An unset or destroyed situation service or provider falls back to the process-wide instance.
    return m_situationService ? m_situationService.data() : SituationService::getInstance();
}

MapInfoProvider *MapView::provider() const
{
    return m_provider ? m_provider.data() : MapInfoProvider::getInstance();
}

SystemService *MapView::systemService() const
{
    // May return null while the system service is not ready; every caller checks for it.
    return m_systemService ? m_systemService.data() : SystemService::instanceIfReady();
}

bool MapView::darkPreference() const
{
    const SystemService *service = systemService();
    return service && service->themeMode() == SystemService::ThemeMode::Dark;
}

bool MapView::darkTheme() const
{
    const SystemService *service = systemService();
    return service && service->isDarkTheme();
}

void MapView::setMap(MapItem *map)
{
    if (map == m_map)
        return;
    // Drops every connection from the old map to this view, including the tap lambda.
    if (m_map)
        disconnect(m_map, nullptr, this, nullptr);
    m_map = map;
    if (m_map) {
        m_map->setMinZoom(3);
        m_map->setMaxZoom(18);
        const LatLng center = _center.value_or(defaultCenter);
        // Starts the map where the static camera state says, not where the map may have been.
        m_map->setCamera({ center.latitude, center.longitude }, zoom);
        connect(m_map, &MapItem::mapEvent, this, &MapView::handleMapEvent);
        connect(m_map, &MapItem::tapped, this, [this](const GeoCoordinate &coordinate) {
            detach(handleTap({ coordinate.latitude, coordinate.longitude }),
                QStringLiteral("Selecting an area on the map"));
        });
        connect(m_map, &MapItem::mapReady, this, &MapView::onMapReady);
        // A map that is already ready will not emit mapReady again, so the handler is queued here
        // instead.
        if (m_map->isReady())
            QMetaObject::invokeMethod(this, &MapView::onMapReady, Qt::QueuedConnection);
        // Before start() the polygons are drawn by start() itself.
        if (m_started)
            rebuild();
    }
    emit mapChanged();
}

void MapView::start()
{
    // Later calls do nothing, so the connections are made once per view.
    if (m_started)
        return;
    m_started = true;
    g_shown = this;
    SituationService *service = situationService();
    // Cleared before connecting, so any notification this causes does not reach this view.
    service->setFocusRequested(false);
    connect(service, &SituationService::changed, this, [this] {
        // The detector runs first, so a moved camera and zoom are in place when rebuild() redraws.
        _externalAreaChangeDetector();
        rebuild();
    });
    if (SystemService *system = systemService())
        connect(system, &SystemService::changed, this, &MapView::rebuild);
    connect(provider(), &MapInfoProvider::outlinesPrepared, this, &MapView::rebuild);
    rebuild();
}

QString MapView::attribution() const
{
    return QCoreApplication::translate("MapView", "Federal Agency for Cartography and Geodesy")
        + QStringLiteral("\r\n") + QCoreApplication::translate("MapView", "Used modified data ")
        + QStringLiteral("\r\n") + attributionAddress + QStringLiteral("\r\n")
        + QCoreApplication::translate("MapView", "Data licence Germany – attribution – Version 2.0");
}

QString MapView::sourceNote()
{
    return QStringLiteral("© GeoBasis-DE / BKG 2021 (Daten verändert)");
}

void MapView::rebuild()
{
    // Nothing is drawn before start().
    if (!m_started)
        return;
    _createMapTileReplacementLayer();
    _createPolygons();
}

void MapView::loadCountries()
{
    // Only one country request at a time; the flag is reset when it finishes, and the backdrop is
    // drawn again then.
    if (m_countriesRequested)
        return;
    m_countriesRequested = true;
    detach(provider()->getCountryMapInfos(), QStringLiteral("Loading the country outlines for the map"), this,
        [this] {
            m_countriesRequested = false;
            _createMapTileReplacementLayer();
        });
}

void MapView::_createMapTileReplacementLayer()
{
    if (!m_map)
        return;
    const OutlineDocumentPtr countries = provider()->countryMapInfos();
    // Without country outlines the backdrop is cleared and a load is started; the load's
    // completion calls this again.
    if (!countries) {
        m_map->setBackdropColor(Qt::transparent);
        m_map->setBackgroundPolygons({});
        loadCountries();
        return;
    }
    m_map->setBackdropColor(backdropColor);
    m_map->setBackgroundPolygons(backgroundPolygons(darkPreference()));
}

QList<MapPolygon> MapView::backgroundPolygons(bool dark) const
{
    QList<MapPolygon> background;
    const OutlineDocumentPtr countries = provider()->countryMapInfos();
    if (!countries)
        return background;
    QJsonObject geometry;
    try {
        // A failed lookup is logged and leaves the geometry empty, which draws no backdrop.
        geometry = countries->entry(QStringLiteral("DE")).geometry;
    } catch (const GeoInformationError &error) {
        logger().e(QStringLiteral("No outline of Germany for the map"), QString::fromUtf8(error.what()));
    }
    // Only a MultiPolygon outline is drawn as backdrop.
    if (geometry.value(QLatin1StringView("type")).toString() == QLatin1StringView("MultiPolygon")) {
        const QColor fill = dark ? QColor::fromRgba(0xFF212121) : QColor(Qt::white);
        const auto plain = [&countries, &geometry] {
            return MapInfoProvider::AreaOutline { false, countries->outline(QStringLiteral("DE"), geometry),
                {} };
        };
        const auto json = [&geometry]() -> const QJsonObject & { return geometry; };
        // The backdrop has its own fixed cache key and no document reference, so its cache entry
        // is matched by this JSON.
        for (const OutlinePart &part : outlineOf(QStringLiteral("\x01L:DE"), GeometryRef(), json, plain))
            background.append(MapPolygon { part.shape, fill, Qt::transparent, 0, QString(), false });
    }
    return background;
}

MapView::PolygonStyle MapView::polygonStyle() const
{
    const SystemService *system = systemService();
    // Falls back to the label formats' own decimal format while the system service is not ready.
    return { darkPreference(), CustomColors::of(darkTheme()).areaOutline,
        system ? system->getDecimalFormat() : LabelFormats::fromSystemService().decimal };
}

QList<AreaPolygon> MapView::_createAreaPolygons(Area *area, bool main) const
{
    return createAreaPolygons(area, main, polygonStyle());
}

QList<AreaPolygon> MapView::_createAreaPolygons(Area *area, bool main, bool dark) const
{
    PolygonStyle style = polygonStyle();
    // Lets a caller draw for a given theme; the outline colour follows that theme instead of the
    // current one.
    style.dark = dark;
    style.outline = CustomColors::of(dark).areaOutline;
    return createAreaPolygons(area, main, style);
}

// Only the selected area is drawn as main. Example with a county selected, threshold 11: at zoom
// 10.5 the county is main and its neighbours are drawn; at zoom 11 its children replace it, and
// the county itself is drawn only if it is among its neighbours. A district or an area without
// children stays main at any zoom.
QList<QPair<Area *, bool>> MapView::shownAreas(const Area &selected, const AreaMap &areas, double zoom)
{
    QList<QPair<Area *, bool>> shown;
    const std::optional<AreaType> type = selected.areaType();
    const bool hasChildren = !selected.children().isEmpty();
    const bool district = type == AreaType::district;
    const std::optional<double> threshold = childThresholdForType(type);
    const bool zoomedIn = threshold && zoom >= *threshold;
    const QSet<QString> children(selected.children().cbegin(), selected.children().cend());
    const QSet<QString> neighbors(selected.neighbors().cbegin(), selected.neighbors().cend());
    for (qsizetype i = 0; i < areas.size(); ++i) {
        Area *area = areas.at(i);
        const QString &name = area->canonicalName();
        const bool main = name == selected.canonicalName() && (!hasChildren || district || !zoomedIn);
        const bool child = hasChildren && !district && zoomedIn && children.contains(name);
        const bool neighbor = neighbors.contains(name);
        if (main || child || neighbor)
            shown.append({ area, main });
    }
    // Larger kinds first: smaller areas are drawn on top of them.
    std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
        // Descending rank puts larger kinds first; the stable sort keeps the service's order
        // within one kind.
        return AreaPolygon::kindRank(a.first->areaType()) > AreaPolygon::kindRank(b.first->areaType());
    });
    return shown;
}

QList<AreaPolygon> MapView::createAreaPolygons(Area *area, bool main, const PolygonStyle &style) const
{
    QList<AreaPolygon> result;
    // Areas without geometry produce no polygons.
    if (!area || !area->hasGeometry())
        return result;
    const bool dark = style.dark;
    const QColor fill
        = withLightness(area->getStatusColor(), main ? (dark ? 0.28 : 0.5) : (dark ? 0.2 : 0.7));
    QColor border = style.outline;
    // Other areas get half the outline's alpha and half the stroke width below.
    if (!main)
        border.setAlphaF(style.outline.alphaF() * 0.5f);
    QString label = area->displayName();
    if (const std::optional<double> value = area->statusValue())
        label += QStringLiteral(" (") + formatIndexValue(*value, style.decimal) + QStringLiteral(")");
    MapInfoProvider *source = provider();
    const auto plain = [source, area] { return source->outlineOf(area); };
    const auto json = [area]() -> const QJsonObject & { return area->geometry(); };
    const std::vector<OutlinePart> &parts
        = outlineOf(area->canonicalName(), area->geometrySource(), json, plain);
    // One label per area, on the part with the most room inside.
    size_t labelled = 0;
    // Starts with part 0; a later part takes over when it has a shape and part 0 has none or less
    // room; ties keep the earlier part.
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].shape
            && (!parts[labelled].shape
                || parts[i].shape->labelDistance() > parts[labelled].shape->labelDistance()))
            labelled = i;
    }
    // Every part carries the label, but _createPolygons passes it to the map only for the labelled
    // part.
    for (size_t i = 0; i < parts.size(); ++i) {
        const OutlinePart &part = parts[i];
        AreaPolygon polygon(area, part.rings);
        polygon.shape = part.shape;
        polygon.color = fill;
        polygon.borderColor = border;
        polygon.borderStrokeWidth = main ? 4 : 2;
        polygon.label = label;
        polygon.labelPart = i == labelled;
        polygon.keepLabel = main;
        result.append(std::move(polygon));
    }
    return result;
}

void MapView::_createPolygons()
{
    // m_polygons is rebuilt in drawing order; hitTest depends on that order.
    clearUpperVectorState();
    QList<AreaPolygon> polygons;
    SituationService *service = situationService();
    // With no selected area the map gets an empty polygon layer.
    if (Area *selected = service->getSelectedArea()) {
        const PolygonStyle style = polygonStyle();
        for (const auto &[area, main] : shownAreas(*selected, service->areas(), zoom))
            polygons.append(createAreaPolygons(area, main, style));
    }
    m_polygons = std::move(polygons);
    if (m_map) {
        QList<MapPolygon> layer;
        layer.reserve(m_polygons.size());
        for (const AreaPolygon &polygon : std::as_const(m_polygons))
            layer.append(
                MapPolygon { polygon.shape, polygon.color, polygon.borderColor, polygon.borderStrokeWidth,
                    polygon.labelPart ? polygon.label : QString(), polygon.keepLabel });
        m_map->setPolygons(std::move(layer));
    }
    emit polygonsChanged();
}

void MapView::_updatePositionAndZoom()
{
    // Does nothing until a centre is known.
    if (_center && m_map)
        m_map->move({ _center->latitude, _center->longitude }, zoom);
}

void MapView::handleMapEvent(const MapEvent &event)
{
    switch (event.kind) {
    // A drag only records the centre; what is drawn does not depend on it.
    case MapEvent::Kind::DragEnd:
        _center = LatLng { event.center.latitude, event.center.longitude };
        break;
    case MapEvent::Kind::ScrollWheelZoom:
        // The zoom decides which child areas are drawn, so a wheel zoom always redraws.
        zoom = event.targetZoom;
        logger().d(QStringLiteral("Zooming map: ") + QString::number(zoom));
        rebuild();
        break;
    case MapEvent::Kind::MultiFingerMove:
        // Redraws only when the event's target differs from the stored zoom by at least half a
        // step; the stored zoom then takes the event's current zoom.
        if (std::abs(zoom - event.targetZoom) >= 0.5) {
            zoom = event.zoom;
            logger().d(QStringLiteral("Zooming map: ") + QString::number(zoom));
            rebuild();
        }
        break;
    default:
        break;
    }
}

qsizetype MapView::hitTest(const LatLng &point) const
{
    clearUpperVectorState();
    // Searched from the last drawn polygon, so the smallest kind drawn on top wins; -1 when no
    // polygon contains the point.
    for (qsizetype i = m_polygons.size() - 1; i >= 0; --i) {
        if (m_polygons[i].contains(point))
            return i;
    }
    return -1;
}

void MapView::keyboardMove(double shareX, double shareY, int zoomSteps)
{
    if (!m_map)
        return;
    // Zoom steps are clamped to the map's range, 3 to 18 as set in setMap.
    const double targetZoom = std::clamp(m_map->zoom() + zoomSteps, m_map->minZoom(), m_map->maxZoom());
    const double world = WebMercator::worldSize(m_map->zoom());
    MapPoint centre = WebMercator::project({ m_map->centerLatitude(), m_map->centerLongitude() });
    // The shares are fractions of the viewport converted into fractions of the world; with a
    // 4096-pixel world, a 1024-pixel wide map and shareX 0.25, x moves by 0.0625, a quarter of the
    // view.
    centre.x += shareX * m_map->width() / world;
    // Latitude is clamped to the projected world's edge; longitude is left unclamped.
    centre.y = std::clamp(centre.y + shareY * m_map->height() / world, 0.0, 1.0);
    const GeoCoordinate target = WebMercator::unproject(centre);
    _center = LatLng { target.latitude, target.longitude };
    const bool zoomed = targetZoom != zoom;
    zoom = targetZoom;
    m_map->move(target, targetZoom);
    // Only a zoom change can change the drawn areas, so a plain pan does not redraw.
    if (zoomed)
        rebuild();
}

void MapView::selectAtCenter()
{
    // Selects the area under the map's centre, as a tap there would.
    if (m_map)
        detach(handleTap({ m_map->centerLatitude(), m_map->centerLongitude() }),
            QStringLiteral("Selecting an area on the map"));
}

QCoro::Task<void> MapView::handleTap(LatLng point)
{
    const qsizetype hit = hitTest(point);
    if (hit < 0)
        co_return;
    Area *area = m_polygons[hit].area();
    if (!area)
        co_return;
    // The view may be destroyed while the selection is awaited, so its members are touched
    // afterwards only through this pointer.
    QPointer<MapView> self(this);
    // A selection made on the map does not move it.
    m_externalSelection = false;
    emit selectionStateChanged();
    std::exception_ptr failure;
    try {
        co_await situationService()->setSelectedArea(area);
    } catch (...) {
        failure = std::current_exception();
    }
    // Restored even when the selection failed, so later selections made elsewhere move the map
    // again.
    if (self) {
        m_externalSelection = true;
        emit selectionStateChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void MapView::_externalAreaChangeDetector()
{
    // Clearing the focus request notifies again; that round has nothing to add.
    if (m_inDetector)
        return;
    SituationService *service = situationService();
    Area *selected = service->getSelectedArea();
    if (!selected)
        return;
    // A focus request is handled even when the same area is still selected, so it moves the map
    // there again.
    if (service->focusRequested()) {
        m_inDetector = true;
        service->setFocusRequested(false);
        m_inDetector = false;
    } else if (lastSelectedArea && lastSelectedArea->canonicalName() == selected->canonicalName()) {
        return;
    }
    logger().d(QStringLiteral("Selected area changed: ")
        + (lastSelectedArea ? lastSelectedArea->canonicalName() : QStringLiteral("null"))
        + QStringLiteral(" --> ") + selected->canonicalName() + QStringLiteral(" (external: ")
        + (m_externalSelection ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")"));
    lastSelectedArea = selected;
    // Only a selection made elsewhere moves the map; handleTap clears the flag for its own.
    if (m_externalSelection)
        moveAndZoom(selected);
}

void MapView::onMapReady()
{
    // Before start() the camera is left as setMap placed it.
    if (!m_started)
        return;
    Area *selected = situationService()->getSelectedArea();
    // Moves only to a selection not seen yet, so a map that becomes ready again keeps the user's
    // position.
    if (selected && selected != lastSelectedArea.data()) {
        moveAndZoom(selected);
        lastSelectedArea = selected;
    }
}

} // namespace vantra

#pragma once

#include "app_export.h"
#include "common/widgets/map/map_geometry.h"
#include "common/widgets/map/map_item.h"
#include "src/situation/outline_document.h"
#include "src/situation/situation_data.h"

#include <QColor>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>
#include <vector>

namespace vantra {

class MapInfoProvider;
class SituationService;
class SystemService;

// A polygon of the map that knows its area: outer ring and holes as
// latitude/longitude points, the style it is drawn with and its label.
class APP_EXPORT AreaPolygon {
public:
    using Rings = OutlineDocument::Outline::Polygon;

    AreaPolygon(Area *area, std::vector<LatLng> points, std::vector<std::vector<LatLng>> holePointsList);
    // Shares rings kept elsewhere (polygons are copied on every rebuild).
    AreaPolygon(Area *area, std::shared_ptr<const Rings> rings);

    Area *area() const { return m_area; }
    const std::vector<LatLng> &points() const { return m_rings->outer; }
    const std::vector<std::vector<LatLng>> &holePointsList() const { return m_rings->holes; }

    QColor color;
    QColor borderColor;
    double borderStrokeWidth = 0;
    QString label;
    // Whether the map shows the label on this polygon: on one part of an
    // area only, the one whose label point lies farthest inside.
    bool labelPart = true;
    // The selected area's label: shown whatever room there is.
    bool keepLabel = false;
    // The projected shape the map draws (shared by all views of the same outline).
    MapShapePtr shape;

    // Whether point lies in the outer ring, its edges and corners included
    // (holes do not count): an even-odd ray cast along the latitude.
    bool contains(const LatLng &point) const;
    // Negative when this area is of a smaller kind than other's, positive
    // when larger, 0 for the same kind; no kind is smaller than any.
    int compareArea(const Area *other) const;
    // Rank of a kind: district 0 … continent 6; none -1.
    static int kindRank(std::optional<AreaType> type);

private:
    QPointer<Area> m_area;
    std::shared_ptr<const Rings> m_rings;
    double m_minLatitude = 0;
    double m_maxLatitude = 0;
    double m_minLongitude = 0;
    double m_maxLongitude = 0;
};

// The map view's state and rules: which areas are drawn and how, selection
// by tap, following selections made elsewhere, the remembered camera.
// The QML view (MapView.qml) holds one and gives it its map.
class APP_EXPORT MapView : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(MapViewState)
    Q_PROPERTY(vantra::MapItem *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(QString attribution READ attribution NOTIFY attributionChanged)
    Q_PROPERTY(QString sourceNote READ sourceNote CONSTANT)
    Q_PROPERTY(bool externalSelection READ externalSelection NOTIFY selectionStateChanged)

public:
    // Remembered across views (class-level state).
    static std::optional<LatLng> _center;
    static double zoom;
    static QPointer<Area> lastSelectedArea;
    static constexpr double initialZoom = 6;
    static constexpr LatLng defaultCenter { 51.1638175, 10.4478313 };

    // Moves the shown map (if any) to the area's centre at its kind's zoom.
    static void moveAndZoom(Area *area);
    // Zoom set by moveAndZoom (none: unchanged) and the zoom from which the
    // selected area's children replace it (none: never).
    static std::optional<double> zoomForType(std::optional<AreaType> type);
    static std::optional<double> childThresholdForType(std::optional<AreaType> type);
    // The view shown now (the application-wide key), if any.
    static MapView *shown();

    explicit MapView(QObject *parent = nullptr);
    ~MapView() override;

    MapItem *map() const { return m_map; }
    void setMap(MapItem *map);
    // Tests hand in their own services; otherwise the process-wide ones.
    void setSituationService(SituationService *service);
    void setMapInfoProvider(MapInfoProvider *provider);
    void setSystemService(SystemService *service);

    // Services of every view created afterwards that is given none (tests, harness);
    // nullptr: the process-wide instances.
    static void setDefaultServices(
        SituationService *situation, MapInfoProvider *provider = nullptr, SystemService *system = nullptr);

    // Registers with the service and becomes the shown view (QML does this at completion).
    void start();

    QString attribution() const;
    static QString sourceNote();
    bool externalSelection() const { return m_externalSelection; }

    // The polygons drawn now, bottom to top.
    const QList<AreaPolygon> &polygons() const { return m_polygons; }
    // Polygons of an area as _createPolygons would build them (style by `main`).
    QList<AreaPolygon> _createAreaPolygons(Area *area, bool main) const;
    // The same as a light or a dark map draws them, whatever the preference (print is light).
    QList<AreaPolygon> _createAreaPolygons(Area *area, bool main, bool dark) const;
    // The areas the map draws around `selected` at `zoom`, bottom to top, each with whether it
    // is the main one (the others are its neighbours or, zoomed in, its children).
    static QList<QPair<Area *, bool>> shownAreas(const Area &selected, const AreaMap &areas, double zoom);
    // The outline of Germany under the areas; empty until the country outlines are loaded.
    QList<MapPolygon> backgroundPolygons(bool dark) const;
    static inline const QColor backdropColor = QColor(0x9E, 0x9E, 0x9E, 64);

    void handleMapEvent(const MapEvent &event);
    // A tap at a point: selects the topmost polygon's area there.
    QCoro::Task<void> handleTap(LatLng point);
    // The topmost polygon containing point, -1 when none.
    qsizetype hitTest(const LatLng &point) const;

    // Keyboard: moves the map by the given share of its size and zooms by whole steps
    // (remembered like a drag or the wheel); selects the area under the centre, the cursor.
    Q_INVOKABLE void keyboardMove(double shareX, double shareY, int zoomSteps);
    Q_INVOKABLE void selectAtCenter();

    void _updatePositionAndZoom();
    void rebuild();

    void classBegin() override { }
    void componentComplete() override { start(); }

signals:
    void mapChanged();
    void attributionChanged();
    void selectionStateChanged();
    void polygonsChanged();

private:
    // What every polygon of one build shares: looked up once per build.
    struct PolygonStyle {
        bool dark = false;
        QColor outline;
        QLocale decimal;
    };
    PolygonStyle polygonStyle() const;
    QList<AreaPolygon> createAreaPolygons(Area *area, bool main, const PolygonStyle &style) const;
    SituationService *situationService() const;
    MapInfoProvider *provider() const;
    SystemService *systemService() const;
    bool darkPreference() const;
    bool darkTheme() const;
    void _externalAreaChangeDetector();
    void _createMapTileReplacementLayer();
    void _createPolygons();
    void onMapReady();
    void loadCountries();

    QPointer<MapItem> m_map;
    QPointer<SituationService> m_situationService;
    QPointer<MapInfoProvider> m_provider;
    QPointer<SystemService> m_systemService;
    QList<AreaPolygon> m_polygons;
    bool m_externalSelection = true;
    bool m_started = false;
    bool m_inDetector = false;
    bool m_countriesRequested = false;
};

} // namespace vantra

#pragma once

#include "app_export.h"
#include "map_geometry.h"
#include "map_labels.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QVariantAnimation>
#include <qqmlintegration.h>
#include <vector>

namespace vantra {

class MapContentItem;
class MapLabelOverlay;

// What the map reports about its camera and gestures.
struct MapEvent {
    enum class Kind {
        DragStart,
        DragMove,
        DragEnd,
        FlingStart,
        FlingEnd,
        ScrollWheelZoom,
        MultiFingerStart,
        MultiFingerMove,
        MultiFingerEnd,
        ProgrammaticMove,
    };
    Kind kind = Kind::DragMove;
    GeoCoordinate center; // camera centre after the event
    double zoom = 0; // camera zoom after the event
    double targetZoom = 0; // the zoom the gesture aims at (the same unless animated)
};

// A slippy map without tiles: Web Mercator camera (zoom limited to
// minZoom..maxZoom), a backdrop colour over the whole item, a background
// polygon layer and a polygon layer with outlines and labels. Drag with
// fling, pinch (move and zoom) and wheel zoom; no rotation, no double-tap zoom.
//
// Polygons are drawn in layer order (later ones on top) through the scene
// graph: one mesh per layer built from the projected shapes (at the detail
// the zoom needs) of the polygons in view and a margin around it, rendered
// once into a texture; panning moves that texture and draws again only when
// the view leaves the margin or the zoom or the layers change. Labels are
// drawn at a polygon's label point when they fit into its width on screen;
// a kept label (MapPolygon::keepLabel) is always drawn, above the layers:
// smaller or wrapped when it does not fit, and inside the view when its
// point is not.
class APP_EXPORT MapItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SlippyMap)
    Q_PROPERTY(double zoom READ zoom NOTIFY cameraChanged)
    Q_PROPERTY(double centerLatitude READ centerLatitude NOTIFY cameraChanged)
    Q_PROPERTY(double centerLongitude READ centerLongitude NOTIFY cameraChanged)
    Q_PROPERTY(double minZoom READ minZoom WRITE setMinZoom NOTIFY limitsChanged)
    Q_PROPERTY(double maxZoom READ maxZoom WRITE setMaxZoom NOTIFY limitsChanged)
    Q_PROPERTY(double wheelZoomStep READ wheelZoomStep WRITE setWheelZoomStep NOTIFY limitsChanged)
    Q_PROPERTY(int moveDuration READ moveDuration WRITE setMoveDuration NOTIFY limitsChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY labelStyleChanged)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont NOTIFY labelStyleChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY mapReady)

public:
    explicit MapItem(QQuickItem *parent = nullptr);
    ~MapItem() override;

    // Camera.
    GeoCoordinate center() const { return WebMercator::unproject(m_center); }
    double centerLatitude() const { return center().latitude; }
    double centerLongitude() const { return center().longitude; }
    double zoom() const { return m_zoom; }
    // Jumps there at once (before the map is laid out too).
    void setCamera(const GeoCoordinate &center, double zoom);
    // Programmatic move: animated over moveDuration when the map is shown.
    void move(const GeoCoordinate &center, double zoom);
    Q_INVOKABLE void moveTo(double latitude, double longitude, double zoom)
    {
        move({ latitude, longitude }, zoom);
    }
    bool isMoving() const;

    double minZoom() const { return m_minZoom; }
    void setMinZoom(double zoom);
    double maxZoom() const { return m_maxZoom; }
    void setMaxZoom(double zoom);
    double wheelZoomStep() const { return m_wheelZoomStep; }
    void setWheelZoomStep(double step);
    int moveDuration() const { return m_moveDuration; }
    void setMoveDuration(int ms);
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor &color);
    QFont labelFont() const { return m_labelFont; }
    void setLabelFont(const QFont &font);
    bool isReady() const { return m_ready; }

    // Item coordinates ↔ globe.
    GeoCoordinate coordinateAt(const QPointF &position) const;
    QPointF positionOf(const GeoCoordinate &coordinate) const;

    // Layers, bottom to top.
    void setBackdropColor(const QColor &color);
    void setBackgroundPolygons(QList<MapPolygon> polygons);
    void setPolygons(QList<MapPolygon> polygons);
    const QList<MapPolygon> &polygons() const { return m_polygons; }

    // What the layers drew when they were last drawn (tests, benchmark).
    struct FrameStats {
        int polygons = 0;
        int vertices = 0;
        int triangles = 0;
        int labels = 0; // kept ones included
        int draws = 0; // times the layers were drawn so far
    };
    FrameStats lastFrameStats() const { return m_stats; }
    // The kept labels as last placed (tests): lines, size factor, centre in item units.
    struct KeptLabel {
        QStringList lines;
        double scale = 1;
        QPointF position;
    };
    const QList<KeptLabel> &keptLabels() const { return m_keptLabels; }
    // The smallest size factor a kept label is made (10 units of the usual 16).
    static constexpr double minKeptLabelScale = 0.625;

signals:
    void cameraChanged();
    void limitsChanged();
    void labelStyleChanged();
    // A tap (press and release without a drag) at a point of the globe.
    void tapped(vantra::GeoCoordinate coordinate);
    void mapEvent(const vantra::MapEvent &event);
    // Once, when the map has a size and is about to show its first frame.
    void mapReady();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    bool event(QEvent *event) override;

private:
    void setCenterPoint(const MapPoint &center);
    void applyCamera(const MapPoint &center, double zoom);
    void stopAnimations();
    void scheduleFrame();
    void report(MapEvent::Kind kind, double targetZoom);
    void report(MapEvent::Kind kind) { report(kind, m_zoom); }
    // Keeps the globe point under `anchor` (item coordinates) in place while zooming.
    void zoomAround(const QPointF &anchor, double zoom);
    double clampZoom(double zoom) const;

    void pressAt(const QPointF &position, qint64 timestamp);
    void dragTo(const QPointF &position, qint64 timestamp);
    void releaseAt(const QPointF &position, qint64 timestamp);
    void cancelGesture();
    void pinch(const QList<QPointF> &points, bool begin);

    friend class MapContentItem;
    const QImage &labelImage(const QString &text);
    const QImage &labelImage(const LabelLayout &layout, const QString &key);
    double labelWidth(const QString &text);
    void placeKeptLabels();
    void invalidateLayers();

    // Camera: centre on the normalised Mercator plane, zoom level.
    MapPoint m_center = WebMercator::project({ 51.1638175, 10.4478313 });
    double m_zoom = 6;
    double m_minZoom = 3;
    double m_maxZoom = 18;
    double m_wheelZoomStep = 0.5;
    int m_moveDuration = 300;
    bool m_ready = false;
    bool m_readyPending = false;

    QColor m_backdrop = Qt::transparent;
    QList<MapPolygon> m_background;
    QList<MapPolygon> m_polygons;
    QColor m_labelColor = Qt::black;
    QFont m_labelFont;

    // Gestures.
    enum class Gesture { None, Pressed, Dragging, Pinching };
    Gesture m_gesture = Gesture::None;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    struct Sample {
        qint64 time;
        QPointF position;
    };
    std::vector<Sample> m_samples;
    double m_pinchStartDistance = 0;
    double m_pinchStartZoom = 0;
    MapPoint m_pinchAnchor; // globe point under the fingers' centre at the start
    QVariantAnimation m_fling;
    MapPoint m_flingStart;
    MapPoint m_flingOffset; // total offset on the plane
    QVariantAnimation m_flight;
    MapPoint m_flightFrom;
    MapPoint m_flightTo;
    double m_flightFromZoom = 0;
    double m_flightToZoom = 0;

    // The drawn layers: a child item rendered for a reference camera.
    MapContentItem *m_content = nullptr;
    MapPoint m_referenceCenter;
    double m_referenceZoom = -1;
    QSizeF m_referenceSize;
    bool m_layersDirty = true;
    QHash<QString, QImage> m_labelImages;
    QHash<QString, double> m_labelWidths;
    int m_labelStyle = 0; // counts label colour and font changes: drawn labels of an older style go
    FrameStats m_stats;
    MapLabelOverlay *m_overlay = nullptr;
    QList<KeptLabel> m_keptLabels;
    // The last place of a kept label whose point was out of view, kept while it stays in view.
    struct KeptPlace {
        std::weak_ptr<const MapShape> shape;
        double zoom = -1;
        MapPoint point;
    };
    KeptPlace m_keptPlace;
};

} // namespace vantra

Q_DECLARE_METATYPE(vantra::GeoCoordinate)

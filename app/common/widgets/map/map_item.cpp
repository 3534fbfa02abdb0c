/*
 * Implements an interactive Qt Quick map whose camera is a Web Mercator centre and zoom, changed
 * only through applyCamera by setters, the fling and flight animations, mouse, wheel, touch and
 * native gestures; each change schedules a polish. The map's polish places the kept labels in the
 * overlay child and decides whether the layers' child item is only moved or scaled, or redrawn for
 * a new reference camera with a margin around the view. The content child takes a snapshot of the
 * map's layers in its own polish, picks the visible polygons and their level of detail and the
 * plain labels that fit, and its paint node turns them into painted paths under the software
 * renderer or meshes otherwise. Label images, widths and textures are cached and trimmed to the
 * current frame's needs once they pass a limit.
 */
#include "map_item.h"

#include "map_nodes.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSet>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

namespace vantra {

using namespace mapnodes;

namespace {

// Number of cached label images or textures beyond which a cache is cut down to what the current
// frame uses; label widths may reach sixteen times as many.
constexpr int labelCacheLimit = 1024;

} // namespace

// The kept labels above the layers, placed anew whenever the camera moves:
// the layers' texture is only drawn again when the view leaves its margin.
class MapLabelOverlay : public QQuickItem {
public:
    // One kept label as placed for the current camera; equal keys mean equal images, so their
    // texture can be shared and carried over between paints.
    struct Shown {
        QString key; // of the image, with the label style
        QImage image;
        QPointF position; // centre
    };

    // Parented to the map and stacked above the layers' item by its z of 1.
    explicit MapLabelOverlay(MapItem *map)
        : QQuickItem(map)
    {
        setFlag(ItemHasContents);
        setZ(1);
    }
    // Replaces all labels at once; the next paint rebuilds every node from them.
    void setLabels(QList<Shown> labels)
    {
        m_labels = std::move(labels);
        update();
    }

protected:
    // Every image node is rebuilt on each paint, but textures are reused: one held from the
    // previous paint under the same key is taken over, labels sharing a key share one texture, and
    // only textures no label claimed are deleted.
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override
    {
        auto *root = static_cast<LabelsRootNode *>(oldNode);
        if (!root)
            root = new LabelsRootNode();
        // Old nodes are dropped; their textures live apart from them in root->textures.
        while (QSGNode *child = root->firstChild()) {
            root->removeChildNode(child);
            delete child;
        }
        QHash<QString, QSGTexture *> textures;
        for (const Shown &label : std::as_const(m_labels)) {
            // take removes the texture from the old set, so the qDeleteAll below spares it; a
            // later label with the same key finds it in the new set instead.
            QSGTexture *texture = root->textures.take(label.key);
            if (!texture)
                texture = textures.value(label.key);
            if (!texture)
                texture = window()->createTextureFromImage(label.image);
            textures.insert(label.key, texture);
            // The image holds device pixels; the node's rect is in item units.
            const QSizeF size = QSizeF(label.image.size()) / label.image.devicePixelRatio();
            QSGImageNode *node = window()->createImageNode();
            node->setFiltering(QSGTexture::Linear);
            node->setTexture(texture);
            node->setRect(QRectF(QPointF(std::round(label.position.x() - size.width() / 2),
                                     std::round(label.position.y() - size.height() / 2)),
                size));
            root->appendChildNode(node);
        }
        // Left here are only the previous paint's textures that no label claimed this time.
        qDeleteAll(root->textures);
        root->textures = std::move(textures);
        return root;
    }

private:
    QList<Shown> m_labels;
};

// The layers as drawn for a reference camera: a child of the map, covering
// the view and a margin around it; the map moves it while panning.
class MapContentItem : public QQuickItem {
public:
    explicit MapContentItem(MapItem *map)
        : QQuickItem(map)
        , m_map(map)
    {
        setFlag(ItemHasContents);
    }

    // Only records the camera to draw for; the work happens in this item's updatePolish and
    // updatePaintNode.
    void draw(const MapPoint &center, double zoom)
    {
        m_center = center;
        m_zoom = zoom;
        polish();
        update();
    }

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    struct Label {
        QString text;
        QPointF position; // centre
    };
    // Points into the m_background and m_polygons snapshots and into the shape's level, so it
    // stays valid only until the next polish replaces those snapshots.
    struct Visible {
        const MapPolygon *polygon;
        const MapShape::Level *level;
    };

    // The camera of the last draw call, centred in this item, whose size includes the map's
    // margin.
    Viewport viewport() const
    {
        return { m_center, WebMercator::worldSize(m_zoom), width() / 2, height() / 2 };
    }

    MapItem *m_map;
    QColor m_backdrop;
    MapPoint m_center;
    double m_zoom = 0;
    // Snapshots of the map's layers (implicitly shared), so the pointers below stay valid.
    QList<MapPolygon> m_background;
    QList<MapPolygon> m_polygons;
    std::vector<Visible> m_visibleBackground;
    std::vector<Visible> m_visiblePolygons;
    QList<Label> m_labels;
    // This frame's plain label images keyed by text, held here so they survive the map trimming
    // its own cache.
    QHash<QString, QImage> m_labelImages;
    // The map's label style counter as of the last polish; the paint node drops its textures when
    // it changes.
    int m_labelStyle = 0;
};

// The layers' item is created before the overlay, which sits above it by z; the label font gets
// its defaults here.
MapItem::MapItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    qRegisterMetaType<vantra::GeoCoordinate>();
    setClip(true);
    m_content = new MapContentItem(this);
    m_overlay = new MapLabelOverlay(this);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setAntialiasing(true);
    m_labelFont.setFamily(QStringLiteral("Roboto"));
    m_labelFont.setPixelSize(16);
    m_labelFont.setWeight(QFont::Medium);
    m_labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.15);

    // Both animations only run a parameter from 0 to 1; their handlers interpolate the camera
    // between fields set just before start.
    m_fling.setStartValue(0.0);
    m_fling.setEndValue(1.0);
    m_fling.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_fling, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Only values emitted while running move the camera.
        if (m_fling.state() != QAbstractAnimation::Running)
            return;
        const double t = value.toDouble();
        // The centre moves along m_flingOffset with an OutQuad curve, so it starts fast and comes
        // to rest at the offset's end.
        applyCamera({ m_flingStart.x + m_flingOffset.x * t, m_flingStart.y + m_flingOffset.y * t }, m_zoom);
    });
    connect(&m_fling, &QVariantAnimation::finished, this, [this] { report(MapEvent::Kind::FlingEnd); });

    m_flight.setStartValue(0.0);
    m_flight.setEndValue(1.0);
    m_flight.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_flight, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_flight.state() != QAbstractAnimation::Running)
            return;
        const double t = value.toDouble();
        applyCamera({ m_flightFrom.x + (m_flightTo.x - m_flightFrom.x) * t,
                        m_flightFrom.y + (m_flightTo.y - m_flightFrom.y) * t },
            m_flightFromZoom + (m_flightToZoom - m_flightFromZoom) * t);
    });
    // Settles exactly on the target and schedules a frame even if the camera did not change, so
    // layers that were only scaled during the flight are drawn anew once it is no longer running.
    connect(&m_flight, &QVariantAnimation::finished, this, [this] {
        applyCamera(m_flightTo, m_flightToZoom);
        scheduleFrame();
        report(MapEvent::Kind::ProgrammaticMove);
    });
}

MapItem::~MapItem() = default;

// --- camera ---

double MapItem::clampZoom(double zoom) const
{
    // The upper bound never falls below the lower: with min 3 and max 2, every zoom becomes 3.
    return std::clamp(zoom, m_minZoom, std::max(m_minZoom, m_maxZoom));
}

// The single path for camera changes: the centre is clamped to the world square and the zoom to
// the limits, and nothing is emitted or scheduled when both stay the same.
void MapItem::applyCamera(const MapPoint &center, double zoom)
{
    const MapPoint clamped { std::clamp(center.x, 0.0, 1.0), std::clamp(center.y, 0.0, 1.0) };
    zoom = clampZoom(zoom);
    if (clamped == m_center && zoom == m_zoom)
        return;
    m_center = clamped;
    m_zoom = zoom;
    emit cameraChanged();
    scheduleFrame();
}

void MapItem::setCamera(const GeoCoordinate &center, double zoom)
{
    stopAnimations();
    applyCamera(WebMercator::project(center), zoom);
}

// Flies to the target over m_moveDuration, or jumps there when the map has not been polished yet,
// animation is off or the item is hidden; a jump reports the move at once, a flight when it
// finishes.
void MapItem::move(const GeoCoordinate &center, double zoom)
{
    stopAnimations();
    const MapPoint target = WebMercator::project(center);
    if (!m_ready || m_moveDuration <= 0 || !isVisible()) {
        applyCamera(target, zoom);
        report(MapEvent::Kind::ProgrammaticMove);
        return;
    }
    m_flightFrom = m_center;
    m_flightTo = target;
    m_flightFromZoom = m_zoom;
    // Clamped up front so the flight's last step lands where applyCamera will keep it.
    m_flightToZoom = clampZoom(zoom);
    m_flight.setDuration(m_moveDuration);
    m_flight.start();
}

bool MapItem::isMoving() const
{
    return m_flight.state() == QAbstractAnimation::Running || m_fling.state() == QAbstractAnimation::Running
        || m_gesture == Gesture::Dragging || m_gesture == Gesture::Pinching;
}

// A stopped fling reports its end here, as stop does not emit finished; a stopped flight only
// needs a frame so that its scaled layers get redrawn.
void MapItem::stopAnimations()
{
    if (m_fling.state() == QAbstractAnimation::Running) {
        m_fling.stop();
        report(MapEvent::Kind::FlingEnd);
    }
    if (m_flight.state() == QAbstractAnimation::Running) {
        m_flight.stop();
        scheduleFrame();
    }
}

// Keeps the map point under anchor fixed. Example: anchor 100 units right of centre, zoom 0 to 1
// (world 256 to 512 units): the point under it lies 100/256 right of the centre, and the new
// centre is that point minus 100/512.
void MapItem::zoomAround(const QPointF &anchor, double zoom)
{
    zoom = clampZoom(zoom);
    const double before = WebMercator::worldSize(m_zoom);
    const double after = WebMercator::worldSize(zoom);
    const double dx = anchor.x() - width() / 2;
    const double dy = anchor.y() - height() / 2;
    const MapPoint under { m_center.x + dx / before, m_center.y + dy / before };
    applyCamera({ under.x - dx / after, under.y - dy / after }, zoom);
}

void MapItem::report(MapEvent::Kind kind, double targetZoom)
{
    emit mapEvent(MapEvent { kind, center(), m_zoom, targetZoom });
}

// Inverse of positionOf: offset from the item's centre divided by the world size at the current
// zoom.
GeoCoordinate MapItem::coordinateAt(const QPointF &position) const
{
    const double scale = WebMercator::worldSize(m_zoom);
    return WebMercator::unproject({ m_center.x + (position.x() - width() / 2) / scale,
        m_center.y + (position.y() - height() / 2) / scale });
}

QPointF MapItem::positionOf(const GeoCoordinate &coordinate) const
{
    const Viewport viewport { m_center, WebMercator::worldSize(m_zoom), width() / 2, height() / 2 };
    const MapPoint p = WebMercator::project(coordinate);
    return { (p.x - m_center.x) * viewport.scale + viewport.halfWidth,
        (p.y - m_center.y) * viewport.scale + viewport.halfHeight };
}

// The camera is applied again so the current zoom is clamped into the new limits.
void MapItem::setMinZoom(double zoom)
{
    if (zoom == m_minZoom)
        return;
    m_minZoom = zoom;
    emit limitsChanged();
    applyCamera(m_center, m_zoom);
}

void MapItem::setMaxZoom(double zoom)
{
    if (zoom == m_maxZoom)
        return;
    m_maxZoom = zoom;
    emit limitsChanged();
    applyCamera(m_center, m_zoom);
}

void MapItem::setWheelZoomStep(double step)
{
    if (step == m_wheelZoomStep)
        return;
    m_wheelZoomStep = step;
    emit limitsChanged();
}

void MapItem::setMoveDuration(int ms)
{
    if (ms == m_moveDuration)
        return;
    m_moveDuration = ms;
    emit limitsChanged();
}

// Drops the cached images and bumps the style counter, which makes the content's paint node
// discard its textures and gives kept labels new keys.
void MapItem::setLabelColor(const QColor &color)
{
    if (color == m_labelColor)
        return;
    m_labelColor = color;
    m_labelImages.clear();
    ++m_labelStyle;
    emit labelStyleChanged();
    invalidateLayers();
}

// Widths depend on the font too, so they are dropped as well.
void MapItem::setLabelFont(const QFont &font)
{
    if (font == m_labelFont)
        return;
    m_labelFont = font;
    m_labelImages.clear();
    m_labelWidths.clear();
    ++m_labelStyle;
    emit labelStyleChanged();
    invalidateLayers();
}

// --- layers ---

void MapItem::setBackdropColor(const QColor &color)
{
    if (color == m_backdrop)
        return;
    m_backdrop = color;
    invalidateLayers();
}

namespace {
// The same drawing: views hand in their polygons on every notification.
bool sameLayer(const QList<MapPolygon> &a, const QList<MapPolygon> &b)
{
    return std::equal(
        a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const MapPolygon &x, const MapPolygon &y) {
            return x.shape == y.shape && x.fillColor == y.fillColor && x.borderColor == y.borderColor
                && x.borderWidth == y.borderWidth && x.label == y.label && x.keepLabel == y.keepLabel;
        });
}
} // namespace

void MapItem::setBackgroundPolygons(QList<MapPolygon> polygons)
{
    if (sameLayer(polygons, m_background))
        return;
    m_background = std::move(polygons);
    invalidateLayers();
}

void MapItem::setPolygons(QList<MapPolygon> polygons)
{
    if (sameLayer(polygons, m_polygons))
        return;
    m_polygons = std::move(polygons);
    invalidateLayers();
}

void MapItem::invalidateLayers()
{
    m_layersDirty = true;
    scheduleFrame();
}

// polish runs the layout in updatePolish; update requests a paint.
void MapItem::scheduleFrame()
{
    polish();
    update();
}

// --- frame ---

const QImage &MapItem::labelImage(const QString &text)
{
    // One line at the label font's own size.
    LabelLayout line;
    line.lines = QStringList { text };
    // Cached under the plain text, unlike kept labels whose keys carry style and scale.
    return labelImage(line, text);
}

// Renders a layout into an image at the window's device pixel ratio and caches it under key; the
// returned reference lives in m_labelImages, so a later insert or clear of that cache can move or
// drop it.
const QImage &MapItem::labelImage(const LabelLayout &layout, const QString &key)
{
    auto found = m_labelImages.find(key);
    if (found != m_labelImages.end())
        return *found;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QFont font = m_labelFont;
    // The pixel size is scaled when the font has one (rounded, at least 1), else the point size.
    // Example: 16 px at scale 0.75 gives 12 px.
    if (layout.scale != 1) {
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * layout.scale))));
        else
            font.setPointSizeF(font.pointSizeF() * layout.scale);
    }
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const QString &line : layout.lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QSizeF size(std::ceil(width) + 2, std::ceil(metrics.height() * double(layout.lines.size())) + 2);
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(m_labelColor);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, layout.lines.join(QLatin1Char('\n')));
    painter.end();
    return *m_labelImages.insert(key, image);
}

// Measured with the unscaled label font and cached per text until the font changes or the cache
// grows past its limit.
double MapItem::labelWidth(const QString &text)
{
    auto width = m_labelWidths.constFind(text);
    if (width == m_labelWidths.constEnd())
        width = m_labelWidths.insert(text, QFontMetricsF(m_labelFont).horizontalAdvance(text));
    return *width;
}

// Lays out each kept label for the current camera, sized by fitLabel to its polygon's width in
// units, and shows it at the shape's label point or, when that is out of view, at a point found
// within the view; the result goes to the overlay and to m_keptLabels.
void MapItem::placeKeptLabels()
{
    QList<MapLabelOverlay::Shown> shown;
    m_keptLabels.clear();
    const Viewport view { m_center, WebMercator::worldSize(m_zoom), width() / 2, height() / 2 };
    const double lineHeight = QFontMetricsF(m_labelFont).height();
    const LabelMeasure measure = [this](const QString &line) { return labelWidth(line); };
    for (const MapPolygon &polygon : std::as_const(m_polygons)) {
        // Shapes without points have no label point to use.
        if (!polygon.keepLabel || polygon.label.isEmpty() || !polygon.shape
            || polygon.shape->points().empty())
            continue;
        const MapShape &shape = *polygon.shape;
        const LabelLayout layout = fitLabel(
            polygon.label, shape.bounds().width() * view.scale, measure, lineHeight, minKeptLabelScale);
        // Where the label's centre keeps all of it in view, a few units from the edges.
        MapBounds visible = view.bounds(0);
        const double halfWidth = (layout.size.width() / 2 + 4) / view.scale;
        const double halfHeight = (layout.size.height() / 2 + 4) / view.scale;
        // The allowed box shrinks by half the label plus 4 units on each side but never past the
        // view centre, so on a view smaller than the label it collapses onto the centre instead of
        // turning inside out.
        visible.minX = std::min(visible.minX + halfWidth, view.center.x);
        visible.maxX = std::max(visible.maxX - halfWidth, view.center.x);
        visible.minY = std::min(visible.minY + halfHeight, view.center.y);
        visible.maxY = std::max(visible.maxY - halfHeight, view.center.y);
        const MapPoint &pole = shape.labelPoint();
        const auto inView = [&visible](const MapPoint &p) {
            return p.x >= visible.minX && p.x <= visible.maxX && p.y >= visible.minY && p.y <= visible.maxY;
        };
        MapPoint point = pole;
        if (!inView(pole)) {
            // Stays where it was put while that is in view: no search on every frame of a drag.
            if (m_keptPlace.shape.lock() == polygon.shape && m_keptPlace.zoom == m_zoom
                && inView(m_keptPlace.point)) {
                point = m_keptPlace.point;
            } else {
                // Searched on the zoom's level of detail, with 2 units expressed on the plane;
                // only this last searched shape's place is remembered.
                point = keptLabelPoint(shape.levelFor(m_zoom), pole, visible, 2 / view.scale);
                m_keptPlace = { polygon.shape, m_zoom, point };
            }
        }
        // The key begins with a control character, setting it apart from plain texts, and carries
        // the style counter and the scale, so a style change or a rescale gives a new image.
        const QString key = QStringLiteral("\x1e%1\x1f%2\x1f").arg(m_labelStyle).arg(layout.scale)
            + layout.lines.join(QLatin1Char('\n'));
        shown.append({ key, labelImage(layout, key), view.position(point) });
        m_keptLabels.append({ layout.lines, layout.scale, view.position(point) });
    }
    m_overlay->setLabels(std::move(shown));
}

// Does nothing until the item has a size and a window; the first polish that gets further marks
// the map ready and announces it through a queued call, after this polish returns.
void MapItem::updatePolish()
{
    if (width() <= 0 || height() <= 0 || !window())
        return;
    if (!m_ready) {
        m_ready = true;
        QMetaObject::invokeMethod(this, &MapItem::mapReady, Qt::QueuedConnection);
    }
    placeKeptLabels();
    // The layers cover the view and a margin; their texture stays within a
    // size every graphics stack handles.
    const double dpr = window()->effectiveDevicePixelRatio();
    // Margin around the view: at most 384 units, and small enough that view plus two margins stays
    // within 4096 device pixels. Example: 1000 units wide at dpr 2 gives (2048 − 1000) / 2 = 524,
    // so 384; at 1800 wide it is 124.
    const double margin = std::min(384.0, (4096.0 / dpr - std::max(width(), height())) / 2);
    // The software scene graph does not notice the painted layers changing
    // inside a layer texture; there the layers are drawn every frame.
    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    // With under 64 units of margin, or on the software renderer, no layer texture is used and the
    // border is 0, so any pan forces a redraw.
    const bool layered = margin >= 64 && !software;
    const double border = layered ? std::floor(margin) : 0;
    const double scale = WebMercator::worldSize(m_zoom);
    // How far the camera has moved since the last redraw, in units at the current zoom; the
    // content item shifts by this much.
    const QPointF offset(
        (m_referenceCenter.x - m_center.x) * scale, (m_referenceCenter.y - m_center.y) * scale);
    const QSizeF size(width(), height());
    // The layer property is looked up dynamically; when the item has one, its enabled flag follows
    // layered.
    if (QObject *layer = m_content->property("layer").value<QObject *>())
        layer->setProperty("enabled", layered);
    // While a flight or a pinch changes the zoom, the drawn layers are scaled
    // as long as they cover the view; they are drawn anew when it ends.
    const bool zooming = m_flight.state() == QAbstractAnimation::Running || m_gesture == Gesture::Pinching;
    // Scaling serves only a zoom under one level away from the reference at an unchanged size and
    // with no pending layer change, and only while the scaled drawing still covers the whole view;
    // otherwise it falls through to a redraw.
    if (layered && zooming && !m_layersDirty && size == m_referenceSize && m_zoom != m_referenceZoom
        && std::abs(m_zoom - m_referenceZoom) < 1) {
        // Example: reference zoom 5, now 5.5: factor √2 ≈ 1.41, scaled about the drawing's centre
        // moved by the pan offset.
        const double factor = std::exp2(m_zoom - m_referenceZoom);
        const QSizeF drawn = m_content->size();
        const QPointF position(width() / 2 - drawn.width() / 2 * factor + offset.x(),
            height() / 2 - drawn.height() / 2 * factor + offset.y());
        if (position.x() <= 0 && position.y() <= 0 && position.x() + drawn.width() * factor >= width()
            && position.y() + drawn.height() * factor >= height()) {
            m_content->setTransformOrigin(QQuickItem::TopLeft);
            m_content->setScale(factor);
            m_content->setPosition(position);
            return;
        }
    }
    // A redraw is due when the layers changed, the zoom or size differs from the reference, or the
    // pan has passed the margin along either axis.
    const bool redraw = m_layersDirty || m_zoom != m_referenceZoom || size != m_referenceSize
        || std::abs(offset.x()) > border || std::abs(offset.y()) > border;
    if (redraw) {
        // The current camera becomes the reference; the content item covers view plus margins and
        // sits at minus the margin, so the view is centred in it.
        m_layersDirty = false;
        m_referenceCenter = m_center;
        m_referenceZoom = m_zoom;
        m_referenceSize = size;
        m_content->setScale(1);
        m_content->setSize(QSizeF(width() + 2 * border, height() + 2 * border));
        m_content->setPosition(QPointF(-border, -border));
        m_content->draw(m_center, m_zoom);
        return;
    }
    // Whole device pixels keep the texture sharp.
    const QPointF position(-border + offset.x(), -border + offset.y());
    // Rounded to steps of 1/dpr: at dpr 2 a position of −373.7 becomes −373.5.
    m_content->setPosition(
        QPointF(std::round(position.x() * dpr) / dpr, std::round(position.y() * dpr) / dpr));
}

QSGNode *MapItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Everything is drawn by the layers' item.
    delete oldNode;
    return nullptr;
}

// Snapshots the map's backdrop and layers, then chooses what to draw: polygons whose bounds meet
// the view's bounds(8), each at the level of detail for the zoom, and the plain labels that fit;
// updatePaintNode reads only what is gathered here.
void MapContentItem::updatePolish()
{
    clearUpperVectorState();
    m_backdrop = m_map->m_backdrop;
    m_background = m_map->m_background;
    m_polygons = m_map->m_polygons;
    const Viewport view = viewport();
    const MapBounds visible = view.bounds(8);

    m_visibleBackground.clear();
    for (const MapPolygon &polygon : std::as_const(m_background)) {
        if (polygon.shape && polygon.shape->bounds().intersects(visible))
            m_visibleBackground.push_back({ &polygon, &polygon.shape->levelFor(m_zoom) });
    }
    m_visiblePolygons.clear();
    m_labels.clear();
    // Rebuilt on each polish, so only this frame's images are held.
    m_labelImages.clear();
    m_labelStyle = m_map->m_labelStyle;
    const QRectF area = boundingRect();
    for (const MapPolygon &polygon : std::as_const(m_polygons)) {
        if (!polygon.shape || !polygon.shape->bounds().intersects(visible))
            continue;
        m_visiblePolygons.push_back({ &polygon, &polygon.shape->levelFor(m_zoom) });
        // Kept labels are placed by the map in the overlay instead.
        if (polygon.label.isEmpty() || polygon.keepLabel)
            continue;
        const QPointF position = view.position(polygon.shape->labelPoint());
        // Only labels whose point lies inside this item, margins included.
        if (!area.contains(position))
            continue;
        // A label is shown where it fits into its polygon's width.
        const double room = polygon.shape->bounds().width() * view.scale;
        // Example: a label 80 units wide needs its polygon to be more than 82 units wide on
        // screen.
        if (m_map->labelWidth(polygon.label) + 2 >= room)
            continue;
        m_labels.append({ polygon.label, position });
        m_labelImages.insert(polygon.label, m_map->labelImage(polygon.label));
    }
    // Once the map's image cache passes the limit it is replaced by this frame's images, dropping
    // all others.
    if (m_map->m_labelImages.size() > labelCacheLimit)
        m_map->m_labelImages = m_labelImages;
    if (m_map->m_labelWidths.size() > 16 * labelCacheLimit)
        m_map->m_labelWidths.clear();
    // Polished late in a frame (from the map's own polish), the new content
    // must still reach the scene graph.
    update();
}

// The node tree is built on the first paint: a backdrop rectangle, then one painted node under the
// software renderer or background and polygon mesh nodes otherwise, then the labels' parent; later
// paints refill those same nodes.
QSGNode *MapContentItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // The renderer's own code runs on this thread too.
    clearUpperVectorState();
    auto *root = static_cast<ContentRootNode *>(oldNode);
    QQuickWindow *win = window();
    const bool software = win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (!root) {
        root = new ContentRootNode();
        root->backdrop = win->createRectangleNode();
        root->appendChildNode(root->backdrop);
        if (software) {
            root->painted = new PaintedLayersNode(win);
            root->appendChildNode(root->painted);
        } else {
            root->background = new LayerNode();
            root->polygons = new LayerNode();
            root->appendChildNode(root->background);
            root->appendChildNode(root->polygons);
        }
        root->labels = new QSGNode();
        root->appendChildNode(root->labels);
    }

    root->backdrop->setRect(boundingRect());
    root->backdrop->setColor(m_backdrop);
    const Viewport view = viewport();
    MapItem::FrameStats stats;
    // Draws are counted across paints; the stats are stored back on the map at the end.
    stats.draws = m_map->m_stats.draws + 1;
    stats.polygons = int(m_visiblePolygons.size());
    // Each visible polygon becomes a path at its level of detail, background first so the polygons
    // paint over it.
    if (software) {
        std::vector<PaintedLayersNode::Item> items;
        items.reserve(m_visibleBackground.size() + m_visiblePolygons.size());
        for (const auto &[polygon, level] : m_visibleBackground)
            items.push_back(
                { pathOf(*level, view), polygon->fillColor, polygon->borderColor, polygon->borderWidth });
        for (const auto &[polygon, level] : m_visiblePolygons)
            items.push_back(
                { pathOf(*level, view), polygon->fillColor, polygon->borderColor, polygon->borderWidth });
        root->painted->setContent(std::move(items), boundingRect());
    } else {
        const bool smooth = m_map->antialiasing();
        MeshBuilder background(view);
        // Background polygons get a stroke when they have a border, else, with antialiasing, an
        // edge in their fill colour.
        for (const auto &[polygon, level] : m_visibleBackground) {
            background.fill(*level, polygon->fillColor);
            if (polygon->borderWidth > 0)
                background.stroke(*level, polygon->borderColor, polygon->borderWidth, smooth);
            else if (smooth)
                background.edge(*level, polygon->fillColor);
        }
        background.copyInto(&root->background->m_geometry);
        root->background->markDirty(QSGNode::DirtyGeometry);
        MeshBuilder layer(view);
        for (const auto &[polygon, level] : m_visiblePolygons) {
            layer.fill(*level, polygon->fillColor);
            // Soft edges where they show: not on polygons a few units across.
            const MapBounds &bounds = polygon->shape->bounds();
            // Example: a shape 0.0001 wide at zoom 10 (world 262144 units) is about 26 units
            // across, enough for a smoothed border.
            const bool large = std::max(bounds.width(), bounds.maxY - bounds.minY) * view.scale >= 24;
            layer.stroke(*level, polygon->borderColor, polygon->borderWidth, smooth && large);
        }
        layer.copyInto(&root->polygons->m_geometry);
        root->polygons->markDirty(QSGNode::DirtyGeometry);
        stats.vertices = int(background.vertexCount() + layer.vertexCount());
        stats.triangles = int(background.triangleCount() + layer.triangleCount());
    }

    // Labels: one textured quad each, textures kept per text (of the current colour and font).
    if (root->labelStyle != m_labelStyle) {
        qDeleteAll(root->textures);
        root->textures.clear();
        root->labelStyle = m_labelStyle;
    }
    // Surplus nodes are removed from the end; the remaining ones are reused in order below.
    while (root->labels->childCount() > m_labels.size()) {
        QSGNode *last = root->labels->lastChild();
        root->labels->removeChildNode(last);
        delete last;
    }
    QSet<QString> used;
    QSGNode *child = root->labels->firstChild();
    for (const Label &label : std::as_const(m_labels)) {
        const QImage image = m_labelImages.value(label.text);
        // A reference into the hash, so a texture created below is stored under the text.
        QSGTexture *&texture = root->textures[label.text];
        if (!texture)
            texture = win->createTextureFromImage(image);
        used.insert(label.text);
        const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
        const QRectF rect(QPointF(std::round(label.position.x() - size.width() / 2),
                              std::round(label.position.y() - size.height() / 2)),
            size);
        // A node joins the tree only with its texture (the software renderer needs one).
        auto *node = static_cast<QSGImageNode *>(child);
        // Existing children are walked in order; once they run out, new nodes are created and
        // appended only after their texture is set.
        const bool fresh = !node;
        if (fresh) {
            node = win->createImageNode();
            node->setFiltering(QSGTexture::Linear);
        } else {
            child = child->nextSibling();
        }
        node->setTexture(texture);
        node->setRect(rect);
        if (fresh)
            root->labels->appendChildNode(node);
    }
    // Past the limit, textures that none of this frame's labels use are freed.
    if (root->textures.size() > labelCacheLimit) {
        for (auto it = root->textures.begin(); it != root->textures.end();) {
            if (used.contains(it.key())) {
                ++it;
            } else {
                delete it.value();
                it = root->textures.erase(it);
            }
        }
    }
    // Includes the kept labels the map placed in its overlay.
    stats.labels = int(m_labels.size() + m_map->m_keptLabels.size());
    m_map->m_stats = stats;
    return root;
}

void MapItem::componentComplete()
{
    QQuickItem::componentComplete();
    // Schedules the first polish, which marks the map ready once it has a size and a window.
    scheduleFrame();
}

void MapItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        scheduleFrame();
}

void MapItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Images are rendered at the window's device pixel ratio, so moving to a window re-renders
    // them.
    if (change == ItemSceneChange && value.window) {
        m_labelImages.clear();
        invalidateLayers();
    }
    // Antialiasing decides whether meshes get smoothed edges.
    if (change == ItemAntialiasingHasChanged)
        invalidateLayers();
}

// --- gestures ---

void MapItem::pressAt(const QPointF &position, qint64 timestamp)
{
    // Stopping animations here lets a touch catch a fling or a flight.
    stopAnimations();
    m_gesture = Gesture::Pressed;
    m_pressPosition = m_lastPosition = position;
    m_samples.assign(1, { timestamp, position });
}

void MapItem::dragTo(const QPointF &position, qint64 timestamp)
{
    // A press becomes a drag only past the platform's start-drag distance; until then moves are
    // ignored and a release counts as a tap.
    if (m_gesture == Gesture::Pressed) {
        const double distance = QLineF(m_pressPosition, position).length();
        if (distance < QGuiApplication::styleHints()->startDragDistance())
            return;
        m_gesture = Gesture::Dragging;
        setKeepMouseGrab(true);
        setKeepTouchGrab(true);
        report(MapEvent::Kind::DragStart);
    }
    if (m_gesture != Gesture::Dragging)
        return;
    const double scale = WebMercator::worldSize(m_zoom);
    const QPointF delta = position - m_lastPosition;
    m_lastPosition = position;
    // The camera moves against the pointer by its movement in plane units: at zoom 0 the world is
    // 256 units wide.
    applyCamera({ m_center.x - delta.x() / scale, m_center.y - delta.y() / scale }, m_zoom);
    m_samples.push_back({ timestamp, position });
    // Only the last moments tell the speed of a fling.
    while (m_samples.size() > 2 && timestamp - m_samples.front().time > 100)
        m_samples.erase(m_samples.begin());
    report(MapEvent::Kind::DragMove);
}

void MapItem::releaseAt(const QPointF &position, qint64 timestamp)
{
    const Gesture gesture = m_gesture;
    m_gesture = Gesture::None;
    setKeepMouseGrab(false);
    setKeepTouchGrab(false);
    // A press that never moved far enough is a tap at the release position.
    if (gesture == Gesture::Pressed) {
        emit tapped(coordinateAt(position));
        return;
    }
    if (gesture != Gesture::Dragging)
        return;
    report(MapEvent::Kind::DragEnd);
    while (m_samples.size() > 2 && timestamp - m_samples.front().time > 100)
        m_samples.erase(m_samples.begin());
    const Sample &first = m_samples.front();
    const double seconds = double(timestamp - first.time) / 1000.0;
    // No fling when the samples span no time or the pointer rested more than 50 ms before release.
    if (seconds <= 0 || timestamp - m_samples.back().time > 50)
        return;
    // Velocity from the oldest kept sample to the release.
    const QPointF velocity = (position - first.position) / seconds; // item units per second
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < 150)
        return;
    // Constant deceleration: the fling starts at the finger's speed.
    constexpr double deceleration = 3000;
    // Example: 1500 units per second gives 0.5 s; slow flicks last at least 0.2 s and fast ones at
    // most 1.2 s.
    const double duration = std::clamp(speed / deceleration, 0.2, 1.2);
    const double scale = WebMercator::worldSize(m_zoom);
    m_flingStart = m_center;
    // Distance under constant deceleration is speed × duration / 2, negated because the centre
    // moves against the drag. Example: 1500 units per second for 0.5 s moves the view 375 units.
    m_flingOffset = { -velocity.x() * duration / 2 / scale, -velocity.y() * duration / 2 / scale };
    m_fling.setDuration(int(duration * 1000));
    report(MapEvent::Kind::FlingStart);
    m_fling.start();
}

// Reports the end of whichever drag or pinch was running, then releases the grabs.
void MapItem::cancelGesture()
{
    if (m_gesture == Gesture::Dragging)
        report(MapEvent::Kind::DragEnd);
    else if (m_gesture == Gesture::Pinching)
        report(MapEvent::Kind::MultiFingerEnd);
    m_gesture = Gesture::None;
    scheduleFrame();
    setKeepMouseGrab(false);
    setKeepTouchGrab(false);
}

// Uses the first two points. The zoom follows log2 of the finger distance ratio, anchored at the
// map point under their midpoint at the start, so fingers twice as far apart as at the start add
// one level.
void MapItem::pinch(const QList<QPointF> &points, bool begin)
{
    const QPointF centre = (points[0] + points[1]) / 2;
    // At least 1, so the start distance used as a divisor below is never zero.
    const double distance = std::max(1.0, QLineF(points[0], points[1]).length());
    if (begin) {
        m_pinchStartDistance = distance;
        m_pinchStartZoom = m_zoom;
        const double scale = WebMercator::worldSize(m_zoom);
        m_pinchAnchor = { m_center.x + (centre.x() - width() / 2) / scale,
            m_center.y + (centre.y() - height() / 2) / scale };
        return;
    }
    const double zoom = clampZoom(m_pinchStartZoom + std::log2(distance / m_pinchStartDistance));
    const double scale = WebMercator::worldSize(zoom);
    applyCamera({ m_pinchAnchor.x - (centre.x() - width() / 2) / scale,
                    m_pinchAnchor.y - (centre.y() - height() / 2) / scale },
        zoom);
    report(MapEvent::Kind::MultiFingerMove, zoom);
}

void MapItem::mousePressEvent(QMouseEvent *event)
{
    pressAt(event->position(), qint64(event->timestamp()));
    event->accept();
}

void MapItem::mouseMoveEvent(QMouseEvent *event)
{
    dragTo(event->position(), qint64(event->timestamp()));
    event->accept();
}

void MapItem::mouseReleaseEvent(QMouseEvent *event)
{
    releaseAt(event->position(), qint64(event->timestamp()));
    event->accept();
}

void MapItem::mouseUngrabEvent()
{
    cancelGesture();
}

void MapItem::wheelEvent(QWheelEvent *event)
{
    // Vertical delta, else horizontal; 120 is one notch, so one notch changes the zoom by
    // m_wheelZoomStep.
    const int steps = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (steps == 0) {
        event->ignore();
        return;
    }
    stopAnimations();
    const double target = clampZoom(m_zoom + steps / 120.0 * m_wheelZoomStep);
    zoomAround(event->position(), target);
    report(MapEvent::Kind::ScrollWheelZoom, target);
    event->accept();
}

// Maps touch points onto the mouse's gesture states: two or more active points pinch, one presses
// or drags, none releases.
void MapItem::touchEvent(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchCancel) {
        cancelGesture();
        event->accept();
        return;
    }
    QList<QPointF> active;
    QPointF released;
    for (const QEventPoint &point : event->points()) {
        if (point.state() == QEventPoint::Released)
            released = point.position();
        else
            active.append(point.position());
    }
    const qint64 time = qint64(event->timestamp());
    if (active.size() >= 2) {
        if (m_gesture != Gesture::Pinching) {
            if (m_gesture == Gesture::Dragging)
                report(MapEvent::Kind::DragEnd);
            stopAnimations();
            m_gesture = Gesture::Pinching;
            setKeepTouchGrab(true);
            pinch(active, true);
            report(MapEvent::Kind::MultiFingerStart);
        } else {
            pinch(active, false);
        }
    } else if (active.size() == 1) {
        if (m_gesture == Gesture::Pinching) {
            // The remaining finger goes on dragging; it is no tap.
            scheduleFrame();
            report(MapEvent::Kind::MultiFingerEnd);
            m_gesture = Gesture::Dragging;
            m_lastPosition = active[0];
            m_samples.assign(1, { time, active[0] });
        } else if (m_gesture == Gesture::None) {
            pressAt(active[0], time);
        } else {
            dragTo(active[0], time);
        }
    } else {
        // Lifting the last fingers of a pinch ends it without a tap or a fling.
        if (m_gesture == Gesture::Pinching) {
            m_gesture = Gesture::None;
            setKeepTouchGrab(false);
            scheduleFrame();
            report(MapEvent::Kind::MultiFingerEnd);
        } else if (m_gesture != Gesture::None) {
            releaseAt(released, time);
        }
    }
    event->accept();
}

void MapItem::touchUngrabEvent()
{
    cancelGesture();
}

bool MapItem::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            stopAnimations();
            // The value is a relative magnification: 0.1 adds log2(1.1) ≈ 0.14 levels about the
            // gesture's position.
            const double zoom = clampZoom(m_zoom + std::log2(1.0 + gesture->value()));
            zoomAround(gesture->position(), zoom);
            report(MapEvent::Kind::MultiFingerMove, zoom);
            return true;
        }
        // Rotation is consumed and ignored: the camera has only a centre and a zoom.
        if (gesture->gestureType() == Qt::RotateNativeGesture)
            return true;
    }
    return QQuickItem::event(event);
}

} // namespace vantra

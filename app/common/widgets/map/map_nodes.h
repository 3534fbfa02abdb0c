/*
 * Maps plane coordinates to item coordinates for one frame, and builds the coloured triangle
 * meshes that the map item hands to scene-graph nodes. A MeshBuilder holds a reference to a
 * Viewport and appends vertices and indices in call order, for fills and for bands along ring
 * outlines. copyInto then copies everything into a LayerNode's geometry. PaintedLayersNode carries
 * painter paths instead, for the software scene graph. The two root nodes own the label textures
 * they cache and delete them when destroyed.
 */
#pragma once

// The scene-graph side of MapItem: the plane-to-item mapping, the triangle
// meshes of the layers and the nodes that hold them. Used by map_item.cpp only.

#include "map_geometry.h"

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QRectF>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGTexture>
#include <QSGVertexColorMaterial>
#include <QString>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

class QQuickWindow;
class QSGRectangleNode;

namespace vantra::mapnodes {

// The plane-to-item mapping of one frame.
struct Viewport {
    MapPoint center;
    double scale = 1; // item units per plane unit
    double halfWidth = 0;
    double halfHeight = 0;

    // Example: center.x 100, scale 2 and halfWidth 50 put planeX 110 at item x 70; the centre
    // lands in the middle of the item.
    float x(double planeX) const { return float((planeX - center.x) * scale + halfWidth); }
    float y(double planeY) const { return float((planeY - center.y) * scale + halfHeight); }
    QPointF position(const MapPoint &p) const { return { x(p.x), y(p.y) }; }
    // Inverse of x and y at the item's edges, pushed out by margin item units: with scale 2 and
    // margin 10, the box grows by 5 plane units on each side.
    MapBounds bounds(double margin) const
    {
        MapBounds b;
        b.minX = center.x - (halfWidth + margin) / scale;
        b.maxX = center.x + (halfWidth + margin) / scale;
        b.minY = center.y - (halfHeight + margin) / scale;
        b.maxY = center.y + (halfHeight + margin) / scale;
        return b;
    }
};

// Premultiplied vertex colour.
struct VertexColor {
    uchar r, g, b, a;
    static VertexColor of(const QColor &color, double alpha = 1.0)
    {
        // Each channel is multiplied by the combined alpha: opaque red at alpha 0.5 gives r 128
        // and a 128.
        const double a = color.alphaF() * alpha;
        return { uchar(std::lround(color.redF() * a * 255)), uchar(std::lround(color.greenF() * a * 255)),
            uchar(std::lround(color.blueF() * a * 255)), uchar(std::lround(a * 255)) };
    }
};

// Triangles of a layer in drawing order, in item coordinates.
class MeshBuilder {
public:
    explicit MeshBuilder(const Viewport &viewport)
        : m_viewport(viewport)
    {
    }

    void fill(const MapShape::Level &shape, const QColor &color)
    {
        // A level without triangles or a fully transparent colour adds nothing.
        if (shape.triangles.empty() || color.alpha() == 0)
            return;
        const VertexColor c = VertexColor::of(color);
        // shape.triangles index the level's points, so each fill copies all of them and offsets
        // its indices by the vertices already present.
        const quint32 base = quint32(m_vertices.size());
        for (const MapPoint &p : shape.points)
            m_vertices.push_back({ m_viewport.x(p.x), m_viewport.y(p.y), c.r, c.g, c.b, c.a });
        for (uint32_t index : shape.triangles)
            m_indices.push_back(base + index);
    }

    // Bands along every ring: (offset, alpha) rows across the outline, in item units.
    void bands(const MapShape::Level &shape, const QColor &color,
        std::initializer_list<std::pair<double, double>> rows)
    {
        if (color.alpha() == 0)
            return;
        const auto &points = shape.points;
        const auto &miters = shape.miters;
        const auto &starts = shape.ringStarts;
        const quint32 rowCount = quint32(rows.size());
        std::vector<VertexColor> colors;
        for (const auto &row : rows)
            colors.push_back(VertexColor::of(color, row.second));
        // Each ring gets rowCount vertices per point, laid out point by point: vertex k × rowCount
        // + row is point k pushed along its miter by that row's offset.
        for (size_t r = 0; r + 1 < starts.size(); ++r) {
            const uint32_t begin = starts[r];
            const uint32_t count = starts[r + 1] - begin;
            const quint32 base = quint32(m_vertices.size());
            for (uint32_t k = 0; k < count; ++k) {
                const MapPoint &p = points[begin + k];
                const MapPoint &m = miters[begin + k];
                // Same mapping as Viewport::x and y, kept in double until the offset is added.
                const double px = (p.x - m_viewport.center.x) * m_viewport.scale + m_viewport.halfWidth;
                const double py = (p.y - m_viewport.center.y) * m_viewport.scale + m_viewport.halfHeight;
                size_t column = 0;
                for (const auto &row : rows) {
                    const VertexColor &c = colors[column++];
                    // The miter is scaled by the row's offset, so offsets are in item units and
                    // negative ones go to the other side of the outline.
                    m_vertices.push_back(
                        { float(px + m.x * row.first), float(py + m.y * row.first), c.r, c.g, c.b, c.a });
                }
            }
            for (uint32_t k = 0; k < count; ++k) {
                const quint32 a = base + k * rowCount;
                // The modulo joins the last point back to the first, closing the ring.
                const quint32 b = base + ((k + 1) % count) * rowCount;
                // Two triangles join neighbouring rows between points k and k+1: four rows make
                // three strips and six triangles per segment, and a single row makes none.
                for (quint32 row = 0; row + 1 < rowCount; ++row) {
                    m_indices.insert(m_indices.end(),
                        { a + row, b + row, a + row + 1, a + row + 1, b + row, b + row + 1 });
                }
            }
        }
    }

    void stroke(const MapShape::Level &shape, const QColor &color, double width, bool smooth)
    {
        if (width <= 0)
            return;
        const double half = width / 2;
        // Smooth strokes add a transparent row one unit beyond each side, so the edge fades over
        // one item unit; width 4 gives rows at −3, −2, 2 and 3.
        if (smooth)
            bands(shape, color, { { -half - 1, 0 }, { -half, 1 }, { half, 1 }, { half + 1, 0 } });
        else
            bands(shape, color, { { -half, 1 }, { half, 1 } });
    }

    // A soft edge of one unit around a fill without outline.
    void edge(const MapShape::Level &shape, const QColor &color)
    {
        // Opaque half a unit to one side, transparent half a unit to the other.
        bands(shape, color, { { -0.5, 1 }, { 0.5, 0 } });
    }

    qsizetype vertexCount() const { return qsizetype(m_vertices.size()); }
    qsizetype triangleCount() const { return qsizetype(m_indices.size() / 3); }

    void copyInto(QSGGeometry *geometry) const
    {
        // The copies rely on the ColoredPoint2D layout and the 32-bit indices that LayerNode sets
        // up.
        geometry->allocate(int(m_vertices.size()), int(m_indices.size()));
        std::copy(m_vertices.begin(), m_vertices.end(), geometry->vertexDataAsColoredPoint2D());
        std::copy(m_indices.begin(), m_indices.end(), geometry->indexDataAsUInt());
        geometry->markVertexDataDirty();
        geometry->markIndexDataDirty();
    }

private:
    const Viewport &m_viewport;
    std::vector<QSGGeometry::ColoredPoint2D> m_vertices;
    std::vector<quint32> m_indices;
};

class LayerNode : public QSGGeometryNode {
public:
    LayerNode()
        : m_geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType)
    {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        // StreamPattern marks vertex and index data as replaced often.
        m_geometry.setVertexDataPattern(QSGGeometry::StreamPattern);
        m_geometry.setIndexDataPattern(QSGGeometry::StreamPattern);
        // Geometry and material are members, so they live and die with the node.
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    QSGGeometry m_geometry;
    QSGVertexColorMaterial m_material;
};

// The layers painted by QPainter, for the software scene graph (no geometry there).
class PaintedLayersNode : public QSGRenderNode {
public:
    struct Item {
        QPainterPath path;
        QColor fill;
        QColor border;
        double width = 0;
    };

    explicit PaintedLayersNode(QQuickWindow *window)
        : m_window(window)
    {
    }
    void setContent(std::vector<Item> items, const QRectF &rect)
    {
        m_items = std::move(items);
        m_rect = rect;
        // The dirty mark gets the new items drawn.
        markDirty(QSGNode::DirtyMaterial);
    }
    void render(const RenderState *state) override;
    // render reports no changed graphics state and promises to draw only within rect.
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_rect; }

private:
    QQuickWindow *m_window;
    std::vector<Item> m_items;
    QRectF m_rect;
};

class ContentRootNode : public QSGNode {
public:
    // Textures cached here belong to the node and are deleted with it.
    ~ContentRootNode() override { qDeleteAll(textures); }

    QSGRectangleNode *backdrop = nullptr;
    LayerNode *background = nullptr;
    LayerNode *polygons = nullptr;
    PaintedLayersNode *painted = nullptr;
    QSGNode *labels = nullptr;
    QHash<QString, QSGTexture *> textures; // label textures by text, of one label style
    int labelStyle = 0;
};

// The label images of the overlay, their textures kept by image key.
class LabelsRootNode : public QSGNode {
public:
    ~LabelsRootNode() override { qDeleteAll(textures); }
    QHash<QString, QSGTexture *> textures;
};

// The rings of one level as a painter path in item coordinates.
QPainterPath pathOf(const MapShape::Level &shape, const Viewport &viewport);

} // namespace vantra::mapnodes

/*
 * Draws the map's layers with QPainter for the software scene graph, and turns a level's rings
 * into painter paths in item coordinates. pathOf builds the paths that PaintedLayersNode::render
 * later fills and strokes in item order.
 */
#include "map_nodes.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vantra::mapnodes {

void PaintedLayersNode::render(const RenderState *state)
{
    auto *painter = static_cast<QPainter *>(
        m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
    // Without a painter from the renderer, the node draws nothing.
    if (!painter)
        return;
    const QRegion *clip = state->clipRegion();
    if (clip && !clip->isEmpty())
        painter->setClipRegion(*clip, Qt::ReplaceClip);
    // The node's matrix carries item coordinates to the window, so paths from pathOf are given in
    // item units.
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Item &item : m_items) {
        if (item.fill.alpha() > 0)
            painter->fillPath(item.path, item.fill);
        if (item.width > 0 && item.border.alpha() > 0)
            painter->strokePath(
                item.path, QPen(item.border, item.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

QPainterPath pathOf(const MapShape::Level &shape, const Viewport &viewport)
{
    QPainterPath path;
    // Odd-even filling cuts a hole ring, added as its own subpath, out of its outer ring whatever
    // its winding.
    path.setFillRule(Qt::OddEvenFill);
    const auto &points = shape.points;
    const auto &starts = shape.ringStarts;
    // ringStarts holds one entry more than there are rings, so r stops one short.
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
        QPolygonF ring;
        ring.reserve(starts[r + 1] - starts[r] + 1);
        for (uint32_t i = starts[r]; i < starts[r + 1]; ++i)
            ring.append(viewport.position(points[i]));
        ring.append(ring.first());
        path.addPolygon(ring);
        path.closeSubpath();
    }
    return path;
}

} // namespace vantra::mapnodes

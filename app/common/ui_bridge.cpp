/*
 * Carries dialog and snackbar requests from C++ to QML as signals and keeps two lists: the
 * snackbar areas ("messengers") and the bottom controls that notices must not cover. QML registers
 * both. presentSnackbar picks the area for a page, files the optional action under a fresh id and
 * emits snackbarRequested; QML later reports a press through triggerSnackbarAction. Destroyed
 * items turn into null QPointer entries, which the register and release calls prune.
 */
#include "ui_bridge.h"

#include <QJSEngine>
#include <algorithm>

namespace vantra {

UiBridge::UiBridge(QObject *parent)
    : QObject(parent)
{
}

UiBridge *UiBridge::instance()
{
    // Created on first use and never deleted, so the pointer stays valid for the rest of the
    // program.
    static UiBridge *bridge = new UiBridge();
    return bridge;
}

UiBridge *UiBridge::create(QQmlEngine *, QJSEngine *)
{
    // The QML singleton factory hands out the same object; C++ ownership stops the JS engine from
    // deleting it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void UiBridge::presentDialog(DialogRequest *request)
{
    emit dialogRequested(request);
}

bool UiBridge::hasRootMessenger() const
{
    return !m_messengers.isEmpty() && m_messengers.first();
}

QQuickItem *UiBridge::messengerFor(QObject *page) const
{
    if (m_messengers.isEmpty())
        return nullptr;
    // The innermost messenger that contains the page; the root otherwise.
    for (auto *object = page; object; object = object->parent()) {
        auto *item = qobject_cast<QQuickItem *>(object);
        for (QQuickItem *walk = item; walk; walk = walk->parentItem()) {
            // Index 0 is the root and is skipped here. When two areas share a parent item, the
            // later registration wins.
            for (int i = int(m_messengers.size()) - 1; i > 0; --i) {
                if (m_messengers.at(i) && m_messengers.at(i)->parentItem() == walk)
                    return m_messengers.at(i);
            }
        }
        // A QObject that is not an item is passed over for its parent. The first item found ends
        // the search, whether or not an area matched it.
        if (item)
            break;
    }
    return m_messengers.first();
}

bool UiBridge::presentSnackbar(const SnackbarSpec &spec, QObject *page)
{
    QQuickItem *area
        = page ? messengerFor(page) : (m_messengers.isEmpty() ? nullptr : m_messengers.first().data());
    if (!area)
        return false;
    emit snackbarsCleared();
    // Only the newest snackbar's action stays callable; an id from an earlier snackbar finds
    // nothing in triggerSnackbarAction.
    m_actions.clear();
    // Id 0 tells QML there is no action; real ids start at 1.
    int actionId = 0;
    if (spec.action) {
        actionId = m_nextActionId++;
        m_actions.insert(actionId, spec.action);
    }
    emit snackbarRequested(area, spec.text, spec.actionLabel, actionId, spec.durationMs, spec.showCloseIcon);
    return true;
}

void UiBridge::registerMessenger(QQuickItem *area, bool root)
{
    // Drops destroyed areas and any earlier entry for this area, so each area is listed once.
    m_messengers.removeAll(nullptr);
    m_messengers.removeAll(area);
    if (root)
        m_messengers.prepend(area);
    else
        m_messengers.append(area);
}

void UiBridge::unregisterMessenger(QQuickItem *area)
{
    m_messengers.removeAll(area);
    m_messengers.removeAll(nullptr);
}

void UiBridge::triggerSnackbarAction(int actionId)
{
    if (auto action = m_actions.take(actionId))
        action();
}

void UiBridge::keepClearOfSnackbars(QQuickItem *item)
{
    if (!item || m_keepClear.contains(item))
        return;
    m_keepClear.append(item);
    // It may move or show later: the areas look again.
    connect(item, &QQuickItem::visibleChanged, this, &UiBridge::snackbarClearanceChanged);
    connect(item, &QQuickItem::heightChanged, this, &UiBridge::snackbarClearanceChanged);
    emit snackbarClearanceChanged();
}

void UiBridge::releaseSnackbarClearance(QQuickItem *item)
{
    if (item)
        disconnect(item, nullptr, this, nullptr);
    m_keepClear.removeAll(item);
    m_keepClear.removeAll(nullptr);
    emit snackbarClearanceChanged();
}

qreal UiBridge::snackbarClearance(QQuickItem *area) const
{
    if (!area || area->height() <= 0)
        return 0;
    // Clearance is the distance from the area's bottom edge up to a control's top: with an area
    // height of 600 and a control top at 540, it is 60. One overlapping control above the middle
    // makes the maximum exceed half the height, so the result is 0 for all of them.
    qreal clearance = 0;
    for (const QPointer<QQuickItem> &item : m_keepClear) {
        if (!item || !item->isVisible() || item->window() != area->window() || item->height() <= 0)
            continue;
        const QRectF rect = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
        const bool inside = rect.bottom() > 0 && rect.top() < area->height() && rect.right() > 0
            && rect.left() < area->width();
        if (inside)
            clearance = std::max(clearance, area->height() - rect.top());
    }
    // A control high up in the area is not a bottom control; the notice stays at the bottom.
    return clearance <= area->height() / 2 ? clearance : 0;
}

} // namespace vantra

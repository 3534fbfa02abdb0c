#include "ui_bridge.h"

#include <QJSEngine>

namespace vantra {

UiBridge::UiBridge(QObject *parent)
    : QObject(parent)
{
}

UiBridge *UiBridge::instance()
{
    static UiBridge *bridge = new UiBridge();
    return bridge;
}

UiBridge *UiBridge::create(QQmlEngine *, QJSEngine *)
{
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
            for (int i = int(m_messengers.size()) - 1; i > 0; --i) {
                if (m_messengers.at(i) && m_messengers.at(i)->parentItem() == walk)
                    return m_messengers.at(i);
            }
        }
        if (item)
            break;
    }
    return m_messengers.first();
}

bool UiBridge::presentSnackbar(const SnackbarSpec &spec, QObject *page)
{
    QQuickItem *area = page ? messengerFor(page) : (m_messengers.isEmpty() ? nullptr : m_messengers.first().data());
    if (!area)
        return false;
    emit snackbarsCleared();
    m_actions.clear();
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

} // namespace vantra

/*
 * Implements a QML item that applies the keyboard conventions to the window it sits in.
 * itemChange() follows the item into a window, and watch() moves the event filter onto that
 * window. eventFilter() records whether the latest input came from the keyboard or from a pointer,
 * and it passes each key press to the static handleKey(), which acts on the window's focused item.
 */
#include "keyboard_navigation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

namespace vantra {

namespace {

bool invokeIfThere(QQuickItem *item, const char *signature, const char *name)
{
    // The method is looked up by signature first. An item without activate() or showDetails()
    // therefore lets the key through instead of swallowing it.
    if (item->metaObject()->indexOfMethod(signature) < 0)
        return false;
    QMetaObject::invokeMethod(item, name);
    return true;
}

// The press a button understands: Space down and up.
void pressWithSpace(QQuickItem *button)
{
    // Handling the press may delete the button; the guard keeps the release from being sent to a
    // deleted object.
    QPointer<QQuickItem> guard(button);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &press);
    if (!guard)
        return;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &release);
}

} // namespace

KeyboardNavigation::KeyboardNavigation(QQuickItem *parent)
    : QQuickItem(parent)
{
}

KeyboardNavigation::~KeyboardNavigation()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool KeyboardNavigation::handleKey(QQuickItem *focus, const QKeyEvent &key)
{
    if (!focus || !focus->isEnabled())
        return false;
    // Keypad Enter carries KeypadModifier; masking it out lets that key count as unmodified.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Buttons get a synthesized Space press, which is the key they react to. An auto-repeated
        // Return is still taken but presses nothing, so holding the key clicks once.
        if (focus->inherits("QQuickAbstractButton")) {
            if (!key.isAutoRepeat())
                pressWithSpace(focus);
            return true;
        }
        return invokeIfThere(focus, "activate()", "activate");
    }
    if (key.key() == Qt::Key_Menu || (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier))
        return invokeIfThere(focus, "showDetails()", "showDetails");
    return false;
}

void KeyboardNavigation::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange)
        watch(data.window);
    QQuickItem::itemChange(change, data);
}

void KeyboardNavigation::watch(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool KeyboardNavigation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        setKeyboardUsed(false);
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        setKeyboardUsed(true);
        // True consumes the key, so the focused item does not receive it as well.
        return handleKey(m_window->activeFocusItem(), *key);
    }
    default:
        break;
    }
    return false;
}

void KeyboardNavigation::setKeyboardUsed(bool used)
{
    if (m_keyboardUsed == used)
        return;
    m_keyboardUsed = used;
    emit keyboardUsedChanged();
}

} // namespace vantra

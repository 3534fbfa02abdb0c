#pragma once

#include "app_export.h"

#include <QPointer>
#include <QQuickItem>
#include <qqmlintegration.h>

class QKeyEvent;

namespace vantra {

// The window's keyboard conventions in one place, so that pages need not repeat them:
// Return/Enter presses the focused button (the controls take only Space), or calls
// `activate()` on a focused item that has one (cards, rows); the Menu key and Shift+F10 call
// its `showDetails()`. It also tells whether the last input came from the keyboard, which is
// when the focus indicator shows.
class APP_EXPORT KeyboardNavigation : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool keyboardUsed READ keyboardUsed NOTIFY keyboardUsedChanged)

public:
    explicit KeyboardNavigation(QQuickItem *parent = nullptr);
    ~KeyboardNavigation() override;

    bool keyboardUsed() const { return m_keyboardUsed; }

    // What a key does to the focused item; true when the key was taken.
    static bool handleKey(QQuickItem *focus, const QKeyEvent &key);

signals:
    void keyboardUsedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    void setKeyboardUsed(bool used);

    QPointer<QQuickWindow> m_window;
    bool m_keyboardUsed = false;
};

} // namespace vantra

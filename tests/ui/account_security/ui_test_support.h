#pragma once

// Finding and operating items of the running application offscreen, shared by the settings
// page and account security ui tests.

#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTest>
#include <functional>

namespace vantra::testing {

// Items by objectName, also inside popups (which live in the window's overlay).
inline QList<QQuickItem *> findItems(QObject *root, const QString &name)
{
    QList<QQuickItem *> found;
    QSet<QObject *> seen;
    std::function<void(QObject *)> walk = [&](QObject *object) {
        if (!object || seen.contains(object))
            return;
        seen.insert(object);
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            if (item->objectName() == name)
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        }
        for (QObject *child : object->children())
            walk(child);
    };
    walk(root);
    return found;
}

inline bool reallyVisible(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0 && item->width() > 0 && item->height() > 0;
}

class UiDriver {
public:
    QQuickView *view = nullptr;

    QQuickItem *find(const QString &name) const
    {
        for (QQuickItem *item : findItems(view->contentItem(), name))
            if (reallyVisible(item))
                return item;
        return nullptr;
    }

    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? QQmlProperty::read(item, QStringLiteral("text")).toString()
                    : QStringLiteral("<missing>");
    }

    void click(QQuickItem *item) const
    {
        if (!item)
            return;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void typeText(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(view, c.toLatin1());
    }

    // Clicks into the field, selects what it holds and types the text over it.
    void fill(const QString &name, const QString &text) const
    {
        QQuickItem *field = find(name);
        click(field);
        QTest::keySequence(view, QKeySequence::SelectAll);
        QTest::keyClick(view, Qt::Key_Backspace);
        typeText(text);
    }

    // The snackbar text shown in the layer (or root) nearest to the top, or empty.
    QStringList snackbarTexts() const
    {
        QStringList texts;
        for (QQuickItem *bar : findItems(view->contentItem(), QStringLiteral("Snackbar")))
            if (QQmlProperty::read(bar, QStringLiteral("shown")).toBool())
                texts << QQmlProperty::read(bar, QStringLiteral("text")).toString();
        return texts;
    }

    // With VANTRA_UI_SCREENSHOT_DIR set: a picture of the window once animations have settled.
    void screenshot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("VANTRA_UI_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QTest::qWait(450);
        view->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

} // namespace vantra::testing

/*
 * Computes time-based one-time codes from a base32 secret, and drives a QQuickView through
 * UiDriver, which looks up items by name and sends them synthetic mouse and key events. UiDriver
 * holds only the view pointer, which must be set before any method runs. find, textOf and fill
 * start their search at the view's content item. click scrolls the enclosing flickables before it
 * presses the item's centre. fill depends on that click to focus the field before it replaces the
 * field's text.
 */
#pragma once

// Finding and operating items of the running application offscreen, shared by the settings
// page and account security ui tests.

#include "quick_items.h"

#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTest>
#include <functional>

namespace vantra::testing {

// RFC 6238 with SHA-1, 30-second steps, 6 digits; the secret in base32.
inline QString totpCode(const QString &base32Secret, qint64 unixTime)
{
    // Base32 decoding: each accepted character adds 5 bits to buffer, and once 8 or more are
    // pending the top 8 become a key byte. For "ME" (12, then 4), buffer is 0b0110000100 after 10
    // bits and byte 0x61 comes out. At most 12 bits are ever pending, so older bits shifting off
    // the top do no harm. Trailing bits short of a byte are dropped.
    QByteArray key;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : base32Secret.toUpper()) {
        int value = -1;
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            value = c.unicode() - 'A';
        else if (c >= QLatin1Char('2') && c <= QLatin1Char('7'))
            value = c.unicode() - '2' + 26;
        // Anything outside A-Z and 2-7, such as '=' padding or spaces, is skipped rather than
        // rejected.
        if (value < 0)
            continue;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            key.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // One counter step per 30 seconds: unixTime 59 gives 1 and 60 gives 2.
    quint64 counter = quint64(unixTime / 30);
    QByteArray message(8, '\0');
    // Writes the counter as 8 bytes, most significant first.
    for (int i = 7; i >= 0; --i) {
        message[i] = char(counter & 0xff);
        counter >>= 8;
    }
    const QByteArray digestBytes = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    const auto *digest = reinterpret_cast<const unsigned char *>(digestBytes.constData());
    const int length = int(digestBytes.size());
    // The low 4 bits of the last digest byte pick an offset of 0 to 15. With SHA-1's 20-byte
    // digest, offset + 3 is at most 18, so the read stays inside.
    const int offset = digest[length - 1] & 0x0f;
    // Clearing the top bit leaves a 31-bit value.
    const quint32 binary = (quint32(digest[offset] & 0x7f) << 24) | (quint32(digest[offset + 1]) << 16)
        | (quint32(digest[offset + 2]) << 8) | quint32(digest[offset + 3]);
    // Keeps the last six decimal digits, padded with zeros: 42 becomes "000042".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

class UiDriver {
public:
    // Must point at a live view before any call. UiDriver never deletes it.
    QQuickView *view = nullptr;

    // Returns the first item named name, in findItems order, that reallyVisible accepts; otherwise
    // nullptr.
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
        // "<missing>" makes a failed comparison show that the item was absent rather than empty.
        return item ? QQmlProperty::read(item, QStringLiteral("text")).toString()
                    : QStringLiteral("<missing>");
    }

    // Scrolls the nearest flickable ancestors until the item's centre is inside the window.
    void scrollIntoView(QQuickItem *item) const
    {
        const QRectF window(QPointF(0, 0), QSizeF(view->size()));
        // The centre is mapped again at every flickable, because scrolling an inner one moves the
        // item. The walk stops at the first level where the centre is already inside the window.
        for (QQuickItem *parent = item ? item->parentItem() : nullptr; parent;
             parent = parent->parentItem()) {
            if (!parent->inherits("QQuickFlickable"))
                continue;
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (window.contains(centre))
                return;
            const QRectF visible = parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
            // Adding the centre's distance from the flickable's visible centre to contentY centres
            // the item. For example, centre y 900 against a visible centre of 360 raises contentY
            // by 540, clamped to the range from 0 to contentHeight − height. Only vertical
            // scrolling is done.
            const qreal overshoot = centre.y() - visible.center().y();
            const qreal maxY = qMax(
                0.0, QQmlProperty::read(parent, QStringLiteral("contentHeight")).toReal() - parent->height());
            const qreal contentY = QQmlProperty::read(parent, QStringLiteral("contentY")).toReal();
            QQmlProperty::write(parent, QStringLiteral("contentY"), qBound(0.0, contentY + overshoot, maxY));
        }
    }

    void click(QQuickItem *item) const
    {
        // A null item is ignored, so click(find(...)) on an absent item does nothing.
        if (!item)
            return;
        scrollIntoView(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void typeText(const QString &text) const
    {
        // Each character is sent as one key click of its Latin-1 code.
        for (const QChar c : text)
            QTest::keyClick(view, c.toLatin1());
    }

    // Clicks into the field, selects what it holds and types the text over it.
    void fill(const QString &name, const QString &text) const
    {
        QQuickItem *field = find(name);
        click(field);
        // Select-all followed by backspace empties the field, so the typed text replaces what it
        // held instead of appending to it.
        QTest::keySequence(view, QKeySequence::SelectAll);
        QTest::keyClick(view, Qt::Key_Backspace);
        typeText(text);
    }

    // The snackbar text shown in the layer (or root) nearest to the top, or empty.
    QStringList snackbarTexts() const
    {
        // Collects the text of every Snackbar item whose shown property is true, in findItems
        // order. The list is empty when none is shown.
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
        // The 450 ms pause lets running animations settle before the grab. The file is saved as
        // <folder>/<name>.png.
        QTest::qWait(450);
        view->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

} // namespace vantra::testing

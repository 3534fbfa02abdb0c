/*
 * Encodes a text as a QR matrix with libqrencode and paints it. setText re-encodes at once and
 * stores the matrix. paint reads only that stored matrix and sizes the modules through moduleSize
 * from the item's smaller side. Both colour setters share colorChanged and schedule a repaint.
 */
#include "qr_code_item.h"

#include <QPainter>
#include <cmath>
#include <memory>
#include <qrencode.h>

namespace vantra {

QrCodeItem::Matrix QrCodeItem::encode(const QString &text)
{
    // Empty text yields an empty matrix, so moduleCount is 0 and paint draws nothing.
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Byte mode keeps the text exactly as given (the secret's letters included).
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    Matrix matrix;
    const int width = code->width;
    matrix.reserve(width);
    for (int y = 0; y < width; ++y) {
        QList<bool> row;
        row.reserve(width);
        for (int x = 0; x < width; ++x)
            row << bool(code->data[y * width + x] & 1);
        matrix << row;
    }
    return matrix;
}

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // With antialiasing off, module edges stay hard, which keeps the code readable for scanners.
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_matrix = encode(text);
    emit textChanged();
    update();
}

void QrCodeItem::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void QrCodeItem::setFieldColor(const QColor &color)
{
    if (m_fieldColor == color)
        return;
    m_fieldColor = color;
    emit colorChanged();
    update();
}

qreal QrCodeItem::moduleSize() const
{
    const int count = int(m_matrix.size());
    // Example: a 25-module code in a 330×300 item gives 300 / (25 + 8) ≈ 9.09 units per module.
    return count == 0 ? 0.0 : std::min(width(), height()) / (count + 2 * quietZone);
}

void QrCodeItem::paint(QPainter *painter)
{
    const int count = int(m_matrix.size());
    if (count == 0)
        return;
    const double module = moduleSize();
    // Edges rounded to whole pixels so that neighbouring modules meet without seams.
    auto edge = [module](int i) { return int(std::lround((i + quietZone) * module)); };
    painter->setRenderHint(QPainter::Antialiasing, false);
    // edge(-quietZone) is 0, and edge(count + quietZone) is the smaller side (300 in the example),
    // so the field fills a square from the origin. Any part of the item beyond that square stays
    // unpainted.
    painter->fillRect(QRect(QPoint(edge(-quietZone), edge(-quietZone)),
                          QPoint(edge(count + quietZone) - 1, edge(count + quietZone) - 1)),
        m_fieldColor);
    for (int y = 0; y < count; ++y) {
        const QList<bool> &row = m_matrix.at(y);
        for (int x = 0; x < count; ++x) {
            if (row.at(x))
                painter->fillRect(
                    QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)), m_color);
        }
    }
}

} // namespace vantra

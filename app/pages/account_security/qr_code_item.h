#pragma once

#include "app_export.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <qqmlintegration.h>

namespace vantra {

// A QR code of a text: dark modules on a light field with a quiet zone of four
// modules all round, scaled to fill the item. Scanners reject inverted codes and
// codes without the quiet zone, so the colours do not follow the theme.
class APP_EXPORT QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor fieldColor READ fieldColor WRITE setFieldColor NOTIFY colorChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

public:
    // Row by row, true for a dark module; empty when the text cannot be encoded.
    using Matrix = QList<QList<bool>>;
    static Matrix encode(const QString &text);
    static constexpr int quietZone = 4;

    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor fieldColor() const { return m_fieldColor; }
    void setFieldColor(const QColor &color);
    // Side of one module in item units: the code and its quiet zone fill the smaller side.
    qreal moduleSize() const;
    int moduleCount() const { return int(m_matrix.size()); }
    const Matrix &matrix() const { return m_matrix; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void colorChanged();

private:
    QString m_text;
    QColor m_color = Qt::black;
    QColor m_fieldColor = Qt::white;
    Matrix m_matrix;
};

} // namespace vantra

#pragma once

#include "app_export.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"
#include "src/situation/situation_trend.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <optional>
#include <qqmlintegration.h>

class QPainter;

namespace vantra {

// The colours of a trend chart. The line keeps at least 3:1 against the surface it is drawn on.
struct APP_EXPORT TrendChartColors {
    QColor line;
    QColor yellowThreshold;
    QColor redThreshold;

    static TrendChartColors forTheme(bool dark);
    // On white paper, whatever the app's theme.
    static TrendChartColors forPrint();
};

// Contrast ratio of two opaque colours (1 to 21), by their relative luminance.
APP_EXPORT double contrastRatio(const QColor &a, const QColor &b);

// The index line of a trend in `rect`: x from the first point's time to endMs
// (the last point's time when none or earlier), y from 0 at the bottom to 1 at
// the top. The trend keeps only changes, so an index holds until the next point
// (a step); a point without index breaks the line. Fewer than two points, or
// all at one time: nothing.
APP_EXPORT QList<QPolygonF> trendPolylines(
    const QList<TrendPoint> &points, const QRectF &rect, std::optional<qint64> endMs = std::nullopt);

// The trend chart: the thresholds as faint dashed lines and the index line
// (trendPolylines). Draws nothing below two points.
APP_EXPORT void paintTrendChart(QPainter &painter, const QRectF &rect, const QList<TrendPoint> &points,
    SituationThreshold threshold, const TrendChartColors &colors, std::optional<qint64> endMs = std::nullopt);

// The sparkline of one area's trend in this session, repainted after every
// answer of the service.
class APP_EXPORT TrendChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString areaCN READ areaCN WRITE setAreaCN NOTIFY areaCNChanged)
    // nullptr: the process-wide service.
    Q_PROPERTY(vantra::SituationService *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY trendChanged)
    Q_PROPERTY(bool drawn READ drawn NOTIFY trendChanged)
    // For assistive technology: where the index went.
    Q_PROPERTY(QString summary READ summary NOTIFY trendChanged)

public:
    explicit TrendChart(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString areaCN() const { return m_areaCN; }
    void setAreaCN(const QString &areaCN);
    SituationService *service() const { return m_service; }
    void setService(SituationService *service);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    int pointCount() const { return int(m_points.size()); }
    bool drawn() const { return m_points.size() >= 2; }
    QString summary() const;

    // Where the line goes inside the item (inset by half the line's width).
    QRectF plotRect() const;

signals:
    void areaCNChanged();
    void serviceChanged();
    void darkChanged();
    void trendChanged();

private:
    SituationService *source() const;
    void follow();
    void reload();

    QString m_areaCN;
    QPointer<SituationService> m_service;
    QPointer<SituationService> m_followed;
    QMetaObject::Connection m_connection;
    bool m_dark = false;
    QList<TrendPoint> m_points;
    SituationThreshold m_threshold;
    std::optional<qint64> m_endMs;
};

} // namespace vantra

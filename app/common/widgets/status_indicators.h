#pragma once

#include "app_export.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>
#include <optional>
#include <qqmlintegration.h>

namespace vantra {

// Glyphs of the Material Icons font used by the situation display.
namespace Glyphs {
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t star = 0xe838;
inline constexpr char16_t starBorder = 0xe83a;
inline constexpr char16_t locationPin = 0xe0c8;
inline constexpr char16_t circle = 0xef4a;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t warningOutlined = 0xf083;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t chart = 0xe24b;
inline constexpr char16_t map = 0xe55b;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t arrowUp = 0xe5d8;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t update = 0xe923;
inline constexpr char16_t arrowLeft = 0xe5de;
inline constexpr char16_t arrowRight = 0xe5df;
inline constexpr char16_t search = 0xe8b6;
QString text(char16_t glyph);
} // namespace Glyphs

// Evaluation information codes of the service: their localised messages and icons.
class APP_EXPORT StatusInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Counts language switches, so that bindings that pass it along fetch the messages again.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    struct Icon {
        QString glyph;
        QColor color;
        QString elementKey;
    };

    static StatusInfo *instance();
    static StatusInfo *create(QQmlEngine *, QJSEngine *);

    // The message of a code; a code outside the table is its own message.
    static QString message(const QString &code);
    static Icon icon(const QString &code);

    // revision: pass StatusInfo.revision to follow language switches.
    Q_INVOKABLE QString messageFor(const QString &code, int revision = 0) const
    {
        Q_UNUSED(revision)
        return message(code);
    }
    Q_INVOKABLE QString glyphFor(const QString &code) const { return icon(code).glyph; }
    Q_INVOKABLE QColor colorFor(const QString &code) const { return icon(code).color; }
    Q_INVOKABLE QString elementKeyFor(const QString &code) const { return icon(code).elementKey; }
    int revision() const { return m_revision; }

signals:
    void revisionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StatusInfo();
    int m_revision = 0;
};

// Whether the platform's accessibility settings ask to leave out animations.
class APP_EXPORT MotionPreference {
public:
    static bool animationsDisabled();
    // Tests decide; nullopt asks the platform again.
    static void overrideForTesting(std::optional<bool> disabled);
};

// The gauge of StatusCircle: a ring filled to the index on its track, tick
// marks at 0 and at both thresholds, a dot in the status colour. Painted in a
// 50 × 50 box whose centre is the centre of the 35 × 35 circle, because the
// tick marks reach 25 units out.
class APP_EXPORT StatusCircleGauge : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(double yellow READ yellow WRITE setYellow NOTIFY changed)
    Q_PROPERTY(double red READ red WRITE setRed NOTIFY changed)
    Q_PROPERTY(QColor dotColor READ dotColor WRITE setDotColor NOTIFY changed)
    Q_PROPERTY(QColor ringColor READ ringColor WRITE setRingColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
    Q_PROPERTY(QColor tickColor READ tickColor WRITE setTickColor NOTIFY changed)

public:
    static constexpr double circleSize = 35;
    static constexpr double strokeWidth = 5;
    static constexpr double dotSize = 20;
    static constexpr double tickWidth = 4;
    // The tick runs from 25 units above the centre to 5 below it (a 50 high
    // bar with 20 of bottom margin, squeezed into 50).
    static constexpr double tickOuter = 25;
    static constexpr double tickInner = -5;
    static constexpr double paintSize = 2 * tickOuter;

    // Clockwise from straight up, as drawn: x × 2 × 3.1415 radians.
    static double tickAngleRadians(double position) { return position * 2 * 3.1415; }
    static double tickAngleDegrees(double position);

    explicit StatusCircleGauge(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QVariant value() const { return m_value ? QVariant(*m_value) : QVariant(); }
    void setValue(const QVariant &value);
    double yellow() const { return m_yellow; }
    void setYellow(double value);
    double red() const { return m_red; }
    void setRed(double value);
    QColor dotColor() const { return m_dotColor; }
    void setDotColor(const QColor &color);
    QColor ringColor() const { return m_ringColor; }
    void setRingColor(const QColor &color);
    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor &color);
    QColor tickColor() const { return m_tickColor; }
    void setTickColor(const QColor &color);

signals:
    void changed();

private:
    template<typename T>
    void assign(T &field, const T &value);

    std::optional<double> m_value;
    double m_yellow = 0;
    double m_red = 1;
    QColor m_dotColor;
    QColor m_ringColor;
    QColor m_trackColor;
    QColor m_tickColor;
};

// Drives the one-shot pulse of PulseEffect: 300 ms, 1.0 → 1.05 → 1.0 in two
// equal linear steps, started each time `active` turns on. Nothing moves while
// the platform asks to leave out animations.
class APP_EXPORT PulseDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    static constexpr int durationMs = 300;
    static constexpr double peak = 1.05;
    // The scale after `elapsedMs` of the pulse.
    static double scaleAt(double elapsedMs);

    explicit PulseDriver(QObject *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    double scale() const { return m_scale; }
    bool running() const { return m_animation.state() == QAbstractAnimation::Running; }
    // Moves a running pulse to `elapsedMs` (tests).
    void seek(int elapsedMs);

signals:
    void activeChanged();
    void scaleChanged();
    void runningChanged();

private:
    void setScale(double scale);

    bool m_active = false;
    double m_scale = 1.0;
    QVariantAnimation m_animation;
};

} // namespace vantra

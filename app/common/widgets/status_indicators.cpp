/*
 * Supplies the small status widgets of the situation display. StatusInfo maps evaluation codes to
 * translated messages and to an icon glyph, colour and element key, and raises a revision on each
 * language change so QML bindings fetch the messages again. MotionPreference answers whether
 * animations are off, from a test override or the platform. StatusCircleGauge paints a ring, three
 * ticks and a centre dot, and repaints on any property change through its one changed signal.
 * PulseDriver turns a 300 ms clock animation into a scale curve through scaleAt, and asks
 * MotionPreference each time it is switched on.
 */
#include "status_indicators.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vantra {

QString Glyphs::text(char16_t glyph)
{
    return QString(QChar(glyph));
}

// --- StatusInfo ---

StatusInfo::StatusInfo()
{
    // Without an application at first use no filter is installed, so revision stays 0 for the life
    // of the process.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool StatusInfo::eventFilter(QObject *watched, QEvent *event)
{
    // Only the application's own LanguageChange counts. Installing or removing a translator sends
    // this event, so one language switch can raise revision several times.
    if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance()) {
        ++m_revision;
        emit revisionChanged();
    }
    // The event is passed on, never swallowed, so other filters and the application still see it.
    return QObject::eventFilter(watched, event);
}

StatusInfo *StatusInfo::instance()
{
    // Created on first call and never deleted; C++ and QML share this one object.
    static StatusInfo *info = new StatusInfo();
    return info;
}

StatusInfo *StatusInfo::create(QQmlEngine *, QJSEngine *)
{
    // C++ ownership keeps the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QString StatusInfo::message(const QString &code)
{
    static const struct {
        const char *code;
        const char *text;
    } table[] = {
        { "info.factorGroupWithoutChildFactors",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "There are no child factors in this factor group. Situation index calculation not "
                "possible.") },
        { "error.childFactorMissing",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "At least one child factor is missing. They are ignored in this situation index "
                "calculation.") },
        { "error.childFactorInvalid",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "The situation index calculation of at least one child factor could not be fetched. They are "
                "ignored in this situation index calculation.") },
        { "error.allChildrenFactorsMissingOrInvalid",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "All child factors are missing or have an invalid situation index. Situation index "
                "calculation "
                "is not possible.") },
        { "error.measurementIdMissing",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "MeasurementId is missing. Situation index calculation is not possible.") },
        { "error.measurementIdNotUnique",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "There are multiple entries  with this measurementId. Situation index calculation is not "
                "possible.") },
        { "error.evaluationFailed",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "Situation index calculation is not possible. There is probably a configuration error e.g. "
                "regarding the FilterExpression or EvaluationExpression.") },
        { "error.parser",
            QT_TRANSLATE_NOOP("FactorStatusInfoIconWithTooltip",
                "Parser error: Area could not be parsed correctly. Please check logs for more "
                "information.") },
    };
    // Linear search. translate runs at call time with the stored English text as key, so whichever
    // translator is installed now decides the language. QT_TRANSLATE_NOOP only marks the strings
    // for extraction under the same context.
    for (const auto &entry : table) {
        if (code == QLatin1String(entry.code))
            return QCoreApplication::translate("FactorStatusInfoIconWithTooltip", entry.text);
    }
    // Unknown codes come back unchanged, e.g. "error.other" is shown as "error.other".
    return code;
}

StatusInfo::Icon StatusInfo::icon(const QString &code)
{
    // Only the info code gets the info glyph and the Info key. Every other code, known or not,
    // falls through to the warning glyph and the Error key.
    if (code == QLatin1String("info.factorGroupWithoutChildFactors"))
        return { Glyphs::text(Glyphs::info), QColor::fromRgba(0xFF2196F3),
            QStringLiteral("FactorStatusInfoIconWithTooltip_Icon_Info") };
    // error.parser gets its own colour; all remaining codes share the other one.
    const QColor colour
        = code == QLatin1String("error.parser") ? QColor::fromRgba(0xFF9E9E9E) : QColor::fromRgba(0xFFFFC107);
    return { Glyphs::text(Glyphs::warningOutlined), colour,
        QStringLiteral("FactorStatusInfoIconWithTooltip_Icon_Error") };
}

// --- MotionPreference ---

namespace {
std::optional<bool> g_motionOverride;
}

bool MotionPreference::animationsDisabled()
{
    // A set override wins on every platform, an override of false included.
    if (g_motionOverride)
        return *g_motionOverride;
#ifdef Q_OS_WIN
    BOOL enabled = TRUE;
    // If the query fails, the code falls through to false and animations stay on; other platforms
    // always report false.
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0))
        return !enabled;
#endif
    return false;
}

void MotionPreference::overrideForTesting(std::optional<bool> disabled)
{
    g_motionOverride = disabled;
}

// --- StatusCircleGauge ---

double StatusCircleGauge::tickAngleDegrees(double position)
{
    return qRadiansToDegrees(tickAngleRadians(position));
}

StatusCircleGauge::StatusCircleGauge(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The implicit size is the full 50 × 50 tick span, not the 35 circle, so the ticks fit inside
    // the item.
    setImplicitSize(paintSize, paintSize);
    // Each setter emits changed only on a real change, so this one connection schedules every
    // repaint.
    connect(this, &StatusCircleGauge::changed, this, [this] { update(); });
}

template<typename T>
void StatusCircleGauge::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void StatusCircleGauge::setValue(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Invalid, null or non-numeric input becomes nullopt, which hides the whole gauge:
    // QVariant("0.4") gives 0.4, QVariant("abc") gives nothing.
    assign(m_value, value.isValid() && !value.isNull() && ok ? std::optional<double>(number) : std::nullopt);
}

void StatusCircleGauge::setYellow(double value)
{
    assign(m_yellow, value);
}
void StatusCircleGauge::setRed(double value)
{
    assign(m_red, value);
}
void StatusCircleGauge::setDotColor(const QColor &color)
{
    assign(m_dotColor, color);
}
void StatusCircleGauge::setRingColor(const QColor &color)
{
    assign(m_ringColor, color);
}
void StatusCircleGauge::setTrackColor(const QColor &color)
{
    assign(m_trackColor, color);
}
void StatusCircleGauge::setTickColor(const QColor &color)
{
    assign(m_tickColor, color);
}

void StatusCircleGauge::paint(QPainter *painter)
{
    // Without a value not even the track, ticks or dot are painted.
    if (!m_value)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2, height() / 2);
    // The ring lies inside the 35 × 35 box.
    const double radius = (circleSize - strokeWidth) / 2;
    // The radius is (35 − 5) / 2 = 15. With the 5-wide stroke centred on it, the ring spans 12.5
    // to 17.5 units from the centre.
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPen pen(m_trackColor, strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(ring);
    // A value of 0 or below shows the bare track.
    if (*m_value > 0) {
        // The arc starts at twelve o'clock (90 × 16), and a negative span runs clockwise: a value
        // of 0.25 gives −1440, a quarter turn.
        pen.setColor(m_ringColor);
        painter->setPen(pen);
        // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
        painter->drawArc(ring, 90 * 16, -qRound(*m_value * 360 * 16));
    }

    painter->setPen(Qt::NoPen);
    painter->setBrush(m_tickColor);
    // Ticks go at 0 and at both thresholds. restore undoes each rotation, so the angles don't add
    // up.
    for (double position : { 0.0, m_yellow, m_red }) {
        painter->save();
        painter->translate(centre);
        painter->rotate(tickAngleDegrees(position));
        // In the rotated frame the bar spans y −25 to +5, crossing the centre.
        painter->drawRect(QRectF(-tickWidth / 2, -tickOuter, tickWidth, tickOuter - tickInner));
        painter->restore();
    }

    // The dot is painted last with radius 10 and covers the inner part of each tick, so ticks show
    // only from 10 to 25 units out.
    painter->setBrush(m_dotColor);
    painter->drawEllipse(centre, dotSize / 2, dotSize / 2);
}

// --- PulseDriver ---

double PulseDriver::scaleAt(double elapsedMs)
{
    // The pulse has two linear halves of 150 ms each. At 75 ms the scale is 1.025, at 150 ms it is
    // the peak 1.05, and at 225 ms it is 1.025 again. At or outside 0 and 300 it is 1.0.
    const double half = durationMs / 2.0;
    if (elapsedMs <= 0 || elapsedMs >= durationMs)
        return 1.0;
    if (elapsedMs <= half)
        return 1.0 + (peak - 1.0) * elapsedMs / half;
    return peak - (peak - 1.0) * (elapsedMs - half) / half;
}

PulseDriver::PulseDriver(QObject *parent)
    : QObject(parent)
{
    // The animation only runs the clock; scaleAt gives the shape.
    m_animation.setDuration(durationMs);
    // The value runs from 0 to 300 over 300 ms, so each value is already the elapsed milliseconds
    // that scaleAt expects.
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(double(durationMs));
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &elapsedMs) { setScale(scaleAt(elapsedMs.toDouble())); });
    connect(&m_animation, &QAbstractAnimation::stateChanged, this, [this] {
        // Stopping, by finishing or by setActive(false), puts the scale back to 1.0.
        // runningChanged fires on every state change.
        if (m_animation.state() == QAbstractAnimation::Stopped)
            setScale(1.0);
        emit runningChanged();
    });
}

void PulseDriver::setActive(bool active)
{
    // Only a change does anything, so a new pulse needs active to go false and back to true.
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    if (!active) {
        m_animation.stop();
        return;
    }
    // With animations off, active still turns true and is announced, but the scale stays 1.0 and
    // running stays false.
    if (MotionPreference::animationsDisabled())
        return;
    m_animation.start();
}

void PulseDriver::seek(int elapsedMs)
{
    // Outside a run the call is ignored, so it can't start a pulse.
    if (running())
        m_animation.setCurrentTime(elapsedMs);
}

void PulseDriver::setScale(double scale)
{
    // The fuzzy compare drops repeats, so stopping at 1.0 emits no extra scaleChanged.
    if (qFuzzyCompare(m_scale, scale))
        return;
    m_scale = scale;
    emit scaleChanged();
}

} // namespace vantra

/*
 * Serves theme values to QML through one shared Styles object. The theme-dependent getters read
 * the system service's dark flag on every call. Once Styles is connected to the service's changed
 * signal, it re-emits that signal as themeChanged; the connection is retried on each instance()
 * call until the service is ready. legible moves a colour's lightness until it meets a contrast
 * ratio computed with the luminance formula below, and formatLabel passes QML values on to the
 * free formatting function.
 */
#include "styles.h"

#include "common/styling/label_format.h"
#include "common/widgets/status_indicators.h"
#include "src/system/system_service.h"

#include <QJSEngine>
#include <algorithm>
#include <cmath>

namespace vantra {

CustomColors CustomColors::light()
{
    return { QColor::fromRgba(0xFF90CAF9), QColor(Qt::black), QColor(0, 0, 0, 80), QColor(Qt::white),
        QColor(0, 0, 0, 160) };
}

CustomColors CustomColors::dark()
{
    return { QColor(Qt::white), QColor(Qt::black), QColor(255, 255, 255, 80), QColor::fromRgba(0xFF9E9E9E),
        QColor(255, 255, 255, 160) };
}

Styles::Styles(QObject *parent)
    : QObject(parent)
{
}

Styles *Styles::instance()
{
    // Created once and never given a parent, so it lasts for the rest of the process.
    static Styles *styles = new Styles();
    // Called every time because the service may not be ready on the first call;
    // connectSystemService makes this a no-op once connected.
    styles->connectSystemService();
    return styles;
}

Styles *Styles::create(QQmlEngine *, QJSEngine *)
{
    // C++ ownership keeps the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void Styles::connectSystemService()
{
    if (m_connected)
        return;
    if (auto *service = SystemService::instanceIfReady()) {
        m_connected = true;
        connect(service, &SystemService::changed, this, &Styles::themeChanged);
    }
}

QColor Styles::badgeColor()
{
    // Whole-degree HSL values would round the result off; keep the fractions.
    const QColor blue = seedColor().toHsl();
    // fmod wraps the turned hue back into 0..1, e.g. a hue of 0.6 becomes fmod(1.1, 1) = 0.1.
    return QColor::fromHslF(
        std::fmod(blue.hslHueF() + 0.5f, 1.0f), blue.hslSaturationF(), blue.lightnessF(), blue.alphaF())
        .toRgb();
}

bool Styles::dark() const
{
    auto *service = SystemService::instanceIfReady();
    // Without a ready service the theme counts as light.
    return service && service->isDarkTheme();
}

QColor Styles::dividerColor() const
{
    return dark() ? QColor(255, 255, 255, 80) : QColor(0, 0, 0, 80);
}

QColor Styles::progressColor() const
{
    return dark() ? QColor(255, 255, 255, 160) : QColor(0, 0, 0, 160);
}

QColor Styles::progressTrackColor() const
{
    return dark() ? QColor(255, 255, 255, 80) : QColor(0, 0, 0, 80);
}

QColor Styles::cardColor() const
{
    // Opaque in dark: white at an alpha over the frame's gradient came out light grey under white text.
    return dark() ? QColor::fromRgba(0xFF424242) : QColor();
}

namespace {
double luminance(const QColor &colour)
{
    // Converts each sRGB channel to linear light before weighting the channels into a relative
    // luminance from 0 (black) to 1 (white).
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 (same luminance) to 21 (black against white); the 0.05 offsets keep
    // black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

QColor Styles::legible(const QColor &colour, const QColor &background, double ratio)
{
    const QColor hsl = colour.toHsl();
    // Away from the background: down on light ones, up on dark ones.
    const float step = luminance(background) > 0.18 ? -0.005f : 0.005f;
    float lightness = hsl.lightnessF();
    QColor result = colour.toRgb();
    // The loop also stops at lightness 0 or 1, so the result can still fall short of the ratio; at
    // 0.005 per step it takes at most 200 steps. A colour that already meets the ratio is returned
    // unchanged.
    while (contrast(result, background) < ratio && lightness > 0.0f && lightness < 1.0f) {
        lightness = std::clamp(lightness + step, 0.0f, 1.0f);
        result = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF()).toRgb();
    }
    return result;
}

bool Styles::reducedMotion() const
{
    return MotionPreference::animationsDisabled();
}

QString Styles::formatLabel(
    const QVariant &value, const QVariant &prefix, const QVariant &suffix, bool suffixParenthesis) const
{
    auto optionalText = [](const QVariant &v) -> std::optional<QString> {
        // An undefined or null value from QML means no prefix or suffix; an empty string still
        // counts as one and adds a space.
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toString();
    };
    // The formats come from the default argument, so the system service is read on every call.
    return vantra::formatLabel(value, optionalText(prefix), optionalText(suffix), suffixParenthesis);
}

} // namespace vantra

#include "styles.h"

#include "common/styling/label_format.h"
#include "src/system/system_service.h"

#include <QJSEngine>
#include <cmath>

namespace vantra {

CustomColors CustomColors::light()
{
    return { QColor::fromRgba(0xFF90CAF9), QColor(Qt::black), QColor(0, 0, 0, 80), QColor(Qt::white),
        QColor(0, 0, 0, 160) };
}

CustomColors CustomColors::dark()
{
    return { QColor(Qt::white), QColor(Qt::white), QColor(255, 255, 255, 80), QColor::fromRgba(0xFF9E9E9E),
        QColor(255, 255, 255, 160) };
}

Styles::Styles(QObject *parent)
    : QObject(parent)
{
}

Styles *Styles::instance()
{
    static Styles *styles = new Styles();
    styles->connectSystemService();
    return styles;
}

Styles *Styles::create(QQmlEngine *, QJSEngine *)
{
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
    return QColor::fromHslF(
        std::fmod(blue.hslHueF() + 0.5f, 1.0f), blue.hslSaturationF(), blue.lightnessF(), blue.alphaF())
        .toRgb();
}

bool Styles::dark() const
{
    auto *service = SystemService::instanceIfReady();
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
    return dark() ? QColor(255, 255, 255, 80) : QColor();
}

QString Styles::formatLabel(
    const QVariant &value, const QVariant &prefix, const QVariant &suffix, bool suffixParenthesis) const
{
    auto optionalText = [](const QVariant &v) -> std::optional<QString> {
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toString();
    };
    return vantra::formatLabel(value, optionalText(prefix), optionalText(suffix), suffixParenthesis);
}

} // namespace vantra

#pragma once

#include "app_export.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QSizeF>
#include <QVariant>
#include <qqmlintegration.h>

namespace vantra {

// Fixed status and state colours: the same in both themes.
namespace StatusColors {
inline const QColor statusGreen = QColor::fromRgba(0xFF4CAF50);
inline const QColor statusYellow = QColor::fromRgba(0xFFFFC107);
inline const QColor statusRed = QColor::fromRgba(0xFFF44336);
inline const QColor statusNotAvaliable = QColor::fromRgba(0xFF9E9E9E);
inline const QColor statusNeutral = QColor::fromRgba(0xFF4DD0E1);
inline const QColor stateWarning = QColor::fromRgba(0xFFFFC107);
inline const QColor stateError = QColor::fromRgba(0xFFF44336);
} // namespace StatusColors

// The theme extension: role colours that differ between light and dark.
struct APP_EXPORT CustomColors {
    QColor selectionBorder;
    QColor qrForeground;
    QColor tableDivider;
    QColor areaOutline;
    QColor subtleForeground;

    static CustomColors light();
    static CustomColors dark();
    static CustomColors of(bool darkTheme) { return darkTheme ? dark() : light(); }
};

// Theme values and label formatting for QML. Follows the system service's theme.
class APP_EXPORT Styles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor statusGreen READ statusGreen CONSTANT)
    Q_PROPERTY(QColor statusYellow READ statusYellow CONSTANT)
    Q_PROPERTY(QColor statusRed READ statusRed CONSTANT)
    Q_PROPERTY(QColor statusNotAvaliable READ statusNotAvaliable CONSTANT)
    Q_PROPERTY(QColor statusNeutral READ statusNeutral CONSTANT)
    Q_PROPERTY(QColor stateWarning READ stateWarning CONSTANT)
    Q_PROPERTY(QColor stateError READ stateError CONSTANT)
    Q_PROPERTY(QColor seedColor READ seedColor CONSTANT)
    Q_PROPERTY(QColor badgeColor READ badgeColor CONSTANT)
    Q_PROPERTY(QColor scrimColor READ scrimColor CONSTANT)

    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(QColor selectionBorder READ selectionBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor qrForeground READ qrForeground NOTIFY themeChanged)
    Q_PROPERTY(QColor tableDivider READ tableDivider NOTIFY themeChanged)
    Q_PROPERTY(QColor areaOutline READ areaOutline NOTIFY themeChanged)
    Q_PROPERTY(QColor subtleForeground READ subtleForeground NOTIFY themeChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY themeChanged)
    Q_PROPERTY(QColor progressColor READ progressColor NOTIFY themeChanged)
    Q_PROPERTY(QColor progressTrackColor READ progressTrackColor NOTIFY themeChanged)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY themeChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor CONSTANT)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY themeChanged)
    Q_PROPERTY(QColor onAccentColor READ onAccentColor NOTIFY themeChanged)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor NOTIFY themeChanged)
    // The platform asks to leave out animations: no cross-fade, no sliding drawer, no pulse.
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY themeChanged)

    Q_PROPERTY(qreal tablePageMaxWidth READ tablePageMaxWidth CONSTANT)
    Q_PROPERTY(qreal settingsPageMaxWidth READ settingsPageMaxWidth CONSTANT)
    Q_PROPERTY(qreal textFieldRadius READ textFieldRadius CONSTANT)

public:
    static Styles *instance();
    static Styles *create(QQmlEngine *, QJSEngine *);

    static QColor seedColor() { return QColor::fromRgba(0xFF2196F3); }
    // Blue 500 with its hue turned half way round.
    static QColor badgeColor();
    // Behind modal dialogs and the drawer, in both themes: stacked layers darken, never whiten.
    static QColor scrimColor() { return QColor(0, 0, 0, 82); }

    QColor statusGreen() const { return StatusColors::statusGreen; }
    QColor statusYellow() const { return StatusColors::statusYellow; }
    QColor statusRed() const { return StatusColors::statusRed; }
    QColor statusNotAvaliable() const { return StatusColors::statusNotAvaliable; }
    QColor statusNeutral() const { return StatusColors::statusNeutral; }
    QColor stateWarning() const { return StatusColors::stateWarning; }
    QColor stateError() const { return StatusColors::stateError; }

    bool dark() const;
    QColor selectionBorder() const { return CustomColors::of(dark()).selectionBorder; }
    QColor qrForeground() const { return CustomColors::of(dark()).qrForeground; }
    QColor tableDivider() const { return CustomColors::of(dark()).tableDivider; }
    QColor areaOutline() const { return CustomColors::of(dark()).areaOutline; }
    QColor subtleForeground() const { return CustomColors::of(dark()).subtleForeground; }
    QColor dividerColor() const;
    QColor progressColor() const;
    QColor progressTrackColor() const;
    QColor cardColor() const;
    bool reducedMotion() const;

    // The seed's hue at lightnesses that text can be read on or against (4.5:1): title bars with
    // white text, accent text and outlines on the page, text on accent-filled buttons.
    static QColor primaryColor() { return QColor::fromRgba(0xFF1565C0); }
    static QColor accentColorFor(bool dark) { return QColor::fromRgba(dark ? 0xFF90CAF9 : 0xFF1565C0); }
    QColor accentColor() const { return accentColorFor(dark()); }
    QColor onAccentColor() const { return dark() ? QColor::fromRgba(0xDD000000) : QColor(Qt::white); }
    // Secondary text and icons: the toolkit's light value falls just short on its own background.
    QColor secondaryTextColor() const { return dark() ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 153); }
    Q_INVOKABLE QColor accentFor(bool dark) const { return accentColorFor(dark); }
    // The colour with its hue and saturation, made darker (on a light background) or lighter (on
    // a dark one) until it reaches the contrast ratio against the background: status glyphs that
    // are too pale for the light theme.
    Q_INVOKABLE static QColor legible(const QColor &colour, const QColor &background, double ratio);

    static qreal tablePageMaxWidth() { return 800; }
    static qreal settingsPageMaxWidth() { return 600; }
    static qreal textFieldRadius() { return 13; }

    // value: text, number or date-time; prefix/suffix: undefined for none.
    Q_INVOKABLE QString formatLabel(const QVariant &value, const QVariant &prefix = {},
        const QVariant &suffix = {}, bool suffixParenthesis = false) const;

signals:
    void themeChanged();

private:
    explicit Styles(QObject *parent = nullptr);
    void connectSystemService();
    bool m_connected = false;
};

} // namespace vantra

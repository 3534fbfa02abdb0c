/*
 * Backs the settings page by reading every value from a SystemService and writing each control
 * back to it at once. The service is the one handed in through setSystemService or, failing that,
 * the process-wide instance once it is ready. Its changed signal is forwarded as this controller's
 * changed, which every property uses as its notifier, so all texts are re-read after any stored
 * change. Without a service the getters fall back to fixed defaults and the setters do nothing.
 * Static helpers turn flags and minutes into summary lines and slider positions into stored
 * minutes.
 */
#include "settings_page.h"

#include "src/system/system_service.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vantra {

namespace {

const QString kGerman = QStringLiteral("de_DE");
const QString kEnglish = QStringLiteral("en_US");

QString highlightSummary(const QString &firstKind, bool first, bool bold, int minutes)
{
    QStringList parts;
    // Example: for state changes, colour and bold with 30 minutes give "Color, Bold type, 30 min".
    // With neither kind the result is "No" and the duration is left out.
    if (first)
        parts << firstKind;
    if (bold)
        parts << SettingsPageController::tr("Bold type");
    if (parts.isEmpty())
        return SettingsPageController::tr("No");
    parts << SettingsPageController::minutesText(minutes);
    return parts.join(QStringLiteral(", "));
}

} // namespace

SettingsPageController::SettingsPageController(QObject *parent)
    : QObject(parent)
{
    connectService();
}

void SettingsPageController::setSystemService(SystemService *service)
{
    if (m_service == service)
        return;
    // Only the connections from the old service to this controller are cut. m_connected is reset
    // so that the new service gets connected.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    m_connected = false;
    connectService();
    emit changed();
}

SystemService *SettingsPageController::service() const
{
    // m_service is a QPointer, so a handed-in service that is destroyed falls back to the
    // process-wide instance, which is itself null before it is ready.
    return m_service ? m_service.data() : SystemService::instanceIfReady();
}

void SettingsPageController::connectService()
{
    // When no service exists at construction, m_connected stays false and the connection is made
    // only by a later setSystemService call.
    if (m_connected)
        return;
    if (SystemService *system = service()) {
        m_connected = true;
        // The application root installs the translator on the same signal, earlier, so the
        // texts read afterwards are already in the new language.
        connect(system, &SystemService::changed, this, &SettingsPageController::changed);
    }
}

QString SettingsPageController::minutesText(int minutes)
{
    return tr("%1 min").arg(minutes);
}

QString SettingsPageController::stateChangeSummaryFor(bool color, bool bold, int minutes)
{
    return highlightSummary(tr("Color"), color, bold, minutes);
}

QString SettingsPageController::valueChangeSummaryFor(bool pulse, bool bold, int minutes)
{
    return highlightSummary(tr("Pulse"), pulse, bold, minutes);
}

QString SettingsPageController::languageSummaryFor(const QString &choice)
{
    if (choice.isEmpty())
        return tr("System language");
    // The language's own name: the same in both languages.
    if (choice == kGerman)
        return QStringLiteral("Deutsch");
    // Any non-empty choice other than de_DE is shown as English.
    return QStringLiteral("English");
}

int SettingsPageController::stateChangeMinutes(double sliderValue)
{
    if (!std::isfinite(sliderValue))
        return stateDurationMin;
    // The value is rounded to the nearest step, then clamped. 12.4 gives lround(2.48) = 2, so 10
    // minutes; 13 gives lround(2.6) = 3, so 15. A position of 0 clamps up to 5 and 100 clamps down
    // to 60, and non-finite positions take the minimum.
    const int steps = int(std::lround(sliderValue / stateDurationStep));
    return std::clamp(steps * stateDurationStep, stateDurationMin, stateDurationMax);
}

int SettingsPageController::valueChangeMinutes(double sliderValue)
{
    if (!std::isfinite(sliderValue))
        return valueDurationMin;
    // Half-way positions round away from zero, so 7.5 stores 8. A position of 0.2 rounds to 0 and
    // is clamped to 1.
    return std::clamp(int(std::lround(sliderValue)), valueDurationMin, valueDurationMax);
}

QString SettingsPageController::languageChoice() const
{
    SystemService *system = service();
    if (!system || !system->localePreference())
        return {};
    // Any stored locale whose language is not German reports en_US.
    return system->localePreference()->language() == QLocale::German ? kGerman : kEnglish;
}

bool SettingsPageController::dark() const
{
    SystemService *system = service();
    return system && system->themeMode() == SystemService::ThemeMode::Dark;
}

QString SettingsPageController::themeSummary() const
{
    return dark() ? tr("Dark") : tr("Light");
}

bool SettingsPageController::colorStateChanges() const
{
    return service() && service()->colorStateChanges();
}

bool SettingsPageController::boldStateChanges() const
{
    return service() && service()->boldStateChanges();
}

int SettingsPageController::stateChangeDuration() const
{
    // 30 minutes here and 10 for value changes below are what the page shows when no service
    // exists.
    return service() ? service()->stateChangeDuration() : 30;
}

QString SettingsPageController::stateChangeSummary() const
{
    return stateChangeSummaryFor(colorStateChanges(), boldStateChanges(), stateChangeDuration());
}

bool SettingsPageController::animateValueChanges() const
{
    return service() && service()->animateValueChanges();
}

bool SettingsPageController::settingsKept() const
{
    // Without a service this reports true, unlike the other flags, which report false.
    return !service() || service()->settingsKept();
}

bool SettingsPageController::desktopNotifications() const
{
    return service() && service()->desktopNotifications();
}

bool SettingsPageController::boldValueChanges() const
{
    return service() && service()->boldValueChanges();
}

int SettingsPageController::valueChangeDuration() const
{
    return service() ? service()->valueChangeDuration() : 10;
}

QString SettingsPageController::valueChangeSummary() const
{
    return valueChangeSummaryFor(animateValueChanges(), boldValueChanges(), valueChangeDuration());
}

void SettingsPageController::chooseLanguage(const QString &choice)
{
    if (SystemService *system = service()) {
        if (choice.isEmpty())
            system->setLocalePreference(std::nullopt);
        else
            system->setLocalePreference(QLocale(choice == kGerman ? kGerman : kEnglish));
    }
}

void SettingsPageController::chooseDark(bool dark)
{
    if (SystemService *system = service())
        system->setThemeMode(dark ? SystemService::ThemeMode::Dark : SystemService::ThemeMode::Light);
}

void SettingsPageController::setColorStateChanges(bool value)
{
    if (SystemService *system = service())
        system->setColorStateChanges(value);
}

void SettingsPageController::setBoldStateChanges(bool value)
{
    if (SystemService *system = service())
        system->setBoldStateChanges(value);
}

void SettingsPageController::moveStateChangeSlider(double value)
{
    if (SystemService *system = service())
        system->setStateChangeDuration(stateChangeMinutes(value));
}

void SettingsPageController::setAnimateValueChanges(bool value)
{
    if (SystemService *system = service())
        system->setAnimateValueChanges(value);
}

void SettingsPageController::setDesktopNotifications(bool value)
{
    if (SystemService *system = service())
        system->setDesktopNotifications(value);
}

void SettingsPageController::setBoldValueChanges(bool value)
{
    if (SystemService *system = service())
        system->setBoldValueChanges(value);
}

void SettingsPageController::moveValueChangeSlider(double value)
{
    if (SystemService *system = service())
        system->setValueChangeDuration(valueChangeMinutes(value));
}

} // namespace vantra

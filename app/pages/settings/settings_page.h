#pragma once

#include "app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <qqmlintegration.h>

namespace vantra {

class SystemService;

// The local settings page: language, colour scheme and how situation changes
// are highlighted. Every control writes through to the system service at once;
// the texts follow the stored values.
class APP_EXPORT SettingsPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // "de_DE", "en_US" or "" (the operating system's language).
    Q_PROPERTY(QString languageChoice READ languageChoice NOTIFY changed)
    Q_PROPERTY(QString languageSummary READ languageSummary NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QString themeSummary READ themeSummary NOTIFY changed)
    Q_PROPERTY(bool colorStateChanges READ colorStateChanges NOTIFY changed)
    Q_PROPERTY(bool boldStateChanges READ boldStateChanges NOTIFY changed)
    Q_PROPERTY(int stateChangeDuration READ stateChangeDuration NOTIFY changed)
    Q_PROPERTY(QString stateChangeDurationText READ stateChangeDurationText NOTIFY changed)
    Q_PROPERTY(QString stateChangeSummary READ stateChangeSummary NOTIFY changed)
    Q_PROPERTY(bool animateValueChanges READ animateValueChanges NOTIFY changed)
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications NOTIFY changed)
    Q_PROPERTY(bool settingsKept READ settingsKept NOTIFY changed)
    Q_PROPERTY(bool boldValueChanges READ boldValueChanges NOTIFY changed)
    Q_PROPERTY(int valueChangeDuration READ valueChangeDuration NOTIFY changed)
    Q_PROPERTY(QString valueChangeDurationText READ valueChangeDurationText NOTIFY changed)
    Q_PROPERTY(QString valueChangeSummary READ valueChangeSummary NOTIFY changed)

public:
    static constexpr int stateDurationMin = 5;
    static constexpr int stateDurationMax = 60;
    static constexpr int stateDurationStep = 5;
    static constexpr int valueDurationMin = 1;
    static constexpr int valueDurationMax = 15;

    explicit SettingsPageController(QObject *parent = nullptr);

    // Tests hand in a service; otherwise the process-wide instance once it is ready.
    void setSystemService(SystemService *service);

    // Summary lines: the enabled kinds and the duration, or "No" when no kind is enabled.
    static QString stateChangeSummaryFor(bool color, bool bold, int minutes);
    static QString valueChangeSummaryFor(bool pulse, bool bold, int minutes);
    static QString languageSummaryFor(const QString &choice);
    static QString minutesText(int minutes);
    // Slider positions to stored minutes: the state-change slider only yields
    // multiples of 5 from 5 to 60, the value-change slider whole minutes from 1 to 15.
    static int stateChangeMinutes(double sliderValue);
    static int valueChangeMinutes(double sliderValue);

    QString languageChoice() const;
    QString languageSummary() const { return languageSummaryFor(languageChoice()); }
    bool dark() const;
    QString themeSummary() const;
    bool colorStateChanges() const;
    bool boldStateChanges() const;
    int stateChangeDuration() const;
    QString stateChangeDurationText() const { return minutesText(stateChangeDuration()); }
    QString stateChangeSummary() const;
    bool animateValueChanges() const;
    bool desktopNotifications() const;
    bool settingsKept() const;
    bool boldValueChanges() const;
    int valueChangeDuration() const;
    QString valueChangeDurationText() const { return minutesText(valueChangeDuration()); }
    QString valueChangeSummary() const;

    // "de_DE", "en_US", or "" to follow the operating system (deletes the stored language).
    Q_INVOKABLE void chooseLanguage(const QString &choice);
    Q_INVOKABLE void chooseDark(bool dark);
    Q_INVOKABLE void setColorStateChanges(bool value);
    Q_INVOKABLE void setBoldStateChanges(bool value);
    Q_INVOKABLE void moveStateChangeSlider(double value);
    Q_INVOKABLE void setAnimateValueChanges(bool value);
    Q_INVOKABLE void setDesktopNotifications(bool value);
    Q_INVOKABLE void setBoldValueChanges(bool value);
    Q_INVOKABLE void moveValueChangeSlider(double value);

signals:
    void changed();

private:
    SystemService *service() const;
    void connectService();

    QPointer<SystemService> m_service;
    bool m_connected = false;
};

} // namespace vantra

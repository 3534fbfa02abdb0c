#pragma once

#include "app_export.h"
#include "common/page_controller.h"
#include "src/situation/situation_clock.h"
#include "src/situation/situation_data.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class SituationData;
class SituationService;
class SystemService;

// The change-highlighting preferences of the local settings.
struct APP_EXPORT HighlightPreferences {
    bool colorStateChanges = true;
    bool boldStateChanges = true;
    int stateChangeDuration = 30;
    bool animateValueChanges = true;
    bool boldValueChanges = true;
    int valueChangeDuration = 10;

    static HighlightPreferences of(const SystemService &service);
};

// How fresh the last colour and value changes of a record are.
struct APP_EXPORT ChangeHighlighting {
    bool stateChanged = false;
    bool valueChanged = false;
    // 1 right after a colour change, falling linearly to 0 at the end of the duration.
    double intensity = 0;

    bool operator==(const ChangeHighlighting &) const = default;

    static ChangeHighlighting calculate(
        const SituationData &record, const HighlightPreferences &preferences, qint64 nowMs);
    // Whole minutes from `sinceMs` to `nowMs`, truncated toward zero.
    static qint64 wholeMinutes(qint64 sinceMs, qint64 nowMs);
    // Alpha of the tint's lower colour: ⌊intensity × 80⌋ + 20.
    static int tintAlpha(double intensity);
};

// One situation card: what it draws for an area or factor, recomputed whenever
// the record, the selection or the preferences change; only an actual
// difference notifies the view. Long press and right click open the details.
class APP_EXPORT SituationCardController : public PageController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantra::SituationData *record READ record WRITE setRecord NOTIFY recordChanged)
    Q_PROPERTY(bool hideLastUpdated READ hideLastUpdated WRITE setHideLastUpdated NOTIFY changed)
    // A Material Icons glyph that replaces the default icon; empty for none.
    Q_PROPERTY(QString iconOverride READ iconOverride WRITE setIconOverride NOTIFY changed)

    Q_PROPERTY(bool selected READ selected NOTIFY changed)
    Q_PROPERTY(bool stateChanged READ stateChanged NOTIFY changed)
    Q_PROPERTY(bool valueChanged READ valueChanged NOTIFY changed)
    Q_PROPERTY(double highlightIntensity READ highlightIntensity NOTIFY changed)
    Q_PROPERTY(bool tinted READ tinted NOTIFY changed)
    Q_PROPERTY(QColor tintColor READ tintColor NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QColor gradientTopColor READ gradientTopColor NOTIFY changed)
    Q_PROPERTY(bool nameBold READ nameBold NOTIFY changed)
    Q_PROPERTY(bool labelBold READ labelBold NOTIFY changed)
    Q_PROPERTY(bool pulse READ pulse NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString lastUpdated READ lastUpdated NOTIFY changed)
    // The age is shown unless hidden, and always while the connection is lost, then muted.
    Q_PROPERTY(bool showAge READ showAge NOTIFY changed)
    Q_PROPERTY(bool ageMuted READ ageMuted NOTIFY changed)
    Q_PROPERTY(QString statusInfo READ statusInfo NOTIFY changed)
    Q_PROPERTY(bool hasStatusInfo READ hasStatusInfo NOTIFY changed)
    Q_PROPERTY(bool hasIndex READ hasIndex NOTIFY changed)
    Q_PROPERTY(double index READ index NOTIFY changed)
    Q_PROPERTY(double yellow READ yellow NOTIFY changed)
    Q_PROPERTY(double red READ red NOTIFY changed)
    Q_PROPERTY(QString iconGlyph READ iconGlyph NOTIFY changed)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)

public:
    using Rows = QList<QPair<QString, QString>>;

    static constexpr int maxWidth = 400;
    static constexpr int gradientTopAlpha = 160;
    // How often a card recomputes its age between the service's notifications.
    static constexpr std::chrono::seconds ageTick { 10 };

    explicit SituationCardController(QObject *parent = nullptr);

    // Tests hand these in; otherwise the process-wide instances are used.
    void setServices(SituationService *situation, SystemService *system);

    SituationData *record() const { return m_record; }
    void setRecord(SituationData *record);
    bool hideLastUpdated() const { return m_hideLastUpdated; }
    void setHideLastUpdated(bool hide);
    QString iconOverride() const { return m_iconOverride; }
    void setIconOverride(const QString &glyph);

    bool selected() const { return m_view.selected; }
    bool stateChanged() const { return m_view.highlighting.stateChanged; }
    bool valueChanged() const { return m_view.highlighting.valueChanged; }
    double highlightIntensity() const { return m_view.highlighting.intensity; }
    bool tinted() const { return m_view.tinted; }
    QColor tintColor() const { return m_view.tintColor; }
    QColor statusColor() const { return m_view.statusColor; }
    QColor gradientTopColor() const;
    bool nameBold() const { return m_view.nameBold; }
    bool labelBold() const { return m_view.labelBold; }
    bool pulse() const { return m_view.pulse; }
    QString displayName() const { return m_view.displayName; }
    QString statusLabel() const { return m_view.statusLabel; }
    QString lastUpdated() const { return m_view.lastUpdated; }
    bool showAge() const { return m_view.showAge; }
    bool ageMuted() const { return m_view.ageMuted; }
    QString statusInfo() const { return m_view.statusInfo; }
    bool hasStatusInfo() const { return m_view.hasStatusInfo; }
    bool hasIndex() const { return m_view.hasIndex; }
    double index() const { return m_view.index; }
    double yellow() const { return m_view.yellow; }
    double red() const { return m_view.red; }
    QString iconGlyph() const { return m_view.iconGlyph; }
    static QString iconFontFamily() { return QStringLiteral("Material Icons"); }

    // Recomputes everything (called on every notification; tests call it after moving the clock).
    Q_INVOKABLE void refresh();
    // Recomputes the age alone (every ageTick and before the details open).
    void refreshAge();

    // The details dialog of the record.
    Q_INVOKABLE void showDetails();
    QCoro::Task<void> showDetailsTask();
    static QString detailsTitle(const SituationData &record);
    static Rows detailsRows(const SituationData &record);
    // "Green", "Yellow", "Red", "Not available" for the colour words, anything else verbatim.
    static QString oldStatusColorText(const std::optional<QString> &colour);
    // "<none>" without a code, else the status information message.
    static QString statusInfoText(const std::optional<QString> &code);
    // No-break space, rightwards arrow, no-break space.
    static QString arrowSeparator() { return QStringLiteral("\u00a0\u2192\u00a0"); }

signals:
    void recordChanged();
    void changed();

private:
    struct View {
        bool selected = false;
        ChangeHighlighting highlighting;
        bool tinted = false;
        QColor tintColor;
        QColor statusColor;
        bool nameBold = false;
        bool labelBold = false;
        bool pulse = false;
        QString displayName;
        QString statusLabel;
        QString lastUpdated;
        bool showAge = false;
        bool ageMuted = false;
        QString statusInfo;
        bool hasStatusInfo = false;
        bool hasIndex = false;
        double index = 0;
        double yellow = 0;
        double red = 1;
        QString iconGlyph;
        bool operator==(const View &) const = default;
    };

    SituationService *situationService() const;
    SystemService *systemService() const;
    void connectServices();

    QPointer<SituationData> m_record;
    // Runs while there is a record: the age moves on between notifications.
    std::unique_ptr<PeriodicTimer> m_ageTicker;
    bool m_hideLastUpdated = false;
    QString m_iconOverride;
    QPointer<SituationService> m_situation;
    QPointer<SystemService> m_system;
    bool m_servicesGiven = false;
    bool m_connected = false;
    View m_view;
};

} // namespace vantra

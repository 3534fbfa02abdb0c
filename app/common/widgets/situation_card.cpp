/*
 * Computes what a situation card shows for one area or factor, and builds the text of its details
 * dialog. refresh gathers three things into a View: the record, the selection from the situation
 * service, and the highlighting preferences from the system service. It emits changed only when
 * that View differs from the last one. A periodic timer started for each record refreshes just the
 * age between notifications. showDetailsTask opens a key-value dialog, adding a session trend for
 * non-placeholder areas and a briefing action when a briefing controller exists.
 */
#include "situation_card.h"

#include "common/detach.h"
#include "common/dialog.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/styling/label_format.h"
#include "pages/situation/briefing_controller.h"
#include "src/situation/situation_clock.h"
#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"
#include "src/system/system_service.h"
#include "status_indicators.h"

#include <QCoreApplication>
#include <cmath>

namespace vantra {

namespace {

qint64 msOrEpoch(const QDateTime &time)
{
    // A record without a timestamp counts as changed at the start of the epoch: never recent.
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

QString twoDigits(double value)
{
    // Uses the decimal setting of the label formats taken from the system service.
    return formatIndexValue(value, LabelFormats::fromSystemService().decimal);
}

QString glyphOf(uint codePoint)
{
    // Builds the string from one UCS-4 code point, so glyphs beyond the 16-bit range come out as a
    // surrogate pair.
    const char32_t point = codePoint;
    return QString::fromUcs4(&point, 1);
}

} // namespace

HighlightPreferences HighlightPreferences::of(const SystemService &service)
{
    // Aggregate initialisation: the values must follow the fields of HighlightPreferences in
    // declaration order.
    return { service.colorStateChanges(), service.boldStateChanges(), service.stateChangeDuration(),
        service.animateValueChanges(), service.boldValueChanges(), service.valueChangeDuration() };
}

qint64 ChangeHighlighting::wholeMinutes(qint64 sinceMs, qint64 nowMs)
{
    // Integer division truncates toward zero.
    return (nowMs - sinceMs) / 60'000;
}

int ChangeHighlighting::tintAlpha(double intensity)
{
    // Runs from 20 at intensity 0 to 100 at intensity 1; intensity 0.5 gives 40 + 20 = 60.
    return int(std::floor(intensity * 80)) + 20;
}

ChangeHighlighting ChangeHighlighting::calculate(
    const SituationData &record, const HighlightPreferences &preferences, qint64 nowMs)
{
    ChangeHighlighting result;
    // With both state preferences off, stateChanged and intensity stay false and 0.
    if (preferences.colorStateChanges || preferences.boldStateChanges) {
        const qint64 minutes = wholeMinutes(msOrEpoch(record.statusLastColorChangeTimestamp()), nowMs);
        const qint64 duration = preferences.stateChangeDuration;
        // stateChanged needs minutes strictly below the duration, while intensity is still
        // computed at minutes equal to it, where it is 0. Example: duration 30 and 12 minutes give
        // 1 − 12/30 = 0.6.
        result.stateChanged = minutes < duration;
        // A zero duration leaves intensity at 0.
        if (minutes <= duration && duration > 0)
            result.intensity = 1.0 - double(minutes) / double(duration);
        // A change stamped ahead of this machine's clock is as fresh as a change can be.
        result.intensity = std::clamp(result.intensity, 0.0, 1.0);
    }
    if (preferences.animateValueChanges || preferences.boldValueChanges) {
        const qint64 minutes = wholeMinutes(msOrEpoch(record.statusLastValueChangeTimestamp()), nowMs);
        // Value changes only decide valueChanged; they have no intensity.
        result.valueChanged = minutes < preferences.valueChangeDuration;
    }
    return result;
}

// --- SituationCardController ---

SituationCardController::SituationCardController(QObject *parent)
    : PageController(parent)
{
}

void SituationCardController::setServices(SituationService *situation, SystemService *system)
{
    m_situation = situation;
    m_system = system;
    // Once services are given, the getters return them, even as null, and never the process-wide
    // instances.
    m_servicesGiven = true;
    // Clearing m_connected lets connectServices connect to the given services.
    m_connected = false;
    connectServices();
    refresh();
}

SituationService *SituationCardController::situationService() const
{
    // Without given services, the instance is looked up on each call; the result may be null, and
    // every caller checks it.
    return m_servicesGiven ? m_situation.data() : SituationService::instanceIfReady();
}

SystemService *SituationCardController::systemService() const
{
    return m_servicesGiven ? m_system.data() : SystemService::instanceIfReady();
}

void SituationCardController::connectServices()
{
    // Connects once. When neither service exists yet, it returns without setting m_connected, so a
    // later setRecord tries again.
    if (m_connected)
        return;
    SituationService *situation = situationService();
    SystemService *system = systemService();
    if (!situation && !system)
        return;
    m_connected = true;
    if (situation)
        connect(situation, &SituationService::changed, this, &SituationCardController::refresh);
    if (system)
        connect(system, &SystemService::changed, this, &SituationCardController::refresh);
}

void SituationCardController::setRecord(SituationData *record)
{
    if (m_record == record)
        return;
    // Drops every connection from the old record to this controller before switching.
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    // The old record's ticker goes away; a new one starts only when there is a record.
    m_ageTicker.reset();
    if (record) {
        connect(record, &SituationData::changed, this, &SituationCardController::refresh);
        // Queued, so refresh runs once destruction has finished, when m_record already reads null
        // and the card falls back to an empty View.
        connect(record, &QObject::destroyed, this, &SituationCardController::refresh, Qt::QueuedConnection);
        // The lambda captures this; the ticker is owned by the controller and so lives no longer
        // than it.
        m_ageTicker = SituationClock::current().startPeriodic(ageTick, [this] { refreshAge(); });
    }
    // A record may arrive before the services are ready, so connecting is retried here.
    connectServices();
    emit recordChanged();
    refresh();
}

void SituationCardController::setHideLastUpdated(bool hide)
{
    if (m_hideLastUpdated == hide)
        return;
    m_hideLastUpdated = hide;
    refresh();
}

void SituationCardController::setIconOverride(const QString &glyph)
{
    if (m_iconOverride == glyph)
        return;
    m_iconOverride = glyph;
    refresh();
}

QColor SituationCardController::gradientTopColor() const
{
    QColor colour = m_view.statusColor;
    colour.setAlpha(gradientTopAlpha);
    return colour;
}

void SituationCardController::refresh()
{
    // A default View is what a card without a record shows.
    View view;
    const SituationData *record = m_record;
    if (record) {
        const SystemService *system = systemService();
        // Without a system service, the default preferences apply: every highlight on, durations
        // of 30 and 10 minutes.
        const HighlightPreferences preferences
            = system ? HighlightPreferences::of(*system) : HighlightPreferences();
        const SituationService *situation = situationService();
        // The name first: only the one matching card pays for the look-up of the area.
        view.selected = situation && situation->selectedAreaCN() == record->canonicalName()
            && situation->getSelectedArea() != nullptr;
        view.highlighting
            = ChangeHighlighting::calculate(*record, preferences, SituationClock::current().nowMs());
        view.statusColor = record->getStatusColor();
        // The tint needs both a recent colour change and the colour preference; a bold-only
        // preference still sets stateChanged without tinting.
        view.tinted = view.highlighting.stateChanged && preferences.colorStateChanges;
        if (view.tinted) {
            view.tintColor = view.statusColor;
            view.tintColor.setAlpha(ChangeHighlighting::tintAlpha(view.highlighting.intensity));
        }
        const bool stateBold = view.highlighting.stateChanged && preferences.boldStateChanges;
        view.nameBold = stateBold;
        // The label turns bold for a bold state change, or for a recent value change with its bold
        // preference; the name only for the former.
        view.labelBold = stateBold || (view.highlighting.valueChanged && preferences.boldValueChanges);
        view.pulse = view.highlighting.valueChanged && preferences.animateValueChanges;
        view.displayName = record->displayName();
        view.statusLabel = record->getStatusLabel(true);
        view.ageMuted = system && system->connectionLost();
        // A lost connection forces the age on even when it is hidden, so it can be shown muted.
        view.showAge = !m_hideLastUpdated || view.ageMuted;
        if (view.showAge)
            view.lastUpdated = record->getEvaluationTimeDiff();
        view.hasStatusInfo = record->statusInfo().has_value();
        view.statusInfo = record->statusInfo().value_or(QString());
        view.hasIndex = record->statusValue().has_value();
        // hasIndex tells a missing value apart from a real 0.
        view.index = record->statusValue().value_or(0);
        view.yellow = record->threshold().yellow;
        view.red = record->threshold().red;
        // Icon precedence: the override, then a pin for areas, then the factor's own code point,
        // else a circle.
        if (!m_iconOverride.isEmpty())
            view.iconGlyph = m_iconOverride;
        else if (qobject_cast<const Area *>(record))
            view.iconGlyph = Glyphs::text(Glyphs::locationPin);
        else if (const auto *factor = qobject_cast<const Factor *>(record))
            view.iconGlyph = glyphOf(factor->iconCodePoint());
        else
            view.iconGlyph = Glyphs::text(Glyphs::circle);
    }
    // View compares field by field, so notifications that change nothing emit no changed.
    if (view == m_view)
        return;
    m_view = view;
    emit changed();
}

void SituationCardController::refreshAge()
{
    // Only the age: the highlighting follows the service's notifications, as before.
    if (!m_record || m_hideLastUpdated)
        return;
    // Updates m_view in place instead of rebuilding it, so only the age can trigger changed here.
    const QString age = m_record->getEvaluationTimeDiff();
    if (age == m_view.lastUpdated)
        return;
    m_view.lastUpdated = age;
    emit changed();
}

// --- details ---

QString SituationCardController::oldStatusColorText(const std::optional<QString> &colour)
{
    if (!colour)
        return QString();
    // Only the exact lowercase words are translated; a missing colour gives an empty string.
    if (*colour == QLatin1String("green"))
        return QCoreApplication::translate("SituationCard", "Green");
    if (*colour == QLatin1String("yellow"))
        return QCoreApplication::translate("SituationCard", "Yellow");
    if (*colour == QLatin1String("red"))
        return QCoreApplication::translate("SituationCard", "Red");
    if (*colour == QLatin1String("grey"))
        return QCoreApplication::translate("SituationCard", "Not available");
    return *colour;
}

QString SituationCardController::statusInfoText(const std::optional<QString> &code)
{
    if (!code)
        return QCoreApplication::translate("SituationCard", "<none>", "feminine");
    return StatusInfo::message(*code);
}

QString SituationCardController::detailsTitle(const SituationData &record)
{
    return QCoreApplication::translate("SituationCard", "Details for ") + record.displayName();
}

SituationCardController::Rows SituationCardController::detailsRows(const SituationData &record)
{
    const QString state = record.getStatusLabel(false);
    QString stateChange;
    // Otherwise the row reads the time, then in parentheses the old colour, an arrow and the
    // current state.
    if (!record.statusLastColorChangeTimestamp().isValid())
        stateChange = QCoreApplication::translate("SituationCard", "<none>", "masculine");
    else
        stateChange = formatLabel(record.statusLastColorChangeTimestamp()) + QStringLiteral(" (")
            + oldStatusColorText(record.statusLastColor()) + arrowSeparator() + state + QLatin1Char(')');
    const QString index = record.statusValue()
        ? twoDigits(*record.statusValue())
        : QCoreApplication::translate("SituationCard", "<none>", "masculine");
    QString valueChange;
    if (!record.statusLastValueChangeTimestamp().isValid()) {
        valueChange = QCoreApplication::translate("SituationCard", "<none>", "feminine");
    } else {
        // A value change without a previous value shows none before the arrow.
        const QString previous = record.statusLastValue()
            ? twoDigits(*record.statusLastValue())
            : QCoreApplication::translate("SituationCard", "<none>", "masculine");
        valueChange = formatLabel(record.statusLastValueChangeTimestamp()) + QStringLiteral(" (") + previous
            + arrowSeparator() + index + QLatin1Char(')');
    }
    return {
        { QCoreApplication::translate("SituationCard", "Situation state"), state },
        { QCoreApplication::translate("SituationCard", "Last state change"), stateChange },
        { QCoreApplication::translate("SituationCard", "Situation index"), index },
        { QCoreApplication::translate("SituationCard", "Last value change"), valueChange },
        { QCoreApplication::translate("SituationCard", "Evaluation message"),
            statusInfoText(record.statusInfo()) },
        { QCoreApplication::translate("SituationCard", "Last evaluation"), record.getEvaluationTimeDiff() },
    };
}

void SituationCardController::showDetails()
{
    detach(showDetailsTask(), QStringLiteral("Showing the details of a situation card"));
}

QCoro::Task<void> SituationCardController::showDetailsTask()
{
    // Nothing opens without a record.
    if (!m_record)
        co_return;
    // The card shows the same age as its details from this moment on.
    refreshAge();
    // Areas have a trend of the session; factors do not.
    QUrl trend;
    QVariantMap trendProperties;
    // Placeholder areas get no trend.
    if (const auto *area = qobject_cast<const Area *>(m_record.data()); area && !area->isPlaceholder()) {
        trend = QUrl(QStringLiteral("qrc:/Vantra/common/widgets/SessionTrend.qml"));
        trendProperties.insert(QStringLiteral("areaCN"), area->canonicalName());
    }
    // An area's details offer its briefing while a situation view can write one.
    QPointer<Area> area = qobject_cast<Area *>(m_record.data());
    // Factors, and any record while no briefing controller exists, get the plain dialog.
    if (!area || !BriefingController::current()) {
        co_await QelSimpleDialogs::showKeyValueDialog(
            detailsTitle(*m_record), detailsRows(*m_record), m_page, trend, trendProperties);
        co_return;
    }
    const bool briefing = co_await QelSimpleDialogs::showKeyValueDialogWithAction(detailsTitle(*m_record),
        detailsRows(*m_record), QCoreApplication::translate("Briefing", "Briefing (PDF)"), m_page, trend,
        trendProperties);
    // Both the area and the briefing controller are checked again after the await, since either
    // may be gone once the dialog closes.
    if (briefing && area)
        if (BriefingController *controller = BriefingController::current())
            controller->exportBriefing(area);
}

} // namespace vantra

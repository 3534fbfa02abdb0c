/*
 * Holds the areas and the user's place among them (selected area, factor path, selected signal)
 * and keeps them fresh in refresh cycles. A periodic timer, retries with growing delays after
 * failures, and language changes each ask for a cycle through _refreshInTurn, which runs one cycle
 * at a time behind an async mutex and folds extra calls into a single follow-up. _refreshCore
 * fetches the areas, which are parsed on a worker thread, then either builds them in slices on a
 * first load or merges them row by row into the AreaListModel, and refreshes the factor path, the
 * selected area's children and a leaf's signals. reset() bumps m_generation, so every coroutine of
 * the ended session sees itself as stale after its next await. QelSituationApi is the SituationApi
 * that runs the HTTP requests.
 */
#include "situation_service.h"

#include "common/detach.h"
#include "common/exception.h"
#include "common/logger.h"
#include "common/widgets/connection_status.h"
#include "map_info_provider.h"
#include "situation_clock.h"
#include "situation_models.h"
#include "situation_requests.h"
#include "src/notifications/desktop_alerts.h"
#include "src/notifications/notification_service.h"
#include "src/system/system_service.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QUtf8StringView>
#include <algorithm>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace vantra {

namespace {

// Set by getInstance; only the destructor of that same object clears it.
SituationService *g_instance = nullptr;

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool keyEquals(const QString &key, std::string_view utf8)
{
    return equalsUtf8Text(key, utf8);
}

// Contiguous runs of sorted rows.
std::vector<std::pair<qsizetype, qsizetype>> runsOf(const std::vector<qsizetype> &rows)
{
    // Rows must be sorted ascending. Example: rows 2,3,4,7,9,10 give the runs (2,4), (7,7) and
    // (9,10).
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}

} // namespace

namespace {

// Made on the worker and handed to the UI thread through a shared pointer; exactly one of areas,
// formatError or failure carries the outcome.
struct AreasReading {
    ParsedAreas areas;
    // A body that is not UTF-8 JSON.
    std::exception_ptr formatError;
    // Anything else (no memory left) is passed on as it would be on the UI thread.
    std::exception_ptr failure;
};

QFuture<std::shared_ptr<AreasReading>> readAreasElsewhere(QByteArray body)
{
    // Shared with the task so that the promise outlives this function; the future resolves once
    // the worker adds its result.
    auto promise = std::make_shared<QPromise<std::shared_ptr<AreasReading>>>();
    QFuture<std::shared_ptr<AreasReading>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, body = std::move(body)]() mutable {
        auto reading = std::make_shared<AreasReading>();
        try {
            reading->areas = AreasParser::parse(body);
        } catch (const FormatError &) {
            reading->formatError = std::current_exception();
        } catch (...) {
            reading->failure = std::current_exception();
        }
        // The worker lets go of the document before the UI thread goes on.
        body = QByteArray();
        // One result is added whether the parse succeeded or threw, so the coroutine awaiting the
        // future always resumes.
        promise->addResult(std::move(reading));
        promise->finish();
    });
    return future;
}

// A large document's parser buffers are tens of megabytes: given back on a
// worker, so that the UI thread does not spend a frame on unmapping them.
void releaseElsewhere(ParsedAreas areas)
{
    // An empty result holds nothing worth a worker task.
    if (areas.empty())
        return;
    // Only the task holds it, so that it is not the UI thread that lets go last.
    QThreadPool::globalInstance()->start(
        [held = std::make_shared<ParsedAreas>(std::move(areas))]() mutable { held.reset(); });
}

} // namespace

// Time a first load may spend building records before it yields to the event loop; it is checked
// only every 64 records in adoptInitialAreas.
std::chrono::nanoseconds SituationService::firstLoadSlice = std::chrono::milliseconds(8);

SituationApi::~SituationApi() = default;

// --- QelSituationApi ---

QelSituationApi::QelSituationApi(SystemService *systemService)
    : m_systemService(systemService)
{
}

SystemService *QelSituationApi::systemService() const
{
    // Without a given service, the global one is used, which is null until it is ready.
    return m_systemService ? m_systemService.data() : SystemService::instanceIfReady();
}

QCoro::Task<AreasFetch> QelSituationApi::getAreas()
{
    AreasFetch fetch;
    SystemService *service = systemService();
    // No system service is treated like a failed connection, so the cycle schedules a retry.
    if (!service) {
        fetch.connectionFailed = true;
        co_return fetch;
    }
    GetAreasRequest request(service);
    // The body is kept unread so that parsing happens on a worker, not inside the request's
    // response handler.
    request.setKeepBodyUnread(true);
    co_await request.run();
    fetch.connectionFailed = request.connectionFailed();
    fetch.statusCode = request.statusCode();
    if (fetch.connectionFailed || fetch.statusCode != 200)
        co_return fetch;
    // Large documents take tens of milliseconds to read: on a worker, so that
    // the UI keeps drawing. The records are made on the UI thread.
    std::shared_ptr<AreasReading> reading = co_await readAreasElsewhere(request.takeUnreadBody());
    // Anything other than a FormatError is raised again here on the UI thread, where it leaves
    // _refreshCore.
    if (reading->failure)
        std::rethrow_exception(reading->failure);
    if (reading->formatError) {
        // As the frame logs a body it cannot read.
        logger().w(QStringLiteral("Request '") + request.url() + QStringLiteral("' failed"),
            describeException(reading->formatError));
        // The cycle is told that the body was unreadable instead of being given an empty list of
        // areas.
        fetch.readable = false;
    } else {
        fetch.areas = std::move(reading->areas);
    }
    co_return fetch;
}

QCoro::Task<FactorFetch> QelSituationApi::getFactor(QString canonicalName)
{
    FactorFetch fetch;
    SystemService *service = systemService();
    if (!service) {
        fetch.connectionFailed = true;
        co_return fetch;
    }
    GetFactorRequest request(canonicalName, service);
    co_await request.run();
    fetch.connectionFailed = request.connectionFailed();
    fetch.statusCode = request.statusCode();
    fetch.factor = request.takeResult();
    co_return fetch;
}

QCoro::Task<SignalsFetch> QelSituationApi::getFactorSignalData(QString canonicalName, FactorClass factorClass)
{
    SignalsFetch fetch;
    SystemService *service = systemService();
    if (!service) {
        fetch.connectionFailed = true;
        co_return fetch;
    }
    GetFactorSignalDataRequest request(canonicalName, factorClass, service);
    co_await request.run();
    fetch.connectionFailed = request.connectionFailed();
    fetch.statusCode = request.statusCode();
    // Only a 200 answer whose body could not be read counts as unreadable; error statuses stay
    // readable and are judged by their code.
    fetch.readable = request.statusCode() != 200 || request.bodyRead();
    fetch.signalList = request.result();
    co_return fetch;
}

// --- SituationService ---

SituationService *SituationService::getInstance()
{
    // Built on first use with the HTTP API and then connected to the system service, if that
    // service is already there.
    if (!g_instance) {
        g_instance = new SituationService(std::make_unique<QelSituationApi>());
        g_instance->connectSystemService();
    }
    return g_instance;
}

SituationService *SituationService::instanceIfReady()
{
    return g_instance;
}

SituationService *SituationService::create(QQmlEngine *, QJSEngine *)
{
    SituationService *service = getInstance();
    // C++ ownership keeps the QML engine from ever deleting the shared instance.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

SituationService::SituationService(std::unique_ptr<SituationApi> api, QObject *parent)
    : QObject(parent)
    , m_api(api ? std::move(api) : std::make_unique<QelSituationApi>())
    , m_areaModel(new AreaListModel(this))
{
}

SituationService::~SituationService()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void SituationService::setSystemService(SystemService *systemService)
{
    m_systemService = systemService;
    connectSystemService();
}

SystemService *SituationService::systemService() const
{
    return m_systemService ? m_systemService.data() : SystemService::instanceIfReady();
}

void SituationService::connectSystemService()
{
    SystemService *service = systemService();
    // Each system service is connected only once; a repeated call with the same service changes
    // nothing.
    if (!service || service == m_connectedSystemService)
        return;
    // Dropping the old service's connections keeps its signals from also starting refreshes.
    if (m_connectedSystemService)
        disconnect(m_connectedSystemService, nullptr, this, nullptr);
    m_connectedSystemService = service;
    // Texts of the service depend on the language.
    connect(service, &SystemService::localePreferenceChanged, this,
        [this] { detach(refresh(), QStringLiteral("Situation refresh after a language change")); });
    connect(service, &SystemService::changed, this, &SituationService::followConnectionStatus);
    // The current state becomes the baseline, so followConnectionStatus acts only on later
    // changes.
    m_connectionLost = service->connectionLost();
}

// --- life cycle ---

void SituationService::start()
{
    connectSystemService();
    // The periodic timer is started only once, but every call to start still runs a first-run
    // cycle.
    if (!m_refreshTimer) {
        logger().i(QStringLiteral("Starting situation refresh background refresh task"));
        m_refreshTimer = SituationClock::current().startPeriodic(
            std::chrono::duration_cast<std::chrono::milliseconds>(refreshPeriod),
            [this] { _refreshFromTimer(); });
    }
    // firstRun lets the cycle select the area named by a notification.
    detach(_refreshInTurn(true), QStringLiteral("Situation refresh"));
}

void SituationService::reset()
{
    if (m_refreshTimer) {
        logger().i(QStringLiteral("Stopping situation refresh background refresh task"));
        m_refreshTimer.reset();
    }
    m_retryTimer.reset();
    m_retryPending = false;
    m_retryAttempt = 0;
    m_lastDataMs.reset();
    m_trend.clear();
    emit trendChanged();
    // Every coroutine that captured the old generation returns at its next stale check instead of
    // touching the new session.
    ++m_generation;
    // A cycle of the ended session still waiting for its answer takes no turn of the next.
    m_cycles = std::make_shared<RefreshCycles>();
    m_isLoading = false;
    // A geocoding pass of the ended session waiting for its turn asks nothing more.
    (m_mapInfoProvider ? m_mapInfoProvider : MapInfoProvider::getInstance())->cancelGeocodingWaits();
    // The reset brackets the removal, so views never read rows whose objects are leaving.
    m_areaModel->beginResetModel();
    // discardAreas uses deleteLater, so QML still holding an area sees it vanish only after this
    // event.
    discardAreas(m_areas.takeAll());
    m_areaModel->endResetModel();
    m_selectedAreaCN.reset();
    m_previousAreaCN.reset();
    m_selectedSignalID.reset();
    m_factorStack.clear();
}

QCoro::Task<void> SituationService::refresh()
{
    co_await _refreshInTurn(false);
}

void SituationService::_refreshFromTimer()
{
    // While the connection is lost the retries set the pace.
    if (m_retryAttempt > 0)
        return;
    // A cycle waiting for a slow answer is already as fresh as this tick would be;
    // another would only pile up requests at a server that is struggling.
    if (isRefreshing()) {
        logger().i(QStringLiteral(
            "A situation refresh is still running; the periodic refresh waits for the next tick"));
        return;
    }
    // Detached: errors are handled by detach under this label, not by the timer.
    detach(_refreshInTurn(false), QStringLiteral("Situation refresh"));
}

QCoro::Task<void> SituationService::_refreshInTurn(bool firstRun)
{
    // A local copy keeps this RefreshCycles alive across a reset while the call waits for the
    // lock.
    const std::shared_ptr<RefreshCycles> cycles = m_cycles;
    QPointer<SituationService> self(this);
    // Example: cycle A runs, call B arrives and becomes the waiting follow-up; call C then arrives
    // while B waits and only waits for the lock without running a cycle, since B will ask the
    // server after C asked.
    if (cycles->lock.isLocked() && cycles->followUpWaiting) {
        // The cycle already waiting will ask after this call came: it serves this one too.
        cycles->followUpFirstRun = cycles->followUpFirstRun || firstRun;
        AsyncMutex::Guard turn = co_await cycles->lock.lock();
        co_return;
    }
    // The running cycle asked before this call: one more follows it.
    const bool followUp = cycles->lock.isLocked();
    if (followUp) {
        cycles->followUpWaiting = true;
        cycles->followUpFirstRun = firstRun;
    }
    AsyncMutex::Guard turn = co_await cycles->lock.lock();
    // The merged firstRun is taken and the slot cleared, so a call arriving from now on queues a
    // new follow-up.
    if (followUp) {
        firstRun = cycles->followUpFirstRun;
        cycles->followUpWaiting = false;
        cycles->followUpFirstRun = false;
    }
    // The session ended while this call waited for its turn.
    if (!self || cycles != m_cycles)
        co_return;
    // The lock guard is held until the whole cycle has finished, awaits included.
    co_await _refreshCore(firstRun);
}

std::chrono::seconds SituationService::retryDelay(int attempt)
{
    // Example: attempts 0 to 3 wait 5, 10, 20 and 40 s; attempt 4 and later wait refreshPeriod.
    static constexpr std::chrono::seconds delays[] { std::chrono::seconds(5), std::chrono::seconds(10),
        std::chrono::seconds(20), std::chrono::seconds(40) };
    if (attempt >= 0 && attempt < int(std::size(delays)))
        return delays[attempt];
    return refreshPeriod;
}

void SituationService::scheduleRetry()
{
    // At most one retry is pending; without the periodic timer (before start or after reset) no
    // retry is scheduled.
    if (m_retryPending || !m_refreshTimer)
        return;
    // Post-increment: the first retry waits 5 s, and m_retryAttempt becomes 1, which also makes
    // _refreshFromTimer skip its ticks.
    const std::chrono::seconds delay = retryDelay(m_retryAttempt++);
    logger().i(
        QStringLiteral("No connection to the service; next situation refresh in %1 s").arg(delay.count()));
    m_retryPending = true;
    m_retryTimer = SituationClock::current().startSingleShot(delay, [this] {
        // Cleared before the cycle runs, so that a failing cycle can schedule the next retry.
        m_retryPending = false;
        detach(_refreshInTurn(false), QStringLiteral("Situation refresh"));
    });
}

void SituationService::cycleEnded(bool succeeded)
{
    // A later request of the cycle may have lost the connection the areas came through.
    if (!succeeded || m_connectionLost) {
        scheduleRetry();
        return;
    }
    // A success with no retry running needs no change of pace.
    if (m_retryAttempt == 0)
        return;
    // Back to the normal pace, counted from this success.
    logger().i(QStringLiteral("Situation refresh works again"));
    m_retryTimer.reset();
    m_retryPending = false;
    m_retryAttempt = 0;
    showConnectionRestoredSnackbar();
    // Starting the periodic timer again counts the next tick from now instead of keeping the old
    // schedule.
    if (m_refreshTimer)
        m_refreshTimer = SituationClock::current().startPeriodic(
            std::chrono::duration_cast<std::chrono::milliseconds>(refreshPeriod),
            [this] { _refreshFromTimer(); });
}

void SituationService::followConnectionStatus()
{
    SystemService *service = systemService();
    // No system service at all counts as connected.
    const bool lost = service && service->connectionLost();
    if (lost == m_connectionLost)
        return;
    // A regained connection changes only this flag; the retries end when a cycle succeeds in
    // cycleEnded.
    m_connectionLost = lost;
    // A loss that any request saw brings the next cycle forward.
    if (lost)
        scheduleRetry();
}

void SituationService::discardAreas(std::vector<std::unique_ptr<Area>> areas)
{
    // Views may still hold them: they see them go through their QPointers.
    for (auto &area : areas)
        area.release()->deleteLater();
}

// --- refresh cycle ---

QCoro::Task<void> SituationService::_refreshCore(bool firstRun)
{
    // Compared after every await by stale(), so a reset() in between ends this cycle without
    // touching the new session.
    const quint64 generation = m_generation;
    m_isLoading = true;
    // An empty map means a first load: the records are built in slices instead of being merged.
    const bool initialLoad = m_areas.isEmpty();
    notify();

    QPointer<SituationService> self(this);
    // Every way out of the cycle clears the flag, failures included.
    struct LoadingEnd {
        QPointer<SituationService> service;
        quint64 generation;
        ~LoadingEnd()
        {
            // After reset() the flag belongs to the next session.
            if (!service || service->m_generation != generation)
                return;
            service->m_isLoading = false;
            service->notify();
        }
    } loadingEnd { self, generation };
    // True once the service is gone or reset() ran; each await below is followed by this check.
    auto stale = [&] { return !self || m_generation != generation; };

    // An exception raised again from the worker leaves the cycle here; LoadingEnd still clears the
    // loading flag.
    AreasFetch fetch = co_await m_api->getAreas();
    if (stale())
        co_return;
    // Nothing shown changes; cycleEnded(false) schedules the next retry.
    if (fetch.connectionFailed) {
        cycleEnded(false);
        co_return;
    }
    if (!fetch.answered()) {
        // An error answer or an unreadable body says nothing about which areas
        // exist: everything shown stays, as when the service cannot be reached.
        logger().w(QStringLiteral("Areas could not be read (status %1); the areas shown stay")
                       .arg(fetch.statusCode));
        reportConnectionLost();
        cycleEnded(false);
        co_return;
    }
    // The time of the answer dates both the last data and the trend samples of this cycle.
    const qint64 answeredMs = SituationClock::current().nowMs();
    m_lastDataMs = answeredMs;
    const ParsedAreas &incoming = fetch.areas;
    bool failed = false;

    if (initialLoad) {
        // false means a reset() came while records were being built; the partial map was dropped
        // with the coroutine.
        const bool adopted = co_await adoptInitialAreas(incoming);
        if (!adopted || stale())
            co_return;
        // Favourites are marked only on newly built records; a merge keeps the flags already on
        // existing objects.
        _restoreFavorites();
        recordTrend(answeredMs);
    }
    if (firstRun) {
        // Asked only on a first run; a notification's area replaces the current selection.
        const std::optional<QString> affected
            = co_await NotificationService::getInstance()->getNotificationAffectedAreaCN();
        if (stale())
            co_return;
        if (affected)
            m_selectedAreaCN = affected;
    }
    // Runs before the geographic fill so that the selection notify comes early in a first load.
    selectAfterLoad(incoming, initialLoad);
    if (initialLoad) {
        co_await _fillGeoInformation();
        if (stale())
            co_return;
        notify();
    }
    // The last factor on the path is refreshed before the area's children, so the children check
    // below sees the current path.
    co_await _updateLastFactorFromStack(&failed);
    if (stale())
        co_return;

    // Children of the selected area: into the shown object on a first load,
    // otherwise through the merge below.
    std::optional<QString> childrenKey;
    std::unique_ptr<Factor> children;
    if (m_selectedAreaCN) {
        const AreaEntry *selected = nullptr;
        for (const AreaEntry &entry : incoming.entries()) {
            if (keyEquals(*m_selectedAreaCN, entry.key)) {
                selected = &entry;
                break;
            }
        }
        if (selected && selected->factor) {
            const QString key = *m_selectedAreaCN;
            // On a first load the shown record already exists and takes the children directly;
            // otherwise the merge below hands them over.
            QPointer<Area> shown = initialLoad ? m_areas.value(key) : nullptr;
            FactorFetch fetched = co_await _requestFactorChildren(fromUtf8(*selected->factor), &failed);
            if (stale())
                co_return;
            // The selection must still be the same after the await, and a path that is no longer
            // in the new tree is closed.
            if (fetched.factor && m_selectedAreaCN == key && !stackFollows(*fetched.factor)) {
                logger().i(QStringLiteral("The selected factor is no longer part of ") + key);
                leaveFactors();
            }
            if (fetched.factor) {
                if (initialLoad) {
                    if (shown)
                        shown->updateChildrenFrom(fetched.factor->factors());
                } else {
                    childrenKey = key;
                    children = std::move(fetched.factor);
                }
            }
        }
    }

    // Only leaf factors have signals; a factor group on top of the path asks for none.
    if (Factor *last = getSelectedFactor(); last && last->factorClass() != FactorClass::factorGroup) {
        co_await _updateFactorSignalsCore(last->canonicalName(), last->factorClass(), &failed);
        if (stale())
            co_return;
    }

    if (!initialLoad) {
        // Done after all of the cycle's other requests, so the model is updated from one
        // consistent answer.
        mergeAreas(incoming, childrenKey, children.get());
        recordTrend(answeredMs);
        co_await _fillGeoInformation();
        if (stale())
            co_return;
        notify();
    }
    // Shown once the cycle is through, so that its other answers do not take it back at once.
    if (failed)
        reportConnectionLost();
    // A cycle that finishes with a failed sub-request counts as failed and is retried at the
    // shorter pace.
    cycleEnded(!failed);
    // incoming refers to fetch.areas, so the document is released only here, on a worker.
    releaseElsewhere(std::move(fetch.areas));
}

void SituationService::reportConnectionLost()
{
    if (SystemService *service = systemService())
        service->setConnectionLost(true);
}

// Inside a cycle the failure is collected and reported once at its end; a user action without a
// flag reports it at once.
void SituationService::reportFailedAnswer(bool *failed)
{
    if (failed)
        *failed = true;
    else
        reportConnectionLost();
}

bool SituationService::stackFollows(const Factor &root) const
{
    // Example: path [A, B] follows a root whose children hold A, whose children hold B; if A has
    // no children sent, the path is taken to follow.
    const SituationData *parent = &root;
    for (const QPointer<Factor> &factor : std::as_const(m_factorStack)) {
        // Factors deleted in the meantime are skipped instead of ending the check.
        if (!factor)
            continue;
        // A level sent without its children proves nothing.
        if (parent->factors().isEmpty())
            return true;
        const Factor *next = nullptr;
        for (const Factor *child : parent->factors()) {
            if (child->canonicalName() == factor->canonicalName()) {
                next = child;
                break;
            }
        }
        if (!next)
            return false;
        parent = next;
    }
    return true;
}

void SituationService::leaveFactors()
{
    // The signal belongs to a factor on the path, so it is cleared with the path.
    m_selectedSignalID.reset();
    m_factorStack.clear();
}

QCoro::Task<bool> SituationService::adoptInitialAreas(const ParsedAreas &incoming)
{
    // Thousands of records take longer than a frame: they are made a slice at
    // a time with the event loop in between, and shown together at the end.
    QPointer<SituationService> self(this);
    const quint64 generation = m_generation;
    const qint64 now = SituationClock::current().nowMs();
    AreaMap fresh;
    QElapsedTimer slice;
    slice.start();
    const std::vector<AreaEntry> &entries = incoming.entries();
    // The clock is read only every 64th record. Example: with a budget of 8 ms, records 0 to 63
    // are built, the time is checked, and the loop yields only if 8 ms have passed.
    for (size_t i = 0; i < entries.size(); ++i) {
        fresh.insert(ParsedAreas::keyOf(entries[i]), Area::fromEntry(entries[i], now));
        if (i % 64 == 63 && slice.nsecsElapsed() >= firstLoadSlice.count()) {
            // A zero sleep returns to the event loop so that the UI draws a frame before the next
            // slice.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || m_generation != generation)
                co_return false;
            slice.restart();
        }
    }
    // The new map is swapped in inside one reset, so views see all records at once.
    m_areaModel->beginResetModel();
    std::vector<std::unique_ptr<Area>> previous = m_areas.takeAll();
    m_areas = std::move(fresh);
    m_areaModel->endResetModel();
    // The old records go only after endResetModel, when no view reads them any longer.
    discardAreas(std::move(previous));
    co_return true;
}

void SituationService::recordTrend(qint64 timeMs)
{
    for (qsizetype row = 0; row < m_areas.size(); ++row) {
        const Area *area = m_areas.at(row);
        // A placeholder says nothing about an area's situation.
        if (area->isPlaceholder())
            continue;
        // Every non-placeholder area gives one sample per cycle at the same time of answer.
        m_trend.record(area->canonicalName(), timeMs, area->statusValue(), alertStatusOf(*area));
    }
    // Samples that are too old compared with this cycle's time are dropped before listeners are
    // told.
    m_trend.prune(timeMs);
    emit trendChanged();
}

void SituationService::selectAfterLoad(const ParsedAreas &incoming, bool initialLoad)
{
    // A selection that is still in the answer is kept as it is.
    if (m_selectedAreaCN) {
        for (const AreaEntry &entry : incoming.entries()) {
            if (keyEquals(*m_selectedAreaCN, entry.key))
                return;
        }
    }
    // Otherwise the first home area in the answer is selected.
    for (const AreaEntry &entry : incoming.entries()) {
        if (entry.isHome) {
            m_selectedAreaCN = fromUtf8(entry.canonicalName);
            break;
        }
    }
    if (!m_selectedAreaCN && !incoming.empty()) {
        // Alphabetically first favourite, else first area; favourites are
        // marked only on the objects of a first load.
        std::optional<QString> bestName;
        QString bestDisplay;
        auto consider = [&](const QString &displayName, const QString &canonicalName) {
            // Ordinal comparison of display names; on equal names the earlier candidate is kept.
            // Example: favourites shown as Brno and Aš give Aš only if it sorts first by code
            // units.
            if (!bestName || QStringView(displayName).compare(QStringView(bestDisplay)) < 0) {
                bestName = canonicalName;
                bestDisplay = displayName;
            }
        };
        if (initialLoad) {
            for (qsizetype i = 0; i < m_areas.size(); ++i) {
                if (m_areas.at(i)->isFavorite())
                    consider(m_areas.at(i)->displayName(), m_areas.at(i)->canonicalName());
            }
        }
        if (!bestName) {
            for (const AreaEntry &entry : incoming.entries())
                consider(fromUtf8(entry.displayName), fromUtf8(entry.canonicalName));
        }
        m_selectedAreaCN = bestName;
    }
    notify();
}

void SituationService::mergeAreas(
    const ParsedAreas &incoming, const std::optional<QString> &childrenKey, Factor *children)
{
    const qint64 now = SituationClock::current().nowMs();
    // One flag per current row; rows left unflagged are removed after the loop.
    std::vector<char> matched(size_t(m_areas.size()), 0);
    std::vector<qsizetype> changedRows;
    std::vector<const AreaEntry *> added;
    // Example: rows a,b,c and entries a,b,c each match at guess, so no name lookup runs; a missing
    // b makes c look up its row and guess moves on from there.
    qsizetype guess = 0;
    for (const AreaEntry &entry : incoming.entries()) {
        // Documents keep their order: the next row is the first place to look.
        qsizetype row = -1;
        if (guess < m_areas.size() && keyEquals(m_areas.keyAt(guess), entry.key))
            row = guess;
        else
            row = m_areas.indexOf(fromUtf8(entry.key));
        if (row < 0) {
            added.push_back(&entry);
            continue;
        }
        guess = row + 1;
        matched[size_t(row)] = 1;
        Area *area = m_areas.at(row);
        // updateFrom reports whether the shown data changed, and only those rows get a
        // dataChanged.
        if (area->updateFrom(entry, now))
            changedRows.push_back(row);
        if (children && childrenKey && keyEquals(*childrenKey, entry.key))
            area->updateChildrenFrom(children->factors());
    }
    // Rows found by lookup may be out of order, and runsOf needs them sorted.
    std::sort(changedRows.begin(), changedRows.end());
    for (const auto &[first, last] : runsOf(changedRows))
        m_areaModel->rowsChanged(first, last);

    std::vector<qsizetype> gone;
    for (size_t row = 0; row < matched.size(); ++row) {
        if (!matched[row])
            gone.push_back(qsizetype(row));
    }
    const auto goneRuns = runsOf(gone);
    // Example: 40 gone rows scattered over the list make 40 runs, more than 32, so one reset
    // replaces 40 removals.
    if (goneRuns.size() > 32) {
        // Scattered removals: one reset is cheaper for every view than hundreds of removals.
        m_areaModel->beginResetModel();
        AreaMap kept;
        std::vector<std::unique_ptr<Area>> dropped;
        // The keys are read before takeAll so that keys[i] belongs to all[i].
        QStringList keys = m_areas.keys();
        std::vector<std::unique_ptr<Area>> all = m_areas.takeAll();
        for (size_t row = 0; row < all.size(); ++row) {
            if (matched[row])
                kept.insert(keys[qsizetype(row)], std::move(all[row]));
            else
                dropped.push_back(std::move(all[row]));
        }
        m_areas = std::move(kept);
        m_areaModel->endResetModel();
        discardAreas(std::move(dropped));
    } else {
        // Removing from the last run backwards keeps the row numbers of the earlier runs valid.
        for (auto run = goneRuns.rbegin(); run != goneRuns.rend(); ++run) {
            m_areaModel->beginRemoveRows({}, int(run->first), int(run->second));
            std::vector<std::unique_ptr<Area>> dropped
                = m_areas.takeRange(run->first, run->second - run->first + 1);
            m_areaModel->endRemoveRows();
            discardAreas(std::move(dropped));
        }
    }

    if (!added.empty()) {
        // New areas are appended at the end, whatever their place in the document.
        const int first = int(m_areas.size());
        m_areaModel->beginInsertRows({}, first, first + int(added.size()) - 1);
        for (const AreaEntry *entry : added) {
            std::unique_ptr<Area> area = Area::fromEntry(*entry, now);
            // A newly appended selected area takes the children fetched earlier in this cycle.
            if (children && childrenKey && keyEquals(*childrenKey, entry->key))
                area->updateChildrenFrom(children->factors());
            m_areas.insert(ParsedAreas::keyOf(*entry), std::move(area));
        }
        m_areaModel->endInsertRows();
    }
}

void SituationService::_restoreFavorites()
{
    SystemService *service = systemService();
    if (!service)
        return;
    // Names of favourites with no area in the map are skipped.
    for (const QString &name : service->getFavoriteAreas()) {
        if (Area *area = m_areas.value(name))
            area->setFavorite(true);
    }
}

QCoro::Task<void> SituationService::_fillGeoInformation()
{
    QPointer<SituationService> self(this);
    MapInfoProvider *provider = m_mapInfoProvider ? m_mapInfoProvider : MapInfoProvider::getInstance();
    try {
        // Every area is handed to the provider; it fills their geographic data while this
        // coroutine waits.
        co_await provider->fillGeoInformation(m_areas.values());
    } catch (const ResponseTypeError &error) {
        // A strange geocoding answer ends this pass only; the next pass asks again.
        logger().e(QStringLiteral("Filling the geographic information ended early"),
            QString::fromUtf8(error.what()));
        co_return;
    }
    // Only a service that still exists is notified.
    if (self)
        notify();
}

QCoro::Task<FactorFetch> SituationService::_requestFactorChildren(QString canonicalName, bool *failed)
{
    QPointer<SituationService> self(this);
    FactorFetch fetch = co_await m_api->getFactor(canonicalName);
    // A lost connection shows a snackbar but does not mark the cycle as failed.
    if (fetch.connectionFailed) {
        showConnectionLostSnackbar();
    } else if (!fetch.factor && !fetch.gone() && self) {
        logger().w(QStringLiteral("Factor ") + canonicalName
            + QStringLiteral(" could not be read (status %1)").arg(fetch.statusCode));
        reportFailedAnswer(failed);
    }
    co_return fetch;
}

QCoro::Task<void> SituationService::_updateFactorSignalsCore(
    QString canonicalName, FactorClass factorClass, bool *failed)
{
    QPointer<SituationService> self(this);
    SignalsFetch fetch;
    bool notAList = false;
    try {
        // Only a ResponseTypeError is caught here; other exceptions leave the coroutine.
        fetch = co_await m_api->getFactorSignalData(canonicalName, factorClass);
    } catch (const ResponseTypeError &error) {
        // Only this factor's signals are affected: they stay as they were.
        logger().e(QStringLiteral("Signals of ") + canonicalName + QStringLiteral(" could not be read"),
            QString::fromUtf8(error.what()));
        notAList = true;
    }
    if (!self)
        co_return;
    if (notAList) {
        reportFailedAnswer(failed);
        co_return;
    }
    if (fetch.connectionFailed) {
        // The snackbar shows only when there are no stored signals to keep showing.
        const auto stored = m_signals.constFind(canonicalName);
        if (stored == m_signals.constEnd() || stored->isEmpty())
            showConnectionLostSnackbar();
        co_return;
    }
    if (!fetch.answered()) {
        logger().w(QStringLiteral("Signals of ") + canonicalName
            + QStringLiteral(" could not be read (status %1); the signals shown stay").arg(fetch.statusCode));
        // A factor that is gone leaves through its own request, not as a lost connection.
        if (fetch.statusCode != 404)
            reportFailedAnswer(failed);
        co_return;
    }
    FactorSignalDataList fresh = std::move(fetch.signalList);
    // Sorted before comparing, so a change of order alone in the answer is not counted as a
    // change.
    sortSignals(fresh);
    FactorSignalDataList &stored = m_signals[canonicalName];
    // Example: three stored and three fresh signals that are equal one by one give no signal; four
    // fresh ones always emit.
    bool sameValues = stored.size() == fresh.size();
    for (qsizetype i = 0; sameValues && i < fresh.size(); ++i)
        sameValues = stored[i]->equals(*fresh[i]);
    // The stored list is replaced even when equal, so it always holds the latest objects.
    stored = std::move(fresh);
    if (!sameValues)
        emit signalsChanged(canonicalName);
}

QCoro::Task<void> SituationService::_updateLastFactorFromStack(bool *failed)
{
    compactStack();
    if (m_factorStack.isEmpty())
        co_return;
    // Length and name are kept to notice navigation while the request waits.
    const qsizetype length = m_factorStack.size();
    const QString name = m_factorStack.last()->canonicalName();
    QPointer<SituationService> self(this);
    FactorFetch fetch = co_await m_api->getFactor(name);
    // A lost connection leaves the path as it is.
    if (!self || fetch.connectionFailed)
        co_return;
    compactStack();
    // The user may have navigated meanwhile: only the same path takes the result.
    if (m_factorStack.size() != length || m_factorStack.last()->canonicalName() != name)
        co_return;
    if (fetch.gone()) {
        leaveFactors();
        co_return;
    }
    if (!fetch.factor) {
        // A passing failure: the path and what it shows stay until the factor is really gone.
        logger().w(QStringLiteral("Factor ") + name
            + QStringLiteral(" could not be read (status %1); the path stays").arg(fetch.statusCode));
        reportFailedAnswer(failed);
        co_return;
    }
    // The factor on the path is updated in place, so views holding it keep their object.
    m_factorStack.last()->updateFrom(*fetch.factor);
}

// --- areas and selection ---

Area *SituationService::getAreaByCN(const QString &canonicalName) const
{
    // Example: a placeholder keyed apart but named X standing before the real X makes the scan
    // below return the placeholder, as it comes first.
    if (Area *area = m_areas.value(canonicalName); area && area->canonicalName() == canonicalName) {
        // Placeholders are keyed apart from their name; one of them might come first.
        bool placeholderFirst = false;
        const qsizetype row = m_areas.indexOf(canonicalName);
        for (qsizetype i = 0; i < row && !placeholderFirst; ++i)
            placeholderFirst
                = m_areas.at(i)->isPlaceholder() && m_areas.at(i)->canonicalName() == canonicalName;
        if (!placeholderFirst)
            return area;
    }
    for (qsizetype i = 0; i < m_areas.size(); ++i) {
        if (m_areas.at(i)->canonicalName() == canonicalName)
            return m_areas.at(i);
    }
    return nullptr;
}

Area *SituationService::getSelectedArea() const
{
    return m_selectedAreaCN ? getAreaByCN(*m_selectedAreaCN) : nullptr;
}

Area *SituationService::getPreviousArea() const
{
    return m_previousAreaCN ? getAreaByCN(*m_previousAreaCN) : nullptr;
}

Area *SituationService::getHomeArea() const
{
    for (qsizetype i = 0; i < m_areas.size(); ++i) {
        if (m_areas.at(i)->isHome())
            return m_areas.at(i);
    }
    return nullptr;
}

QCoro::Task<void> SituationService::setSelectedArea(Area *area)
{
    if (!area)
        co_return;
    // The path and the signal are cleared even when the same area is chosen again.
    m_selectedSignalID.reset();
    m_factorStack.clear();
    if (m_selectedAreaCN == area->canonicalName()) {
        notify();
        co_return;
    }
    // The old selection is remembered for getPreviousArea.
    m_previousAreaCN = m_selectedAreaCN;
    m_selectedAreaCN = area->canonicalName();
    notify();
    // Children that are up to date need no request.
    if (!area->hasPotentialOutdatedChildren())
        co_return;
    m_isLoading = true;
    notify();
    QPointer<Area> guard(area);
    QPointer<SituationService> self(this);
    try {
        if (const std::optional<QString> root = area->factor()) {
            // Without a failure flag, a failed answer reports the lost connection right away.
            FactorFetch fetch = co_await _requestFactorChildren(*root);
            // Without an answer the children already shown stay; only a factor that is gone takes them.
            if (guard && (fetch.factor || fetch.gone()))
                guard->replaceFactors(fetch.factor ? fetch.factor->factors() : QList<Factor *>());
        }
    } catch (...) {
        // The loading flag is cleared before the exception goes on, so the UI does not stay busy.
        if (self) {
            m_isLoading = false;
            notify();
        }
        throw;
    }
    if (!self)
        co_return;
    m_isLoading = false;
    notify();
}

void SituationService::setAndFocusSelectedArea(Area *area)
{
    // Focus is asked for before selecting, so listeners see it with the selection's notify.
    m_focusRequested = true;
    detach(setSelectedArea(area), QStringLiteral("Selecting an area"));
}

void SituationService::setFocusRequested(bool requested)
{
    // Setting an unchanged value sends no notify.
    if (m_focusRequested == requested)
        return;
    m_focusRequested = requested;
    notify();
}

// --- favourites ---

QList<Area *> SituationService::getFavorites() const
{
    QList<Area *> favorites;
    for (qsizetype i = 0; i < m_areas.size(); ++i) {
        if (m_areas.at(i)->isFavorite())
            favorites.append(m_areas.at(i));
    }
    return favorites;
}

void SituationService::addFavorite(const QString &canonicalName)
{
    // An area not in the map still goes into the stored favourites; only the model row update is
    // skipped.
    const qsizetype row = m_areas.indexOf(canonicalName);
    if (row >= 0 && !m_areas.at(row)->isFavorite()) {
        m_areas.at(row)->setFavorite(true);
        m_areaModel->rowsChanged(row, row);
    }
    notify();
    if (SystemService *service = systemService())
        service->addFavoriteArea(canonicalName);
}

void SituationService::removeFavorite(const QString &canonicalName)
{
    const qsizetype row = m_areas.indexOf(canonicalName);
    if (row >= 0 && m_areas.at(row)->isFavorite()) {
        m_areas.at(row)->setFavorite(false);
        m_areaModel->rowsChanged(row, row);
    }
    notify();
    if (SystemService *service = systemService())
        service->removeFavoriteArea(canonicalName);
}

// --- factor navigation ---

void SituationService::compactStack() const
{
    // Removes entries whose factor was deleted; const methods call it, so the stack is mutable.
    m_factorStack.removeIf([](const QPointer<Factor> &factor) { return factor.isNull(); });
}

QList<Factor *> SituationService::factorStack() const
{
    compactStack();
    QList<Factor *> stack;
    stack.reserve(m_factorStack.size());
    for (const auto &factor : std::as_const(m_factorStack))
        stack.append(factor);
    return stack;
}

Factor *SituationService::getSelectedFactor() const
{
    compactStack();
    // Compacting first means the last entry is a live factor or the stack is empty.
    return m_factorStack.isEmpty() ? nullptr : m_factorStack.last().data();
}

QList<SituationData *> SituationService::getSelectedFactorAncestors() const
{
    Area *area = getSelectedArea();
    const QList<Factor *> stack = factorStack();
    if (!area || stack.isEmpty())
        return {};
    // Example: area R with path [A, B, C] gives [R, A, B]; the last factor is not its own
    // ancestor.
    QList<SituationData *> path { area };
    for (qsizetype i = 0; i + 1 < stack.size(); ++i)
        path.append(stack[i]);
    return path;
}

QCoro::Task<void> SituationService::addFactorToStack(Factor *factor)
{
    if (!factor)
        co_return;
    QPointer<Factor> guard(factor);
    QPointer<SituationService> self(this);
    // Groups without children fetch them and leaves fetch their signals, both before the factor is
    // pushed, so the view opens with data.
    if (factor->factorClass() == FactorClass::factorGroup) {
        if (factor->factors().isEmpty())
            co_await tryFetchFactorChildren(factor);
    } else {
        co_await updateFactorSignals(factor->canonicalName(), factor->factorClass());
    }
    if (!self || !guard)
        co_return;
    compactStack();
    // A second open of the same factor, such as a double tap, does not push it twice.
    if (!m_factorStack.isEmpty() && m_factorStack.last()->canonicalName() == guard->canonicalName())
        co_return;
    m_factorStack.append(guard);
    // A group still marked outdated after being pushed is refreshed through the path.
    if (guard->factorClass() == FactorClass::factorGroup && guard->hasPotentialOutdatedChildren()) {
        co_await _updateLastFactorFromStack();
        if (!self)
            co_return;
    }
    notify();
}

QCoro::Task<void> SituationService::removeLastFactorFromStack()
{
    compactStack();
    QPointer<SituationService> self(this);
    if (!m_factorStack.isEmpty()) {
        m_factorStack.removeLast();
        // The factor that is on top again is refreshed only if its children may be outdated.
        if (!m_factorStack.isEmpty() && m_factorStack.last()->hasPotentialOutdatedChildren()) {
            co_await _updateLastFactorFromStack();
            if (!self)
                co_return;
        }
    }
    notify();
}

QCoro::Task<void> SituationService::removeFactorsFromStack(int count)
{
    if (count <= 0)
        co_return;
    compactStack();
    // A count larger than the path just empties it.
    for (int i = 0; i < count && !m_factorStack.isEmpty(); ++i)
        m_factorStack.removeLast();
    QPointer<SituationService> self(this);
    // Unlike removing one level, the new last factor is always refreshed; with an empty path this
    // returns at once.
    co_await _updateLastFactorFromStack();
    if (!self)
        co_return;
    notify();
}

QCoro::Task<void> SituationService::tryFetchFactorChildren(Factor *factor)
{
    if (!factor)
        co_return;
    QPointer<Factor> guard(factor);
    FactorFetch fetch = co_await _requestFactorChildren(factor->canonicalName());
    // Only an answer with a factor updates the children; a failed one keeps those shown.
    if (guard && fetch.factor)
        guard->updateChildrenFrom(fetch.factor->factors());
}

QCoro::Task<void> SituationService::updateFactorSignals(QString canonicalName, FactorClass factorClass)
{
    QPointer<SituationService> self(this);
    // The loading flag brackets the request and is cleared on both the normal and the exception
    // path.
    m_isLoading = true;
    notify();
    try {
        co_await _updateFactorSignalsCore(canonicalName, factorClass);
    } catch (...) {
        if (self) {
            m_isLoading = false;
            notify();
        }
        throw;
    }
    if (!self)
        co_return;
    m_isLoading = false;
    notify();
}

void SituationService::openFactor(Factor *factor)
{
    detach(addFactorToStack(factor), QStringLiteral("Opening a factor"));
}

void SituationService::navigateUp(int count)
{
    // A count of zero or less reaches removeFactorsFromStack, which does nothing.
    if (count == 1)
        detach(removeLastFactorFromStack(), QStringLiteral("Leaving a factor"));
    else
        detach(removeFactorsFromStack(count), QStringLiteral("Leaving factors"));
}

// --- signals ---

FactorSignalDataList SituationService::getFactorSignalData(const QString &canonicalName) const
{
    // An unknown factor gives an empty list.
    return m_signals.value(canonicalName);
}

void SituationService::setSelectedSignalID(const FactorSignalData *signal, bool bNotifyListeners)
{
    // A null signal clears the selection.
    m_selectedSignalID = signal ? signal->signalId : std::nullopt;
    if (bNotifyListeners)
        notify();
}

} // namespace vantra

#pragma once

#include "app_export.h"
#include "common/async_mutex.h"
#include "factor_signal_data.h"
#include "situation_data.h"
#include "situation_data_parser.h"
#include "situation_trend.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

namespace vantra {

class AreaListModel;
class MapInfoProvider;
class PeriodicTimer;
class SystemService;

// What one request of the situation brought. statusCode is that of the
// answer (-1 without one); readable is false when a 200 body could not be read.
struct AreasFetch {
    bool connectionFailed = false;
    int statusCode = 200;
    bool readable = true;
    ParsedAreas areas;
    // Only such an answer says which areas exist; any other keeps the areas shown.
    bool answered() const
    {
        return !connectionFailed && statusCode == 200 && readable && areas.documentReadable();
    }
};

struct FactorFetch {
    bool connectionFailed = false;
    int statusCode = 200;
    std::unique_ptr<Factor> factor;
    // The service no longer knows the factor.
    bool gone() const { return !connectionFailed && statusCode == 404; }
};

struct SignalsFetch {
    bool connectionFailed = false;
    int statusCode = 200;
    bool readable = true;
    FactorSignalDataList signalList;
    bool answered() const { return !connectionFailed && statusCode == 200 && readable; }
};

// The three situation requests as the service uses them; tests and the
// benchmark put canned documents behind it.
class APP_EXPORT SituationApi {
public:
    virtual ~SituationApi();
    virtual QCoro::Task<AreasFetch> getAreas() = 0;
    virtual QCoro::Task<FactorFetch> getFactor(QString canonicalName) = 0;
    // May fail with ResponseTypeError (a body that is not a list).
    virtual QCoro::Task<SignalsFetch> getFactorSignalData(QString canonicalName, FactorClass factorClass) = 0;
};

// The requests against the service API.
class APP_EXPORT QelSituationApi : public SituationApi {
public:
    // systemService: nullptr uses the process-wide instance.
    explicit QelSituationApi(SystemService *systemService = nullptr);
    QCoro::Task<AreasFetch> getAreas() override;
    QCoro::Task<FactorFetch> getFactor(QString canonicalName) override;
    QCoro::Task<SignalsFetch> getFactorSignalData(QString canonicalName, FactorClass factorClass) override;

private:
    SystemService *systemService() const;
    QPointer<SystemService> m_systemService;
};

// Owner of everything the user sees about the situation: the areas, the
// selection, the favourites, the path through the selected area's factor tree
// and the signals of the factor at its end. Refreshes every 60 seconds while
// started and merges into the objects already shown.
//
// Notifications: changed() whenever listeners should re-read; areaModel()
// reports row-level changes of the area list; signalsChanged(name) when the
// stored signals of a factor changed.
class APP_EXPORT SituationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool focusRequested READ focusRequested WRITE setFocusRequested NOTIFY changed)
    Q_PROPERTY(QString selectedAreaCN READ selectedAreaCNText NOTIFY changed)
    Q_PROPERTY(QString selectedSignalID READ selectedSignalIDText NOTIFY changed)
    Q_PROPERTY(vantra::Area *selectedArea READ getSelectedArea NOTIFY changed)
    Q_PROPERTY(vantra::Area *homeArea READ getHomeArea NOTIFY changed)
    Q_PROPERTY(vantra::Factor *selectedFactor READ getSelectedFactor NOTIFY changed)
    Q_PROPERTY(int factorStackDepth READ factorStackDepth NOTIFY changed)
    Q_PROPERTY(vantra::AreaListModel *areaModel READ areaModel CONSTANT)

public:
    static constexpr std::chrono::seconds refreshPeriod { 60 };
    // How long the records of a first load are made before the event loop gets a turn.
    static std::chrono::nanoseconds firstLoadSlice;
    // After a lost connection the next cycles come sooner: the pause before retry
    // number `attempt` (0-based) is 5, 10, 20, 40 and then 60 seconds.
    static std::chrono::seconds retryDelay(int attempt);

    // The process-wide instance, created on first use (requests go through
    // QelSituationApi and the process-wide SystemService).
    static SituationService *getInstance();
    static SituationService *instanceIfReady();
    static SituationService *create(QQmlEngine *, QJSEngine *);

    // A separate instance (tests, benchmark).
    explicit SituationService(std::unique_ptr<SituationApi> api, QObject *parent = nullptr);
    ~SituationService() override;

    // Where favourites are kept; nullptr: the process-wide instance.
    void setSystemService(SystemService *systemService);
    // Where outlines come from (it must outlive the service); nullptr: the process-wide provider.
    void setMapInfoProvider(MapInfoProvider *provider) { m_mapInfoProvider = provider; }

    // Life cycle (session orchestration).
    void start();
    void reset();
    // Runs a refresh cycle and completes when it is over. Cycles never overlap:
    // during a cycle the call waits for it and then for one more cycle, which
    // all calls made meanwhile share (the running one asked before they came).
    QCoro::Task<void> refresh();
    bool isStarted() const { return bool(m_refreshTimer); }
    // A refresh cycle of this session is running.
    bool isRefreshing() const { return m_cycles->lock.isLocked(); }
    // Retries scheduled since the connection was lost; 0 while cycles succeed.
    int retryAttempt() const { return m_retryAttempt; }
    // When the last areas answer arrived (clock milliseconds); none before the first.
    std::optional<qint64> lastDataMs() const { return m_lastDataMs; }
    // How the areas' index and status moved in this session (trendChanged() after each answer).
    const SituationTrend &trend() const { return m_trend; }

    // Areas.
    QList<Area *> getAreas() const { return m_areas.values(); }
    const AreaMap &areas() const { return m_areas; }
    Area *getAreaByCN(const QString &canonicalName) const;
    Area *getSelectedArea() const;
    Area *getPreviousArea() const;
    Area *getHomeArea() const;
    const std::optional<QString> &selectedAreaCN() const { return m_selectedAreaCN; }
    const std::optional<QString> &previousAreaCN() const { return m_previousAreaCN; }
    QCoro::Task<void> setSelectedArea(Area *area);
    void setAndFocusSelectedArea(Area *area);
    Q_INVOKABLE void selectArea(vantra::Area *area) { setAndFocusSelectedArea(area); }
    bool focusRequested() const { return m_focusRequested; }
    void setFocusRequested(bool requested);

    // Favourites.
    QList<Area *> getFavorites() const;
    Q_INVOKABLE void addFavorite(const QString &canonicalName);
    Q_INVOKABLE void removeFavorite(const QString &canonicalName);

    // Factor navigation.
    Factor *getSelectedFactor() const;
    QList<SituationData *> getSelectedFactorAncestors() const;
    QList<Factor *> factorStack() const;
    int factorStackDepth() const { return int(factorStack().size()); }
    QCoro::Task<void> addFactorToStack(Factor *factor);
    QCoro::Task<void> removeLastFactorFromStack();
    QCoro::Task<void> removeFactorsFromStack(int count);
    QCoro::Task<void> tryFetchFactorChildren(Factor *factor);
    QCoro::Task<void> updateFactorSignals(QString canonicalName, FactorClass factorClass);
    Q_INVOKABLE void openFactor(vantra::Factor *factor);
    Q_INVOKABLE void navigateUp(int count = 1);

    // Signals of leaf factors.
    FactorSignalDataList getFactorSignalData(const QString &canonicalName) const;
    void setSelectedSignalID(const FactorSignalData *signal, bool bNotifyListeners = true);
    const std::optional<QString> &selectedSignalID() const { return m_selectedSignalID; }

    bool isLoading() const { return m_isLoading; }
    AreaListModel *areaModel() const { return m_areaModel; }

signals:
    void changed();
    void signalsChanged(const QString &factorCanonicalName);
    // The trend took the areas of an answer, or was cleared.
    void trendChanged();

private:
    friend class AreaListModel;

    // One cycle after those running or waiting (see refresh()).
    QCoro::Task<void> _refreshInTurn(bool firstRun);
    QCoro::Task<void> _refreshCore(bool firstRun);
    void _refreshFromTimer();
    void _restoreFavorites();
    QCoro::Task<void> _fillGeoInformation();
    // failed: where a cycle collects failed answers to report them at its
    // end; nullptr reports them at once.
    QCoro::Task<FactorFetch> _requestFactorChildren(QString canonicalName, bool *failed = nullptr);
    QCoro::Task<void> _updateFactorSignalsCore(
        QString canonicalName, FactorClass factorClass, bool *failed = nullptr);
    QCoro::Task<void> _updateLastFactorFromStack(bool *failed = nullptr);

    void notify() { emit changed(); }
    // A service answer that failed above the connection: shown as a lost connection.
    void reportFailedAnswer(bool *failed);
    void reportConnectionLost();
    // The end of a cycle decides when the next one runs.
    void cycleEnded(bool succeeded);
    void scheduleRetry();
    void followConnectionStatus();
    // Whether the stack still follows the children of a freshly fetched root factor.
    bool stackFollows(const Factor &root) const;
    void leaveFactors();
    SystemService *systemService() const;
    void connectSystemService();
    void compactStack() const;
    // False when the session ended meanwhile (nothing adopted).
    QCoro::Task<bool> adoptInitialAreas(const ParsedAreas &incoming);
    void mergeAreas(const ParsedAreas &incoming, const std::optional<QString> &childrenKey, Factor *children);
    void discardAreas(std::vector<std::unique_ptr<Area>> areas);
    void selectAfterLoad(const ParsedAreas &incoming, bool initialLoad);
    // The areas as they stand after the answer of timeMs.
    void recordTrend(qint64 timeMs);
    QString selectedAreaCNText() const { return m_selectedAreaCN.value_or(QString()); }
    QString selectedSignalIDText() const { return m_selectedSignalID.value_or(QString()); }

    std::unique_ptr<SituationApi> m_api;
    QPointer<SystemService> m_systemService;
    QPointer<SystemService> m_connectedSystemService;
    MapInfoProvider *m_mapInfoProvider = nullptr;
    std::optional<QString> m_selectedAreaCN;
    std::optional<QString> m_previousAreaCN;
    std::optional<QString> m_selectedSignalID;
    mutable QList<QPointer<Factor>> m_factorStack;
    std::unique_ptr<PeriodicTimer> m_refreshTimer;
    std::unique_ptr<PeriodicTimer> m_retryTimer;
    bool m_retryPending = false;
    int m_retryAttempt = 0;
    bool m_connectionLost = false;
    std::optional<qint64> m_lastDataMs;
    SituationTrend m_trend;
    AreaMap m_areas;
    QHash<QString, FactorSignalDataList> m_signals;
    bool m_isLoading = false;
    bool m_focusRequested = false;
    // Bumped by reset(): a cycle begun before leaves the new session alone.
    quint64 m_generation = 0;
    // The turns of the refresh cycles of one session; reset() starts a new one,
    // so that a cycle of the ended session still waiting for its answer holds
    // up nothing of the next.
    struct RefreshCycles {
        AsyncMutex lock;
        // A cycle waits for its turn; later calls share it.
        bool followUpWaiting = false;
        bool followUpFirstRun = false;
    };
    std::shared_ptr<RefreshCycles> m_cycles = std::make_shared<RefreshCycles>();
    AreaListModel *m_areaModel = nullptr;
};

// QML's SituationService is the one instance.
struct SituationServiceForeign {
    Q_GADGET
    QML_FOREIGN(vantra::SituationService)
    QML_NAMED_ELEMENT(SituationService)
    QML_SINGLETON

public:
    static SituationService *create(QQmlEngine *engine, QJSEngine *js)
    {
        return SituationService::create(engine, js);
    }
};

} // namespace vantra

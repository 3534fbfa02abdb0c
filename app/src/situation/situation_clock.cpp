/*
 * Supplies time and timers to the situation data through one process-wide clock reached by
 * current(). That clock is a QTimer-backed system clock unless a test has installed a manual
 * clock, whose time moves only inside advance(). Every timer comes back as an owning handle, and
 * destroying the handle stops the timer. A system handle wraps a heap QTimer. A manual handle
 * removes its entry through a weak pointer that expires when the clock dies. install() takes no
 * ownership, so an installed clock must outlive every use of current().
 */
#include "situation_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace vantra {

namespace {
// Set only by install(); while null, current() answers with the system clock.
SituationClock *g_clock = nullptr;

// The QPointer goes null if the application object deletes the timer first, so the destructor then
// does nothing.
class QtPeriodicTimer : public PeriodicTimer {
public:
    QtPeriodicTimer(std::chrono::milliseconds period, bool singleShot, std::function<void()> tick)
        : m_timer(new QTimer)
    {
        // Owned by the application too, so that a timer dropped after its event loop ended is freed.
        if (QCoreApplication *app = QCoreApplication::instance();
            app && app->thread() == QThread::currentThread())
            m_timer->setParent(app);
        m_timer->setInterval(period);
        m_timer->setSingleShot(singleShot);
        // Coarse timers let Qt shift a tick by a few percent of the period to save wakeups.
        m_timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(m_timer, &QTimer::timeout, std::move(tick));
        // Starts at once; the first tick comes one period later.
        m_timer->start();
    }
    ~QtPeriodicTimer() override
    {
        // The handle may be dropped inside the timer's own tick: the timer goes once that is over.
        if (!m_timer)
            return;
        // Stopping and disconnecting first means no tick runs after the handle is gone.
        // deleteLater instead of delete lets the destructor run inside the timer's own timeout
        // emission.
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

private:
    QPointer<QTimer> m_timer;
};

// Uses a real single-shot QTimer instead of the base class's repeating timer guarded by a flag.
class SystemClock : public SituationClock {
public:
    std::unique_ptr<PeriodicTimer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return std::make_unique<QtPeriodicTimer>(delay, true, std::move(fire));
    }
};
SystemClock g_systemClock;
} // namespace

PeriodicTimer::~PeriodicTimer() = default;
SituationClock::~SituationClock() = default;

qint64 SituationClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<PeriodicTimer> SituationClock::startPeriodic(
    std::chrono::milliseconds period, std::function<void()> tick)
{
    return std::make_unique<QtPeriodicTimer>(period, false, std::move(tick));
}

std::unique_ptr<PeriodicTimer> SituationClock::startSingleShot(
    std::chrono::milliseconds delay, std::function<void()> fire)
{
    // The underlying timer keeps repeating until the handle is destroyed, and the flag turns every
    // tick after the first into a no-op.
    auto fired = std::make_shared<bool>(false);
    return startPeriodic(delay, [fired, fire = std::move(fire)] {
        if (*fired)
            return;
        *fired = true;
        fire();
    });
}

SituationClock &SituationClock::current()
{
    return g_clock ? *g_clock : g_systemClock;
}

void SituationClock::install(SituationClock *clock)
{
    g_clock = clock;
}

class ManualSituationClock::Handle : public PeriodicTimer {
public:
    Handle(std::weak_ptr<ManualSituationClock *> clock, int id)
        : m_clock(std::move(clock))
        , m_id(id)
    {
    }
    ~Handle() override
    {
        if (auto clock = m_clock.lock())
            (*clock)->stop(m_id);
    }

private:
    std::weak_ptr<ManualSituationClock *> m_clock;
    int m_id;
};

// m_self is the shared pointer that every Handle watches weakly; it dies with this clock, so late
// handles stop nothing.
ManualSituationClock::ManualSituationClock(qint64 startMs)
    : m_nowMs(startMs)
    , m_self(std::make_shared<ManualSituationClock *>(this))
{
}

ManualSituationClock::~ManualSituationClock() = default;

std::unique_ptr<PeriodicTimer> ManualSituationClock::startPeriodic(
    std::chrono::milliseconds period, std::function<void()> tick)
{
    const int id = m_nextId++;
    // Clamping to at least 1 ms keeps advance() from looping forever; a 0 ms period becomes 1 ms,
    // and advance(10ms) then fires it 10 times.
    const qint64 periodMs = std::max<qint64>(1, period.count());
    m_timers.push_back(Entry { id, periodMs, m_nowMs + periodMs, std::move(tick) });
    return std::make_unique<Handle>(m_self, id);
}

std::unique_ptr<PeriodicTimer> ManualSituationClock::startSingleShot(
    std::chrono::milliseconds delay, std::function<void()> fire)
{
    const int id = m_nextId++;
    // A periodMs of 0 marks a single shot. A negative delay clamps to now, so the timer fires on
    // the next advance, even advance(0).
    m_timers.push_back(Entry { id, 0, m_nowMs + std::max<qint64>(0, delay.count()), std::move(fire) });
    return std::make_unique<Handle>(m_self, id);
}

void ManualSituationClock::stop(int id)
{
    // Ids come from m_nextId and are unique, so at most one entry goes; an id already fired or
    // stopped removes nothing.
    m_timers.erase(
        std::remove_if(m_timers.begin(), m_timers.end(), [id](const Entry &e) { return e.id == id; }),
        m_timers.end());
}

int ManualSituationClock::activeTimers() const
{
    return int(m_timers.size());
}

void ManualSituationClock::advance(std::chrono::milliseconds by)
{
    // The target is fixed up front, so timers started by a tick at or before it still fire in this
    // call.
    const qint64 target = m_nowMs + by.count();
    for (;;) {
        // The earliest due timer; a tick may start or stop timers.
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
            [](const Entry &a, const Entry &b) { return a.dueMs < b.dueMs; });
        if (next == m_timers.end() || next->dueMs > target)
            break;
        // Time jumps to the due moment, so a tick reading nowMs() sees its own due time.
        m_nowMs = next->dueMs;
        // The tick is copied because erasing the entry, or a tick starting timers, invalidates
        // next.
        const std::function<void()> tick = next->tick;
        // A periodic timer is rescheduled before its tick runs. With period 100 and due 100,
        // advance(250) fires at 100 and 200 and leaves due 300.
        if (next->periodMs > 0)
            next->dueMs += next->periodMs;
        else
            m_timers.erase(next);
        tick();
    }
    // Time ends exactly at the target even when no timer fell due.
    m_nowMs = target;
}

} // namespace vantra

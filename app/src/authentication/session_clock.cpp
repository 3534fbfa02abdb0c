/*
 * Supplies wall-clock time and pauses through a replaceable SessionClock. current() returns the
 * clock given to install, or else a function-local system clock. The base implementation reads
 * std::chrono::system_clock and sleeps through QCoro::sleepFor, and subclasses can override both.
 */
#include "session_clock.h"

#include <QDateTime>
#include <qcoro/qcorotimer.h>

namespace vantra {

namespace {
SessionClock *g_installed = nullptr;
}

SessionClock::~SessionClock() = default;

qint64 SessionClock::currentMicroseconds() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QCoro::Task<void> SessionClock::pause(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

qint64 SessionClock::currentSeconds() const
{
    // Example: -1 µs gives -1 s, and -1000000 µs also gives -1 s, whereas plain integer division
    // would turn -1 µs into 0.
    const qint64 micros = currentMicroseconds();
    // Rounded down also before 1970.
    return micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
}

SessionClock &SessionClock::current()
{
    // Built on first use and kept until the program ends; it is used whenever no clock is
    // installed.
    static SessionClock systemClock;
    return g_installed ? *g_installed : systemClock;
}

void SessionClock::install(SessionClock *clock)
{
    // Only the pointer is stored, so an installed clock must outlive its installation or be
    // replaced with nullptr before it is destroyed.
    g_installed = clock;
}

} // namespace vantra

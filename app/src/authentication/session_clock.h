#pragma once

#include "app_export.h"

#include <QtGlobal>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace vantra {

// The time of session keeping: token validity, the pauses between recovery
// attempts and the polling of a running sign-in. Tests install a clock of
// their own so that minutes pass in milliseconds.
class APP_EXPORT SessionClock {
public:
    virtual ~SessionClock();

    // Microseconds since the epoch.
    virtual qint64 currentMicroseconds() const;
    // Suspends the caller; other work goes on meanwhile.
    virtual QCoro::Task<void> pause(std::chrono::milliseconds duration);

    // Whole seconds since the epoch, rounded down.
    qint64 currentSeconds() const;

    // The installed clock, or the system clock.
    static SessionClock &current();
    // nullptr brings the system clock back. Not owned.
    static void install(SessionClock *clock);
};

} // namespace vantra

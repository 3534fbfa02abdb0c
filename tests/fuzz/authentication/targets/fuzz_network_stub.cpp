// The pool client's constructor configures its network client through the
// process-wide proxy hook, and its requests read the session clock; the answer
// reading under test does neither.
#include "src/authentication/session_clock.h"
#include "src/requests/simple_requests.h"

#include <cstdlib>

namespace vantra {

const ProxyOverrides &ProxyOverrides::global()
{
    abort();
}

void ProxyOverrides::configure(QNetworkAccessManager *) const
{
    abort();
}

SessionClock::~SessionClock() = default;

qint64 SessionClock::currentMicroseconds() const
{
    abort();
}

QCoro::Task<void> SessionClock::pause(std::chrono::milliseconds)
{
    abort();
}

SessionClock &SessionClock::current()
{
    abort();
}

} // namespace vantra

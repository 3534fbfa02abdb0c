// The pool client's constructor configures its network client through the
// process-wide proxy hook, and its requests read the session clock and are
// bounded in size and time; the answer reading under test does none of that.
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

QString networkErrorName(QNetworkReply::NetworkError)
{
    abort();
}

int ExchangeLimits::defaultDeadline()
{
    abort();
}

void prepareLimitedRequest(QNetworkRequest &)
{
    abort();
}

ReplyLimits::ReplyLimits(QNetworkReply *, const ExchangeLimits &)
{
    abort();
}

ReplyLimits::~ReplyLimits() = default;

void ReplyLimits::check() const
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

/*
 * Keeps time as a pair of anchors, one simulated and one for sessions, plus a real-time stopwatch
 * started at that anchor. Each read adds the elapsed real time, scaled by the speed, to its
 * anchor. Every jump or change of speed goes through reanchor, which folds the time run so far
 * into both anchors before restarting the stopwatch.
 */
#include "dev_clock.h"

#include <algorithm>
#include <cmath>

namespace devstack {

DevClock::DevClock(const QDateTime &start, double speed, QObject *parent)
    : QObject(parent)
    , m_speed(speed)
{
    // The stopwatch is not yet valid here, so reanchor sets the session anchor equal to the start
    // instant.
    reanchor(start.toMSecsSinceEpoch());
}

qint64 DevClock::nowMs() const
{
    if (m_speed == 0.0)
        return m_anchorSimMs;
    // At speed 3, 2000 ms of real time since the anchor moves the clock forward 6000 ms.
    return m_anchorSimMs + qint64(std::llround(double(m_real.elapsed()) * m_speed));
}

QDateTime DevClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC);
}

qint64 DevClock::sessionNowMs() const
{
    if (m_speed == 0.0)
        return m_anchorSessionMs;
    // With the cap at 1.0, speed 3 still moves sessions only 2000 ms per 2000 real ms, while speed
    // 0.5 moves them 1000 ms.
    return m_anchorSessionMs + qint64(std::llround(double(m_real.elapsed()) * std::min(m_speed, 1.0)));
}

QDateTime DevClock::sessionNow() const
{
    return QDateTime::fromMSecsSinceEpoch(sessionNowMs(), Qt::UTC);
}

void DevClock::setSpeed(double speed)
{
    // Reanchoring before storing the new speed counts the time already run at the old speed.
    reanchor(nowMs());
    m_speed = speed;
    emit changed();
}

void DevClock::setNow(const QDateTime &instant)
{
    reanchor(instant.toMSecsSinceEpoch());
    emit changed();
}

void DevClock::advance(qint64 ms)
{
    reanchor(nowMs() + ms);
    emit changed();
}

void DevClock::reanchor(qint64 simMs)
{
    // Jumps move sessions by the same amount; running time counts for them at most at real speed.
    m_anchorSessionMs = m_real.isValid() ? sessionNowMs() + (simMs - nowMs()) : simMs;
    // This must come after the session anchor is computed, because that computation reads nowMs()
    // from the old anchor. For example, advance(60000) moves the session anchor forward by exactly
    // 60000 ms.
    m_anchorSimMs = simMs;
    m_real.start();
}

} // namespace devstack

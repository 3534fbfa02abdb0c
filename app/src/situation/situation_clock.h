#pragma once

#include "app_export.h"

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vantra {

// A running timer; destroying the handle stops it (also from within its own tick).
class APP_EXPORT PeriodicTimer {
public:
    virtual ~PeriodicTimer();
};

// Time as the situation data sees it: record ages, staleness of children and
// the refresh period. Tests install a manual clock instead of sleeping.
class APP_EXPORT SituationClock {
public:
    virtual ~SituationClock();

    // Milliseconds since the epoch (UTC).
    virtual qint64 nowMs() const;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }

    // Calls tick every period until the handle is destroyed.
    virtual std::unique_ptr<PeriodicTimer> startPeriodic(
        std::chrono::milliseconds period, std::function<void()> tick);
    // Calls fire once after delay unless the handle is destroyed first. The default
    // rides on startPeriodic, so a clock that only scales periods scales this too.
    virtual std::unique_ptr<PeriodicTimer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> fire);

    // The installed clock (the system clock unless a test installed another).
    static SituationClock &current();
    // nullptr restores the system clock. The caller keeps ownership.
    static void install(SituationClock *clock);
};

// A clock that moves only when told to; due timers fire while it advances.
class APP_EXPORT ManualSituationClock : public SituationClock {
public:
    explicit ManualSituationClock(qint64 startMs = 1'700'000'000'000);
    ~ManualSituationClock() override;

    qint64 nowMs() const override { return m_nowMs; }
    std::unique_ptr<PeriodicTimer> startPeriodic(
        std::chrono::milliseconds period, std::function<void()> tick) override;
    std::unique_ptr<PeriodicTimer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> fire) override;

    void setNowMs(qint64 ms) { m_nowMs = ms; }
    // Moves the clock forward, firing every timer that falls due on the way in time order.
    void advance(std::chrono::milliseconds by);
    int activeTimers() const;

private:
    struct Entry {
        int id;
        qint64 periodMs; // 0: fires once
        qint64 dueMs;
        std::function<void()> tick;
    };
    class Handle;
    void stop(int id);

    qint64 m_nowMs;
    int m_nextId = 1;
    std::vector<Entry> m_timers;
    std::shared_ptr<ManualSituationClock *> m_self;
};

} // namespace vantra

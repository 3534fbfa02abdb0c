#pragma once

#include <QObject>
#include <coroutine>
#include <deque>
#include <qcoro/qcorotask.h>

namespace vantra {

// A lock for coroutines on the UI thread: waiters resume in arrival order.
class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex *mutex)
            : m_mutex(mutex)
        {
        }
        Guard(Guard &&other) noexcept
            : m_mutex(std::exchange(other.m_mutex, nullptr))
        {
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { unlock(); }
        void unlock()
        {
            if (m_mutex)
                std::exchange(m_mutex, nullptr)->release();
        }
        // The mutex went with its owner while the holder waited: nothing left to unlock.
        void forget() { m_mutex = nullptr; }

    private:
        AsyncMutex *m_mutex;
    };

    struct Awaiter {
        AsyncMutex *mutex;
        bool await_ready() const noexcept
        {
            if (!mutex->m_locked) {
                mutex->m_locked = true;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> handle) { mutex->m_waiters.push_back(handle); }
        Guard await_resume() noexcept { return Guard(mutex); }
    };

    // co_await mutex.lock() → a guard that unlocks on destruction.
    Awaiter lock() { return Awaiter { this }; }
    bool isLocked() const { return m_locked; }

private:
    void release()
    {
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        // Ownership passes straight to the next waiter.
        auto next = m_waiters.front();
        m_waiters.pop_front();
        next.resume();
    }

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace vantra

#pragma once

#include "common/exception.h"
#include "common/logger.h"

#include <QObject>
#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

// The one way to start async work that nobody awaits (an invokable, a signal handler, a timer).
//
//   detach(task, what)                   runs the task to its end; a failure is logged once as
//                                        "<what> failed" with the error and the stack (a
//                                        programming error as fatal).
//   detach(task, what, context, onDone)  the same; once the task has ended, onDone runs if
//                                        context still exists: onDone() for a task without a
//                                        value, onDone(std::optional<T>) (empty after a failure)
//                                        or onDone() for one with a value.
//
// Lifetime: a coroutine started here may outlive the object that started it. Whatever touches
// an object after a suspension either belongs in onDone (with the object as context) or checks
// a guard first; a member coroutine never touches `this` after its object is gone.

namespace vantra {

namespace detail {

// A programming error that escapes is a fault in our code, not a passing failure.
inline void logDetachedFailure(const QString &what)
{
    const std::exception_ptr error = std::current_exception();
    logger().log(isProgrammingError(error) ? LogLevel::Fatal : LogLevel::Error,
        what + QStringLiteral(" failed"), describeException(error), currentStackTrace());
}

// True when the task ended without an exception.
inline QCoro::Task<bool> awaitLogged(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        logDetachedFailure(what);
    }
    co_return false;
}

template<typename T>
QCoro::Task<std::optional<T>> awaitLogged(QCoro::Task<T> task, QString what)
{
    try {
        co_return std::optional<T>(co_await std::move(task));
    } catch (...) {
        logDetachedFailure(what);
    }
    co_return std::nullopt;
}

} // namespace detail

template<typename T>
void detach(QCoro::Task<T> task, const QString &what)
{
    // The wrapper starts at once and lives on in its own frame until the task ends.
    detail::awaitLogged(std::move(task), what);
}

template<typename T, typename Context, typename OnDone>
requires std::is_base_of_v<QObject, Context>
void detach(QCoro::Task<T> task, const QString &what, Context *context, OnDone onDone)
{
    if constexpr (std::is_void_v<T>) {
        QCoro::connect(detail::awaitLogged(std::move(task), what), context,
            [onDone = std::move(onDone)](bool) { onDone(); });
    } else {
        QCoro::connect(detail::awaitLogged(std::move(task), what), context,
            [onDone = std::move(onDone)](std::optional<T> value) {
                if constexpr (std::is_invocable_v<const OnDone &, std::optional<T>>)
                    onDone(std::move(value));
                else
                    onDone();
            });
    }
}

} // namespace vantra

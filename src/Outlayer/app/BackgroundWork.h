#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace outlayer::BackgroundWork {

// The pool that runs the core's blocking calls, apart from Qt's global pool so that draining it at
// exit waits only for our own work.
QThreadPool& pool();

// Waits for every call still running on the pool; false when the bound passed first. Called once
// before exit, after the callers have fired their stop sources.
bool drain(std::optional<std::chrono::milliseconds> bound = std::nullopt);

namespace detail {

// What a pool thread hands back: the value, or the exception the call ended with.
template<class R>
struct Outcome {
    std::optional<R> value;
    std::exception_ptr error;
};

template<>
struct Outcome<void> {
    std::exception_ptr error;
};

template<class R, class F>
Outcome<R> invokeCapturing(F& work, std::stop_token token) {
    Outcome<R> outcome;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(work, std::move(token));
        } else {
            outcome.value.emplace(std::invoke(work, std::move(token)));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

}  // namespace detail

// Runs `work(token)` on the pool and resumes the awaiting coroutine on the thread that awaited,
// normally the GUI thread, with its value; an exception thrown by `work` is rethrown there as
// itself. The caller keeps the std::stop_source whose token it passes, and fires it to cancel.
// `work` is taken by value: it lives in the coroutine frame until the pool has finished with it.
//
// With g++ 12, name a callable that captures anything with a destructor and move it in:
//     auto load = [key = std::move(key)](std::stop_token token) { ... };
//     auto summary = co_await BackgroundWork::runBlocking(stop.get_token(), std::move(load));
// A lambda written inside the co_await expression is a temporary that g++ 12 moves from the wrong
// address and destroys twice (a double free for a captured unique_ptr or string).
template<class F, class R = std::invoke_result_t<F&, std::stop_token>>
QCoro::Task<R> runBlocking(std::stop_token token, F work) {
    // The outcome lives in this frame, which stays until the pool is done with it; the future only
    // says when (so move-only values travel, which QFuture's results would copy).
    detail::Outcome<R> outcome;
    // Named, for the same g++ 12 fault with temporaries inside co_await expressions.
    QFuture<void> done = QtConcurrent::run(&pool(), [&work, &outcome, token = std::move(token)]() {
        outcome = detail::invokeCapturing<R>(work, token);
    });
    co_await done;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*outcome.value);
    }
}

}  // namespace outlayer::BackgroundWork

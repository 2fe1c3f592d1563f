/*
 * Checks BackgroundWork::runBlocking, which runs a callable on another thread and then resumes the
 * awaiting coroutine on the GUI thread with the callable's value or exception. It also checks
 * BackgroundWork::drain, which waits for such work to finish. Each coroutine is driven by
 * QCoro::waitFor, which runs the event loop until the task ends. Stopping is cooperative: the
 * callable receives a token from the caller's stop_source and must poll it itself. The cases cover
 * a value, a typed exception, a stop request, move-only values, and work whose awaiter has gone
 * away.
 */
#include "Outlayer/app/BackgroundWork.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>

namespace outlayer {
namespace {

// The extra field shows whether the exception arrives as its own type with its fields intact. It
// defaults to 429 but is thrown as 503, so reading 503 proves the thrown object got through.
struct QuotaError : std::runtime_error {
    using std::runtime_error::runtime_error;
    int code = 429;
};

TEST(BackgroundWork, ValueAndExceptionReachTheAwaitingCoroutineOnTheGuiThread) {
    QThread* gui = QCoreApplication::instance()->thread();
    std::stop_source stop;

    QThread* workThread = nullptr;
    QThread* resumedOn = nullptr;
    auto valueTask = [&]() -> QCoro::Task<std::string> {
        std::string value = co_await BackgroundWork::runBlocking(stop.get_token(), [&](std::stop_token) {
            workThread = QThread::currentThread();
            return std::string("summary");
        });
        resumedOn = QThread::currentThread();
        co_return value;
    };
    EXPECT_EQ(QCoro::waitFor(valueTask()), "summary");
    // The work ran off the GUI thread, yet the continuation came back to it.
    EXPECT_NE(workThread, gui);
    EXPECT_EQ(resumedOn, gui);

    // The exception keeps its own type and fields, and the continuation still runs on the GUI thread.
    auto failingTask = [&]() -> QCoro::Task<int> {
        int code = 0;
        try {
            co_await BackgroundWork::runBlocking(stop.get_token(), [](std::stop_token) -> void {
                QuotaError error("quota");
                error.code = 503;
                throw error;
            });
        } catch (const QuotaError& error) {
            resumedOn = QThread::currentThread();
            code = error.code;
        }
        co_return code;
    };
    // Cleared so the check below reflects only the failing task's continuation.
    resumedOn = nullptr;
    EXPECT_EQ(QCoro::waitFor(failingTask()), 503);
    EXPECT_EQ(resumedOn, gui);
}

TEST(BackgroundWork, TheCallerStopsTheWorkThroughItsStopSource) {
    std::stop_source stop;
    // Lets the test request the stop only once the work is inside its loop. This means the token
    // has to reach work that is already running.
    std::latch started(1);
    auto task = [&]() -> QCoro::Task<bool> {
        const bool stopped = co_await BackgroundWork::runBlocking(stop.get_token(), [&](std::stop_token token) {
            started.count_down();
            // The loop ends only when the caller's source requests a stop, and the work then
            // returns true.
            while (!token.stop_requested()) {
                QThread::yieldCurrentThread();
            }
            return true;
        });
        co_return stopped;
    };
    auto running = task();
    started.wait();
    stop.request_stop();
    EXPECT_TRUE(QCoro::waitFor(std::move(running)));
}

TEST(BackgroundWork, MoveOnlyResultsAndCallablesTravel) {
    auto owned = std::make_unique<int>(7);
    auto task = [&]() -> QCoro::Task<std::unique_ptr<int>> {
        // Named before the co_await (see runBlocking).
        auto handOver = [value = std::move(owned)](std::stop_token) mutable { return std::move(value); };
        // A default stop_token has no source, so this work can never be asked to stop.
        std::unique_ptr<int> value = co_await BackgroundWork::runBlocking(std::stop_token{}, std::move(handOver));
        co_return value;
    };
    const std::unique_ptr<int> result = QCoro::waitFor(task());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, 7);
}

TEST(BackgroundWork, DrainWaitsForWorkStillRunning) {
    std::latch release(1);
    std::atomic<bool> finished{false};
    std::latch started(1);
    // Abandoned by its awaiter: the work still runs to its end, and drain waits for it.
    {
        auto task = [&]() -> QCoro::Task<void> {
            co_await BackgroundWork::runBlocking(std::stop_token{}, [&](std::stop_token) {
                started.count_down();
                release.wait();
                finished = true;
            });
        };
        // Starts the coroutine, which reaches runBlocking, and then drops its Task at once.
        task();
    }
    started.wait();
    // With the work held by the latch, a zero timeout makes drain report false.
    EXPECT_FALSE(BackgroundWork::drain(std::chrono::milliseconds(0)));
    release.count_down();
    // After release, drain waits with its default timeout and returns true once the work has set
    // finished.
    EXPECT_TRUE(BackgroundWork::drain());
    EXPECT_TRUE(finished);
    // The abandoned coroutine's resumption arrives later on the loop and must be harmless.
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace outlayer

#include "Outlayer/app/MainThread.h"
#include "Outlayer/app/ShutdownCoordinator.h"
#include "Outlayer/app/TerminationSignals.h"
#include "OutlayerKit/diagnostics/SystemLog.h"

#include "QtTestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace outlayer {
namespace {

TEST(MainThreadDeathTest, CallsOffTheGuiThreadStopTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread other([] { assertMainThread("refreshNowTapped"); });
            other.join();
        },
        "refreshNowTapped called off the main thread");
    assertMainThread();  // the GUI thread passes
}

TEST(ShutdownCoordinator, RunsEveryStepOnceInOrderThenQuitsTheLoop) {
    std::vector<std::string> lines;
    SystemLog::setSinkForTesting([&](SystemLogType, std::string_view line) { lines.emplace_back(line); });
    ShutdownCoordinator coordinator;
    std::vector<std::string> ran;
    coordinator.addStep("cancel refresh", [&] { ran.push_back("cancel refresh"); });
    coordinator.addStep("write-backs", [&] {
        ran.push_back("write-backs");
        throw std::runtime_error("keyring gone");
    });
    coordinator.addStep("last", [&] { ran.push_back("last"); });
    int announced = 0;
    QObject::connect(&coordinator, &ShutdownCoordinator::shuttingDown, [&] { ++announced; });

    // The loop is running when the request comes, as it does for a signal or a menu click; the
    // shutdown ends it.
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        coordinator.shutdown(ShutdownReason::terminationSignal);
        coordinator.shutdown(ShutdownReason::userQuit);
    });
    loop.exec();
    SystemLog::setSinkForTesting({});
    // The application's exit also makes every later event loop return at once, until the main loop
    // runs again; run it once so that the tests after this one can still wait on the loop.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    EXPECT_EQ(ran, (std::vector<std::string>{"cancel refresh", "write-backs", "last"}));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(coordinator.hasShutDown());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "shutting down: termination signal");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "shutdown step write-backs failed: keyring gone"), lines.end());
}

TEST(TerminationSignals, SignalsArriveOnTheLoopAndTheOldHandlersComeBack) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        TerminationSignals routed;
        std::vector<int> received;
        QObject::connect(&routed, &TerminationSignals::received, [&](int number) { received.push_back(number); });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ASSERT_TRUE(testing::waitUntil([&] { return received.size() == 2; }));
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
        // A second router would steal the first one's pipe.
        EXPECT_THROW(TerminationSignals second, std::logic_error);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace outlayer

#include "CrashReportTestSupport.h"

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <thread>

namespace outlayer {
namespace {

using standin::CrashReportReceiver;
using standin::Fault;

class ConcurrentReportingTest : public test::CrashReportFixture {};

TEST_F(ConcurrentReportingTest, TwoStartsTogetherSendEachLeftReportOnce) {
    constexpr int reportCount = 20;
    service_->setFault(CrashReportReceiver::routeName, Fault::withStatus(503));
    {
        auto client = startedClient();
        for (int i = 0; i < reportCount; ++i) {
            CrashReportEvent event;
            event.message = "left " + std::to_string(i);
            client->captureEvent(event);
        }
        flush(*client);
    }
    ASSERT_EQ(leftFiles().size(), static_cast<std::size_t>(reportCount));
    service_->clearFaults();

    std::latch ready(2);
    std::vector<std::unique_ptr<EnvelopeCrashReportClient>> clients(2);
    {
        std::vector<std::jthread> starts;
        for (auto& client : clients) {
            starts.emplace_back([&] {
                ready.arrive_and_wait();
                client = startedClient();
                flush(*client);
            });
        }
    }
    std::map<std::string, int> sent;
    for (const JSONValue& event : receivedEvents()) {
        ++sent[*event.member("event_id")->stringValue()];
    }
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(reportCount));
    for (const auto& [id, times] : sent) {
        EXPECT_EQ(times, 1) << id;
    }
    EXPECT_TRUE(leftFiles().empty());
}

TEST_F(ConcurrentReportingTest, CallersOnManyThreadsLoseNothing) {
    constexpr int threadCount = 6;
    constexpr int eventsPerThread = 5;
    auto client = startedClient([](CrashReportOptions& options) {
        options.structuredLogs = true;
        options.attachStackTraces = true;
        options.beforeBreadcrumb = [](CrashReportBreadcrumb crumb) -> std::optional<CrashReportBreadcrumb> { return crumb; };
    });
    std::latch ready(threadCount);
    {
        std::vector<std::jthread> callers;
        for (int t = 0; t < threadCount; ++t) {
            callers.emplace_back([&, t] {
                ready.arrive_and_wait();
                const std::string name = "thread-" + std::to_string(t);
                client->configureScope([&](CrashReportScope& scope) { scope.setTag(name, "on"); });
                for (int i = 0; i < eventsPerThread; ++i) {
                    CrashReportBreadcrumb crumb;
                    crumb.category = name;
                    client->addBreadcrumb(crumb);
                    CrashReportEvent event;
                    event.message = name;
                    client->captureEvent(event);
                    client->log(CrashReportLevel::info, name);
                }
            });
        }
    }
    flush(*client);

    EXPECT_EQ(receivedEvents().size(), static_cast<std::size_t>(threadCount * eventsPerThread));
    std::size_t records = 0;
    for (const auto& envelope : receiver_->envelopes()) {
        if (auto logs = envelope.payload("log")) {
            records += logs->member("items")->arrayValue()->size();
        }
    }
    EXPECT_EQ(records, static_cast<std::size_t>(threadCount * eventsPerThread));
    // Every thread's tag survived the others' configurations.
    client->captureEvent(CrashReportEvent{});
    flush(*client);
    const JSONValue last = receivedEvents().back();
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_NE(last.valueAtDottedPath("tags")->member("thread-" + std::to_string(t)), nullptr) << t;
    }
    EXPECT_EQ(receiver_->malformedCount(), 0u);
}

}  // namespace
}  // namespace outlayer

#include "OutlayerTelemetryCore/SecretRedactor.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace outlayer {
namespace {

// The shared expressions are built by whichever reporting thread comes first. Run on its own (each
// test runs in a process of its own under CTest, and this is the only test of this program that
// the ThreadSanitizer stage selects), this is the process's first use.
TEST(SecretRedactorConcurrent, FirstUseFromSixteenThreads) {
    constexpr int threads = 16;
    const std::string text = "GET https://u:p@h/broker/v1/forward?x=1 then https://h/p?q=1 with Bearer abc "
                             "and sk-abcdefghijklmnop and aaaaaaaa.bbbbbbbb.cccccccc";
    const std::string expected = "GET [redacted] then https://h/p with Bearer [redacted] and [redacted] and [redacted]";
    std::barrier start(threads);
    std::vector<std::string> results(threads);
    std::vector<std::jthread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            results[static_cast<std::size_t>(i)] = SecretRedactor::scrubText(text);
        });
    }
    workers.clear();
    for (const std::string& result : results) {
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
}  // namespace outlayer

// Reports of processes that ended badly (a fatal signal, an uncaught exception, SIGKILL while
// sending) arrive once, at the next start.
#include "CrashReportProbe.h"
#include "CrashReportTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace outlayer {
namespace {

namespace probe = test::crashprobe;

// Runs the probe as a child process against the fixture's reports folder and DSN, so the files it
// leaves behind are picked up by the next client started here.
class EndedProcessTest : public test::CrashReportFixture {
protected:
    test::CommandResult runProbe(const std::string& mode) const {
        // The mode selects how the probe ends, and the folder and DSN tie it to this fixture.
        return test::runProgram({test::probePath("crashreport_probe").string(), mode, reports().string(), dsn()});
    }

    // The events the next two starts send: the second must find nothing left.
    std::vector<JSONValue> eventsOfTheNextStarts() const {
        // Each client is scoped to one loop pass, so it is destroyed before the next start begins.
        for (int start = 0; start < 2; ++start) {
            auto client = startedClient();
            flush(*client);
        }
        // An empty folder after both starts means every left file was either sent or dropped, and
        // none was kept for retry.
        EXPECT_TRUE(leftFiles().empty());
        return receivedEvents();
    }
};

using test::text;

TEST_F(EndedProcessTest, AProcessKilledWhileSendingHasItsReportSentOnceAtTheNextStart) {
    const test::CommandResult killed = runProbe("killed");
    // The expected code is 128 plus the signal number. The child's stderr is printed if the check
    // fails.
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
    // One file on disk and nothing at the receiver shows the report was stored but not yet
    // delivered.
    ASSERT_EQ(leftFiles().size(), 1u);
    EXPECT_TRUE(receiver_->envelopes().empty());

    const auto events = eventsOfTheNextStarts();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(text(events[0], "message.formatted"), R"("reported by a process that is killed while sending")");
    EXPECT_EQ(text(events[0], "tags.app_version"), "\"" + std::string(probe::appVersion) + "\"");
}

TEST_F(EndedProcessTest, AFatalSignalIsReportedAtTheNextStart) {
    const test::CommandResult crashed = runProbe("segv");
    ASSERT_EQ(crashed.exitCode, 128 + SIGSEGV) << crashed.err;
    const auto left = leftFiles();
    ASSERT_EQ(left.size(), 1u);
    // A fatal signal leaves a crash-….marker file rather than an envelope, and that file becomes
    // an event only at the next start.
    EXPECT_TRUE(left[0].first.starts_with("crash-") && left[0].first.ends_with(".marker")) << left[0].first;
    EXPECT_TRUE(receiver_->envelopes().empty());

    const auto events = eventsOfTheNextStarts();
    ASSERT_EQ(events.size(), 1u);
    const JSONValue& event = events[0];
    EXPECT_EQ(text(event, "level"), R"("fatal")");
    const JSONValue& exception = *event.valueAtDottedPath("exception.values")->element(0);
    EXPECT_EQ(text(exception, "type"), R"("SIGSEGV")");
    EXPECT_EQ(text(exception, "mechanism.type"), R"("signalhandler")");
    EXPECT_EQ(text(exception, "mechanism.handled"), "false");
    EXPECT_EQ(text(exception, "mechanism.meta.signal.number"), std::to_string(SIGSEGV));
    // Where it struck, and the images to read that address against.
    EXPECT_EQ(exception.valueAtDottedPath("stacktrace.frames")->arrayValue()->size(), 1u);
    EXPECT_FALSE(event.valueAtDottedPath("debug_meta.images")->arrayValue()->empty());
    // The crashed process's own scope, not the reporting one's.
    EXPECT_EQ(text(event, "tags"), "{\"app_version\":\"" + std::string(probe::appVersion) + "\"}");
}

TEST_F(EndedProcessTest, AnUncaughtExceptionIsReportedOnceWithItsTextThroughTheHook) {
    const test::CommandResult thrown = runProbe("throw");
    ASSERT_EQ(thrown.exitCode, 128 + SIGABRT) << thrown.err;
    // The queued report, and no marker for the abort that followed it.
    const auto left = leftFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].first.ends_with(".envelope")) << left[0].first;
    // The planted text must not reach disk, because the beforeSend hook rewrites the message
    // before the envelope is written, as the received value below shows.
    EXPECT_EQ(left[0].second.find(probe::plantedSecret), std::string::npos);

    const auto events = eventsOfTheNextStarts();
    ASSERT_EQ(events.size(), 1u);
    const JSONValue& event = events[0];
    EXPECT_EQ(text(event, "level"), R"("fatal")");
    const JSONValue& exception = *event.valueAtDottedPath("exception.values")->element(0);
    EXPECT_EQ(text(exception, "type"), R"("std::runtime_error")");
    EXPECT_EQ(text(exception, "value"), "\"request failed with " + std::string(probe::replacement) + "\"");
    EXPECT_EQ(text(exception, "mechanism.type"), R"("terminate")");
    EXPECT_FALSE(exception.valueAtDottedPath("stacktrace.frames")->arrayValue()->empty());
    EXPECT_EQ(text(event, "tags.app_version"), "\"" + std::string(probe::appVersion) + "\"");
    EXPECT_NE(text(event, "breadcrumbs").find(probe::breadcrumbMessage), std::string::npos);
}

TEST_F(EndedProcessTest, WithoutABeforeSendHookAnUncaughtExceptionGoesWithoutItsText) {
    const test::CommandResult thrown = runProbe("throw-unhooked");
    ASSERT_EQ(thrown.exitCode, 128 + SIGABRT) << thrown.err;
    const auto events = eventsOfTheNextStarts();
    ASSERT_EQ(events.size(), 1u);
    const JSONValue& exception = *events[0].valueAtDottedPath("exception.values")->element(0);
    EXPECT_EQ(text(exception, "type"), R"("std::runtime_error")");
    // Without a hook, the exception's message is left out altogether, so the value member is
    // absent.
    EXPECT_EQ(exception.member("value"), nullptr);
}

}  // namespace
}  // namespace outlayer

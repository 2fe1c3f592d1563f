// Every lifecycle line word for word, the breadcrumb and record each event becomes, and a line read
// back from the journal where one runs.
#include "FakeCrashReportClient.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/json/JSONParser.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace outlayer {
namespace {

using LogLevel = LifecycleBreadcrumb::LogLevel;

// One system-log write, compared with the defaulted ==, so a check fails if either the type or any
// character of the text differs.
struct Line {
    SystemLogType type;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
};

// gtest calls this to print a Line in failure messages; any type other than error is printed with
// the "default: " prefix.
void PrintTo(const Line& line, std::ostream* out) {
    *out << (line.type == SystemLogType::error ? "error: " : "default: ") << line.text;
}

// The system-log lines written while it lives, instead of the journal.
class CapturedLines {
public:
    // The sink lambda captures this and appends to lines_, which is why copying is deleted and the
    // destructor installs an empty sink before lines_ is destroyed.
    CapturedLines() {
        SystemLog::setSinkForTesting([this](SystemLogType type, std::string_view text) {
            lines_.push_back({type, std::string(text)});
        });
    }
    ~CapturedLines() { SystemLog::setSinkForTesting({}); }
    CapturedLines(const CapturedLines&) = delete;
    CapturedLines& operator=(const CapturedLines&) = delete;

    // Hands back every line gathered since the last call and leaves the buffer empty, so each
    // check sees only the writes made by the step just before it.
    std::vector<Line> take() { return std::exchange(lines_, {}); }

private:
    std::vector<Line> lines_;
};

// Short names for the two line types so the case tables below stay readable.
constexpr SystemLogType standardType = SystemLogType::standard;
constexpr SystemLogType errorType = SystemLogType::error;

// An event with the exact system-log line and the breadcrumb it must yield. Both event tests walk
// the same table, so a case added here is checked for its line, its breadcrumb and its
// crash-report record. A breadcrumb whose data is std::nullopt marks an event that must produce no
// record.
struct EventCase {
    AppLogEvent event;
    Line line;
    LifecycleBreadcrumb breadcrumb;
};

const std::vector<EventCase>& eventCases() {
    // Built once, on the first call, as a function-local static. Example: refreshSucceeded(12, 3,
    // 1) puts all three counts in the line, but its breadcrumb has no data, so recording it yields
    // a breadcrumb and no record.
    static const std::vector<EventCase> cases = {
        {AppLogEvent::refreshSucceeded(12, 3, 1),
         {standardType, "refresh succeeded: 12 checked, 3 need attention, 1 unreadable"},
         {"refresh succeeded", "refresh", LogLevel::none, std::nullopt}},
        {AppLogEvent::refreshFailed("http_status"),
         {errorType, "refresh failed: http_status"},
         {"refresh failed (http_status)", "refresh", LogLevel::error, CrashReportAttributes{{"error_category", "http_status"}}}},
        // The full card key in the system log, only the provider id in the breadcrumb and its data.
        {AppLogEvent::refreshResultUnconfirmed("openai:org-7Hq2"),
         {errorType, "refresh could not confirm result for card: openai:org-7Hq2"},
         {"refresh result unconfirmed (openai)", "refresh", LogLevel::error, CrashReportAttributes{{"provider", "openai"}}}},
        {AppLogEvent::scheduledRefreshSkipped(ScheduledSkipReason::alreadyRunning()),
         {standardType, "scheduled refresh skipped: a refresh is already running"},
         {"scheduled refresh skipped (already_running)", "refresh", LogLevel::warning,
          CrashReportAttributes{{"reason", "already_running"}}}},
        {AppLogEvent::scheduledRefreshSkipped(ScheduledSkipReason::missingSecrets()),
         {standardType, "scheduled refresh skipped: secrets not configured"},
         {"scheduled refresh skipped (missing_secrets)", "refresh", LogLevel::warning,
          CrashReportAttributes{{"reason", "missing_secrets"}}}},
        {AppLogEvent::scheduledRefreshSkipped(
             ScheduledSkipReason::keychainUnreadable(-25308, true, KeychainFailureKind::lockedScreen)),
         {standardType, "scheduled refresh skipped: keychain status -25308, locked=true, locked-screen"},
         {"scheduled refresh skipped (keychain_unreadable)", "refresh", LogLevel::warning,
          CrashReportAttributes{{"reason", "keychain_unreadable"},
                                {"keychain_status", -25308},
                                {"screen_is_locked", true},
                                {"keychain_kind", "locked-screen"}}}},
        {AppLogEvent::scheduledRefreshSkipped(
             ScheduledSkipReason::keychainUnreadable(-25000, false, KeychainFailureKind::unexpected)),
         {standardType, "scheduled refresh skipped: keychain status -25000, locked=false, unexpected"},
         {"scheduled refresh skipped (keychain_unreadable)", "refresh", LogLevel::warning,
          CrashReportAttributes{{"reason", "keychain_unreadable"},
                                {"keychain_status", -25000},
                                {"screen_is_locked", false},
                                {"keychain_kind", "unexpected"}}}},
        {AppLogEvent::scheduledCatchUpThrottled(1799),
         {standardType, "scheduled catch-up throttled: retry window not elapsed, 1799s since last attempt"},
         {"scheduled catch-up throttled", "refresh", LogLevel::none, std::nullopt}},
        {AppLogEvent::unreadableCardStates(2, 9, 4),
         {errorType, "refresh returned unreadable card states: 2 of 9 \u2014 this build cannot read what the server sent"},
         {"refresh returned unreadable card states", "refresh", LogLevel::error,
          CrashReportAttributes{{"unreadable", 2}, {"checked", 9}, {"need_attention", 4}}}},
        {AppLogEvent::grantChanged("github:acme", "grant_revoked"),
         {standardType, "refresh skipped github:acme: grant changed mid-run (grant_revoked) \u2014 card left unbadged, "
                    "next refresh picks up the new grant"},
         {"refresh skipped a card whose grant changed (grant_revoked)", "refresh", LogLevel::warning,
          CrashReportAttributes{{"provider", "github"}, {"marker", "grant_revoked"}}}},
        {AppLogEvent::baseURLRejected("Use https:// \u2014 plain http is only allowed for localhost."),
         {errorType, "base URL rejected: Use https:// \u2014 plain http is only allowed for localhost."},
         {"base URL rejected (Use https:// \u2014 plain http is only allowed for localhost.)", "config", LogLevel::error,
          CrashReportAttributes{{"reason", "Use https:// \u2014 plain http is only allowed for localhost."}}}},
        {AppLogEvent::displaySyncFailed("network"),
         {errorType, "display sync failed: network"},
         {"display sync failed (network)", "display", LogLevel::warning, CrashReportAttributes{{"error_category", "network"}}}},
        {AppLogEvent::launch(), {standardType, "app launched"}, {"launch", "lifecycle", LogLevel::none, std::nullopt}},
        {AppLogEvent::quit(), {standardType, "app terminating"}, {"quit", "lifecycle", LogLevel::none, std::nullopt}},
        {AppLogEvent::refreshStarted(), {standardType, "refresh started"}, {"refresh started", "refresh", LogLevel::none, std::nullopt}},
    };
    return cases;
}

// For each case, logging the event must write exactly one line of the expected type and text, and
// lifecycleBreadcrumb must build the expected message, category, level and data.
TEST(LifecycleLog, EveryEventWritesItsLineAndBecomesItsBreadcrumb) {
    CapturedLines lines;
    for (const EventCase& c : eventCases()) {
        // Labels any failure inside the loop with the expected line, so the failing case can be
        // told apart from the others.
        SCOPED_TRACE(c.line.text);
        logLifecycleEvent(c.event);
        // Comparing against a one-element vector checks both that exactly one line was written and
        // what it says; take also clears it for the next case.
        EXPECT_EQ(lines.take(), std::vector<Line>{c.line});
        EXPECT_EQ(lifecycleBreadcrumb(c.event), c.breadcrumb);
    }
}

// Maps a breadcrumb's log level to the level its record must carry: error and warning carry over,
// and none becomes info. For example refreshFailed has LogLevel::error, so its record is expected
// at CrashReportLevel::error.
CrashReportLevel recordLevel(LogLevel level) {
    return level == LogLevel::error ? CrashReportLevel::error
           : level == LogLevel::warning ? CrashReportLevel::warning
                                        : CrashReportLevel::info;
}

// The breadcrumb sent to crash reporting is always info, with no type and no data, whatever the
// event's own level; the level and data go instead into a separate log record, and only for events
// that have data.
TEST(LifecycleLog, RecordingAddsAnInfoBreadcrumbAndARecordOnlyForEventsWithData) {
    CapturedLines lines;
    for (const EventCase& c : eventCases()) {
        SCOPED_TRACE(c.line.text);
        // A fresh client for each case, so the counts below see only this event; it is installed
        // before recordLifecycleEvent runs and removed at the end of the iteration.
        test::FakeCrashReportClient client;
        recordLifecycleEvent(c.event);
        EXPECT_EQ(lines.take(), std::vector<Line>{c.line});

        // ASSERT rather than EXPECT, because the lines after it index breadcrumbs[0].
        ASSERT_EQ(client.breadcrumbs.size(), 1u);
        const CrashReportBreadcrumb& crumb = client.breadcrumbs[0];
        EXPECT_EQ(crumb.level, CrashReportLevel::info);
        EXPECT_EQ(crumb.category, c.breadcrumb.category);
        EXPECT_EQ(crumb.message, c.breadcrumb.message);
        EXPECT_EQ(crumb.type, std::nullopt);
        EXPECT_EQ(crumb.data, std::nullopt);

        // Events without data, such as launch, quit or refreshStarted, must leave no record at
        // all.
        if (!c.breadcrumb.data) {
            EXPECT_TRUE(client.records.empty());
            continue;
        }
        ASSERT_EQ(client.records.size(), 1u);
        EXPECT_EQ(client.records[0].level, recordLevel(c.breadcrumb.logLevel));
        EXPECT_EQ(client.records[0].body, c.breadcrumb.message);
        // The record's attributes are the breadcrumb's data. For refreshFailed("http_status") that
        // is a record at error level, body "refresh failed (http_status)", attributes
        // {error_category: http_status}.
        EXPECT_EQ(client.records[0].attributes, *c.breadcrumb.data);
        // Checked only for events with data: recording them must not capture a crash-report event
        // either.
        EXPECT_TRUE(client.events.empty());
    }
}

TEST(LifecycleLog, SystemLogOnlyLines) {
    const std::pair<std::function<void()>, Line> cases[] = {
        {[] { logUnrecognizedAppIdentity("com.example.outlayer"); },
         {errorType, "unrecognized app identity com.example.outlayer \u2014 running under namespace "
                 "ol.outlayer.menubar.unrecognized; software updates, device registration and the shipped variants' "
                 "secrets are all off in this identity"}},
        {[] { logUnrecognizedAppIdentity(std::nullopt); },
         {errorType, "unrecognized app identity <none> \u2014 running under namespace "
                 "ol.outlayer.menubar.unrecognized; software updates, device registration and the shipped variants' "
                 "secrets are all off in this identity"}},
        {[] { logPushEntitlementUnreadable(); },
         {errorType, "aps-environment entitlement unreadable \u2014 this build's signature does not say which push "
                 "environment it belongs to, so no device registration will be attempted this launch"}},
        {[] { logFinalizeCancelFailed(); },
         {errorType, "refresh deadline: could not finalize run as cancelled; run row left running"}},
        {[] { logConfigStateChange("ready", "keychainUnavailable"); },
         {standardType, "config state: ready \u2192 keychainUnavailable"}},
        {[] { logScheduledRefreshFired(true); }, {standardType, "scheduled refresh fired: catch-up true"}},
        {[] { logScheduledRefreshFired(false); }, {standardType, "scheduled refresh fired: catch-up false"}},
        {[] { logDeviceDeregistrationFailed(true); }, {errorType, "device deregistration failed (retry recorded: true)"}},
        {[] { logDeviceDeregistrationFailed(false); }, {errorType, "device deregistration failed (retry recorded: false)"}},
        {[] { logResultUnconfirmed("anthropic"); }, {errorType, "refresh could not confirm result for card: anthropic"}},
        {[] { logGrantChangedSkip("github:acme", "installation_changed"); },
         {standardType, "refresh skipped github:acme: grant changed mid-run (installation_changed) \u2014 card left "
                    "unbadged, next refresh picks up the new grant"}},
    };
    // The sink is installed after the table is built and before any lambda runs, so every write
    // lands in lines.
    CapturedLines lines;
    for (const auto& [write, line] : cases) {
        SCOPED_TRACE(line.text);
        write();
        EXPECT_EQ(lines.take(), std::vector<Line>{line});
    }
}

// The fields of the journal entry whose message is `message`, read with journalctl; empty when it
// has not arrived.
std::map<std::string, std::string> journalEntry(const std::filesystem::path& journalctl, const std::string& message) {
    // Asks for entries whose MESSAGE field is exactly message, printed as JSON with one entry per
    // line.
    const test::CommandResult read =
        test::runProgram({journalctl.string(), "--no-pager", "--output=json", "MESSAGE=" + message});
    std::map<std::string, std::string> fields;
    // find returns npos when there is no newline, so substr then keeps the whole output; only the
    // first matching entry is parsed.
    const std::string firstLine = read.out.substr(0, read.out.find('\n'));
    // A failed run or no output counts as not yet arrived, so the caller keeps polling instead of
    // failing here.
    if (read.exitCode != 0 || firstLine.empty()) {
        return fields;
    }
    const JSONValue entry = parseJSON(firstLine);
    // Only these five fields are kept, and only when they are JSON strings; the other journal
    // fields vary per run and would break the exact map comparison in the test.
    for (const char* name : {"MESSAGE", "PRIORITY", "SYSLOG_IDENTIFIER", "OUTLAYER_SUBSYSTEM", "OUTLAYER_CATEGORY"}) {
        if (const JSONValue* value = entry.valueAtDottedPath(name); value && value->stringValue()) {
            fields[name] = *value->stringValue();
        }
    }
    return fields;
}

TEST(LifecycleLog, ALineReadsBackFromTheJournal) {
    // Without the journal socket the lines go to standard error, so there is nothing to read back
    // and the test is skipped.
    if (!std::filesystem::exists("/run/systemd/journal/socket")) {
        GTEST_SKIP() << "no journal runs here (/run/systemd/journal/socket is missing); lines go to standard error";
    }
    const std::filesystem::path journalctl = test::findProgram("journalctl");
    if (journalctl.empty()) {
        GTEST_SKIP() << "journalctl is not installed";
    }
    // -n 0 prints no entries and only probes access; when journalctl warns that this user sees
    // only part of the journal, the entry might never be visible, so the test is skipped instead
    // of waiting out the deadline.
    const test::CommandResult access = test::runProgram({journalctl.string(), "--no-pager", "-n", "0"});
    if (access.exitCode != 0 || access.err.find("insufficient permissions") != std::string::npos ||
        access.err.find("not seeing messages") != std::string::npos) {
        GTEST_SKIP() << "this user cannot read the whole journal: " << access.err;
    }

    // A random number followed by the process id makes the message unique, so an entry left by
    // another run cannot match.
    std::random_device random;
    const std::string marker = std::to_string(random()) + std::to_string(::getpid());
    logConfigStateChange("journal-check-" + marker, "ready");
    // Built exactly as logConfigStateChange formats its line, "config state: A → B", the same
    // format the SystemLogOnlyLines case checks.
    const std::string message = "config state: journal-check-" + marker + " \u2192 ready";

    // The journal stores entries a moment after it takes them. --sync waits for that where this user
    // may ask for it; otherwise ask until the entry is there, for a bounded time.
    (void)test::runProgram({journalctl.string(), "--sync"});
    // The result of --sync above is ignored because it may fail for this user; the polling loop
    // covers that case.
    std::map<std::string, std::string> fields;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 100 ms for at most 30 seconds; on timeout fields stays empty and the comparison
    // below fails showing an empty map.
    while ((fields = journalEntry(journalctl, message)).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // PRIORITY 5 is syslog's notice level for a standard-type line; the subsystem is read from
    // lifecycleLogger() rather than written out, so the check follows whatever that logger
    // reports.
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"MESSAGE", message},
                                                          {"PRIORITY", "5"},
                                                          {"SYSLOG_IDENTIFIER", "outlayer"},
                                                          {"OUTLAYER_SUBSYSTEM", lifecycleLogger().subsystem()},
                                                          {"OUTLAYER_CATEGORY", "lifecycle"}}));
}

}  // namespace
}  // namespace outlayer

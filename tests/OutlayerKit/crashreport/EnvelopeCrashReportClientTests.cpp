/*
 * Drives EnvelopeCrashReportClient through CrashReportFixture. Clients are started with options,
 * fed breadcrumbs, events and log records, and flushed, and then the tests read back what the
 * receiver got and what stayed in the reports folder. A report the service does not accept stays
 * in that folder as a file and is sent by a later start. The tests force this by setting a failure
 * on the receiver route. Hooks in CrashReportOptions run before anything is written or sent, and
 * several tests check that planted text never reaches the disk, the network or the system log.
 */
#include "CrashReportTestSupport.h"
#include "OutlayerKit/diagnostics/SystemLog.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/storage/InternetDateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace outlayer {
namespace {

using standin::CrashReportReceiver;
using standin::Fault;
using test::CrashReportFixture;

// Builds a breadcrumb with only the category and message set. Every other field keeps its default.
CrashReportBreadcrumb breadcrumb(std::string category, std::string message) {
    CrashReportBreadcrumb crumb;
    crumb.category = std::move(category);
    crumb.message = std::move(message);
    return crumb;
}

// Builds an error-level event with a message. Tests add tags, a fingerprint or a user where they
// need them.
CrashReportEvent errorEvent(std::string message) {
    CrashReportEvent event;
    event.level = CrashReportLevel::error;
    event.message = std::move(message);
    return event;
}

using test::text;

// Returns the breadcrumb messages in order. A crumb without a message gives an empty string, and
// an event without breadcrumbs.values gives an empty list.
std::vector<std::string> breadcrumbMessages(const JSONValue& event) {
    std::vector<std::string> messages;
    if (const JSONValue* values = event.valueAtDottedPath("breadcrumbs.values")) {
        for (const JSONValue& crumb : *values->arrayValue()) {
            messages.push_back(crumb.member("message") ? *crumb.member("message")->stringValue() : "");
        }
    }
    return messages;
}

class CrashReportClientTest : public CrashReportFixture {};

TEST_F(CrashReportClientTest, AnEventArrivesTaggedFingerprintedAndWithItsTrail) {
    auto client = startedClient([](CrashReportOptions& options) { options.maxBreadcrumbs = 50; });
    ASSERT_TRUE(client->isEnabled());
    // The same key is set both as a tag, which goes with events, and as an attribute, which goes
    // with log records.
    client->configureScope([](CrashReportScope& scope) {
        scope.setTag("app_version", "2.4 (118)");
        scope.setAttribute("app_version", "2.4 (118)");
    });
    client->addBreadcrumb(breadcrumb("lifecycle", "launch"));
    client->addBreadcrumb(breadcrumb("refresh", "refresh started"));
    CrashReportEvent event = errorEvent("The service could not be reached.");
    event.tags = {{"operation", "refreshNow"}, {"error_category", "network"}};
    event.fingerprint = {"refreshNow", "network"};
    client->captureEvent(event);
    flush(*client);

    const auto envelopes = receiver_->envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const standin::ReceivedEnvelope& envelope = envelopes[0];
    EXPECT_EQ(envelope.path, "/api/42/envelope/");
    EXPECT_EQ(envelope.headers.value("Content-Type"), "application/x-sentry-envelope");
    // The key travels only in this auth header. It is not in the stored envelope, as the hook test
    // shows.
    EXPECT_EQ(envelope.headers.value("X-Sentry-Auth"),
              "Sentry sentry_version=7, sentry_key=" + std::string(test::receiverKey) +
                  ", sentry_client=outlayer.crashreport/1.0.0");
    EXPECT_EQ(*envelope.header.member("dsn")->stringValue(), dsn());
    // sent_at must parse as a precise internet date-time.
    EXPECT_TRUE(InternetDateTime::parsePrecise(*envelope.header.member("sent_at")->stringValue()));

    const JSONValue payload = *envelope.payload("event");
    // text returns serialized JSON, so this compares the quoted ids exactly.
    EXPECT_EQ(text(payload, "event_id"), text(envelope.header, "event_id"));
    EXPECT_EQ(payload.member("event_id")->stringValue()->size(), 32u);
    EXPECT_EQ(text(payload, "level"), R"("error")");
    EXPECT_EQ(text(payload, "environment"), R"("production")");
    EXPECT_EQ(text(payload, "message.formatted"), R"("The service could not be reached.")");
    // The scope's app_version tag is merged with the event's two tags, and the keys come out
    // sorted.
    EXPECT_EQ(text(payload, "tags"),
              R"j({"app_version":"2.4 (118)","error_category":"network","operation":"refreshNow"})j");
    EXPECT_EQ(text(payload, "fingerprint"), R"(["refreshNow","network"])");
    EXPECT_EQ(breadcrumbMessages(payload), (std::vector<std::string>{"launch", "refresh started"}));
    // No user or request data is added when the event sets none.
    EXPECT_EQ(payload.member("user"), nullptr);
    EXPECT_EQ(payload.member("request"), nullptr);
    // Sent, so nothing waits in the folder.
    EXPECT_TRUE(leftFiles().empty());
}

TEST_F(CrashReportClientTest, NothingLeavesOrIsWrittenWithoutAUsableKey) {
    // The keys are empty, blank, not a DSN, plain http to a non-loopback host even though loopback
    // http is allowed, and one with a query string.
    const std::string keys[] = {"", " \n\t ", "not a dsn", "http://abc@example.com/42",
                                "https://abc@example.com/42?query"};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        EnvelopeCrashReportClient::Configuration configuration;
        configuration.reportsDirectory = reports();
        // Each client is given the reports folder, so the test can check that a refused key never
        // creates it.
        EnvelopeCrashReportClient client(configuration);
        client.start([&](CrashReportOptions& options) {
            options.dsn = key;
            options.allowLoopbackHTTP = true;
            options.structuredLogs = true;
            options.crashHandler = false;
            options.uncaughtExceptions = false;
        });
        EXPECT_FALSE(client.isEnabled());
        client.addBreadcrumb(breadcrumb("lifecycle", "launch"));
        client.captureEvent(errorEvent("message"));
        client.log(CrashReportLevel::error, "record");
        EXPECT_TRUE(client.flush(test::flushTimeout));
        // A disabled client reports no reports directory.
        EXPECT_FALSE(client.reportsDirectory());
    }
    // And a client that was never started.
    EnvelopeCrashReportClient idle;
    idle.captureEvent(errorEvent("message"));
    idle.configureScope([](CrashReportScope& scope) { scope.setTag("a", "b"); });
    EXPECT_TRUE(idle.flush(test::flushTimeout));

    EXPECT_TRUE(service_->requests().empty());
    // None of these clients created the reports folder.
    EXPECT_FALSE(std::filesystem::exists(reports()));
}

TEST_F(CrashReportClientTest, OnlyTheFirstStartCounts) {
    auto client = startedClient();
    // A second start with an empty key is ignored. The client keeps its first options and stays
    // enabled.
    client->start([](CrashReportOptions& options) { options.dsn = ""; });
    EXPECT_TRUE(client->isEnabled());
    client->captureEvent(errorEvent("still on"));
    flush(*client);
    EXPECT_EQ(receivedEvents().size(), 1u);
}

// The hooks stand between the application and everything that leaves it: the network and the disk.
TEST_F(CrashReportClientTest, HooksRunBeforeAnythingIsWrittenOrSent) {
    // The same options are used again for the second start that reads back the left files.
    const auto hooked = [](CrashReportOptions& options) {
        options.structuredLogs = true;
        options.beforeSend = [](CrashReportEvent event) {
            event.message = "rewritten";
            // Dropping the user here is what keeps planted-user off the disk and the wire.
            event.user.reset();
            return event;
        };
        options.beforeBreadcrumb = [](CrashReportBreadcrumb crumb) -> std::optional<CrashReportBreadcrumb> {
            if (crumb.category == "http") {
                // Returning nullopt drops the crumb, so the http crumb carrying planted-crumb is
                // never stored.
                return std::nullopt;
            }
            crumb.message = "kept " + crumb.message.value_or("");
            return crumb;
        };
        options.beforeSendLog = [](CrashReportLogRecord record) {
            record.body = "scrubbed body";
            // Only the attribute named user.id is removed. The count attribute stays.
            record.attributes.erase("user.id");
            return record;
        };
    };
    // A 503 keeps both reports unsent, so they are written to the folder, where their contents can
    // be checked.
    service_->setFault(CrashReportReceiver::routeName, Fault::withStatus(503));
    {
        auto client = startedClient(hooked);
        client->addBreadcrumb(breadcrumb("http", "GET https://example.com/?key=planted-crumb"));
        client->addBreadcrumb(breadcrumb("lifecycle", "launch"));
        CrashReportEvent event = errorEvent("planted-message");
        event.user = CrashReportValue::Map{{"email", "planted-user"}};
        client->captureEvent(event);
        client->log(CrashReportLevel::warning, "planted-body", {{"user.id", "planted-attribute"}, {"count", 2}});
        flush(*client);
    }
    // Unsent, so on disk: only what passed the hooks, and never the key (it is added when sending).
    const auto files = leftFiles();
    // Two files remain after the event and the log record were both refused.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        for (const char* planted :
             {"planted-crumb", "planted-message", "planted-user", "planted-body", "planted-attribute", test::receiverKey}) {
            EXPECT_EQ(content.find(planted), std::string::npos) << planted;
        }
    }

    // With the failure cleared, a new start with the same hooks sends what was left.
    service_->clearFaults();
    auto nextStart = startedClient(hooked);
    flush(*nextStart);
    const auto events = receivedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(text(events[0], "message.formatted"), R"("rewritten")");
    // Only the lifecycle crumb got through, carrying the prefix the hook added.
    EXPECT_EQ(breadcrumbMessages(events[0]), std::vector<std::string>{"kept launch"});
    EXPECT_EQ(events[0].member("user"), nullptr);
    const auto envelopes = receiver_->envelopes();
    const auto logs = std::find_if(envelopes.begin(), envelopes.end(), [](const auto& e) { return e.payload("log"); });
    ASSERT_NE(logs, envelopes.end());
    const JSONValue record = *logs->payload("log")->valueAtDottedPath("items")->element(0);
    EXPECT_EQ(text(record, "body"), R"("scrubbed body")");
    // The warning level is written as warn on the wire.
    EXPECT_EQ(text(record, "level"), R"("warn")");
    EXPECT_EQ(record.member("attributes")->member("user.id"), nullptr);
    // Attributes carry their type, in the same form as CrashReportAttribute's JSON.
    EXPECT_EQ(text(*record.member("attributes"), "count"), R"({"value":2,"type":"integer"})");
    EXPECT_TRUE(leftFiles().empty());
}

TEST_F(CrashReportClientTest, AHookThatThrowsDropsOnlyItsReport) {
    auto client = startedClient([](CrashReportOptions& options) {
        options.beforeSend = [](CrashReportEvent event) {
            // The hook's exception is caught per report, so only the poison event and crumb are
            // lost and the rest go through.
            if (event.message == "poison") {
                throw std::runtime_error("hook failed");
            }
            return event;
        };
        options.beforeBreadcrumb = [](CrashReportBreadcrumb crumb) -> std::optional<CrashReportBreadcrumb> {
            if (crumb.message == "poison") {
                throw std::runtime_error("hook failed");
            }
            return crumb;
        };
    });
    client->addBreadcrumb(breadcrumb("lifecycle", "poison"));
    client->addBreadcrumb(breadcrumb("lifecycle", "fine"));
    client->captureEvent(errorEvent("poison"));
    client->captureEvent(errorEvent("after"));
    flush(*client);
    const auto events = receivedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(text(events[0], "message.formatted"), R"("after")");
    EXPECT_EQ(breadcrumbMessages(events[0]), std::vector<std::string>{"fine"});
    EXPECT_TRUE(leftFiles().empty());
}

TEST_F(CrashReportClientTest, TheTrailKeepsTheNewestBreadcrumbs) {
    auto client = startedClient([](CrashReportOptions& options) { options.maxBreadcrumbs = 50; });
    // Sixty crumbs go into a trail of 50, so the oldest ten (0 to 9) are dropped and 10 to 59
    // remain in order.
    for (int i = 0; i < 60; ++i) {
        client->addBreadcrumb(breadcrumb("refresh", std::to_string(i)));
    }
    client->captureEvent(errorEvent("with trail"));
    flush(*client);
    const auto events = receivedEvents();
    ASSERT_EQ(events.size(), 1u);
    const auto messages = breadcrumbMessages(events[0]);
    ASSERT_EQ(messages.size(), 50u);
    EXPECT_EQ(messages.front(), "10");
    EXPECT_EQ(messages.back(), "59");
}

TEST_F(CrashReportClientTest, ScopeTagsGoWithEventsAndAttributesWithLogRecords) {
    auto client = startedClient([](CrashReportOptions& options) { options.structuredLogs = true; });
    client->configureScope([](CrashReportScope& scope) {
        scope.setTag("base_url_host", "api.example.com");
        scope.setTag("operation", "from scope");
        scope.setAttribute("base_url_host", "api.example.com");
        scope.setAttribute("reason", "from scope");
    });
    // A later configuration changes only the keys it sets.
    client->configureScope([](CrashReportScope& scope) {
        // Inside the second callback, the tag set by the first one is still present.
        EXPECT_EQ(scope.tags().at("base_url_host"), "api.example.com");
        scope.setTag("base_url_is_default", "false");
    });
    CrashReportEvent event = errorEvent("tagged");
    // The event's own operation tag overrides the scope's "from scope" value.
    event.tags = {{"operation", "displaySync"}};
    client->captureEvent(event);
    // The record's own reason attribute overrides the scope's "from scope" value, while the
    // scope's base_url_host is added.
    client->log(CrashReportLevel::error, "base URL rejected (bad host)", {{"reason", "bad host"}});
    flush(*client);

    const auto events = receivedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(text(events[0], "tags"),
              R"({"base_url_host":"api.example.com","base_url_is_default":"false","operation":"displaySync"})");
    const auto envelopes = receiver_->envelopes();
    // One envelope holds the event and one the log record, in the order they were captured.
    ASSERT_EQ(envelopes.size(), 2u);
    const JSONValue attributes = *envelopes[1].payload("log")->valueAtDottedPath("items")->element(0)->member("attributes");
    EXPECT_EQ(text(attributes, "reason"), R"({"value":"bad host","type":"string"})");
    EXPECT_EQ(text(attributes, "base_url_host"), R"({"value":"api.example.com","type":"string"})");
}

TEST_F(CrashReportClientTest, LogRecordsAreDroppedWhenStructuredLogsAreOff) {
    auto client = startedClient();
    // With structuredLogs off, this record is dropped, so only the event envelope arrives.
    client->log(CrashReportLevel::error, "not sent");
    client->captureEvent(errorEvent("sent"));
    flush(*client);
    const auto envelopes = receiver_->envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_TRUE(envelopes[0].payload("event"));
}

TEST_F(CrashReportClientTest, TheServicesAnswerDecidesWhetherAReportWaitsForTheNextStart) {
    struct Case {
        const char* name;
        Fault fault;
        bool waits;
    };
    // A 503, a 429 or a lost connection keeps the report for a later start, while a 400 or a 413
    // drops it.
    const Case cases[] = {
        {"unavailable", Fault::withStatus(503), true},
        {"rate limited", Fault::withStatus(429), true},
        {"connection lost", Fault::dropped(), true},
        {"refused as malformed", Fault::withStatus(400), false},
        {"refused as too large", Fault::withStatus(413), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder, no failures and no recorded requests, so counts
        // don't carry over from the case before.
        std::filesystem::remove_all(reports());
        service_->clearFaults();
        service_->clearRequests();
        service_->setFault(CrashReportReceiver::routeName, c.fault);
        {
            auto client = startedClient();
            client->captureEvent(errorEvent(c.name));
            flush(*client);
        }
        EXPECT_EQ(leftFiles().size(), c.waits ? 1u : 0u);

        service_->clearFaults();
        const std::size_t before = receivedEvents().size();
        // Two starts are run, so a kept report must be sent exactly once and not again.
        for (int start = 0; start < 2; ++start) {
            auto nextStart = startedClient();
            flush(*nextStart);
        }
        EXPECT_EQ(receivedEvents().size() - before, c.waits ? 1u : 0u);
        EXPECT_TRUE(leftFiles().empty());
    }
}

TEST_F(CrashReportClientTest, WhenTheServiceCannotTakeALeftReportTheOthersWaitWithoutHoldingUpNewOnes) {
    // The 503 leaves all three reports in the folder.
    service_->setFault(CrashReportReceiver::routeName, Fault::withStatus(503));
    {
        auto client = startedClient();
        for (const char* message : {"left 1", "left 2", "left 3"}) {
            client->captureEvent(errorEvent(message));
        }
        flush(*client);
    }
    service_->clearRequests();
    auto nextStart = startedClient();
    flush(*nextStart);
    // The failure is still set. The next start tries one left report, gets a 503 and stops, so
    // only one request is made.
    EXPECT_EQ(service_->requests().size(), 1u);
    nextStart->captureEvent(errorEvent("new"));
    // A new event is still sent at once as the second request. It is refused too and joins the
    // three left ones, making four files.
    flush(*nextStart);
    EXPECT_EQ(service_->requests().size(), 2u);
    EXPECT_EQ(leftFiles().size(), 4u);
}

TEST_F(CrashReportClientTest, AnUnreadableMarkerOrEnvelopeIsDroppedAtStart) {
    std::filesystem::create_directories(reports());
    // The marker has a header and a signal but no time or end line, so the marker parser refuses
    // it.
    test::writeFile(reports() / "crash-0000001714521600-77.marker", "outlayer crash marker 1\nsignal 11\n");
    test::writeFile(reports() / "0001714521600000-aa.envelope", "not an envelope");
    auto client = startedClient();
    flush(*client);
    EXPECT_TRUE(service_->requests().empty());
    // Unreadable files are deleted at start rather than kept or sent.
    EXPECT_TRUE(leftFiles().empty());
}

// The client's own notes go to the system log: never the key, never what a report says.
TEST_F(CrashReportClientTest, DebugNotesNeverCarryTheKeyOrAReport) {
    // The sink may be called from other threads, so the collected lines are guarded by a mutex.
    std::mutex mutex;
    std::vector<std::string> lines;
    SystemLog::setSinkForTesting([&](SystemLogType, std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    const auto withDebug = [](const std::string& key) {
        return [key](CrashReportOptions& options) {
            options.dsn = key;
            options.debug = true;
            options.allowLoopbackHTTP = true;
            options.crashHandler = false;
            options.uncaughtExceptions = false;
            options.beforeSend = [](CrashReportEvent event) {
                if (event.message == "hook fails") {
                    throw std::runtime_error("hook failed on " + *event.message);
                }
                return event;
            };
        };
    };
    {
        // A blank key is no mistake: nothing is said about it.
        EnvelopeCrashReportClient blank;
        // A blank key counts as not configured, so no note is written about it.
        blank.start(withDebug("  "));
        std::lock_guard lock(mutex);
        EXPECT_TRUE(lines.empty());
    }
    {
        EnvelopeCrashReportClient wrong;
        // This http URL to a non-loopback host carries the receiver key, and the note about
        // refusing it must not quote that key.
        wrong.start(withDebug("http://" + std::string(test::receiverKey) + "@example.com/42"));
    }
    // The 503 makes the client note the refused send, and the second event notes the failing hook.
    service_->setFault(CrashReportReceiver::routeName, Fault::withStatus(503));
    {
        EnvelopeCrashReportClient::Configuration configuration;
        configuration.reportsDirectory = reports();
        EnvelopeCrashReportClient client(configuration);
        client.start(withDebug(dsn()));
        client.captureEvent(errorEvent("refused message"));
        client.captureEvent(errorEvent("hook fails"));
        flush(client);
    }
    SystemLog::setSinkForTesting(nullptr);
    std::lock_guard lock(mutex);
    EXPECT_GE(lines.size(), 3u);
    for (const std::string& line : lines) {
        // The notes must name neither the key, nor any message text, nor the loopback address.
        for (const char* secret : {test::receiverKey, "refused message", "hook fails", "127.0.0.1"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace outlayer

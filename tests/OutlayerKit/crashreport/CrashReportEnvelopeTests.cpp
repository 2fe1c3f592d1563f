#include "OutlayerKit/crashreport/CrashReportEnvelope.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/storage/InternetDateTime.h"
#include "standin/CrashReportReceiver.h"

#include <gtest/gtest.h>

#include <csignal>

namespace outlayer {
namespace {

using standin::parseEnvelope;

const std::chrono::system_clock::time_point sometime =
    std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::milliseconds(1500);

CrashReportEvent fullEvent() {
    CrashReportEvent event;
    event.eventID = "0123456789abcdef0123456789abcdef";
    event.timestamp = sometime;
    event.level = CrashReportLevel::warning;
    event.message = "line one\nline two";
    CrashReportException thrown;
    thrown.type = "SIGSEGV";
    thrown.value = "Segmentation fault";
    thrown.mechanism = "signalhandler";
    thrown.handled = false;
    thrown.signalNumber = SIGSEGV;
    thrown.stackTrace = CrashReportStackTrace{{0x1000, 0xdeadbeef}};
    event.exceptions.push_back(thrown);
    event.tags = {{"operation", "refreshNow"}};
    event.extra = {{"count", 3}};
    CrashReportBreadcrumb breadcrumb;
    breadcrumb.category = "refresh";
    breadcrumb.type = "default";
    breadcrumb.message = "refresh started";
    breadcrumb.data = CrashReportValue::Map{{"checked", 2}};
    breadcrumb.timestamp = sometime;
    event.breadcrumbs.push_back(breadcrumb);
    event.contexts = {{"app", {{"name", "Outlayer"}}}};
    event.user = CrashReportValue::Map{{"id", "u1"}};
    event.request = CrashReportValue::Map{{"url", "https://example.com/"}};
    event.fingerprint = {"refreshNow", "network"};
    event.images.push_back(CrashReportImage{"outlayer", 0x400000, 0x2000, "b5381a457906d279073822a5ceb24c4bfef94ddb"});
    return event;
}

TEST(CrashReportEnvelope, EventEnvelopeIsWellFormedAndCarriesEveryField) {
    const std::string text = CrashReportEnvelope::forEvent(fullEvent(), "production");
    const standin::ReceivedEnvelope envelope = parseEnvelope(text);
    EXPECT_EQ(envelope.header.serialized(),
              R"({"event_id":"0123456789abcdef0123456789abcdef","sdk":{"name":"outlayer.crashreport","version":"1.0.0"}})");
    ASSERT_EQ(envelope.items.size(), 1u);
    EXPECT_EQ(envelope.items[0].header.member("type")->serialized(), R"("event")");

    const JSONValue payload = *envelope.payload("event");
    const auto at = [&](const char* path) {
        const JSONValue* value = payload.valueAtDottedPath(path);
        return value ? value->serialized() : std::string("<missing>");
    };
    EXPECT_EQ(at("event_id"), R"("0123456789abcdef0123456789abcdef")");
    EXPECT_EQ(at("timestamp"), "1714521601.5");
    EXPECT_EQ(at("level"), R"("warning")");
    EXPECT_EQ(at("platform"), R"("native")");
    EXPECT_EQ(at("environment"), R"("production")");
    EXPECT_EQ(at("message"), R"({"formatted":"line one\nline two"})");
    EXPECT_EQ(at("exception"),
              R"({"values":[{"type":"SIGSEGV","value":"Segmentation fault","mechanism":{"type":"signalhandler",)"
              R"("handled":false,"meta":{"signal":{"number":11,"name":"SIGSEGV"}}},"stacktrace":{"frames":)"
              R"([{"instruction_addr":"0x1000"},{"instruction_addr":"0xdeadbeef"}]}}]})");
    EXPECT_EQ(at("tags"), R"({"operation":"refreshNow"})");
    EXPECT_EQ(at("extra"), R"({"count":3})");
    EXPECT_EQ(at("breadcrumbs"),
              R"({"values":[{"timestamp":1714521601.5,"level":"info","category":"refresh","type":"default",)"
              R"("message":"refresh started","data":{"checked":2}}]})");
    EXPECT_EQ(at("contexts"), R"({"app":{"name":"Outlayer"}})");
    EXPECT_EQ(at("user"), R"({"id":"u1"})");
    EXPECT_EQ(at("request"), R"({"url":"https://example.com/"})");
    EXPECT_EQ(at("fingerprint"), R"(["refreshNow","network"])");
    EXPECT_EQ(at("debug_meta"),
              R"({"images":[{"type":"elf","code_file":"outlayer","image_addr":"0x400000","image_size":8192,)"
              R"("code_id":"b5381a457906d279073822a5ceb24c4bfef94ddb","debug_id":"451a38b5-0679-79d2-0738-22a5ceb24c4b"}]})");
}

TEST(CrashReportEnvelope, AbsentPartsAreLeftOut) {
    CrashReportEvent event;
    event.eventID = "00000000000000000000000000000001";
    const JSONValue payload = CrashReportEnvelope::eventPayload(event, "production");
    for (const char* key : {"message", "exception", "threads", "tags", "extra", "breadcrumbs", "contexts", "user",
                            "request", "fingerprint", "debug_meta", "timestamp"}) {
        EXPECT_EQ(payload.member(key), nullptr) << key;
    }
}

TEST(CrashReportEnvelope, LogEnvelopeHoldsEveryRecordInOneItem) {
    std::vector<CrashReportLogRecord> records(2);
    records[0] = {CrashReportLevel::warning, "display sync failed", {{"error_category", "network"}}, sometime};
    records[1] = {CrashReportLevel::error, "base URL rejected", {{"sentry.environment", "staging"}}, sometime};
    const standin::ReceivedEnvelope envelope =
        parseEnvelope(CrashReportEnvelope::forLogs(records, "production", "fedcba9876543210fedcba9876543210"));
    EXPECT_EQ(envelope.header.member("event_id"), nullptr);
    ASSERT_EQ(envelope.items.size(), 1u);
    EXPECT_EQ(envelope.items[0].header.member("item_count")->serialized(), "2");
    EXPECT_EQ(envelope.items[0].header.member("content_type")->serialized(),
              R"("application/vnd.sentry.items.log+json")");
    const JSONValue items = *envelope.payload("log")->member("items");
    EXPECT_EQ(items.element(0)->serialized(),
              R"({"timestamp":1714521601.5,"trace_id":"fedcba9876543210fedcba9876543210","level":"warn",)"
              R"("severity_number":13,"body":"display sync failed","attributes":{)"
              R"("error_category":{"value":"network","type":"string"},)"
              R"("sentry.environment":{"value":"production","type":"string"},)"
              R"("sentry.sdk.name":{"value":"outlayer.crashreport","type":"string"},)"
              R"("sentry.sdk.version":{"value":"1.0.0","type":"string"}}})");
    EXPECT_EQ(items.element(1)->valueAtDottedPath("level")->serialized(), R"("error")");
    EXPECT_EQ(items.element(1)->valueAtDottedPath("severity_number")->serialized(), "17");
    // A record's own attribute is not overwritten by the defaults.
    EXPECT_EQ(items.element(1)->member("attributes")->member("sentry.environment")->member("value")->serialized(),
              R"("staging")");
}

TEST(CrashReportEnvelope, StampingAddsDSNAndSendingTimeAndKeepsTheItems) {
    const std::string stored = CrashReportEnvelope::forEvent(fullEvent(), "production");
    const auto dsn = CrashReportDSN::parse("https://abc123:old@example.com/42");
    ASSERT_TRUE(dsn);
    const auto stamped = CrashReportEnvelope::stamped(stored, *dsn, sometime);
    ASSERT_TRUE(stamped);
    const standin::ReceivedEnvelope envelope = parseEnvelope(*stamped);
    EXPECT_EQ(envelope.header.member("dsn")->serialized(), R"("https://abc123@example.com/42")");
    EXPECT_EQ(InternetDateTime::parsePrecise(*envelope.header.member("sent_at")->stringValue()), sometime);
    EXPECT_EQ(envelope.header.member("event_id")->serialized(), R"("0123456789abcdef0123456789abcdef")");
    EXPECT_EQ(stamped->substr(stamped->find('\n')), stored.substr(stored.find('\n')));

    for (const char* broken : {"", "no newline", "[1]\n{}\n", "{\n"}) {
        EXPECT_FALSE(CrashReportEnvelope::stamped(broken, *dsn, sometime)) << broken;
    }
}

}  // namespace
}  // namespace outlayer

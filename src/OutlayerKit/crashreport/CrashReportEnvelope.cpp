/*
 * Turns events and structured log records into newline-separated envelope text for the crash
 * report service. `eventPayload` and `logPayload` build JSON values, using private helpers for
 * exceptions, stack traces, breadcrumbs and images. `forEvent` and `forLogs` put an envelope
 * header line in front and add the payload through `appendItem`, which records each item's byte
 * length. Envelopes are built without a destination or a send time; `stamped` later rewrites only
 * the first line to add both, leaving the items untouched.
 */
#include "OutlayerKit/crashreport/CrashReportEnvelope.h"

#include "OutlayerKit/crashreport/FatalSignalMarker.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/storage/InternetDateTime.h"


namespace outlayer::CrashReportEnvelope {

namespace {

// Produces lower-case hex without leading zeros, built from the lowest nibble up; the do-while
// makes zero "0x0", and 6699 becomes "0x1a2b".
std::string addressText(std::uint64_t address) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[address & 0x0f]);
        address >>= 4;
    } while (address != 0);
    return "0x" + text;
}

JSONValue sdkJSON() { return JSONObject{{"name", std::string(sdkName)}, {"version", std::string(sdkVersion)}}; }

JSONValue stackTraceJSON(const CrashReportStackTrace& trace) {
    JSONValue::Array frames;
    // Frames keep the trace's order, and each carries only its address.
    for (const std::uint64_t address : trace.instructionAddresses) {
        frames.push_back(JSONObject{{"instruction_addr", addressText(address)}});
    }
    return JSONObject{{"frames", std::move(frames)}};
}

JSONValue exceptionJSON(const CrashReportException& exception) {
    JSONObject object{{"type", exception.type}};
    if (exception.value) {
        object.set("value", *exception.value);
    }
    // Signal details live inside the mechanism, so a signal number on an exception without a
    // mechanism is not written.
    if (exception.mechanism) {
        JSONObject mechanism{{"type", *exception.mechanism}, {"handled", exception.handled}};
        if (exception.signalNumber) {
            mechanism.set("meta", JSONObject{{"signal", JSONObject{{"number", *exception.signalNumber},
                                                                   {"name", FatalSignalMarker::signalName(*exception.signalNumber)}}}});
        }
        object.set("mechanism", std::move(mechanism));
    }
    if (exception.stackTrace) {
        object.set("stacktrace", stackTraceJSON(*exception.stackTrace));
    }
    return object;
}

JSONValue breadcrumbJSON(const CrashReportBreadcrumb& breadcrumb) {
    JSONObject object;
    if (breadcrumb.timestamp) {
        object.set("timestamp", epochSeconds(*breadcrumb.timestamp));
    }
    object.set("level", std::string(crashReportLevelName(breadcrumb.level)));
    object.set("category", breadcrumb.category);
    if (breadcrumb.type) {
        object.set("type", *breadcrumb.type);
    }
    if (breadcrumb.message) {
        object.set("message", *breadcrumb.message);
    }
    if (breadcrumb.data) {
        object.set("data", crashReportMapJSON(*breadcrumb.data));
    }
    return object;
}

JSONValue imageJSON(const CrashReportImage& image) {
    JSONObject object{{"type", "elf"},
                      {"code_file", image.codeFile},
                      {"image_addr", addressText(image.address)},
                      {"image_size", image.size}};
    // Both keys are left out without a build id; debug_id comes from debugID, which is empty when
    // the code id has fewer than 32 leading hex digits.
    if (!image.codeID.empty()) {
        object.set("code_id", image.codeID);
        object.set("debug_id", image.debugID());
    }
    return object;
}

// Copies every pair into a JSON object; it is used for tags, whose values are plain strings.
template <typename Map>
JSONValue textMapJSON(const Map& map) {
    JSONObject object;
    for (const auto& [key, value] : map) {
        object.set(key, value);
    }
    return object;
}

// The item header line and payload line of one item.
void appendItem(std::string& envelope, JSONObject header, const JSONValue& payload) {
    // The payload is serialized first so that its byte count can go into the item header, which is
    // taken by value so "length" can be added to it. The header line and the payload line each end
    // with a newline.
    std::string body;
    serializeJSON(payload, body);
    header.set("length", body.size());
    serializeJSON(JSONValue(std::move(header)), envelope);
    envelope.push_back('\n');
    envelope += body;
    envelope.push_back('\n');
}

std::string_view logLevelName(CrashReportLevel level) {
    // Log records spell the warning level "warn"; every other level keeps its event name.
    return level == CrashReportLevel::warning ? "warn" : crashReportLevelName(level);
}

int severityNumber(CrashReportLevel level) {
    switch (level) {
        case CrashReportLevel::info: return 9;
        case CrashReportLevel::warning: return 13;
        case CrashReportLevel::error: return 17;
        case CrashReportLevel::fatal: return 21;
    }
    // Reached only for a value outside the four enumerators, and it falls back to the info number.
    return 9;
}

}  // namespace

std::string clientName() { return std::string(sdkName) + "/" + std::string(sdkVersion); }

double epochSeconds(std::chrono::system_clock::time_point time) {
    // The time is truncated to whole microseconds and then divided, so 1.5 seconds after the epoch
    // gives 1.5.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return static_cast<double>(micros) / 1e6;
}

JSONValue eventPayload(const CrashReportEvent& event, std::string_view environment) {
    JSONObject object{{"event_id", event.eventID}};
    if (event.timestamp) {
        object.set("timestamp", epochSeconds(*event.timestamp));
    }
    object.set("platform", "native");
    object.set("level", std::string(crashReportLevelName(event.level)));
    object.set("environment", std::string(environment));
    object.set("sdk", sdkJSON());
    if (event.message) {
        object.set("message", JSONObject{{"formatted", *event.message}});
    }
    if (!event.exceptions.empty()) {
        JSONValue::Array values;
        for (const CrashReportException& exception : event.exceptions) {
            values.push_back(exceptionJSON(exception));
        }
        object.set("exception", JSONObject{{"values", std::move(values)}});
    }
    if (event.stackTrace) {
        // The capturing thread's stack is sent as the only thread, marked current.
        object.set("threads", JSONObject{{"values", JSONValue::Array{JSONObject{
                                                        {"current", true}, {"stacktrace", stackTraceJSON(*event.stackTrace)}}}}});
    }
    if (!event.tags.empty()) {
        object.set("tags", textMapJSON(event.tags));
    }
    if (!event.extra.empty()) {
        object.set("extra", crashReportMapJSON(event.extra));
    }
    // Each optional section is written only when non-empty or present, so an event with nothing
    // but an id keeps a small payload.
    if (!event.breadcrumbs.empty()) {
        JSONValue::Array values;
        for (const CrashReportBreadcrumb& breadcrumb : event.breadcrumbs) {
            values.push_back(breadcrumbJSON(breadcrumb));
        }
        object.set("breadcrumbs", JSONObject{{"values", std::move(values)}});
    }
    if (!event.contexts.empty()) {
        JSONObject contexts;
        for (const auto& [name, context] : event.contexts) {
            contexts.set(name, crashReportMapJSON(context));
        }
        object.set("contexts", std::move(contexts));
    }
    if (event.user) {
        object.set("user", crashReportMapJSON(*event.user));
    }
    if (event.request) {
        object.set("request", crashReportMapJSON(*event.request));
    }
    if (!event.fingerprint.empty()) {
        object.set("fingerprint", JSONValue::Array(event.fingerprint.begin(), event.fingerprint.end()));
    }
    if (!event.images.empty()) {
        JSONValue::Array images;
        for (const CrashReportImage& image : event.images) {
            images.push_back(imageJSON(image));
        }
        object.set("debug_meta", JSONObject{{"images", std::move(images)}});
    }
    return object;
}

JSONValue logPayload(const CrashReportLogRecord& record, std::string_view environment, std::string_view traceID) {
    JSONObject attributes;
    for (const auto& [key, attribute] : record.attributes) {
        attributes.set(key, attribute.json());
    }
    // Defaults fill in only the keys the record did not set itself, so a record's own
    // "sentry.environment" wins over the environment argument.
    const std::pair<const char*, std::string> defaults[] = {{"sentry.environment", std::string(environment)},
                                                            {"sentry.sdk.name", std::string(sdkName)},
                                                            {"sentry.sdk.version", std::string(sdkVersion)}};
    for (const auto& [key, value] : defaults) {
        if (!attributes.get(key)) {
            attributes.set(key, CrashReportAttribute(value).json());
        }
    }
    JSONObject object;
    if (record.timestamp) {
        object.set("timestamp", epochSeconds(*record.timestamp));
    }
    // Every record in a batch carries the same trace id passed in by the caller.
    object.set("trace_id", std::string(traceID));
    object.set("level", std::string(logLevelName(record.level)));
    object.set("severity_number", severityNumber(record.level));
    object.set("body", record.body);
    object.set("attributes", std::move(attributes));
    return object;
}

std::string forEvent(const CrashReportEvent& event, std::string_view environment) {
    std::string envelope;
    // The envelope header holds the event id and the SDK but no DSN or send time; `stamped` adds
    // those when the envelope is sent.
    serializeJSON(JSONObject{{"event_id", event.eventID}, {"sdk", sdkJSON()}}, envelope);
    envelope.push_back('\n');
    appendItem(envelope, JSONObject{{"type", "event"}, {"content_type", "application/json"}},
               eventPayload(event, environment));
    return envelope;
}

std::string forLogs(const std::vector<CrashReportLogRecord>& records, std::string_view environment,
                    std::string_view traceID) {
    std::string envelope;
    // A log envelope's header has no event id.
    serializeJSON(JSONObject{{"sdk", sdkJSON()}}, envelope);
    envelope.push_back('\n');
    JSONValue::Array items;
    for (const CrashReportLogRecord& record : records) {
        items.push_back(logPayload(record, environment, traceID));
    }
    // All records share one item whose item_count is the record count; an empty vector still
    // yields an item with count 0 and an empty "items".
    appendItem(envelope,
               JSONObject{{"type", "log"},
                          {"item_count", records.size()},
                          {"content_type", "application/vnd.sentry.items.log+json"}},
               JSONObject{{"items", std::move(items)}});
    return envelope;
}

std::optional<std::string> stamped(std::string_view envelope, const CrashReportDSN& dsn,
                                   std::chrono::system_clock::time_point sentAt) {
    // Only the first line is the header, and text without any newline is refused.
    const std::size_t lineEnd = envelope.find('\n');
    if (lineEnd == std::string_view::npos) {
        return std::nullopt;
    }
    JSONValue header;
    // A header that fails to parse gives nothing rather than letting the parse error escape.
    try {
        header = parseJSON(envelope.substr(0, lineEnd));
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
    JSONObject* object = header.objectValue();
    if (!object) {
        return std::nullopt;
    }
    object->set("dsn", dsn.text());
    object->set("sent_at", InternetDateTime::formatPrecise(sentAt));
    std::string result;
    serializeJSON(header, result);
    // The rest is appended from the newline on, so the separator and every item stay byte for byte
    // as stored.
    result.append(envelope.substr(lineEnd));
    return result;
}

}  // namespace outlayer::CrashReportEnvelope

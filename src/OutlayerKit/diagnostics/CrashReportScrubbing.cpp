/*
 * Scrubs crash-report events, breadcrumbs and log records before they are sent, passing their text
 * through SecretRedactor. scrubValue and scrubData recurse into each other over nested maps and
 * lists, carrying the nearest map key down to every leaf. The redactor therefore sees each text
 * together with the key it sits under. scrubEvent and scrubBreadcrumb share one breadcrumb rule:
 * network ones are dropped, and the rest have their message and data scrubbed. No state is kept
 * between calls.
 */
#include "OutlayerKit/diagnostics/CrashReportScrubbing.h"

#include "OutlayerTelemetryCore/SecretRedactor.h"

#include <map>
#include <type_traits>
#include <utility>
#include <variant>

namespace outlayer {

namespace {

bool isNetwork(const CrashReportBreadcrumb& breadcrumb) {
    return SecretRedactor::isNetworkBreadcrumb(breadcrumb.category, breadcrumb.type);
}

void scrubBreadcrumbContent(CrashReportBreadcrumb& breadcrumb) {
    if (breadcrumb.message) {
        breadcrumb.message = SecretRedactor::scrubText(*breadcrumb.message);
    }
    if (breadcrumb.data) {
        breadcrumb.data = scrubData(*breadcrumb.data);
    }
}

}  // namespace

CrashReportValue scrubValue(std::string_view key, const CrashReportValue& value) {
    return std::visit(
        [&](const auto& content) -> CrashReportValue {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return SecretRedactor::scrubAttribute(key, content);
            } else if constexpr (std::is_same_v<T, CrashReportValue::Map>) {
                return scrubData(content);
            } else if constexpr (std::is_same_v<T, CrashReportValue::List>) {
                // Elements have no key of their own, so each keeps the list's key; a list of maps
                // goes back through scrubData, where the inner keys take over.
                CrashReportValue::List list;
                list.reserve(content.size());
                for (const CrashReportValue& element : content) {
                    list.push_back(scrubValue(key, element));
                }
                return list;
            } else if constexpr (std::is_same_v<T, CrashReportValue::Other>) {
                // The description is scrubbed and returned as text, so the scrubbed value changes
                // type to string.
                return SecretRedactor::scrubAttribute(key, content.description);
            } else {
                // Numbers, flags and dates carry no free text.
                return content;
            }
        },
        value.storage());
}

CrashReportValue::Map scrubData(const CrashReportValue::Map& data) {
    CrashReportValue::Map scrubbed;
    for (const auto& [key, value] : data) {
        scrubbed.emplace(key, scrubValue(key, value));
    }
    return scrubbed;
}

CrashReportEvent scrubEvent(CrashReportEvent event) {
    for (std::string& entry : event.fingerprint) {
        entry = SecretRedactor::scrubText(entry);
    }
    if (event.message) {
        event.message = SecretRedactor::scrubText(*event.message);
    }
    for (CrashReportException& exception : event.exceptions) {
        if (exception.value) {
            exception.value = SecretRedactor::scrubText(*exception.value);
        }
    }
    for (auto& [key, value] : event.tags) {
        value = SecretRedactor::scrubAttribute(key, value);
    }
    event.extra = scrubData(event.extra);
    // Network breadcrumbs are removed first, so the loop below only scrubs the ones that will be
    // sent.
    std::erase_if(event.breadcrumbs, isNetwork);
    for (CrashReportBreadcrumb& breadcrumb : event.breadcrumbs) {
        scrubBreadcrumbContent(breadcrumb);
    }
    for (auto& [name, context] : event.contexts) {
        context = scrubData(context);
    }
    // User and request are removed whole rather than scrubbed.
    event.user.reset();
    event.request.reset();
    return event;
}

std::optional<CrashReportBreadcrumb> scrubBreadcrumb(CrashReportBreadcrumb breadcrumb) {
    if (isNetwork(breadcrumb)) {
        return std::nullopt;
    }
    scrubBreadcrumbContent(breadcrumb);
    return breadcrumb;
}

CrashReportLogRecord scrubLogRecord(CrashReportLogRecord record) {
    CrashReportAttributes kept;
    std::map<std::string, std::string> texts;
    std::map<std::string, CrashReportAttribute::TextList> lists;
    for (auto& [key, attribute] : record.attributes) {
        // User attributes are skipped before sorting, so they reach neither the redactor nor the
        // result.
        if (SecretRedactor::isUserAttribute(key)) {
            continue;
        }
        // Texts and text lists are moved out of the record's attributes; the moved-from entries
        // are never read, because record.attributes is replaced at the end.
        if (auto* text = std::get_if<std::string>(&attribute.storage())) {
            texts.emplace(key, std::move(*text));
        } else if (auto* list = std::get_if<CrashReportAttribute::TextList>(&attribute.storage())) {
            lists.emplace(key, std::move(*list));
        } else {
            kept.emplace(key, std::move(attribute));
        }
    }

    // The body and every plain text attribute go to the redactor in one call. Each text it returns
    // is stored under its key; kept holds only non-text attributes, so nothing is clobbered.
    SecretRedactor::ScrubbedLog scrubbed = SecretRedactor::scrubbedLog(record.body, texts);
    record.body = std::move(scrubbed.body);
    for (auto& [key, text] : scrubbed.attributes) {
        kept.insert_or_assign(key, CrashReportAttribute(std::move(text)));
    }
    // Lists do not join the body call; each element is scrubbed alone under the list's key.
    for (auto& [key, list] : lists) {
        for (std::string& element : list) {
            element = SecretRedactor::scrubAttribute(key, element);
        }
        kept.insert_or_assign(key, CrashReportAttribute(std::move(list)));
    }
    record.attributes = std::move(kept);
    return record;
}

}  // namespace outlayer

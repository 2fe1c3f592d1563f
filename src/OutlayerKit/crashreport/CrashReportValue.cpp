/*
 * Turns a crash-report value into JSON by visiting its variant. Dates become precise internet
 * date-time text, lists and maps recurse element by element, and `Other` becomes its description.
 * Maps go through `crashReportMapJSON`, which walks the `std::map` in key order, so an object's
 * members always come out sorted by key.
 */
#include "OutlayerKit/crashreport/CrashReportValue.h"

#include "OutlayerKit/storage/InternetDateTime.h"

namespace outlayer {

JSONValue CrashReportValue::json() const {
    return std::visit(
        [](const auto& value) -> JSONValue {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Date>) {
                return JSONValue(InternetDateTime::formatPrecise(value));
            } else if constexpr (std::is_same_v<T, List>) {
                JSONValue::Array elements;
                elements.reserve(value.size());
                for (const CrashReportValue& element : value) {
                    elements.push_back(element.json());
                }
                return JSONValue(std::move(elements));
            } else if constexpr (std::is_same_v<T, Map>) {
                return crashReportMapJSON(value);
            } else if constexpr (std::is_same_v<T, Other>) {
                return JSONValue(value.description);
            } else {
                // Only text, `std::int64_t`, `double` and `bool` reach this branch, and each goes
                // straight into a `JSONValue`.
                return JSONValue(value);
            }
        },
        storage_);
}

JSONValue crashReportMapJSON(const CrashReportValue::Map& map) {
    JSONObject object;
    for (const auto& [key, value] : map) {
        object.set(key, value.json());
    }
    return JSONValue(std::move(object));
}

}  // namespace outlayer

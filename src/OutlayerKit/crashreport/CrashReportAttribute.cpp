#include "OutlayerKit/crashreport/CrashReportAttribute.h"

namespace outlayer {

JSONValue CrashReportAttribute::json() const {
    const auto typed = [](JSONValue value, const char* type) {
        return JSONValue(JSONObject{{"value", std::move(value)}, {"type", type}});
    };
    return std::visit(
        [&](const auto& value) -> JSONValue {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return typed(value, "string");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return typed(value, "integer");
            } else if constexpr (std::is_same_v<T, double>) {
                return typed(value, "double");
            } else if constexpr (std::is_same_v<T, bool>) {
                return typed(value, "boolean");
            } else {
                JSONValue::Array texts(value.begin(), value.end());
                return typed(JSONValue(std::move(texts)), "array");
            }
        },
        storage_);
}

}  // namespace outlayer

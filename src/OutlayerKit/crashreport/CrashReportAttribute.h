#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace outlayer {

// One attribute of a structured log record or of the scope: text, a whole number, a floating-point
// number, a Boolean or a list of texts.
class CrashReportAttribute {
public:
    using TextList = std::vector<std::string>;
    using Storage = std::variant<std::string, std::int64_t, double, bool, TextList>;

    CrashReportAttribute() : storage_(std::string()) {}
    CrashReportAttribute(std::string text) : storage_(std::move(text)) {}
    CrashReportAttribute(std::string_view text) : storage_(std::string(text)) {}
    CrashReportAttribute(const char* text) : storage_(std::string(text)) {}
    CrashReportAttribute(bool flag) : storage_(flag) {}
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    CrashReportAttribute(T number) : storage_(static_cast<std::int64_t>(number)) {}
    template <std::floating_point T>
    CrashReportAttribute(T number) : storage_(static_cast<double>(number)) {}
    CrashReportAttribute(TextList texts) : storage_(std::move(texts)) {}
    CrashReportAttribute(const void*) = delete;

    const Storage& storage() const noexcept { return storage_; }
    Storage& storage() noexcept { return storage_; }

    template <typename T>
    const T* get() const noexcept {
        return std::get_if<T>(&storage_);
    }

    // The wire form: {"value": ..., "type": "string" | "integer" | "double" | "boolean" | "array"}.
    JSONValue json() const;

    friend bool operator==(const CrashReportAttribute&, const CrashReportAttribute&) = default;

private:
    Storage storage_;
};

using CrashReportAttributes = std::map<std::string, CrashReportAttribute>;

}  // namespace outlayer

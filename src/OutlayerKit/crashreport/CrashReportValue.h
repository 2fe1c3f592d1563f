#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace outlayer {

// A loosely typed value of an event's extra map, a breadcrumb's data or a context: text, a whole
// number, a floating-point number, a Boolean, a date, a list, a map, or a value the client can only
// describe in words.
class CrashReportValue {
public:
    using List = std::vector<CrashReportValue>;
    // Keys in order, so that what is sent does not depend on insertion order.
    using Map = std::map<std::string, CrashReportValue>;
    using Date = std::chrono::system_clock::time_point;
    // A value of some other kind, carried as its text description.
    struct Other {
        std::string description;
        friend bool operator==(const Other&, const Other&) = default;
    };
    using Storage = std::variant<std::string, std::int64_t, double, bool, Date, List, Map, Other>;

    CrashReportValue() : storage_(std::string()) {}
    CrashReportValue(std::string text) : storage_(std::move(text)) {}
    CrashReportValue(std::string_view text) : storage_(std::string(text)) {}
    CrashReportValue(const char* text) : storage_(std::string(text)) {}
    CrashReportValue(bool flag) : storage_(flag) {}
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    CrashReportValue(T number) : storage_(static_cast<std::int64_t>(number)) {}
    template <std::floating_point T>
    CrashReportValue(T number) : storage_(static_cast<double>(number)) {}
    CrashReportValue(Date date) : storage_(date) {}
    CrashReportValue(List list) : storage_(std::move(list)) {}
    CrashReportValue(Map map) : storage_(std::move(map)) {}
    CrashReportValue(Other other) : storage_(std::move(other)) {}
    // A pointer other than a C string would silently become a flag.
    CrashReportValue(const void*) = delete;

    const Storage& storage() const noexcept { return storage_; }
    Storage& storage() noexcept { return storage_; }

    // The value when it is of that kind, else null.
    template <typename T>
    const T* get() const noexcept {
        return std::get_if<T>(&storage_);
    }
    template <typename T>
    T* get() noexcept {
        return std::get_if<T>(&storage_);
    }

    // As JSON: a date as an RFC 3339 text in UTC, another kind as its description.
    JSONValue json() const;

    friend bool operator==(const CrashReportValue&, const CrashReportValue&) = default;

private:
    Storage storage_;
};

// A map of values as a JSON object, keys in order.
JSONValue crashReportMapJSON(const CrashReportValue::Map& map);

}  // namespace outlayer

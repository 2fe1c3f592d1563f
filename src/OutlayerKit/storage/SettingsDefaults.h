#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace outlayer {

// Bytes kept under a settings key, a kind of its own so that they never read as text.
struct SettingsData {
    std::string bytes;
    friend bool operator==(const SettingsData&, const SettingsData&) = default;
};

using SettingsDate = std::chrono::system_clock::time_point;

// A value under a settings key: text, bytes, flag, date or number. Each reads back only as its own
// kind: a flag is not the text "true", a date is not a number.
using SettingsValue = std::variant<std::string, SettingsData, bool, SettingsDate, double>;

// The key-value store under the settings. Implementations keep values of every kind under text keys;
// the typed readers below are built on `object`, so that a value of another kind reads as none (or
// false) in every implementation alike.
class SettingsDefaults {
public:
    virtual ~SettingsDefaults() = default;

    // The value stored under the key, of any kind, or nothing.
    virtual std::optional<SettingsValue> object(std::string_view key) const = 0;
    // Stores the value; nothing removes the key.
    virtual void set(std::string_view key, std::optional<SettingsValue> value) = 0;

    // The text stored under the key, or nothing.
    std::optional<std::string> string(std::string_view key) const;
    // The bytes stored under the key, or nothing.
    std::optional<std::string> data(std::string_view key) const;
    // The flag stored under the key; false when there is none.
    bool boolean(std::string_view key) const;
    void setBoolean(std::string_view key, bool flag) { set(key, SettingsValue(flag)); }
    void removeObject(std::string_view key) { set(key, std::nullopt); }
};

}  // namespace outlayer

#include "OutlayerKit/storage/SettingsDefaults.h"

namespace outlayer {

std::optional<std::string> SettingsDefaults::string(std::string_view key) const {
    std::optional<SettingsValue> value = object(key);
    if (value) {
        if (std::string* text = std::get_if<std::string>(&*value)) {
            return std::move(*text);
        }
    }
    return std::nullopt;
}

std::optional<std::string> SettingsDefaults::data(std::string_view key) const {
    std::optional<SettingsValue> value = object(key);
    if (value) {
        if (SettingsData* bytes = std::get_if<SettingsData>(&*value)) {
            return std::move(bytes->bytes);
        }
    }
    return std::nullopt;
}

bool SettingsDefaults::boolean(std::string_view key) const {
    const std::optional<SettingsValue> value = object(key);
    const bool* flag = value ? std::get_if<bool>(&*value) : nullptr;
    return flag != nullptr && *flag;
}

}  // namespace outlayer

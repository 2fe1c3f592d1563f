#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// The account's display preferences.
struct Preferences {
    // A locale identifier such as "en-US"; an empty text is present, not absent.
    std::optional<std::string> displayLocale{};
    std::optional<std::string> primaryCurrency{};
    // The service's word for how the primary currency was chosen.
    std::optional<std::string> primaryCurrencySource{};
    // In the order sent; may be empty, but the member must be there.
    std::vector<std::string> supportedDisplayLocales{};

    static Preferences decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

}  // namespace outlayer

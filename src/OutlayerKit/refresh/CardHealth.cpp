#include "OutlayerKit/refresh/CardHealth.h"

#include <algorithm>
#include <array>
#include <utility>

namespace outlayer {

namespace {

constexpr std::array<std::pair<CardHealth::Value, std::string_view>, 4> healthNames = {{
    {CardHealth::healthy, "healthy"},
    {CardHealth::failed, "failed"},
    {CardHealth::reauth, "reauth"},
    {CardHealth::unknown, "unknown"},
}};

constexpr std::array<std::pair<std::string_view, CardHealth::Value>, 7> statusHealth = {{
    {"success", CardHealth::healthy},
    {"skipped", CardHealth::healthy},
    {"cancelled", CardHealth::healthy},
    {"failed", CardHealth::failed},
    {"rate_limited", CardHealth::failed},
    {"forward_cap_exceeded", CardHealth::failed},
    {"reauth_required", CardHealth::reauth},
}};

}  // namespace

CardHealth CardHealth::fromStatus(const std::optional<std::string>& status) noexcept {
    if (status) {
        for (const auto& [text, health] : statusHealth) {
            if (text == *status) {
                return health;
            }
        }
    }
    return unknown;
}

std::optional<CardHealth> CardHealth::fromRawValue(std::string_view rawValue) noexcept {
    for (const auto& [health, name] : healthNames) {
        if (name == rawValue) {
            return CardHealth(health);
        }
    }
    return std::nullopt;
}

std::string_view CardHealth::rawValue() const noexcept {
    for (const auto& [health, name] : healthNames) {
        if (health == value_) {
            return name;
        }
    }
    return {};
}

bool CardHealth::anyNeedsAttention(const std::vector<ProviderInfo>& providers) noexcept {
    return std::any_of(providers.begin(), providers.end(), [](const ProviderInfo& provider) {
        return provider.enabled && provider.lastStatus && fromStatus(provider.lastStatus).needsAttention();
    });
}

}  // namespace outlayer

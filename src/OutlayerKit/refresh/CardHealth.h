#pragma once

#include "OutlayerKit/wire/ProviderInfo.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// The health of a provider card, read from the status text the service or a run reports.
class CardHealth {
public:
    enum Value : unsigned char { healthy, failed, reauth, unknown };

    constexpr CardHealth(Value value) noexcept : value_(value) {}  // NOLINT: a case is a health

    // "success", "skipped", "cancelled" are healthy; "failed", "rate_limited",
    // "forward_cap_exceeded" failed; "reauth_required" reauth; anything else, or none, unknown.
    // Exact text: no trimming, no case folding.
    static CardHealth fromStatus(const std::optional<std::string>& status) noexcept;
    // The case whose name is exactly `rawValue`.
    static std::optional<CardHealth> fromRawValue(std::string_view rawValue) noexcept;

    constexpr Value value() const noexcept { return value_; }
    // The case name.
    std::string_view rawValue() const noexcept;
    constexpr bool needsAttention() const noexcept { return value_ == failed || value_ == reauth; }

    // Whether an enabled provider's last status needs attention; disabled providers and providers
    // without a status never count.
    static bool anyNeedsAttention(const std::vector<ProviderInfo>& providers) noexcept;

    friend constexpr bool operator==(CardHealth, CardHealth) noexcept = default;

private:
    Value value_;
};

}  // namespace outlayer

template <>
struct std::hash<outlayer::CardHealth> {
    std::size_t operator()(outlayer::CardHealth health) const noexcept {
        return std::hash<std::string_view>{}(health.rawValue());
    }
};

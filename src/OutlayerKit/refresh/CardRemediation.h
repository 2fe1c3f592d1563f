#pragma once

#include "OutlayerKit/refresh/CardHealth.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// What the user should do about a card in trouble, with its sentence.
class CardRemediation {
public:
    enum Value : unsigned char { none, reconnect, fixCredentials, openSettings, retry, reportBug };

    constexpr CardRemediation(Value value) noexcept : value_(value) {}  // NOLINT: a case is a remediation

    static std::optional<CardRemediation> fromRawValue(std::string_view rawValue) noexcept;

    constexpr Value value() const noexcept { return value_; }
    // The case name.
    std::string_view rawValue() const noexcept;
    // The sentence for the user; none for `none`.
    std::optional<std::string_view> text() const noexcept;

    friend constexpr bool operator==(CardRemediation, CardRemediation) noexcept = default;

private:
    Value value_;
};

// Reads a provider's last error code and status into what the user should do.
namespace ProviderFaultHint {

// A known hint decides ("reauth_required", "auth", "config", "rate_limit", "transient",
// "unsupported", "schema", "internal"); otherwise the status's health does.
CardRemediation remediation(const std::optional<std::string>& hint, const std::optional<std::string>& status) noexcept;

// One sentence about the provider's last failed HTTP status: rejected credentials (401, 403),
// rate limiting (429), a service error (500 and up); none for any other status.
std::optional<std::string> httpStatusText(std::optional<std::int64_t> status);

}  // namespace ProviderFaultHint

}  // namespace outlayer

template <>
struct std::hash<outlayer::CardRemediation> {
    std::size_t operator()(outlayer::CardRemediation remediation) const noexcept {
        return std::hash<std::string_view>{}(remediation.rawValue());
    }
};

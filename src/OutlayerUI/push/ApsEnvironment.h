#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// The push world the running build belongs to; sent with the device registration.
enum class ApsEnvironment : unsigned char { development, production };

inline constexpr std::array<ApsEnvironment, 2> allApsEnvironments = {ApsEnvironment::development,
                                                                     ApsEnvironment::production};

// "development" or "production".
std::string_view rawValue(ApsEnvironment environment) noexcept;
// Exactly one of the raw values; none for any other text.
std::optional<ApsEnvironment> apsEnvironment(std::string_view rawValue) noexcept;
// The build's push-environment entitlement; none without one or for an unexpected value, and then the
// build's push world cannot be told and no device is registered.
std::optional<ApsEnvironment> apsEnvironmentFromEntitlement(const std::optional<std::string>& entitlement) noexcept;

}  // namespace outlayer

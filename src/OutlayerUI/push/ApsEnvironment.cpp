/*
 * Maps the push environment to and from its raw text, so an entitlement string read from the build
 * becomes a typed environment, or none when it is absent or matches neither value.
 */
#include "OutlayerUI/push/ApsEnvironment.h"

namespace outlayer {

std::string_view rawValue(ApsEnvironment environment) noexcept {
    // Any value other than development reads as production, which covers both enumerators.
    return environment == ApsEnvironment::development ? "development" : "production";
}

std::optional<ApsEnvironment> apsEnvironment(std::string_view rawValue) noexcept {
    for (const ApsEnvironment environment : allApsEnvironments) {
        // The comparison is exact and case-sensitive, so "Production" or text with padding matches
        // nothing.
        if (outlayer::rawValue(environment) == rawValue) {
            return environment;
        }
    }
    return std::nullopt;
}

std::optional<ApsEnvironment> apsEnvironmentFromEntitlement(const std::optional<std::string>& entitlement) noexcept {
    if (!entitlement) {
        return std::nullopt;
    }
    return apsEnvironment(*entitlement);
}

}  // namespace outlayer

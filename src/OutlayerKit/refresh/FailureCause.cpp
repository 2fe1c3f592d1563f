#include "OutlayerKit/refresh/FailureCause.h"

#include <array>
#include <utility>

namespace outlayer {

namespace {

constexpr std::array<std::pair<RefreshStep, std::string_view>, 3> stepNames = {{
    {RefreshStep::vault, "vault"},
    {RefreshStep::createRun, "createRun"},
    {RefreshStep::finalizeRun, "finalizeRun"},
}};

}  // namespace

std::string_view rawValue(RefreshStep step) noexcept {
    for (const auto& [candidate, name] : stepNames) {
        if (candidate == step) {
            return name;
        }
    }
    return {};
}

std::optional<RefreshStep> refreshStep(std::string_view text) noexcept {
    for (const auto& [step, name] : stepNames) {
        if (name == text) {
            return step;
        }
    }
    return std::nullopt;
}

}  // namespace outlayer

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// Lets each rejected base URL be reported once while it lasts. Kept by the application state,
// mutated on the main thread only.
struct BaseURLRejectionGate {
    // The key (the rejected base-URL text) last let through; none at first.
    std::optional<std::string> reported;

    // False when `key` is the one last let through; otherwise records it and returns true. So a
    // different URL is reported at once, and an earlier one again after another came between.
    bool shouldReport(std::string_view key);
    // When a base URL is accepted.
    void reset() { reported.reset(); }

    friend bool operator==(const BaseURLRejectionGate&, const BaseURLRejectionGate&) = default;
};

}  // namespace outlayer

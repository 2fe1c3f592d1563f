/*
 * Gives the diagnostic enums their string names and implements ErrorClassification's
 * copy-and-adjust escalation, its grouping fingerprint and its flattened tag map. Both the
 * fingerprint order and the tag names come from rawValue. Changing a raw name therefore changes
 * both the sent tags and how events group.
 */
#include "OutlayerKit/diagnostics/ErrorClassification.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace outlayer {

std::string_view rawValue(DiagnosticLevel level) noexcept {
    switch (level) {
        case DiagnosticLevel::info: return "info";
        case DiagnosticLevel::warning: return "warning";
        case DiagnosticLevel::error: return "error";
    }
    // Reached only for a value outside the enum; each rawValue falls back to a fixed name rather
    // than returning nothing.
    return "error";
}

std::string_view rawValue(Suppression suppression) noexcept {
    switch (suppression) {
        case Suppression::none: return "none";
        case Suppression::userState: return "userState";
        case Suppression::transient: return "transient";
        case Suppression::connectivity: return "connectivity";
        case Suppression::expected: return "expected";
    }
    return "none";
}

std::string_view rawValue(FingerprintTag tag) noexcept {
    switch (tag) {
        case FingerprintTag::status: return "status";
        case FingerprintTag::method: return "method";
        case FingerprintTag::refreshStep: return "refresh_step";
        case FingerprintTag::decodeKind: return "decode_kind";
        case FingerprintTag::errorType: return "error_type";
        case FingerprintTag::networkKind: return "network_kind";
    }
    return "status";
}

ErrorClassification::ErrorClassification(std::string label, std::string category, DiagnosticLevel initialLevel,
                                         Suppression initialSuppression, ExtraTags initialExtraTags,
                                         DetailTags initialDetailTags)
    : level(initialLevel),
      extraTags(std::move(initialExtraTags)),
      detailTags(std::move(initialDetailTags)),
      suppression(initialSuppression),
      label_(std::move(label)),
      category_(std::move(category)) {}

ErrorClassification ErrorClassification::escalated(int consecutiveFailures) const {
    ErrorClassification copy = escalated();
    char digits[16];
    // Sixteen characters hold any 32-bit int with its sign, so to_chars cannot run short;
    // escalated(3) sets "consecutive_failures" to "3".
    const auto end = std::to_chars(digits, digits + sizeof digits, consecutiveFailures).ptr;
    copy.detailTags.insert_or_assign("consecutive_failures", std::string(digits, end));
    return copy;
}

ErrorClassification ErrorClassification::escalated() const {
    ErrorClassification copy = *this;
    copy.level = DiagnosticLevel::error;
    copy.suppression = Suppression::none;
    return copy;
}

std::vector<std::string> ErrorClassification::fingerprint(std::string_view operation) const {
    std::vector<std::pair<std::string_view, const std::string*>> byName;
    for (const auto& [tag, value] : extraTags) {
        byName.emplace_back(rawValue(tag), &value);
    }
    // The map orders tags by enum value, so they are re-sorted by raw name. With status "500" and
    // method "GET", the fingerprint is label, operation, "GET", "500".
    std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> parts{label_, std::string(operation)};
    for (const auto& [name, value] : byName) {
        parts.push_back(*value);
    }
    return parts;
}

std::map<std::string, std::string> ErrorClassification::tags() const {
    std::map<std::string, std::string> flat;
    for (const auto& [tag, value] : extraTags) {
        flat.insert_or_assign(std::string(rawValue(tag)), value);
    }
    // Detail tags are written second, so insert_or_assign lets them overwrite an extra tag under
    // the same raw name.
    for (const auto& [name, value] : detailTags) {
        flat.insert_or_assign(name, value);
    }
    return flat;
}

}  // namespace outlayer

#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// How severe a reported failure is, in rising order.
enum class DiagnosticLevel : unsigned char { info, warning, error };

// Why a failure is not reported; only `none` lets an error event through.
enum class Suppression : unsigned char {
    none,          // report it
    userState,     // the user's own setup: wrong key or vault password, locked keyring
    transient,     // likely to pass by itself: gateway errors, unattributable network failures, ...
    connectivity,  // the computer is offline or the service cannot be reached
    expected,      // a normal outcome: rate limit, revision conflict, a refresh already running
};

inline constexpr std::array<Suppression, 5> allSuppressions = {
    Suppression::none, Suppression::userState, Suppression::transient, Suppression::connectivity,
    Suppression::expected};

// The tags that take part in grouping events, in declaration order.
enum class FingerprintTag : unsigned char { status, method, refreshStep, decodeKind, errorType, networkKind };

inline constexpr std::array<FingerprintTag, 6> allFingerprintTags = {
    FingerprintTag::status,    FingerprintTag::method,    FingerprintTag::refreshStep,
    FingerprintTag::decodeKind, FingerprintTag::errorType, FingerprintTag::networkKind};

// "info", "warning", "error".
std::string_view rawValue(DiagnosticLevel level) noexcept;
// "none", "userState", "transient", "connectivity", "expected".
std::string_view rawValue(Suppression suppression) noexcept;
// "status", "method", "refresh_step", "decode_kind", "error_type", "network_kind".
std::string_view rawValue(FingerprintTag tag) noexcept;

// The classified form of a failure: what it is (label, category), how loud, how events of it are
// grouped, and whether it is worth a report at all. The label and category are fixed when it is
// made; the rest may be adjusted (escalation, step tags).
class ErrorClassification {
public:
    using ExtraTags = std::map<FingerprintTag, std::string>;
    using DetailTags = std::map<std::string, std::string>;

    ErrorClassification(std::string label, std::string category, DiagnosticLevel initialLevel,
                        Suppression initialSuppression, ExtraTags initialExtraTags = {},
                        DetailTags initialDetailTags = {});

    // The error's type and case, such as "APIError.invalidKey"; the event's message.
    const std::string& label() const noexcept { return label_; }
    // Short snake_case category, such as "invalid_key"; the "error_category" tag.
    const std::string& category() const noexcept { return category_; }

    DiagnosticLevel level;
    // Tags that are also part of the fingerprint.
    ExtraTags extraTags;
    // Tags that are sent but take no part in grouping.
    DetailTags detailTags;
    Suppression suppression;

    bool isReportable() const noexcept { return suppression == Suppression::none; }

    // A copy at level error, not suppressed, with the detail tag "consecutive_failures" set to the
    // count; label, category and extra tags unchanged.
    ErrorClassification escalated(int consecutiveFailures) const;
    // The same without the count tag.
    ErrorClassification escalated() const;

    // The grouping key of an event: the label, the operation, then the extra tags' values ordered by
    // the tags' raw names.
    std::vector<std::string> fingerprint(std::string_view operation) const;

    // Every tag, flat: the extra tags under their raw names, then the detail tags (which win when a
    // name is taken twice).
    std::map<std::string, std::string> tags() const;

    friend bool operator==(const ErrorClassification&, const ErrorClassification&) = default;

private:
    std::string label_;
    std::string category_;
};

}  // namespace outlayer

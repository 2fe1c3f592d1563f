#include "OutlayerKit/refresh/CardRemediation.h"

#include "OutlayerKit/text/Decimal.h"

#include <array>

namespace outlayer {

namespace {

struct RemediationText {
    CardRemediation::Value value;
    std::string_view name;
    std::string_view sentence;
};

constexpr std::array<RemediationText, 6> remediations = {{
    {CardRemediation::none, "none", {}},
    {CardRemediation::reconnect, "reconnect", "Reconnect this service in the web app."},
    {CardRemediation::fixCredentials, "fixCredentials", "Check this service's credentials in the web app."},
    {CardRemediation::openSettings, "openSettings", "Review this card's settings in the web app."},
    {CardRemediation::retry, "retry", "Try Refresh again."},
    {CardRemediation::reportBug, "reportBug", "Report a bug if this keeps happening."},
}};

constexpr std::array<std::pair<std::string_view, CardRemediation::Value>, 8> hintRemediations = {{
    {"reauth_required", CardRemediation::reconnect},
    {"auth", CardRemediation::fixCredentials},
    {"config", CardRemediation::openSettings},
    {"rate_limit", CardRemediation::retry},
    {"transient", CardRemediation::retry},
    {"unsupported", CardRemediation::none},
    {"schema", CardRemediation::reportBug},
    {"internal", CardRemediation::reportBug},
}};

const RemediationText& entry(CardRemediation::Value value) noexcept {
    for (const RemediationText& candidate : remediations) {
        if (candidate.value == value) {
            return candidate;
        }
    }
    return remediations[0];
}

}  // namespace

std::optional<CardRemediation> CardRemediation::fromRawValue(std::string_view rawValue) noexcept {
    for (const RemediationText& candidate : remediations) {
        if (candidate.name == rawValue) {
            return CardRemediation(candidate.value);
        }
    }
    return std::nullopt;
}

std::string_view CardRemediation::rawValue() const noexcept { return entry(value_).name; }

std::optional<std::string_view> CardRemediation::text() const noexcept {
    if (value_ == none) {
        return std::nullopt;
    }
    return entry(value_).sentence;
}

namespace ProviderFaultHint {

CardRemediation remediation(const std::optional<std::string>& hint, const std::optional<std::string>& status) noexcept {
    if (hint) {
        for (const auto& [text, chosen] : hintRemediations) {
            if (text == *hint) {
                return chosen;
            }
        }
    }
    switch (CardHealth::fromStatus(status).value()) {
        case CardHealth::failed: return CardRemediation::retry;
        case CardHealth::reauth: return CardRemediation::reconnect;
        case CardHealth::healthy:
        case CardHealth::unknown: break;
    }
    return CardRemediation::none;
}

std::optional<std::string> httpStatusText(std::optional<std::int64_t> status) {
    if (!status) {
        return std::nullopt;
    }
    if (*status == 401 || *status == 403) {
        return "The service rejected the credentials (" + decimal(*status) + ").";
    }
    if (*status == 429) {
        return "The service is rate-limiting these requests.";
    }
    if (*status >= 500) {
        return "The service returned an error (" + decimal(*status) + ").";
    }
    return std::nullopt;
}

}  // namespace ProviderFaultHint

}  // namespace outlayer

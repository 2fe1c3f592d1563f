/*
 * Derives the words, symbol, tint, captions and gauge geometry of a spend limit from its level and
 * percent. levelWord feeds cardLabel, both summaries and barCaption, so changing it changes all of
 * them; fillFraction and fillArc share the 0…100 clamp while the texts print the raw percent.
 */
#include "OutlayerUI/notices/SpendLimitText.h"

#include "OutlayerKit/money/Formatters.h"

#include <algorithm>
#include <numbers>

namespace outlayer::SpendLimitText {
namespace {

// E.g. 120 fills the gauge as 100, and -5 as 0.
std::int64_t clampedPercent(std::int64_t percent) noexcept { return std::clamp<std::int64_t>(percent, 0, 100); }

}  // namespace

std::optional<std::string_view> levelWord(SpendLevel level) noexcept {
    switch (level) {
    case SpendLevel::warning:
        return "near";
    case SpendLevel::critical:
        return "over";
    case SpendLevel::ok:
        break;
    }
    return std::nullopt;
}

std::string_view symbol(SpendLevel level) noexcept {
    // Warning and ok share the gauge symbol; only critical changes it.
    return level == SpendLevel::critical ? "exclamationmark.octagon.fill" : "gauge.with.dots.needle.67percent";
}

NamedColor tint(SpendLevel level) noexcept {
    switch (level) {
    case SpendLevel::warning:
        return NamedColor::orange;
    case SpendLevel::critical:
        return NamedColor::red;
    case SpendLevel::ok:
        break;
    }
    return NamedColor::secondary;
}

double fillFraction(std::int64_t percent) noexcept { return static_cast<double>(clampedPercent(percent)) / 100.0; }

std::string cardLabel(const LimitCard& card) {
    // The raw percent is printed, so an over-limit card reads "over limit, 120%" while the gauge
    // stays full.
    return std::string(levelWord(card.level).value_or("")) + " limit, " + std::to_string(card.percent) + "%";
}

namespace {

std::string summaryOf(SpendLevel level, std::int64_t percent) {
    const auto word = levelWord(level);
    return (word ? std::string(*word) + " limit" : std::string("limit")) + " · " + std::to_string(percent) + "%";
}

}  // namespace

std::string cardSummary(const LimitCard& card) { return summaryOf(card.level, card.percent); }

std::string cardSummary(const SpendLimit& limit) { return summaryOf(limit.level, limit.percent); }

std::string barCaption(const SpendLimit& limit, std::string_view localeID) {
    // The word comes after the percent here, unlike the summaries where it leads.
    std::string caption = "of " + Formatters::money(limit.amount, limit.currency, localeID) + " limit · " +
                          std::to_string(limit.percent) + "%";
    if (const auto word = levelWord(limit.level)) {
        caption += " " + std::string(*word);
    }
    return caption;
}

std::optional<SpendLimit> limitInCurrency(const std::optional<SpendLimit>& limit, std::string_view currencyCode) {
    if (!limit || limit->currency != currencyCode) {
        return std::nullopt;
    }
    return limit;
}

std::optional<std::pair<double, double>> fillArc(std::int64_t percent, double arcStart, double arcEnd, double radius,
                                                 double seamInset) noexcept {
    if (!(radius > 0)) {
        return std::nullopt;
    }
    // Converts the seam's arc length to degrees: radius 100 and inset 5 give 0.05 rad, about
    // 2.865°.
    const double insetDegrees = seamInset / radius * 180.0 / std::numbers::pi;
    const double fillStart = arcStart + insetDegrees;
    // Room left after a seam at each end; e.g. arc 0…180 with that inset leaves 174.27°, and 50%
    // fills from 2.865° to 90°.
    const double room = arcEnd - insetDegrees - fillStart;
    if (!(room > 0)) {
        return std::nullopt;
    }
    const double fillEnd = fillStart + static_cast<double>(clampedPercent(percent)) / 100.0 * room;
    // A 0% fill gives an empty span and returns none instead of a zero-length arc.
    if (!(fillEnd > fillStart)) {
        return std::nullopt;
    }
    return std::pair{fillStart, fillEnd};
}

std::string displayName(const LimitCard& card, const std::vector<ServiceItem>& items) {
    // Items are matched on the card key built from provider id and instance key, and only provider
    // items count.
    const std::string key = ProviderInfo::cardKey(card.providerID, card.instanceKey);
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const ServiceItem& candidate) { return candidate.isProvider() && candidate.id == key; });
    return item == items.end() ? card.displayName : item->displayName;
}

std::optional<std::string> notCountedText(const SpendLimit& limit, std::string_view localeID) {
    std::string text;
    for (const auto& [code, amount] : limit.notCounted) {  // the map keeps its codes in ascending order
        // Zero amounts are skipped, so a map holding only zeros returns none.
        if (amount != 0) {
            text += (text.empty() ? "" : " · ") + Formatters::money(amount, code, localeID);
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text + " not counted";
}

}  // namespace outlayer::SpendLimitText

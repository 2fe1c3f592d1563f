#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/wire/SpendLimit.h"
#include "OutlayerUI/style/NamedColor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The texts, symbol, tint and gauge arithmetic of a card's spend limit.
namespace outlayer::SpendLimitText {

// "near" for warning, "over" for critical; none for ok.
std::optional<std::string_view> levelWord(SpendLevel level) noexcept;
std::string_view symbol(SpendLevel level) noexcept;
// Secondary for ok, orange for warning, red for critical.
NamedColor tint(SpendLevel level) noexcept;

// The percent clamped to 0…100, as a fraction.
double fillFraction(std::int64_t percent) noexcept;

// "near limit, 85%"; for ok " limit, 40%" (the empty word keeps its space).
std::string cardLabel(const LimitCard& card);
// "near limit · 85%", "over limit · 120%", "limit · 40%".
std::string cardSummary(const LimitCard& card);
// The same for a card's full limit, as the donut's side label shows it.
std::string cardSummary(const SpendLimit& limit);
// "of $500.00 limit · 40%", or for warning and critical "of $500.00 limit · 85% near".
std::string barCaption(const SpendLimit& limit, std::string_view localeID);

// The limit when it is in that currency; none otherwise.
std::optional<SpendLimit> limitInCurrency(const std::optional<SpendLimit>& limit, std::string_view currencyCode);

// The filled part (start and end in degrees) of a limit arc from `arcStart` to `arcEnd`, keeping a seam
// of `seamInset` points at each end; none for no radius, no room or nothing to fill.
std::optional<std::pair<double, double>> fillArc(std::int64_t percent, double arcStart, double arcEnd, double radius,
                                                 double seamInset) noexcept;

// The name of the service item listing the card (a provider item whose id is the card's key), else
// the card's own name.
std::string displayName(const LimitCard& card, const std::vector<ServiceItem>& items);

// The non-zero amounts the limit does not count, in code order, joined by " · ", then " not counted";
// none when there is none.
std::optional<std::string> notCountedText(const SpendLimit& limit, std::string_view localeID);

}  // namespace outlayer::SpendLimitText

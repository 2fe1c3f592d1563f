/*
 * Maps a RunwayInfo kind and the balance label to the card's value and caption, and sets which
 * cases are muted. noPrepaid and none share the pay-as-you-go text, and the same text is returned
 * after the switch for any kind it does not handle.
 */
#include "Outlayer/detail/RunwayTexts.h"

#include "Outlayer/detail/DetailFigures.h"

namespace outlayer {

namespace {
constexpr const char* dash = "\u2014";
}

RunwayTexts RunwayTexts::of(const RunwayInfo& info, const std::string& balanceLabel) {
    switch (info.kind()) {
        case RunwayInfo::Kind::days:
            return RunwayTexts{.value = daysLeft(info.dayCount()), .caption = balanceCaption(balanceLabel)};
        case RunwayInfo::Kind::idle:
            // When the balance is not draining, the balance label itself is the value.
            return RunwayTexts{.value = balanceLabel, .caption = "not draining"};
        case RunwayInfo::Kind::noPrepaid:
        case RunwayInfo::Kind::none:
            return RunwayTexts{.value = "Pay-as-you-go", .caption = "no prepaid balance", .muted = true};
        case RunwayInfo::Kind::currencyMismatch:
            return RunwayTexts{.value = dash, .caption = "no burn in this balance's currency", .muted = true};
    }
    return RunwayTexts{.value = "Pay-as-you-go", .caption = "no prepaid balance", .muted = true};
}

std::string RunwayTexts::balanceCaption(const std::string& balanceLabel) {
    // For example, a label of "$40.00" gives "$40.00 balance".
    return balanceLabel == dash ? std::string("prepaid balance") : balanceLabel + " balance";
}

std::string RunwayTexts::daysLeft(double days) {
    const std::int64_t count = DetailFigures::roundedCount(days);
    // The plural follows the rounded count; a count below one is written 0, in the plural.
    const std::int64_t shown = count < 1 ? 0 : count;
    // For example, a count of 1 gives "1 day left", and a count of 0 or below gives "0 days left".
    return std::to_string(shown) + (count == 1 ? " day" : " days") + " left";
}

}  // namespace outlayer

#include "OutlayerKit/wire/MtdSummary.h"

namespace outlayer {

namespace {

constexpr auto staleCardFields = [](auto& coder, auto& card) {
    coder.required("provider_id", card.providerID);
    coder.required("instance_key", card.instanceKey);
    coder.required("display_name", card.displayName);
    coder.optional("days", card.days);
    coder.required("blocked", card.blocked);
};

constexpr auto summaryFields = [](auto& coder, auto& summary) {
    coder.required("mtd", summary.mtd);
    coder.required("burn_rate_7day", summary.burnRate7Day);
    coder.required("forecast", summary.forecast);
    coder.required("days_remaining", summary.daysRemaining);
    coder.optional("per_provider_burn", summary.perProviderBurn);
    coder.required("previous_month", summary.previousMonth);
    coder.optional("incomplete_card_count", summary.incompleteCardCount);
    coder.optional("newest_fetched_at", summary.newestFetchedAt);
    coder.optional("enabled_provider_count", summary.enabledProviderCount);
    coder.optional("stale_cards", summary.staleCards);
    coder.optional("credits", summary.credits);
    coder.optional("previous_month_credits", summary.previousMonthCredits);
    coder.optional("limit_cards", summary.limitCards);
};

}  // namespace

StaleCard StaleCard::decode(const JSONValue& json) { return decodeFields<StaleCard>(json, staleCardFields); }
JSONValue StaleCard::encode() const { return encodeFields(*this, staleCardFields); }

MtdSummary MtdSummary::decode(const JSONValue& json) { return decodeFields<MtdSummary>(json, summaryFields); }
JSONValue MtdSummary::encode() const { return encodeFields(*this, summaryFields); }

}  // namespace outlayer

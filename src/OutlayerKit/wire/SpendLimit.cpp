#include "OutlayerKit/wire/SpendLimit.h"

namespace outlayer {

namespace {

constexpr auto spendLimitFields = [](auto& coder, auto& limit) {
    coder.required("amount", limit.amount);
    coder.required("currency", limit.currency);
    coder.required("warn_percent", limit.warnPercent);
    coder.required("spent", limit.spent);
    coder.required("percent", limit.percent);
    coder.required("level", limit.level);
    coder.defaulted("not_counted", limit.notCounted, CurrencyMap{});
};

constexpr auto limitCardFields = [](auto& coder, auto& card) {
    coder.required("provider_id", card.providerID);
    coder.required("instance_key", card.instanceKey);
    coder.required("display_name", card.displayName);
    coder.required("level", card.level);
    coder.required("percent", card.percent);
};

}  // namespace

SpendLimit SpendLimit::decode(const JSONValue& json) { return decodeFields<SpendLimit>(json, spendLimitFields); }
JSONValue SpendLimit::encode() const { return encodeFields(*this, spendLimitFields); }

LimitCard LimitCard::decode(const JSONValue& json) { return decodeFields<LimitCard>(json, limitCardFields); }
JSONValue LimitCard::encode() const { return encodeFields(*this, limitCardFields); }

}  // namespace outlayer

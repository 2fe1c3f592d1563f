#include "OutlayerKit/wire/ProviderBreakdown.h"

namespace outlayer {

namespace {

constexpr auto rowFields = [](auto& coder, auto& row) {
    coder.required("model", row.model);
    coder.required("display_name", row.displayName);
    coder.required("amount", row.amount);
    coder.required("currency", row.currency);
    coder.optional("group", row.group);
    coder.optional("surface", row.surface);
    coder.optional("display_value", row.displayValue);
    coder.optional("value_tooltip", row.valueTooltip);
    coder.optional("usage_display", row.usageDisplay);
    coder.optional("served_by_note", row.servedByNote);
    coder.optional("is_credit", row.isCredit);
};

constexpr auto breakdownFields = [](auto& coder, auto& entry) {
    coder.required("provider_id", entry.providerID);
    coder.required("display_name", entry.displayName);
    coder.defaulted("totals", entry.totals, CurrencyMap{});
    coder.defaulted("instance_key", entry.instanceKey, "");
    coder.defaulted("kind", entry.kind, ProviderBreakdown::defaultKind);
    coder.defaulted("breakdown_label", entry.breakdownLabel, ProviderBreakdown::defaultBreakdownLabel);
    coder.defaulted("model_breakdown", entry.modelBreakdown, std::vector<ModelBreakdownRow>{});
    coder.optional("usage_display", entry.usageDisplay);
};

}  // namespace

ModelBreakdownRow ModelBreakdownRow::decode(const JSONValue& json) {
    return decodeFields<ModelBreakdownRow>(json, rowFields);
}
JSONValue ModelBreakdownRow::encode() const { return encodeFields(*this, rowFields); }

ProviderBreakdown ProviderBreakdown::decode(const JSONValue& json) {
    return decodeFields<ProviderBreakdown>(json, breakdownFields);
}
JSONValue ProviderBreakdown::encode() const { return encodeFields(*this, breakdownFields); }

}  // namespace outlayer

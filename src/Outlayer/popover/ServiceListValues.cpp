/*
 * Derives, from one dashboard snapshot and the stored colour-slot JSON, what the service list page
 * draws. The constructor builds the service items for the preferred currency, indexes providers by
 * card key, makes one currency ring per ordered currency and assigns colour slots to the current
 * route keys. The other methods then only read those members. hueSlotsToStore compares the
 * assigned slots with the decoded stored ones, and otherMembers and prunedPath fold the items
 * again on each call.
 */
#include "Outlayer/popover/ServiceListValues.h"

#include "Outlayer/popover/SpendingDonutValues.h"

#include "OutlayerKit/dashboard/DonutFold.h"
#include "OutlayerKit/dashboard/ServiceItems.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/DashboardDerived.h"

#include <algorithm>
#include <exception>
#include <set>

namespace outlayer {

// items_ reads preferred_ in its initializer; this works only because preferred_ is declared
// before items_ in the class.
ServiceListValues::ServiceListValues(const DashboardSnapshot& snapshot, const std::string& storedHueSlotsJSON)
    : preferred_(snapshot.primaryCurrency()),
      items_(ServiceItems::build(snapshot.providers, snapshot.breakdown, preferred_)),
      storedHueSlots_(decodeHueSlots(storedHueSlotsJSON)) {
    for (const ProviderInfo& provider : snapshot.providers) {
        // insert_or_assign: when two providers share a card key, the later one in the snapshot
        // wins.
        providersByKey_.insert_or_assign(provider.cardKey(), provider);
    }

    const CurrencyMap mtd = snapshot.summary ? snapshot.summary->mtd : CurrencyMap{};
    const CurrencyMap forecasts = snapshot.summary ? snapshot.summary->forecast : CurrencyMap{};
    const CurrencyMap balances = DashboardDerived::balanceTotals(snapshot.providers, std::nullopt, std::nullopt, false);
    CurrencyMap spent;
    for (const auto& [code, amount] : mtd) {
        // Only an amount of exactly 0 is left out; NaN stays.
        if (!(amount == 0)) {
            spent.emplace(code, amount);
        }
    }
    // With no spending and no balances at all, the page still gets one ring: the preferred
    // currency, or "USD" when there is none. This keeps currencyRings_ from being empty.
    std::vector<std::string> codes = CurrencyMath::orderedCurrencies({spent, balances}, preferred_);
    if (codes.empty()) {
        codes.push_back(preferred_.value_or("USD"));
    }
    for (const std::string& code : codes) {
        const auto forecast = forecasts.find(code);
        const auto balance = balances.find(code);
        currencyRings_.push_back(CurrencyRing{
            code, CurrencyMath::amount(mtd, code),
            forecast == forecasts.end() ? std::nullopt : std::optional<double>(forecast->second),
            balance == balances.end() ? std::nullopt : std::optional<double>(balance->second)});
    }
    // Has to come last, because routeKeys() reads the finished items_.
    hueSlots_ = storedHueSlots_.assign(routeKeys(), SpendingDonutValues::paletteSize);
}

std::vector<std::string> ServiceListValues::routeKeys() const {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const ServiceItem& item : items_) {
        std::string key = item.routeKey();
        // insert(...).second is true only the first time a key is seen, so a later duplicate is
        // skipped and the first position is kept.
        if (seen.insert(key).second) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

std::optional<std::string> ServiceListValues::hueSlotsToStore() const {
    if (hueSlots_ == storedHueSlots_) {
        return std::nullopt;
    }
    try {
        // A failure to encode or serialize yields nothing, the same answer as unchanged slots, so
        // the caller writes nothing.
        return hueSlots_.encode().serialized();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<ServiceItem> ServiceListValues::otherMembers(const std::string& currency) const {
    // Folds the items for that currency afresh on every call and returns the first Other group's
    // members; with no Other group the result is empty.
    for (DonutFold::Group& group : DonutFold::fold(items_, currency, DonutFold::maxSlices, DonutFold::minFraction)) {
        if (group.isOther()) {
            return std::move(group.members);
        }
    }
    return {};
}

std::optional<std::vector<PopoverRoute>> ServiceListValues::prunedPath(const std::vector<PopoverRoute>& path) const {
    const auto last = std::find_if(path.rbegin(), path.rend(), [](const PopoverRoute& route) { return route.isOther(); });
    // Only the last Other route decides. Example: for [other(EUR), service(x)], if EUR still folds
    // members the result is nothing; if EUR folds none, the result is [service(x)].
    if (last == path.rend() || !otherMembers(last->text()).empty()) {
        return std::nullopt;
    }
    std::vector<PopoverRoute> kept;
    // Only service routes are kept, so every Other route goes, not just the last one.
    std::copy_if(path.begin(), path.end(), std::back_inserter(kept), [](const PopoverRoute& route) { return route.isService(); });
    return kept;
}

HueSlots ServiceListValues::decodeHueSlots(const std::string& json) {
    try {
        // A parse or decode failure gives empty slots, so a damaged stored text starts the colour
        // assignment over.
        return HueSlots::decode(JSONValue::parse(json));
    } catch (const std::exception&) {
        return HueSlots{};
    }
}

}  // namespace outlayer

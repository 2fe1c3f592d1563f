#pragma once

#include "Outlayer/popover/CurrencyRing.h"
#include "Outlayer/popover/HueSlotsInQt.h"
#include "Outlayer/popover/PopoverRoute.h"

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/storage/DashboardSnapshot.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// What the service list page derives from the dashboard, its stored colour slots and the popover's
// path, without a widget: the services, the currency rings, the colour slots to show and to store,
// the members of each currency's Other slice and the routes to drop when that slice is gone.
class ServiceListValues {
public:
    ServiceListValues(const DashboardSnapshot& snapshot, const std::string& storedHueSlotsJSON);

    const std::vector<ServiceItem>& items() const { return items_; }
    const SegmentHealth::ProvidersByKey& providersByKey() const { return providersByKey_; }
    // One per currency with spending or a balance, the preferred first; never empty.
    const std::vector<CurrencyRing>& currencyRings() const { return currencyRings_; }
    const HueSlots& storedHueSlots() const { return storedHueSlots_; }
    // The stored slots with a slot for every current service.
    const HueSlots& hueSlots() const { return hueSlots_; }

    // Each service's route key once, in list order. Two instances of one subscription provider share
    // a route key; they are one service for the colours, so the second takes no slot of its own.
    std::vector<std::string> routeKeys() const;

    // The JSON text to store when the slots changed; nothing when they did not (or cannot be written).
    std::optional<std::string> hueSlotsToStore() const;

    // The services folded into that currency's Other slice on the root donut, largest first.
    std::vector<ServiceItem> otherMembers(const std::string& currency) const;

    // The path without its `other` routes when the last one names a currency whose donut folds
    // nothing any more; nothing when the path stays as it is.
    std::optional<std::vector<PopoverRoute>> prunedPath(const std::vector<PopoverRoute>& path) const;

    // The colour slots read from their stored text; empty slots for anything that is not their JSON.
    static HueSlots decodeHueSlots(const std::string& json);

private:
    std::optional<std::string> preferred_;
    std::vector<ServiceItem> items_;
    SegmentHealth::ProvidersByKey providersByKey_;
    std::vector<CurrencyRing> currencyRings_;
    HueSlots storedHueSlots_;
    HueSlots hueSlots_;
};

}  // namespace outlayer

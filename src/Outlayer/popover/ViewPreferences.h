#pragma once

#include "OutlayerKit/storage/SettingsDefaults.h"

#include <string>
#include <string_view>

namespace outlayer {

// The popover's view preferences in the settings file: whether the list page and the all-services
// page show a list instead of the graph, and the services' colour slots as JSON text.
class ViewPreferences {
public:
    static constexpr std::string_view dashboardShowListKey = "dashboardShowList";
    static constexpr std::string_view otherShowListKey = "otherShowList";
    static constexpr std::string_view segmentHueSlotsKey = "segmentHueSlots";

    explicit ViewPreferences(SettingsDefaults& defaults) : defaults_(defaults) {}

    // False when unset.
    bool dashboardShowList() const { return defaults_.boolean(dashboardShowListKey); }
    void setDashboardShowList(bool showList) { defaults_.setBoolean(dashboardShowListKey, showList); }
    bool otherShowList() const { return defaults_.boolean(otherShowListKey); }
    void setOtherShowList(bool showList) { defaults_.setBoolean(otherShowListKey, showList); }
    // "{}" when unset.
    std::string segmentHueSlots() const { return defaults_.string(segmentHueSlotsKey).value_or("{}"); }
    void setSegmentHueSlots(const std::string& json) { defaults_.set(segmentHueSlotsKey, SettingsValue(json)); }

private:
    SettingsDefaults& defaults_;
};

}  // namespace outlayer

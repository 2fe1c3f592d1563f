#include "OutlayerKit/refresh/RefreshScheduleSlot.h"

#include <algorithm>

namespace outlayer {

RefreshScheduleSlot::RefreshScheduleSlot(std::set<int> days, int hourOfDay, int minuteOfHour)
    : weekdays(std::move(days)), hour(std::clamp(hourOfDay, 0, 23)), minute(std::clamp(minuteOfHour, 0, 59)) {
    std::erase_if(weekdays, [](int day) { return day < 1 || day > 7; });
}

const RefreshScheduleSlot& RefreshScheduleSlot::defaultSlot() {
    static const RefreshScheduleSlot slot({2, 3, 4, 5, 6}, 9, 0);
    return slot;
}

}  // namespace outlayer

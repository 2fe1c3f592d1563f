#include "OutlayerKit/refresh/RefreshScheduleSlot.h"

#include "OutlayerKit/wire/WireCoding.h"

#include <algorithm>
#include <vector>

namespace outlayer {

RefreshScheduleSlot::RefreshScheduleSlot(std::set<int> days, int hourOfDay, int minuteOfHour)
    : weekdays(std::move(days)), hour(std::clamp(hourOfDay, 0, 23)), minute(std::clamp(minuteOfHour, 0, 59)) {
    std::erase_if(weekdays, [](int day) { return day < 1 || day > 7; });
}

const RefreshScheduleSlot& RefreshScheduleSlot::defaultSlot() {
    static const RefreshScheduleSlot slot({2, 3, 4, 5, 6}, 9, 0);
    return slot;
}

RefreshScheduleSlot RefreshScheduleSlot::decode(const JSONValue& json) {
    const KeyedDecoder decoder(json);
    const auto days = decoder.required<std::vector<int>>("weekdays");
    RefreshScheduleSlot slot;
    slot.weekdays = std::set<int>(days.begin(), days.end());
    slot.hour = decoder.required<int>("hour");
    slot.minute = decoder.required<int>("minute");
    return slot;
}

JSONValue RefreshScheduleSlot::encode() const {
    KeyedEncoder encoder;
    encoder.encode("weekdays", std::vector<int>(weekdays.begin(), weekdays.end()));
    encoder.encode("hour", hour);
    encoder.encode("minute", minute);
    return std::move(encoder).finish();
}

}  // namespace outlayer

#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <set>

namespace outlayer {

// One weekly refresh time: a set of weekdays (1 Sunday … 7 Saturday, as the calendar counts them),
// an hour and a minute in the user's own calendar and time zone.
struct RefreshScheduleSlot {
    std::set<int> weekdays;
    int hour = 0;
    int minute = 0;

    // The largest number of slots a schedule holds.
    static constexpr int maxSlots = 4;

    RefreshScheduleSlot() = default;
    // Normalises: weekdays outside 1…7 are dropped, hour and minute are clamped into 0…23 and 0…59.
    // Assigning the fields one by one does not normalise.
    RefreshScheduleSlot(std::set<int> weekdays, int hour, int minute);

    // Monday to Friday at 09:00.
    static const RefreshScheduleSlot& defaultSlot();

    // Reads {"weekdays": [2, 3], "hour": 9, "minute": 0}: all three members are required integers
    // (weekdays an array of them, in any order, repeats collapsing); other members are ignored. The
    // values are taken as they stand, without normalising. Throws DecodingError.
    static RefreshScheduleSlot decode(const JSONValue& json);
    // The same form, weekdays in ascending order.
    JSONValue encode() const;

    friend bool operator==(const RefreshScheduleSlot&, const RefreshScheduleSlot&) = default;
};

}  // namespace outlayer

#pragma once

#include <chrono>
#include <optional>

namespace outlayer {

// The service counts days in UTC (Gregorian calendar); these decide when the dashboard's day has
// rolled over, whatever the user's time zone.
namespace ServerDay {

// The first UTC midnight strictly after `date`. Saturates at the clock's last representable time.
std::chrono::system_clock::time_point nextDayStart(std::chrono::system_clock::time_point date);

// True when `date` is present and falls on an earlier UTC day than `than`.
bool isEarlierDay(std::optional<std::chrono::system_clock::time_point> date,
                  std::chrono::system_clock::time_point than);

}  // namespace ServerDay
}  // namespace outlayer

#include "OutlayerKit/refresh/ServerDay.h"

namespace outlayer::ServerDay {

// The system clock counts UTC without leap seconds, so a UTC calendar day is exactly a whole
// number of std::chrono::days since the epoch: no shared calendar object is needed.
std::chrono::system_clock::time_point nextDayStart(std::chrono::system_clock::time_point date) {
    using namespace std::chrono;
    constexpr sys_days lastRepresentableDay = floor<days>(system_clock::time_point::max());
    const sys_days day = floor<days>(date);
    if (day >= lastRepresentableDay) {
        return system_clock::time_point::max();
    }
    return day + days{1};
}

bool isEarlierDay(std::optional<std::chrono::system_clock::time_point> date,
                  std::chrono::system_clock::time_point than) {
    using namespace std::chrono;
    return date && floor<days>(*date) < floor<days>(than);
}

}  // namespace outlayer::ServerDay

#pragma once

#include "OutlayerUI/push/PushRegistrationState.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <optional>
#include <string>

// The texts of the settings window's live updates section.
namespace outlayer::PushStatusText {

using TimePoint = std::chrono::system_clock::time_point;

// The line for the registration state; a failure's own message as it stands.
std::string text(const PushRegistrationState& state);

// None without a last push; "Last update received just now." under a minute (a time after now
// included); else "Last update received " and ICU's long relative phrase in the largest calendar unit
// that has passed (minutes, hours, days, weeks, months, years), in the zone and locale, and ".".
std::optional<std::string> lastPushText(std::optional<TimePoint> lastPush, TimePoint now,
                                        const icu::TimeZone& timeZone, const icu::Locale& locale);
// The same in ICU's default zone and locale (the user's, set at start).
std::optional<std::string> lastPushText(std::optional<TimePoint> lastPush, TimePoint now);

}  // namespace outlayer::PushStatusText

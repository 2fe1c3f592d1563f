#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer::InternetDateTime {

using Time = std::chrono::system_clock::time_point;

// "2024-05-01T10:00:00Z": UTC, whole seconds (a fraction is cut off toward the past).
std::string format(Time time);
// Reads exactly the form `format` writes; anything else (a fraction, an offset, a missing "Z", a
// day that does not exist) gives nothing.
std::optional<Time> parse(std::string_view text);

// "2024-05-01T10:00:00.123456789Z": the same with all nine digits of the nanoseconds, so the text
// reads back as the same instant.
std::string formatPrecise(Time time);
// Reads exactly the form `formatPrecise` writes.
std::optional<Time> parsePrecise(std::string_view text);

}  // namespace outlayer::InternetDateTime

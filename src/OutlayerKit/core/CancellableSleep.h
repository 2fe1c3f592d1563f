#pragma once

#include <chrono>
#include <stop_token>

namespace outlayer {

// Sleeps for `duration` (nothing for zero or less), waking early when the token fires. True when
// the whole time passed; false when the token fired first or had already fired.
bool sleepUnlessStopped(std::chrono::nanoseconds duration, std::stop_token stopToken);

// The same, but a fired token ends it with CancellationError.
void sleepOrCancel(std::chrono::nanoseconds duration, std::stop_token stopToken);

// The default sleep of every injectable one: `seconds` (nothing for zero, a negative number or NaN;
// at most a billion seconds, far beyond any real wait), waking early and silently when the token
// fires.
void sleepSeconds(double seconds, std::stop_token stopToken);

}  // namespace outlayer

#pragma once

namespace outlayer {

class RefreshScheduler;
class SystemEvents;

// The desktop's moments that make the scheduler look again: a wake, the screen unlocked, the session
// or the application becoming active, the clock or the time zone changing. Connections end with
// either object.
void connectScheduleTriggers(SystemEvents& events, RefreshScheduler& scheduler);

}  // namespace outlayer

#pragma once

#include <chrono>
#include <string>

namespace outlayer {

// Whether the user's screen is locked right now: logind's LockedHint for this session, or else an
// active screen saver on the session bus. Asked afresh every time (before each keyring
// classification). Any failure, and any answer that does not come within a short time, counts as
// not locked.
bool isScreenLocked();

namespace detail {

// Where the screen-lock probe asks; tests point it at a private bus.
struct ScreenLockSources {
    std::string systemBusAddress;   // empty: the system bus
    std::string sessionBusAddress;  // empty: the user's session bus
    std::chrono::milliseconds budget{250};  // for all the questions of one probe together
};

bool isScreenLocked(const ScreenLockSources& sources);

}  // namespace detail

}  // namespace outlayer

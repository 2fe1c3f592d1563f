#pragma once

#include "OutlayerKit/crashreport/CrashReportStackTrace.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a fatal signal leaves behind. The handler may only use async-signal-safe calls, so it writes
// into a folder opened beforehand, from texts formatted beforehand (the scope's tags, the loaded
// images) and numbers it formats itself; it writes under a temporary name and renames the marker
// into place whole. Then the signal ends the process with its default action. The marker becomes a
// fatal event at the next start.
namespace outlayer::FatalSignalMarker {

// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
const std::vector<int>& handledSignals();

// "SIGSEGV" and so on; "SIG" and the number for a signal not handled here.
std::string signalName(int signalNumber);
// "Segmentation fault" and so on, fixed English texts.
std::string signalDescription(int signalNumber);

struct Marker {
    int signalNumber = 0;
    std::chrono::system_clock::time_point time;
    // Where the signal struck, when the platform's context tells.
    std::optional<std::uint64_t> instructionAddress;
    std::map<std::string, std::string> tags;
    std::vector<CrashReportImage> images;

    friend bool operator==(const Marker&, const Marker&) = default;
};

// Installs the handlers, writing into the folder behind `directoryFD` (which must stay open until
// `uninstall`). False, and nothing changes, when they are installed already: one owner per process.
bool install(int directoryFD, const std::vector<CrashReportImage>& images);
// Puts back the handlers that were there before.
void uninstall();

// The tags the next marker carries. Tags too long for the handler's room are left out.
void setTags(const std::map<std::string, std::string>& tags);
// The next SIGABRT writes no marker: the abort that follows an uncaught exception already reported.
void skipNextAbort();

// A marker's text read back; nothing when it is not a whole marker.
std::optional<Marker> parse(std::string_view text);

}  // namespace outlayer::FatalSignalMarker

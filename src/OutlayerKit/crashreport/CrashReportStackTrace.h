#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace outlayer {

// Return addresses of one thread, the outermost call first, as the service expects them.
struct CrashReportStackTrace {
    std::vector<std::uint64_t> instructionAddresses;

    friend bool operator==(const CrashReportStackTrace&, const CrashReportStackTrace&) = default;
};

// A loaded program or library, so that the service can map addresses to its debug files.
struct CrashReportImage {
    // The file's name without its folder: a path may name the user.
    std::string codeFile;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    // The GNU build identifier in hexadecimal; empty when the file has none.
    std::string codeID;

    // The service's debug identifier: the build identifier's first 16 bytes read as a
    // little-endian GUID. Empty without a build identifier.
    std::string debugID() const;

    friend bool operator==(const CrashReportImage&, const CrashReportImage&) = default;
};

namespace CrashReportStack {

// The calling thread's return addresses, leaving out `skippedFrames` innermost frames besides this
// function's own.
CrashReportStackTrace captureCurrentThread(int skippedFrames = 0);

// Every image mapped into the process now.
std::vector<CrashReportImage> loadedImages();

}  // namespace CrashReportStack

}  // namespace outlayer

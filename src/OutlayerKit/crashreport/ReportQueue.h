#pragma once

#include "OutlayerKit/core/FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// The folder where reports wait until the service has taken them: envelopes that passed the hooks,
// and crash markers left by fatal signals. Files are the user's alone (folder 0700, files 0600) and
// are written whole or not at all.
//
// A file is sent only under a claim: an exclusive lock on the open file, taken without waiting. The
// lock dies with its process, so a file whose sender was killed can be claimed again at the next
// start, while a second process never sends what another one is sending. A claim whose file was
// deleted meanwhile (sent by its holder) is refused, so a file is never sent after its deletion.
class ReportQueue {
public:
    static constexpr std::string_view envelopeSuffix = ".envelope";
    static constexpr std::string_view markerSuffix = ".marker";

    // A queued file held under its lock; released with the object.
    class Claim {
    public:
        const std::string& name() const noexcept { return name_; }
        const std::string& content() const noexcept { return content_; }
        // Deletes the file while still holding it.
        void remove();

    private:
        friend class ReportQueue;
        Claim(int directory, std::string name, FileDescriptor file, std::string content)
            : directory_(directory), name_(std::move(name)), file_(std::move(file)), content_(std::move(content)) {}

        int directory_;
        std::string name_;
        FileDescriptor file_;
        std::string content_;
    };

    // Creates the folder (0700) or takes an existing one of this user, setting its mode to 0700.
    // Throws std::system_error, also for a link or another user's folder.
    explicit ReportQueue(std::filesystem::path directory, std::size_t maximumEnvelopes = 30);

    const std::filesystem::path& directory() const noexcept { return directory_; }
    // Open for the queue's life, for a writer that cannot open folders (a fatal-signal handler).
    int directoryDescriptor() const noexcept { return directoryFD_.get(); }

    // Writes the envelope as "<time in ms>-<id>.envelope" and returns the name; names sort by time.
    // The same time and id name the same file. The oldest envelopes beyond the limit are removed
    // (those another process is sending stay). Throws std::system_error.
    std::string add(std::string_view envelope, std::chrono::system_clock::time_point time, std::string_view id);

    // The names of the files with that suffix, in name order.
    std::vector<std::string> names(std::string_view suffix) const;

    // The file under a claim; nothing when it is gone, is no plain file or is claimed elsewhere.
    std::optional<Claim> claim(const std::string& name) const;

private:
    std::filesystem::path directory_;
    std::size_t maximumEnvelopes_;
    FileDescriptor directoryFD_;
};

}  // namespace outlayer

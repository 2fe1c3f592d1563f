#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace outlayer {

// One thread that writes files in the background, so that no caller waits on a disk (the writes
// flush the file and its folder). Writes run one at a time in the order they were asked for; a
// write of a file that is still waiting is replaced by a newer one of the same file, in the same
// place, so the newest state always wins and an older one never lands after it. A write that throws
// is dropped: the caller writes the file again with its next change.
//
// Safe to use from any thread. The destructor waits for every write asked before it.
class FileWriter {
public:
    using Write = std::function<void()>;

    FileWriter();
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Writes `file` with `write` on the writer's thread, in place of a write of it still waiting.
    void submit(const std::filesystem::path& file, Write write);
    // Drops the waiting write of `file` and waits until one under way has ended: after it, nothing
    // of this writer touches the file until the next submit.
    void cancel(const std::filesystem::path& file);
    // Waits until no write of `file` is waiting or under way.
    void finish(const std::filesystem::path& file);
    // Waits until every write asked so far has ended (at exit).
    void drain();

private:
    struct Job {
        std::filesystem::path file;
        Write write;
    };

    void run(std::stop_token stop);
    bool holds(const std::filesystem::path& file) const;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<Job> waiting_;
    std::optional<std::filesystem::path> underWay_;
    std::jthread thread_;
};

}  // namespace outlayer

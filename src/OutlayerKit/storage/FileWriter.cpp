#include "OutlayerKit/storage/FileWriter.h"

#include <algorithm>
#include <utility>

namespace outlayer {

FileWriter::FileWriter() : thread_([this](std::stop_token stop) { run(stop); }) {}

FileWriter::~FileWriter() {
    drain();
    thread_.request_stop();
    thread_.join();
}

void FileWriter::submit(const std::filesystem::path& file, Write write) {
    {
        std::lock_guard lock(mutex_);
        const auto waiting =
            std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& job) { return job.file == file; });
        if (waiting != waiting_.end()) {
            waiting->write = std::move(write);
            return;
        }
        waiting_.push_back(Job{file, std::move(write)});
    }
    wake_.notify_one();
}

bool FileWriter::holds(const std::filesystem::path& file) const {
    return underWay_ == file ||
           std::any_of(waiting_.begin(), waiting_.end(), [&](const Job& job) { return job.file == file; });
}

void FileWriter::cancel(const std::filesystem::path& file) {
    std::unique_lock lock(mutex_);
    std::erase_if(waiting_, [&](const Job& job) { return job.file == file; });
    idle_.wait(lock, [&] { return underWay_ != file; });
}

void FileWriter::finish(const std::filesystem::path& file) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !holds(file); });
}

void FileWriter::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return waiting_.empty() && !underWay_; });
}

void FileWriter::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (!wake_.wait(lock, stop, [&] { return !waiting_.empty(); })) {
            return;  // stopped, and nothing is left to write (the destructor drained first)
        }
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        underWay_ = job.file;
        lock.unlock();
        try {
            job.write();
        } catch (...) {
            // Dropped: the next change of the file writes it again.
        }
        job.write = nullptr;  // whatever it captured goes before the next write is taken
        lock.lock();
        underWay_.reset();
        idle_.notify_all();
    }
}

}  // namespace outlayer

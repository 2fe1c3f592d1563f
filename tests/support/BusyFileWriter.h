#pragma once

#include "OutlayerKit/storage/FileWriter.h"

#include <future>

namespace outlayer::test {

// Keeps a file writer's thread busy with a write of another file until opened, so that a test sees
// what callers get while the disk is slow.
class BusyFileWriter {
public:
    explicit BusyFileWriter(FileWriter& writer) {
        writer.submit("/nonexistent/busy", [this] {
            started_.set_value();
            open_.get_future().wait();
        });
        started_.get_future().wait();
    }
    BusyFileWriter(const BusyFileWriter&) = delete;
    BusyFileWriter& operator=(const BusyFileWriter&) = delete;

    void open() { open_.set_value(); }

private:
    std::promise<void> started_;
    std::promise<void> open_;
};

}  // namespace outlayer::test

#pragma once

#include <initializer_list>
#include <list>
#include <stop_token>

namespace outlayer {

// A stop source that also fires when any of the given tokens fires, so that one blocking call can be
// stopped by its caller and by the application's exit alike. Kept where the work is awaited (a
// coroutine frame) until the work is done; not copyable or movable, as its callbacks point at it.
class LinkedStopSource {
public:
    explicit LinkedStopSource(std::initializer_list<std::stop_token> tokens) {
        for (const std::stop_token& token : tokens) {
            links_.emplace_back(token, Fire{&source_});
        }
    }
    LinkedStopSource(const LinkedStopSource&) = delete;
    LinkedStopSource& operator=(const LinkedStopSource&) = delete;

    std::stop_token token() const noexcept { return source_.get_token(); }
    bool stopRequested() const noexcept { return source_.stop_requested(); }

private:
    struct Fire {
        std::stop_source* source;
        void operator()() const noexcept { source->request_stop(); }
    };

    std::stop_source source_;
    // A list, because a stop_callback can be neither moved nor copied.
    std::list<std::stop_callback<Fire>> links_;
};

}  // namespace outlayer

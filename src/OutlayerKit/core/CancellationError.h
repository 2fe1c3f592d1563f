#pragma once

#include <stdexcept>

namespace outlayer {

// Thrown by every waiting call whose std::stop_token was triggered: the caller gave up, nothing failed.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("cancelled") {}
};

}  // namespace outlayer

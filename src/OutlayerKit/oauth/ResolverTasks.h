#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

// The threads on which OAuth mints and their vault write-backs run. They outlive the caller that
// started them (a rotated refresh token must reach the vault even when nobody waits for it any
// more), but never the process's own teardown: at exit every one still running is told to stop
// and joined before the libraries it uses (OpenSSL, libcurl) are torn down.
namespace outlayer::ResolverTasks {

// Runs `task` on a thread of its own. Its stop token fires only when the process exits. `writesBack`
// marks a task that may rotate a refresh token and write it back: waitForWriteBacks waits for
// those. Throws std::system_error when no thread can be started.
void start(std::function<void(std::stop_token)> task, bool writesBack);

// Waits until no task marked `writesBack` runs, at most `timeout`; true when none is left.
bool waitForWriteBacks(std::chrono::milliseconds timeout);

}  // namespace outlayer::ResolverTasks

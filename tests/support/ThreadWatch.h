#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace outlayer::test {

// The kernel's id of the calling thread, for waitUntilBlocked.
inline pid_t currentThreadID() { return ::gettid(); }

// Waits until the thread sleeps in the kernel: blocked on a lock, a condition or a latch. A test
// uses it to know that a caller it started has reached the wait it is about (a shared task, a
// stop token) instead of guessing with a delay. The thread must be seen asleep on a few readings
// in a row, so that a short wait for a lock does not count. False after a minute without it.
inline bool waitUntilBlocked(pid_t thread) {
    const std::string statPath = "/proc/self/task/" + std::to_string(thread) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int asleep = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat(statPath);
        std::string line;
        std::getline(stat, line);
        // "tid (name) S ...": the state follows the name, which may itself hold spaces or ")".
        const std::size_t nameEnd = line.rfind(')');
        const char state = nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
        asleep = state == 'S' ? asleep + 1 : 0;
        if (asleep == 3) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace outlayer::test

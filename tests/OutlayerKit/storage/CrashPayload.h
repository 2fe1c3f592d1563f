#pragma once

#include <string>

namespace outlayer::test {

// The content of one version in the crash-safety tests: long, so that kills land inside writes,
// and made from its number, so that a whole version is told from a torn one at once.
inline std::string crashPayload(long version) {
    std::string text = std::to_string(version) + ":";
    while (text.size() < 48 * 1024) {
        text += std::to_string(version * 7919 + static_cast<long>(text.size())) + ",";
    }
    return text;
}

}  // namespace outlayer::test

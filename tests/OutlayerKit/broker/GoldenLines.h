#pragma once

#include "support/TestPaths.h"

#include <map>
#include <sstream>
#include <string>

namespace outlayer::test {

// A golden file: one case a line, its name, a space and the expected bytes.
inline std::map<std::string, std::string> goldenLines(const std::string& fixture) {
    std::map<std::string, std::string> lines;
    std::istringstream in(readFixture(fixture));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            lines[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return lines;
}

}  // namespace outlayer::test

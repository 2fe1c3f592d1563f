#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace outlayer::test {

inline std::filesystem::path fixturePath(const std::string& relative) {
    return std::filesystem::path(OUTLAYER_TEST_FIXTURE_DIR) / relative;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string readFixture(const std::string& relative) { return readFile(fixturePath(relative)); }

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A probe program built beside the tests.
inline std::filesystem::path probePath(const std::string& name) {
    const char* dir = std::getenv("OUTLAYER_PROBE_DIR");
    return std::filesystem::path(dir ? dir : OUTLAYER_TEST_BINARY_DIR) / name;
}

// The first executable of that name found on PATH or in the usual system folders; empty when none.
std::filesystem::path findProgram(const std::string& name);

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell), feeding `input` on standard input.
CommandResult runProgram(const std::vector<std::string>& argv, const std::string& input = {},
                         const std::vector<std::string>& extraEnvironment = {});

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace outlayer::test

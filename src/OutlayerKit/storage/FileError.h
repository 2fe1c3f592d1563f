#pragma once

#include <filesystem>
#include <string_view>

namespace outlayer {

// Throws std::system_error for `error` (an errno value), saying which step failed on which path:
// "cannot create /path/to/file".
[[noreturn]] void throwFileError(int error, const std::filesystem::path& path, std::string_view step);

}  // namespace outlayer

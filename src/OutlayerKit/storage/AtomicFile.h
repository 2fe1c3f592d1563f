#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer::AtomicFile {

// Replaces the file's content so that a reader, or the file after a crash or power loss, shows the
// old content or the new one whole, never a mix: the bytes go into a fresh temporary file (mode 0600)
// in the same folder, are flushed to disk and renamed over the file. The folder must exist.
// Throws std::system_error; the old file is then unchanged.
void write(const std::filesystem::path& file, std::string_view bytes);

// Removes the temporary files that writers of this file were killed while saving, so that they
// do not pile up beside it: our own plain files under write's temporary names that no live writer
// holds (a writer holds a lock on its file until it is renamed). Never fails.
void removeStaleTemporaries(const std::filesystem::path& file) noexcept;

// The most `read` takes from one file: far more than any file of ours holds.
inline constexpr std::size_t kReadLimit = std::size_t{64} << 20;

// The whole content of the file, or nothing when it (or its folder) does not exist. Throws
// std::system_error when it cannot be read, and for anything but a plain file (a named pipe or a
// device is never waited on) or a file larger than kReadLimit.
std::optional<std::string> read(const std::filesystem::path& file);

}  // namespace outlayer::AtomicFile

#pragma once

#include <filesystem>
#include <optional>

namespace outlayer::UserDirectories {

// The user's home folder: $HOME when it is an absolute path, else the password database's entry.
std::optional<std::filesystem::path> home();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::optional<std::filesystem::path> configHome();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::optional<std::filesystem::path> dataHome();

}  // namespace outlayer::UserDirectories

#pragma once

#include <filesystem>

namespace outlayer::PrivateDirectory {

// Creates the folder and every missing parent with mode 0700; folders that exist are left as they
// are. Throws std::system_error.
void create(const std::filesystem::path& directory);

// Like create, for a folder under a place other users can write to (the temporary folder): the last
// folder must then be claimed (see claim), or std::system_error (operation not permitted) is thrown.
void createOwned(const std::filesystem::path& directory);

// Whether the path is a real folder (not a link) of this user; when it is, its mode is made 0700
// first, so that a folder of ours left open to others is closed before anything in it is used.
bool claim(const std::filesystem::path& directory);

}  // namespace outlayer::PrivateDirectory

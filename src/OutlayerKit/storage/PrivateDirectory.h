#pragma once

#include <filesystem>

namespace outlayer::PrivateDirectory {

// Creates the folder and every missing parent with mode 0700; folders that exist are left as they
// are. Throws std::system_error.
void create(const std::filesystem::path& directory);

// Like create, for a folder under a place other users can write to (the temporary folder): the last
// folder must then be a real folder of this user, not a link and not another user's, or
// std::system_error (operation not permitted) is thrown.
void createOwned(const std::filesystem::path& directory);

// Whether the path is a real folder (not a link) of this user.
bool isOwned(const std::filesystem::path& directory);

}  // namespace outlayer::PrivateDirectory

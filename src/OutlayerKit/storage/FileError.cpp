#include "OutlayerKit/storage/FileError.h"

#include <string>
#include <system_error>

namespace outlayer {

void throwFileError(int error, const std::filesystem::path& path, std::string_view step) {
    std::string what(step);
    what += ' ';
    what += path.string();
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace outlayer

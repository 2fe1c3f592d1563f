/*
 * Prints credentials for GoogleTest, with the base URL shown and the key masked.
 */
#include "OutlayerUI/config/Credentials.h"

#include <ostream>

namespace outlayer {

void PrintTo(const Credentials& credentials, std::ostream* out) {
    *out << "Credentials(" << credentials.baseURL << ", apiKey: ***)";
}

}  // namespace outlayer

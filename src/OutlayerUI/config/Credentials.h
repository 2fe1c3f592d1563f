#pragma once

#include <iosfwd>
#include <string>

namespace outlayer {

// What a service client is built from. The API key is a secret: no stream output; GoogleTest
// prints it masked.
struct Credentials {
    std::string baseURL;
    std::string apiKey;

    friend bool operator==(const Credentials&, const Credentials&) = default;
};

// GoogleTest's printer: the base URL (an accepted one holds no user information) and the key masked.
void PrintTo(const Credentials& credentials, std::ostream* out);

}  // namespace outlayer

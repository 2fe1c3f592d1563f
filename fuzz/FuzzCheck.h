#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

// A property that must hold for every input: a failure stops the run, and libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace outlayer::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut in two at its first NUL byte (all of it and nothing when there is none), for readers
// that take two texts.
inline std::pair<std::string_view, std::string_view> split(const std::uint8_t* data, std::size_t size) {
    const std::string_view all = text(data, size);
    const std::size_t cut = all.find('\0');
    if (cut == std::string_view::npos) {
        return {all, {}};
    }
    return {all.substr(0, cut), all.substr(cut + 1)};
}

}  // namespace outlayer::fuzz

#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace outlayer {

// Overwrites memory with zeros in a way the compiler cannot drop as a dead store.
void wipeBytes(void* bytes, std::size_t count) noexcept;

// Zeroes every block before giving it back, so that no copy of a secret stays in freed memory,
// including the old blocks a growing vector leaves behind.
template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept {
        wipeBytes(block, count * sizeof(T));
        ::operator delete(block);
    }

    template <typename U>
    friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
        return true;
    }
};

// Bytes that hold a secret (a password, a key, a vault plaintext). A vector rather than a string:
// a string keeps short contents inside the object, where no allocator sees them.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Views of the same memory as bytes or as text; nothing is copied.
inline std::span<const std::uint8_t> asBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view asText(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace outlayer

#pragma once

#include "OutlayerKit/vault/SecretBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace outlayer {

// A symmetric key of N bytes, zeroed when it goes. It cannot be copied, so that every copy of the
// bytes is one this type wipes; moving wipes the source.
template <std::size_t N>
class SymmetricKey {
public:
    static constexpr std::size_t byteCount = N;

    SymmetricKey() noexcept = default;
    explicit SymmetricKey(std::span<const std::uint8_t, N> bytes) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            bytes_[i] = bytes[i];
        }
    }
    SymmetricKey(const SymmetricKey&) = delete;
    SymmetricKey& operator=(const SymmetricKey&) = delete;
    SymmetricKey(SymmetricKey&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }
    SymmetricKey& operator=(SymmetricKey&& other) noexcept {
        if (this != &other) {
            bytes_ = other.bytes_;
            other.wipe();
        }
        return *this;
    }
    ~SymmetricKey() { wipe(); }

    std::span<const std::uint8_t, N> bytes() const noexcept { return bytes_; }
    std::span<std::uint8_t, N> mutableBytes() noexcept { return bytes_; }

private:
    void wipe() noexcept { wipeBytes(bytes_.data(), N); }

    std::array<std::uint8_t, N> bytes_{};
};

}  // namespace outlayer

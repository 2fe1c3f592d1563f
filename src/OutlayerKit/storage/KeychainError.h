#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace outlayer {

// A failed keyring access, with a status number that names the outcome.
class KeychainError : public std::runtime_error {
public:
    static constexpr std::int32_t itemNotFound = -25300;
    static constexpr std::int32_t interactionNotAllowed = -25308;  // locked, or it would need a prompt
    static constexpr std::int32_t decode = -26275;                  // the stored bytes are not UTF-8 text
    // Ours: no Secret Service on the bus, or any other failure talking to it.
    static constexpr std::int32_t secretServiceFailure = -25000;

    explicit KeychainError(std::int32_t status);

    std::int32_t status() const noexcept { return status_; }
    bool isInteractionNotAllowed() const noexcept { return status_ == interactionNotAllowed; }

    friend bool operator==(const KeychainError& a, const KeychainError& b) noexcept {
        return a.status_ == b.status_;
    }

private:
    std::int32_t status_;
};

// Why a keyring access failed: the locked screen, or anything else.
class KeychainFailureKind {
public:
    enum Value : unsigned char { lockedScreen, unexpected };

    constexpr KeychainFailureKind(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    // "locked-screen" or "unexpected", for log lines and report attributes.
    std::string_view logLabel() const noexcept;

    // lockedScreen only for a KeychainError with status -25308 while the screen is locked (the
    // caller knows); every other error, status or flag is unexpected.
    static KeychainFailureKind classify(const std::exception& error, bool screenIsLocked) noexcept;
    static KeychainFailureKind classify(const std::exception_ptr& error, bool screenIsLocked) noexcept;

    friend constexpr bool operator==(KeychainFailureKind a, KeychainFailureKind b) noexcept {
        return a.value_ == b.value_;
    }

private:
    Value value_;
};

}  // namespace outlayer

template <>
struct std::hash<outlayer::KeychainFailureKind> {
    std::size_t operator()(outlayer::KeychainFailureKind kind) const noexcept { return kind.value(); }
};

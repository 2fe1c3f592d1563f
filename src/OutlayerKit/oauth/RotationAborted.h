#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// How a write-back of a rotated refresh token ended, when it did not fail.
enum class RotationPersistOutcome : unsigned char {
    persisted,         // the rotated token is in the stored vault
    sentinelVanished,  // the connection was removed elsewhere
    superseded,        // the connection was renewed elsewhere with yet another token
};

// True for every outcome but persisted.
constexpr bool aborted(RotationPersistOutcome outcome) noexcept {
    return outcome != RotationPersistOutcome::persisted;
}

// "removed" or "renewed" for an aborted outcome; none for persisted.
constexpr std::optional<std::string_view> abortVerb(RotationPersistOutcome outcome) noexcept {
    switch (outcome) {
        case RotationPersistOutcome::persisted: return std::nullopt;
        case RotationPersistOutcome::sentinelVanished: return "removed";
        case RotationPersistOutcome::superseded: return "renewed";
    }
    return std::nullopt;
}

// The connection was removed or renewed elsewhere while a refresh ran: the entry is skipped rather
// than failed, and the user needs to do nothing.
class RotationAborted : public std::exception {
public:
    RotationAborted(std::string message, RotationPersistOutcome outcome)
        : message_(std::move(message)), outcome_(outcome) {}

    // "the '<provider>' connection was removed while this refresh was running", or "renewed".
    static RotationAborted forProvider(std::string_view provider, RotationPersistOutcome outcome);

    const std::string& message() const noexcept { return message_; }
    RotationPersistOutcome outcome() const noexcept { return outcome_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const RotationAborted& a, const RotationAborted& b) {
        return a.message_ == b.message_ && a.outcome_ == b.outcome_;
    }

private:
    std::string message_;
    RotationPersistOutcome outcome_;
};

}  // namespace outlayer

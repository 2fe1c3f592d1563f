#pragma once

#include <string>
#include <utility>

namespace outlayer {

// Where this computer's registration for live updates stands with the service.
class PushRegistrationState {
public:
    enum class Case : unsigned char { notRegistered, pending, registered, conflict, failed };

    // No registration: at first, and after the user cleared it.
    static PushRegistrationState notRegistered() { return PushRegistrationState(Case::notRegistered, {}); }
    // A device token is known and registration waits or runs (also while no API key is stored).
    static PushRegistrationState pending() { return PushRegistrationState(Case::pending, {}); }
    static PushRegistrationState registered() { return PushRegistrationState(Case::registered, {}); }
    // The device is registered to another account.
    static PushRegistrationState conflict() { return PushRegistrationState(Case::conflict, {}); }
    // Registration is impossible or failed; the message says why.
    static PushRegistrationState failed(std::string message) {
        return PushRegistrationState(Case::failed, std::move(message));
    }

    Case stateCase() const noexcept { return case_; }
    // failed: the message; empty otherwise.
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const PushRegistrationState&, const PushRegistrationState&) = default;

private:
    PushRegistrationState(Case stateCase, std::string message) : case_(stateCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

}  // namespace outlayer

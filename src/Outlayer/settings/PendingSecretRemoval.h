#pragma once

namespace outlayer {

// The two steps of removing a saved secret: the row's remove control arms it, and leaving the empty
// field asks for confirmation.
struct PendingSecretRemoval {
    bool armed = false;   // the row stops showing the saved-secret dots
    bool asking = false;  // the confirmation dialog is up

    friend bool operator==(const PendingSecretRemoval&, const PendingSecretRemoval&) = default;
};

}  // namespace outlayer

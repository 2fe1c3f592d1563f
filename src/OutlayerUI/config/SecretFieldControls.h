#pragma once

#include "OutlayerUI/config/SecretPresence.h"

namespace outlayer {

// Which controls of a secret row are enabled, and whether the empty field shows the saved mask.
struct SecretFieldControls {
    bool revealEnabled = false;
    bool clearTypedEnabled = false;
    bool clearSavedEnabled = false;
    bool showsSavedDots = false;

    // Typed text enables reveal and clear-typed only. With nothing typed, removing the saved value is
    // offered unless nothing is saved (also when the keyring can't be checked), and the mask shows
    // only for a saved value while the field is unfocused and no removal is armed.
    static SecretFieldControls of(const SecretPresence& presence, bool typedTextIsEmpty, bool isFocused,
                                  bool removalArmed) noexcept;

    friend bool operator==(const SecretFieldControls&, const SecretFieldControls&) = default;
};

}  // namespace outlayer

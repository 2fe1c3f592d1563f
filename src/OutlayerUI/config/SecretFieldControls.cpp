/*
 * Derives a secret row's control states from the secret's presence, the typed text, focus and an
 * armed removal.
 */
#include "OutlayerUI/config/SecretFieldControls.h"

namespace outlayer {

SecretFieldControls SecretFieldControls::of(const SecretPresence& presence, bool typedTextIsEmpty, bool isFocused,
                                            bool removalArmed) noexcept {
    // Typed text wins over presence: saved removal and the mask stay off whatever is saved.
    if (!typedTextIsEmpty) {
        return {true, true, false, false};
    }
    const auto presenceCase = presence.presenceCase();
    // Example: cannotCheck with nothing typed enables saved removal but shows no mask.
    return {false, false, presenceCase != SecretPresence::Case::notSet,
            presenceCase == SecretPresence::Case::set && !isFocused && !removalArmed};
}

}  // namespace outlayer

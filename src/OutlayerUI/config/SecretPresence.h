#pragma once

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/storage/SecretRead.h"

#include <optional>

namespace outlayer {

// Whether one secret is stored, as the settings window shows it.
class SecretPresence {
public:
    enum class Case : unsigned char { cannotCheck, set, notSet };

    static SecretPresence cannotCheck(KeychainFailureKind kind) noexcept { return SecretPresence(Case::cannotCheck, kind); }
    static SecretPresence set() noexcept { return SecretPresence(Case::set, std::nullopt); }
    static SecretPresence notSet() noexcept { return SecretPresence(Case::notSet, std::nullopt); }

    // present is set, absent is notSet, a failed read cannot be checked (locked screen only for the
    // keyring's "interaction not allowed" while the screen is locked).
    static SecretPresence fromRead(const SecretRead& read, bool screenLocked) noexcept;

    Case presenceCase() const noexcept { return case_; }
    // cannotCheck: why; none otherwise.
    std::optional<KeychainFailureKind> keychainFailure() const noexcept { return kind_; }

    friend bool operator==(const SecretPresence&, const SecretPresence&) = default;

private:
    SecretPresence(Case presenceCase, std::optional<KeychainFailureKind> kind) noexcept
        : case_(presenceCase), kind_(kind) {}

    Case case_;
    std::optional<KeychainFailureKind> kind_;
};

}  // namespace outlayer

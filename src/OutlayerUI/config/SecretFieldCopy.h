#pragma once

#include "OutlayerKit/storage/KeychainError.h"

#include <string_view>

// The fixed texts of the settings window's secret rows and their removal dialogs.
namespace outlayer::SecretFieldCopy {

inline constexpr std::string_view cannotCheck = "Can't check right now";
// Shown in the secure field when a value is saved and nothing is typed.
inline constexpr std::string_view savedMask = "xxxxxxxxxx";
inline constexpr std::string_view showTyped = "Show what you typed";
inline constexpr std::string_view hideTyped = "Hide what you typed";
inline constexpr std::string_view clearTyped = "Clear what you typed";
inline constexpr std::string_view removeSavedAPIKey = "Remove the saved API key";
inline constexpr std::string_view removeSavedVaultPassword = "Remove the saved vault password";
inline constexpr std::string_view removeAPIKeyTitle = "Remove your saved API key?";
inline constexpr std::string_view removeAPIKeyMessage =
    "This also removes the saved vault password and the spend figures on this computer. Nothing on your "
    "Outlayer account is affected.";
inline constexpr std::string_view removeAPIKeyConfirm = "Remove Key and Data";
inline constexpr std::string_view removeVaultPasswordTitle = "Remove your saved vault password?";
inline constexpr std::string_view removeVaultPasswordMessage =
    "You'll need to enter it again before this computer can refresh. Your vault and everything in it are "
    "untouched.";
inline constexpr std::string_view removeVaultPasswordConfirm = "Remove Password";
inline constexpr std::string_view cancel = "Cancel";

// Why a secret row says it can't check whether the secret is saved.
std::string_view cannotCheckExplanation(KeychainFailureKind kind) noexcept;

}  // namespace outlayer::SecretFieldCopy

#pragma once

#include <exception>
#include <string>

// The one sentence the user sees for a failure.
namespace outlayer::ErrorText {

// By the error's type and case: service errors, vault errors, keyring errors and whole-refresh
// failures each have their sentence; anything else is "Something went wrong. Try again.".
std::string message(const std::exception& error);
std::string message(const std::exception_ptr& error);

// For probing the base URL and saving or removing secrets: the vault and secure-connection sentences
// speak of the settings at hand; everything else is `message`.
std::string settingsMessage(const std::exception& error);
std::string settingsMessage(const std::exception_ptr& error);

}  // namespace outlayer::ErrorText

#pragma once

#include <optional>
#include <string>

// The notice for a card that needs a newer version of the application.
namespace outlayer::ClientOutdatedNotice {

// "Update Outlayer to track this connection again" for a card skipped as "unsupported_plan_kind", or
// as "unsupported_credential_kind" while this client still does not know the card's credential kind;
// none for any other code or none.
std::optional<std::string> text(const std::optional<std::string>& credentialKind,
                                 const std::optional<std::string>& clientLagCode);

// The same, but none while a refresh runs or the card needs attention.
std::optional<std::string> text(const std::optional<std::string>& credentialKind,
                                 const std::optional<std::string>& clientLagCode, bool isRefreshing,
                                 bool needsAttention);

}  // namespace outlayer::ClientOutdatedNotice

#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/EntryOutcome.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What this client version can fetch: the credential kinds, signing schemes and program steps it
// implements, the codes with which it marks cards it cannot serve, and the card lists the
// application derives from a run's outcomes. The service may be newer than the client. All pure;
// the sets are built once and may be read from any thread.
namespace outlayer::KindTables {

enum class CredentialKindSupport : unsigned char { supported, notImplemented };

inline constexpr std::string_view unsupportedCredentialKindCode = "unsupported_credential_kind";
inline constexpr std::string_view unsupportedPlanKindCode = "unsupported_plan_kind";
inline constexpr std::array<std::string_view, 2> supportedSignedAuthKinds = {"qc_hmac_v1", "ovh_v1"};

// Skip reasons that mean the card's OAuth grant changed during the run.
const std::set<std::string, std::less<>>& grantChangeReasons();
// Skip reasons that mean the card needs a newer client.
const std::set<std::string, std::less<>>& clientLagCodes();

// None counts as "vault_key"; the four kinds this client implements are matched exactly.
CredentialKindSupport credentialKindSupport(const std::optional<std::string>& kind);
// A short description of the first part of the plan this client cannot run: its signing scheme,
// judged first, then its program's steps; none when it can run all of it.
std::optional<std::string> firstUnsupportedPlanKind(const std::optional<JSONValue>& plan);
// (card key, skip reason) of the outcomes skipped because their grant changed, in order.
std::vector<std::pair<std::string, std::string>> grantChangedCards(const std::vector<EntryOutcome>& outcomes);
// One (card key, code) per outcome: the client-lag code it was skipped with, or none.
std::vector<std::pair<std::string, std::optional<std::string>>> clientLagUpdates(
    const std::vector<EntryOutcome>& outcomes);

}  // namespace outlayer::KindTables

#pragma once

#include "OutlayerKit/refresh/RefreshEvent.h"
#include "OutlayerKit/refresh/RunEntryOutcome.h"
#include "OutlayerKit/refresh/RunIssue.h"
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/wire/EntryOutcome.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The refresh status line: progress, the end of a run, the card issues it leaves, the popover's footer.
namespace outlayer::RefreshStatusText {

using TimePoint = std::chrono::system_clock::time_point;

// The line while a run goes on: "Refreshing <card>…", then "<card> done", "<card> needs attention",
// "<card> — unreadable result" or "<card> still refreshing". A card is named by its instance label,
// or by its provider id when the label is absent or empty. None for a failed cancel-finalize: the
// caller keeps the line it has.
std::optional<std::string> eventLine(const RefreshEvent& event);

// The line when a run has ended, from its outcomes in the run's order: "Refresh complete — 3 checked."
// or the counts of what needs attention, could not be read or is still refreshing.
std::string completion(const std::vector<RunEntryOutcome>& outcomes);

// The problem a finished entry leaves on its card; none for entries that succeeded or still refresh.
std::optional<RunIssue> issue(const EntryOutcome& outcome);

// The popover's footer. The first rule that matches: the running refresh's status; the keyring's
// state; the last status with the day and time it was set (in the zone and locale); "Never
// refreshed"; "Last refresh" and the age of the last run.
std::string footer(std::string_view statusText, std::optional<TimePoint> statusAt, bool isRefreshing,
                   std::optional<KeychainFailureKind> keychainFailure, std::optional<TimePoint> lastRunAt,
                   TimePoint now, const icu::TimeZone& timeZone, const icu::Locale& locale);
// The same in ICU's default zone and locale (the user's, set at start).
std::string footer(std::string_view statusText, std::optional<TimePoint> statusAt, bool isRefreshing,
                   std::optional<KeychainFailureKind> keychainFailure, std::optional<TimePoint> lastRunAt,
                   TimePoint now);

// The footer while the keyring cannot be read and the last saved figures are shown.
std::string_view keychainFooter(KeychainFailureKind kind) noexcept;

// Shown when a scheduled refresh is skipped because a secret is missing.
inline constexpr std::string_view scheduledSkipMissingSecrets =
    "Skipped scheduled refresh — add your API key and vault password in Settings.";

// Shown when a scheduled refresh is skipped because the keyring could not be read.
std::string_view scheduledSkipKeychain(KeychainFailureKind kind) noexcept;

}  // namespace outlayer::RefreshStatusText

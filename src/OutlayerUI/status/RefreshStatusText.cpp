/*
 * Words a refresh run for the status line. eventLine follows each entry as it starts and finishes,
 * and completion tallies the outcomes when the run ends. issue turns a finished entry into the
 * problem shown on its card, and footer chooses the popover's bottom line. The finished line and
 * issue both classify the entry's raw state through RunEntryOutcome::fromStatus, so they agree on
 * each entry. The keyring footer and the scheduled-skip sentences depend only on the failure kind.
 */
#include "OutlayerUI/status/RefreshStatusText.h"

#include "OutlayerKit/money/Formatters.h"

#include <memory>
#include <variant>

namespace outlayer::RefreshStatusText {
namespace {

// An empty label would leave a gap in the sentence ("Refreshing …"), so it falls back to the id too.
std::string cardName(const std::optional<std::string>& instanceLabel, const std::string& providerID) {
    if (instanceLabel && !instanceLabel->empty()) {
        return *instanceLabel;
    }
    return providerID;
}

std::string finishedLine(const EntryOutcome& outcome) {
    const std::string name = cardName(outcome.instanceLabel, outcome.providerID);
    // Classifying with fromStatus keeps this line in step with issue, which reads the same state
    // in the same way.
    const RunEntryOutcome read = RunEntryOutcome::fromStatus(outcome.state);
    switch (read.outcomeCase()) {
    case RunEntryOutcome::Case::needsAttention:
        return name + " needs attention";
    case RunEntryOutcome::Case::unrecognized:
        return name + " — unreadable result";
    case RunEntryOutcome::Case::succeeded:
        return name + " done";
    case RunEntryOutcome::Case::stillRefreshing:
        break;
    }
    return name + " still refreshing";
}

// The message of an entry that needs attention: its own when it has one, else by its health.
std::string attentionMessage(const EntryOutcome& outcome, CardHealth health) {
    // An empty message counts as none, so the health-based sentence is used instead of a blank
    // line.
    if (outcome.errorMessage && !outcome.errorMessage->empty()) {
        return *outcome.errorMessage;
    }
    // Example: a reauth entry labelled "Work mail" with no message gives "Sign-in expired —
    // reconnect Work mail in the web app."; any other health gets the retry sentence.
    if (health == CardHealth::reauth) {
        return "Sign-in expired — reconnect " + cardName(outcome.instanceLabel, outcome.providerID) +
               " in the web app.";
    }
    return "Last refresh failed — try Refresh again.";
}

}  // namespace

std::optional<std::string> eventLine(const RefreshEvent& event) {
    // Events other than a start or a finish produce none, so the caller keeps its current line.
    if (const auto* started = std::get_if<RefreshEvent::EntryStarted>(&event.value)) {
        return "Refreshing " + cardName(started->instanceLabel, started->providerID) + "…";
    }
    if (const auto* finished = std::get_if<RefreshEvent::EntryFinished>(&event.value)) {
        return finishedLine(finished->outcome);
    }
    return std::nullopt;
}

std::string completion(const std::vector<RunEntryOutcome>& outcomes) {
    // An empty run has nothing to count, so it ends without a tally.
    if (outcomes.empty()) {
        return "Refresh complete.";
    }
    const auto tally = RunEntryOutcome::RunTally::of(outcomes);
    if (tally.isAllClear()) {
        return "Refresh complete — " + std::to_string(tally.checked) + " checked.";
    }
    std::vector<std::string> phrases;
    // Example: one entry needing attention and two unreadable give "Refresh complete — 1 needs
    // attention, 2 results this version can't read. Update Outlayer."
    if (tally.needAttention > 0) {
        phrases.push_back(std::to_string(tally.needAttention) + (tally.needAttention == 1 ? " needs" : " need") +
                          " attention");
    }
    if (tally.unreadable > 0) {
        phrases.push_back(std::to_string(tally.unreadable) + (tally.unreadable == 1 ? " result" : " results") +
                          " this version can't read");
    }
    if (tally.stillRefreshing > 0) {
        phrases.push_back(std::to_string(tally.stillRefreshing) + " still refreshing");
    }
    // Any entry still refreshing turns the prefix into "Refresh not finished", whatever else the
    // tally holds.
    std::string text = tally.stillRefreshing > 0 ? "Refresh not finished — " : "Refresh complete — ";
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        text += (i == 0 ? "" : ", ") + phrases[i];
    }
    text += ".";
    // The update advice follows the closing period only when some result could not be read.
    if (tally.unreadable > 0) {
        text += " Update Outlayer.";
    }
    return text;
}

std::optional<RunIssue> issue(const EntryOutcome& outcome) {
    const RunEntryOutcome read = RunEntryOutcome::fromStatus(outcome.state);
    std::optional<RunIssue> result;
    switch (read.outcomeCase()) {
    case RunEntryOutcome::Case::unrecognized:
        // An unreadable result becomes a failed issue that quotes the raw state, so the card shows
        // what could not be read.
        result.emplace(CardHealth::failed,
                       "This version can't read this card's result (" + read.state() + "). Update Outlayer.");
        break;
    case RunEntryOutcome::Case::needsAttention:
        // The health comes from the classified outcome and also picks the fallback message.
        result.emplace(read.health(), attentionMessage(outcome, read.health()));
        break;
    case RunEntryOutcome::Case::succeeded:
    case RunEntryOutcome::Case::stillRefreshing:
        break;
    }
    return result;
}

std::string footer(std::string_view statusText, std::optional<TimePoint> statusAt, bool isRefreshing,
                   std::optional<KeychainFailureKind> keychainFailure, std::optional<TimePoint> lastRunAt,
                   TimePoint now, const icu::TimeZone& timeZone, const icu::Locale& locale) {
    // During a refresh a non-empty status wins; an empty status falls through to the keyring check
    // and the later rules.
    if (isRefreshing && !statusText.empty()) {
        return std::string(statusText);
    }
    if (keychainFailure) {
        return std::string(keychainFooter(*keychainFailure));
    }
    if (!statusText.empty()) {
        // A status that has no time is shown alone.
        if (!statusAt) {
            return std::string(statusText);
        }
        // Example: the status "Refresh complete — 3 checked." gets " · " and then the day and time
        // that Formatters::dayAndTime gives for when it was set.
        return std::string(statusText) + " · " + Formatters::dayAndTime(*statusAt, now, timeZone, locale);
    }
    if (!lastRunAt) {
        return "Never refreshed";
    }
    // Formatters::age takes the optional as it is; the check above has already ruled out its being
    // absent.
    return "Last refresh " + Formatters::age(lastRunAt, now);
}

std::string footer(std::string_view statusText, std::optional<TimePoint> statusAt, bool isRefreshing,
                   std::optional<KeychainFailureKind> keychainFailure, std::optional<TimePoint> lastRunAt,
                   TimePoint now) {
    // The default zone is created for each call and freed on return; the locale is ICU's current
    // default.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return footer(statusText, statusAt, isRefreshing, keychainFailure, lastRunAt, now, *zone, icu::Locale::getDefault());
}

std::string_view keychainFooter(KeychainFailureKind kind) noexcept {
    // A locked screen gets a sentence promising an update on unlock; every other kind reads as the
    // keyring being unavailable.
    if (kind == KeychainFailureKind::lockedScreen) {
        return "Computer is locked — showing the last saved figures; will update when you unlock.";
    }
    return "Keyring unavailable — showing the last saved figures.";
}

std::string_view scheduledSkipKeychain(KeychainFailureKind kind) noexcept {
    // The same split as keychainFooter: a locked screen retries on unlock, and any other kind
    // retries after the next wake.
    if (kind == KeychainFailureKind::lockedScreen) {
        return "Skipped scheduled refresh — computer was locked; will retry when you unlock.";
    }
    return "Skipped scheduled refresh — keyring unavailable; will retry after next wake.";
}

}  // namespace outlayer::RefreshStatusText

#pragma once

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/diagnostics/BaseURLRejectionGate.h"
#include "OutlayerKit/diagnostics/ConsecutiveTransientFailures.h"
#include "OutlayerKit/diagnostics/KeychainOccasion.h"
#include "OutlayerKit/diagnostics/KeychainTelemetryGate.h"
#include "OutlayerKit/net/HTTPTransport.h"
#include "OutlayerKit/refresh/AutoRefreshReadiness.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/refresh/RefreshEvent.h"
#include "OutlayerKit/refresh/RefreshResult.h"
#include "OutlayerKit/refresh/RunEntryOutcome.h"
#include "OutlayerKit/refresh/RunIssue.h"
#include "OutlayerKit/storage/CacheStore.h"
#include "OutlayerKit/storage/DashboardSnapshot.h"
#include "OutlayerKit/storage/MenuBarDisplayMode.h"
#include "OutlayerKit/storage/SecretRead.h"
#include "OutlayerKit/storage/SecretsStore.h"
#include "OutlayerKit/storage/SettingsStore.h"
#include "OutlayerKit/vault/VaultOpener.h"
#include "OutlayerKit/wire/EntryOutcome.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/Preferences.h"
#include "OutlayerKit/wire/ProviderBreakdown.h"
#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerUI/config/ClientUnavailable.h"
#include "OutlayerUI/config/ConfigState.h"
#include "OutlayerUI/config/CredentialGate.h"
#include "OutlayerUI/config/SecretPresence.h"
#include "OutlayerUI/push/PushCoalescer.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace outlayer {

class LinkedStopSource;
class PushRegistrar;
class UpdateChannel;
class AppState;

namespace detail {

// Makes refreshes and vault-password checks open vaults with `opener` instead of Vault::decrypt.
// Only tests take another: they open vaults sealed at a small iteration count.
void useVaultOpener(AppState& state, Vault::Opener opener);

// The event handler that a run starting now would be given, and that run's end, for tests of events
// that reach the GUI thread after the run came back.
struct RefreshEventProbe {
    std::function<void(const RefreshEvent&)> onEvent;
    std::function<void()> endRun;
};
RefreshEventProbe refreshEventProbe(AppState& state);

}  // namespace detail

// The application's one state object, confined to the GUI thread: the last dashboard, the state of
// refreshes and credentials, the texts the views show, the report gates, and the counters by which
// late results of asynchronous work are recognised and dropped. Everything the user sees reads
// from it.
//
// Every field has one change signal, emitted only when an assignment changes the value (an equal
// value is stored silently); in-place edits of the snapshot always notify, and every assignment of
// the refresh status stamps its time. Every entry point stops the process when called off the GUI
// thread.
//
// Asynchronous operations are QCoro tasks that start on the GUI thread, run the blocking core calls
// on the background pool and resume on the GUI thread; while one is suspended any field may change,
// and only the counters decide whose result is published. A task that outlives the object ends at
// its next resumption without touching anything. Cancelling (the caller's stop token, or
// cancelInFlightWork) is never shown and never reported.
class AppState final : public QObject {
    Q_OBJECT

public:
    using Time = std::chrono::system_clock::time_point;
    using SummaryGenerations = std::map<std::string, std::int64_t>;

    // What the state asks of its surroundings; tests put in their own.
    struct Probes {
        // Asked afresh before every keyring classification.
        std::function<bool()> screenLocked;
        std::function<Time()> now;
    };
    // The screen-lock probe of the session and the system clock.
    static Probes systemProbes();

    // The four answers of one dashboard load.
    struct DashboardResponses {
        MtdSummary summary;
        std::vector<ProviderBreakdown> breakdown;
        std::vector<ProviderInfo> providers;
        // None when its request failed.
        std::optional<Preferences> preferences;
    };

    // One pass of keyring reads: the API key's read, then the vault password's, and the screen-lock
    // flag they were classified with.
    struct KeychainPass {
        std::vector<SecretRead> reads;
        bool screenLocked = false;
    };

    // A client for the current base URL and API key, or why none can be built.
    using ClientOrUnavailable = std::variant<APIClient, ClientUnavailable>;

    // Reads the cached snapshot and the display mode, tags the crash-report scope with the base URL
    // and resolves the configuration state (reporting the keyring pass).
    AppState(std::shared_ptr<SecretsStore> secretsStore, std::shared_ptr<SettingsStore> settingsStore,
             CacheStore cacheStore, std::shared_ptr<const HTTPTransport> transport, Probes probes = systemProbes(),
             QObject* parent = nullptr);
    ~AppState() override;

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // ---- Fields ----

    const DashboardSnapshot& snapshot() const;
    void setSnapshot(DashboardSnapshot snapshot);

    bool isRefreshing() const;
    void setIsRefreshing(bool refreshing);
    // A refresh is running or still reading its secrets (a second one would be refused).
    bool refreshUnderWay() const;

    const std::optional<std::string>& lastError() const;
    void setLastError(std::optional<std::string> error);

    const ConfigState& configState() const;
    // Also makes the configuration known (below).
    void setConfigState(ConfigState state);
    // Whether anything has read the keyring since start-up and said what configState is. Until then
    // the state is not yet known, not "needs API key": the title shows the cached figures and
    // nothing acts on the missing key.
    bool configurationKnown() const;

    const KeychainTelemetryGate& keychainTelemetry() const;
    void setKeychainTelemetry(KeychainTelemetryGate gate);

    const ConsecutiveTransientFailures& transientFailures() const;
    void setTransientFailures(ConsecutiveTransientFailures failures);

    const RunIssue::Map& runIssues() const;
    void setRunIssues(RunIssue::Map issues);

    bool runLevelWarning() const;
    void setRunLevelWarning(bool warning);

    const BaseURLRejectionGate& baseURLRejection() const;
    void setBaseURLRejection(BaseURLRejectionGate gate);

    // The counters are advanced only by the operations that own them.
    const SummaryGenerations& summaryGeneration() const;
    std::int64_t displayGeneration() const;
    std::int64_t accountGeneration() const;
    std::int64_t credentialOperationGeneration() const;

    bool credentialRemovalInFlight() const;
    void setCredentialRemovalInFlight(bool inFlight);

    // Every assignment, also of the text already held, stamps currentRefreshStatusAt with now.
    const std::string& currentRefreshStatus() const;
    void setCurrentRefreshStatus(std::string status);
    const std::optional<Time>& currentRefreshStatusAt() const;

    const SecretPresence& apiKeyPresence() const;
    void setAPIKeyPresence(SecretPresence presence);
    const SecretPresence& vaultPasswordPresence() const;
    void setVaultPasswordPresence(SecretPresence presence);

    // Written by the refresh scheduler.
    const std::optional<Time>& nextRefreshAt() const;
    void setNextRefreshAt(std::optional<Time> time);

    // Written through the update channel's callback.
    const std::optional<std::string>& pendingUpdateVersion() const;
    void setPendingUpdateVersion(std::optional<std::string> version);

    MenuBarDisplayMode menuBarDisplayMode() const;
    // Assigns the mode, then always writes it to the settings store, also when it did not change.
    void setMenuBarDisplayMode(MenuBarDisplayMode mode);

    // Called by the settings form after the refresh schedules were edited; set once at start-up,
    // and that assignment always notifies.
    const std::function<void()>& onScheduleChanged() const;
    void setOnScheduleChanged(std::function<void()> action);

    const PushCoalescer& pushCoalescer() const;
    void setPushCoalescer(PushCoalescer coalescer);

    // Attached once at start-up; none in builds and tests without live updates. Not owned.
    PushRegistrar* pushRegistrar() const;
    void setPushRegistrar(PushRegistrar* registrar);

    // Attached once at start-up; none in tests without one. Not owned: the application keeps it for
    // as long as any view may ask.
    UpdateChannel* updateChannel() const;
    void setUpdateChannel(UpdateChannel* channel);

    // The collaborators, fixed for the object's life and not observed.
    SecretsStore& secretsStore() const;
    SettingsStore& settingsStore() const;
    const CacheStore& cacheStore() const;
    const std::shared_ptr<const HTTPTransport>& transport() const;

    // ---- Derived ----

    // A card needs attention, a run issue exists, or a run-level warning is shown.
    bool needsAttention() const;
    // Ready and no refresh running.
    bool canRefresh() const;

    // ---- Dashboard ----

    // Loads the dashboard (summary, breakdown, providers and preferences at once) and publishes it
    // unless a newer load started meanwhile: snapshot, run issues, cache file, lastError. A failure
    // becomes lastError when still current; nothing is thrown.
    QCoro::Task<> syncDisplay(std::stop_token cancel = {});

    // The month-to-date summary of one card (empty instance key for a provider without instances);
    // none when no client can be built, a newer load for the card started, or anything failed.
    QCoro::Task<std::optional<MtdSummary>> loadProviderSummary(std::string providerID, std::string instanceKey,
                                                               std::stop_token cancel = {});

    // ---- Configuration ----

    // One secret fetched on the background pool; an empty stored secret reads as absent, a failure
    // as failed. Never throws. The text is wiped when the read is freed: keep it no longer than the
    // step that needs it.
    QCoro::Task<SecretRead> readSecret(SecretItem item);
    // Whether each secret is stored, checked on the background pool without fetching either, and
    // resolved into configState and the two presences unless a newer pass started meanwhile; a
    // changed state is logged. Returns the reads and the flag for the report.
    QCoro::Task<KeychainPass> recomputeConfigState();
    // recomputeConfigState, then its keyring report under "refreshConfigState" (the report is left
    // out when a newer pass started meanwhile: that one reports).
    QCoro::Task<> runConfigurationPass();
    // A configuration pass for the popup, the menu and resumes: returns at once; the state follows
    // when the pass ends. A pass already in flight answers the request too.
    void requestConfigurationPass();
    // Whether a configuration pass is running.
    bool configurationPassInFlight() const;
    // The crash-report scope's base-URL tags from the stored base URL (before each configuration
    // pass that a wake, a resume or the popup asks for).
    void tagBaseURL() const;
    // The quick check of both secrets before a scheduled refresh, on the background pool and
    // without fetching either; changes and reports nothing.
    QCoro::Task<AutoRefreshReadiness> secretsPresent();
    // The stored base URL (trimmed) when the policy accepts it; otherwise lastError, runLevelWarning
    // and one lifecycle event per rejected text, and baseURLRejected with the reason.
    CredentialGate::BaseURLCheck validatedBaseURL();
    // A fresh client for the current base URL and API key (read on the background pool), or why none
    // can be built. Never throws.
    QCoro::Task<ClientOrUnavailable> makeAPIClient();
    // The report of one keyring pass; a pass without a failed read re-arms the gate.
    void reportKeychainTelemetry(const std::vector<SecretRead>& reads, bool screenLocked,
                                 const KeychainOccasion& occasion);
    // The report of one failed secret operation on the keyring, through the gate.
    void reportKeychainFailure(const std::exception_ptr& error, std::optional<bool> keychainHint,
                               const KeychainOccasion& occasion);
    // How every base-URL and credential flow reports a failed secret operation: keyring failures
    // through the gate as a user action, anything else directly, under `operation`.
    void reportFailedSecretOperation(const std::string& operation, const std::exception_ptr& error);

    // ---- Base URL ----

    // Stores an edited base URL (trimmed) at once; the reason when the policy refuses it. No request.
    std::optional<std::string> applyBaseURL(std::string_view text);
    // Asks the service at the edited base URL whether the stored key works there; stores nothing.
    // None when it did, when no key is stored, or when cancelled; else the sentence to show.
    QCoro::Task<std::optional<std::string>> probeBaseURL(std::string text, std::stop_token cancel = {});
    // Stores the edited base URL (also when unchanged), re-resolves the configuration and reloads the
    // dashboard; does nothing when the policy refuses it.
    QCoro::Task<> saveBaseURL(std::string text, std::stop_token cancel = {});

    // ---- Refresh ----

    // One refresh of every card (no providers) or of the given cards. Refused with a sentence while
    // one runs; a missing or unreadable secret or a rejected base URL ends it with the state saying
    // why. Progress goes into currentRefreshStatus; the outcome is left in the state, never thrown.
    QCoro::Task<> refresh(std::optional<std::vector<std::string>> providers = std::nullopt,
                          std::optional<std::string> instanceKey = std::nullopt, std::stop_token cancel = {});
    // The refresh of one card: its provider and instance key (empty for a card without instances).
    QCoro::Task<> refreshCard(ServiceItem item, std::stop_token cancel = {});
    // The outcomes of a successful run as run issues; `runOutcomes` matches `outcomes` in length and
    // order. A refresh of every card replaces all issues, one of some cards only theirs.
    void applyRefreshOutcomes(const std::vector<EntryOutcome>& outcomes, const std::vector<RunEntryOutcome>& runOutcomes,
                              bool allCards);
    // Classifies and reports a failed run (the third transient failure in a row escalated); the
    // failure's category.
    std::string recordRefreshFailure(const std::exception_ptr& error);
    // A keyring read before a refresh failed: the state shows the keyring notice instead of a sentence.
    void markKeychainUnavailable(SecretItem item, const std::exception_ptr& error, bool screenLocked);

    // ---- Push receipt and the menu-bar title ----

    // Records the push and loads the dashboard at most once per window; during a refresh, once when
    // it ends.
    QCoro::Task<> handlePushReceived(Time receivedAt, std::stop_token cancel = {});
    // The status item's text, from the configuration, the snapshot and the display mode.
    std::string menuBarTitle() const;

    // ---- Credentials ----
    // Each answers with nothing (done) or one sentence for the settings form, and never throws.

    // Verifies the key with the service and stores it; another account's data is purged first.
    QCoro::Task<std::optional<std::string>> saveAPIKey(std::string text, std::stop_token cancel = {});
    // Verifies the password by opening the vault and stores it exactly as typed.
    QCoro::Task<std::optional<std::string>> saveVaultPassword(std::string text, std::stop_token cancel = {});
    // Removes the key, the vault password and everything that belongs to the account.
    QCoro::Task<std::optional<std::string>> clearAPIKey();
    QCoro::Task<std::optional<std::string>> clearVaultPassword();
    // Empties the account-scoped state in memory and in the settings store.
    void resetAccountState();

    // ---- Refresh helpers ----

    // Logs and reports, per card, a result the service could not be shown to have received.
    static void reportUnconfirmedSubmissions(const std::map<std::string, FailureCause<APIError>>& failures);
    // Logs each card a run skipped because its grant changed mid-run; nothing is reported.
    static void reportGrantChangedSkips(const std::vector<EntryOutcome>& outcomes);

    // Stops every asynchronous operation in flight, now and from now on (at exit, before the
    // background pool is drained).
    void cancelInFlightWork();

signals:
    void snapshotChanged();
    void isRefreshingChanged();
    void lastErrorChanged();
    void configStateChanged();
    void keychainTelemetryChanged();
    void transientFailuresChanged();
    void runIssuesChanged();
    void runLevelWarningChanged();
    void baseURLRejectionChanged();
    void summaryGenerationChanged();
    void displayGenerationChanged();
    void accountGenerationChanged();
    void credentialRemovalInFlightChanged();
    void credentialOperationGenerationChanged();
    void currentRefreshStatusChanged();
    void currentRefreshStatusAtChanged();
    void apiKeyPresenceChanged();
    void vaultPasswordPresenceChanged();
    void nextRefreshAtChanged();
    void pendingUpdateVersionChanged();
    void menuBarDisplayModeChanged();
    void onScheduleChangedChanged();
    void pushCoalescerChanged();
    void pushRegistrarChanged();
    void updateChannelChanged();
    // A configuration pass published its result (also when no field changed).
    void configurationPassEnded();

private:
    using Signal = void (AppState::*)();

    // Stores the value; notifies only when it differs from the one held.
    template <typename T, typename U>
    void assign(T& field, U&& value, Signal changed) {
        if (field == value) {
            return;
        }
        field = std::forward<U>(value);
        emit(this->*changed)();
    }

    // An in-place change of the snapshot's parts: always notifies.
    template <typename Edit>
    void editSnapshot(Edit&& edit) {
        std::forward<Edit>(edit)(snapshot_);
        emit snapshotChanged();
    }

    void setCurrentRefreshStatusAt(std::optional<Time> time);
    std::int64_t advanceDisplayGeneration();
    std::int64_t advanceSummaryGeneration(const std::string& key);
    std::int64_t advanceAccountGeneration();
    std::int64_t advanceCredentialOperationGeneration();
    // The screen-lock probe, asked afresh.
    bool screenLocked() const;
    Time now() const;

    // One secret fetched, and one checked for presence only: blocking, for the background pool.
    static SecretRead fetchSecret(SecretsStore& store, SecretItem item);
    static SecretRead checkSecret(SecretsStore& store, SecretItem item);

    // Whether a failed call ended because it was cancelled: its own error says so, or its stop token
    // fired (whatever the call then failed with).
    static bool wasCancelled(const std::exception_ptr& failure, const LinkedStopSource& stop);

    QCoro::Task<DashboardResponses> fetchDashboardResponses(std::shared_ptr<const APIClient> client,
                                                            std::stop_token stop);
    // How one dashboard load ended.
    enum class LoadEnd {
        shown,       // its figures, its failure or the missing client are what the state shows now
        superseded,  // a newer load started before it could publish
        cancelled,   // its caller or the exit stopped it
        dropped,     // the account was removed or changed meanwhile
    };
    struct LoadResult {
        std::int64_t generation = 0;
        LoadEnd end = LoadEnd::dropped;
    };
    // syncDisplay, saying how the load ended.
    QCoro::Task<LoadResult> loadDashboard(std::stop_token cancel);
    QCoro::Task<LoadEnd> runDashboardLoad(std::int64_t generation, std::stop_token cancel);
    // The published half of a successful load (it is still the newest).
    void publishDashboard(DashboardResponses responses, Time fetchedAt);
    // A failed load: reported and logged always, shown only while still the newest (and the account
    // is the one it started under).
    void recordDashboardFailure(const std::exception_ptr& error, std::int64_t generation, bool sameAccount);
    // Whether a load newer than `generation` is still running.
    bool newerLoadInFlight(std::int64_t generation) const;
    // The refresh whose load was overtaken gets its figures shown: when every load that overtook it
    // has ended without showing anything (its page closed), one more load runs.
    void settleOwedRefreshLoad();

    // The key is being removed, or another account's key is replacing it: no dashboard load or
    // refresh shows or writes anything meanwhile, and no refresh starts.
    bool accountInFlux() const;
    // Whether work that began under the account counter `generation` may still show its result.
    bool sameAccount(std::int64_t generation) const;
    // The last step before the account state is emptied: loads and refreshes that began while the
    // account changed are dropped when they come back, and a cache file written meanwhile goes.
    void closeAccountScope(const std::string& purgeOperation);

    // Stores the trimmed text and brings the crash-report tags and the configuration up to date.
    QCoro::Task<> storeBaseURL(const std::string& trimmed);
    // Points the registrar's device context at the stored base URL and registers the device again.
    void reregisterDevice();
    // Releases this computer's push registration from the current account, when a registrar is
    // attached; the sentence for the form when that failed.
    QCoro::Task<std::optional<std::string>> releaseDevice();

    // What a save answers when a guard finds it stale after a wait.
    struct SaveGuardTexts {
        std::string_view accountRemoved;
        std::string_view superseded;
        std::string_view removalInFlight;
    };
    // The sentence of the first guard that fails: the account counter, the credential-operation
    // counter, then (when asked) the removal flag; none when the save may still store.
    std::optional<std::string> staleSave(std::int64_t account, std::int64_t operation, const SaveGuardTexts& texts,
                                         bool checkRemoval) const;

    struct RunTicket;
    // The event handler given to a run: hands each event to the GUI thread in a task of its own.
    std::function<void(const RefreshEvent&)> refreshEventHandler(std::int64_t accountGeneration,
                                                                 std::shared_ptr<const RunTicket> ticket);
    void handleRefreshEvent(const RefreshEvent& event);
    QCoro::Task<> applyRefreshResult(RefreshResult result, bool allCards, std::stop_token stop);
    void applyRefreshFailure(const std::exception_ptr& error);
    // Saves the snapshot and makes the load owed to a push during the run.
    QCoro::Task<> endRun(std::stop_token stop);

    // Fields, in the order of the state's table.
    DashboardSnapshot snapshot_;
    bool isRefreshing_ = false;
    std::optional<std::string> lastError_;
    ConfigState configState_ = ConfigState::needsAPIKey();
    bool configurationKnown_ = false;
    KeychainTelemetryGate keychainTelemetry_;
    ConsecutiveTransientFailures transientFailures_;
    RunIssue::Map runIssues_;
    bool runLevelWarning_ = false;
    BaseURLRejectionGate baseURLRejection_;
    SummaryGenerations summaryGeneration_;
    std::int64_t displayGeneration_ = 0;
    std::int64_t accountGeneration_ = 0;
    bool credentialRemovalInFlight_ = false;
    std::int64_t credentialOperationGeneration_ = 0;
    // A saved key of another account is replacing the stored one (from the cache purge to the reset).
    bool accountSwitchInFlight_ = false;
    // Dashboard loads still running, by generation; the newest load that showed its outcome; and the
    // refresh load (with its account counter) still waiting for the loads that overtook it.
    std::set<std::int64_t> loadsInFlight_;
    std::int64_t lastShownLoad_ = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> owedRefreshLoad_;
    // The newest configuration pass, and how many are running; only the newest publishes.
    std::int64_t configPassGeneration_ = 0;
    int configPassesInFlight_ = 0;
    // A refresh is reading its secrets: a second one is refused as if it ran.
    bool refreshStarting_ = false;
    std::string currentRefreshStatus_;
    std::optional<Time> currentRefreshStatusAt_;
    SecretPresence apiKeyPresence_ = SecretPresence::notSet();
    SecretPresence vaultPasswordPresence_ = SecretPresence::notSet();
    std::optional<Time> nextRefreshAt_;
    std::optional<std::string> pendingUpdateVersion_;
    MenuBarDisplayMode menuBarDisplayMode_ = MenuBarDisplayMode::mtd;
    std::function<void()> onScheduleChanged_;
    PushCoalescer pushCoalescer_;
    QPointer<PushRegistrar> pushRegistrar_;
    UpdateChannel* updateChannel_ = nullptr;

    const std::shared_ptr<SecretsStore> secretsStore_;
    const std::shared_ptr<SettingsStore> settingsStore_;
    const CacheStore cacheStore_;
    const std::shared_ptr<const HTTPTransport> transport_;
    const Probes probes_;
    // Fired by cancelInFlightWork; every operation's stop token is linked to it.
    std::stop_source inFlight_;
    // Vault::decrypt unless a test gave another.
    Vault::Opener vaultOpener_;

    friend void detail::useVaultOpener(AppState&, Vault::Opener);
    friend detail::RefreshEventProbe detail::refreshEventProbe(AppState&);
};

}  // namespace outlayer

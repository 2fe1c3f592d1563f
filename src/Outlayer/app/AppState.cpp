/*
 * Implements AppState's field accessors, its generation counters, the derived flags and the two
 * refresh-report helpers. Every public getter and setter checks the GUI thread first. Setters go
 * through the header's assign template, which compares with == and emits the field's signal only
 * on a real change. The constructor must run in order: load the cache, read the display mode, tag
 * the base URL, then request the first configuration pass. Each counter goes up by one and emits
 * its signal, and its new value is returned so the caller can later compare it against the field.
 */
#include "Outlayer/app/AppState.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/app/PushRegistrar.h"
#include "OutlayerKit/diagnostics/AppLogEvent.h"
#include "OutlayerKit/diagnostics/CrashReporting.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/diagnostics/LifecycleLog.h"
#include "OutlayerKit/diagnostics/ScreenLock.h"
#include "OutlayerKit/refresh/CardHealth.h"
#include "OutlayerKit/refresh/RefreshOrchestrator.h"
#include "OutlayerUI/config/ConfigStateResolver.h"

#include <utility>

namespace outlayer {

// Each lambda calls its source again on every use, so the lock state and the time are never
// cached.
AppState::Probes AppState::systemProbes() {
    return Probes{[] { return isScreenLocked(); }, [] { return std::chrono::system_clock::now(); }};
}

AppState::AppState(std::shared_ptr<SecretsStore> secretsStore, std::shared_ptr<SettingsStore> settingsStore,
                   CacheStore cacheStore, std::shared_ptr<const HTTPTransport> transport, Probes probes,
                   QObject* parent)
    : QObject(parent),
      secretsStore_(std::move(secretsStore)),
      settingsStore_(std::move(settingsStore)),
      cacheStore_(std::move(cacheStore)),
      transport_(std::move(transport)),
      probes_(std::move(probes)) {
    // Construction must already happen on the GUI thread; every later entry point makes the same
    // check.
    assertMainThread();
    // A missing or damaged cache file gives the empty snapshot and stays for the next load to replace.
    snapshot_ = cacheStore_.load().value_or(DashboardSnapshot{});
    // Set directly rather than through setMenuBarDisplayMode, so the value just read is not
    // written back and no signal fires.
    menuBarDisplayMode_ = settingsStore_->menuBarDisplayMode();
    // Done before the pass is requested so that the keyring report from that pass carries the
    // base-URL tags.
    tagBaseURL();
    // The keyring answers on the pool; until it does, the state is the one before any pass.
    requestConfigurationPass();
}

// Releases what it holds and nothing else: nothing is saved, and work in flight ends at its next
// resumption, finding the object gone.
AppState::~AppState() = default;

// ---- Fields ----

const DashboardSnapshot& AppState::snapshot() const {
    assertMainThread();
    return snapshot_;
}

void AppState::setSnapshot(DashboardSnapshot snapshot) {
    assertMainThread();
    // The whole snapshot is compared with ==, so storing an identical snapshot emits nothing.
    assign(snapshot_, std::move(snapshot), &AppState::snapshotChanged);
}

bool AppState::isRefreshing() const {
    assertMainThread();
    return isRefreshing_;
}

void AppState::setIsRefreshing(bool refreshing) {
    assertMainThread();
    assign(isRefreshing_, refreshing, &AppState::isRefreshingChanged);
}

bool AppState::refreshUnderWay() const {
    assertMainThread();
    // refreshStarting_ covers the stretch where a refresh reads its secrets before isRefreshing_
    // is set. Without it, a second refresh could slip into that gap.
    return isRefreshing_ || refreshStarting_;
}

const std::optional<std::string>& AppState::lastError() const {
    assertMainThread();
    return lastError_;
}

void AppState::setLastError(std::optional<std::string> error) {
    assertMainThread();
    assign(lastError_, std::move(error), &AppState::lastErrorChanged);
}

const ConfigState& AppState::configState() const {
    assertMainThread();
    return configState_;
}

void AppState::setConfigState(ConfigState state) {
    assertMainThread();
    // The first call bypasses assign, so it notifies even when the state equals the needsAPIKey
    // default held since construction.
    if (!configurationKnown_) {
        // The first answer is news also when it names the state held from the start: the title and
        // the views stop treating the configuration as not yet known.
        configurationKnown_ = true;
        configState_ = state;
        emit configStateChanged();
        return;
    }
    // After the first answer, an equal state is stored silently.
    assign(configState_, state, &AppState::configStateChanged);
}

bool AppState::configurationKnown() const {
    assertMainThread();
    return configurationKnown_;
}

const KeychainTelemetryGate& AppState::keychainTelemetry() const {
    assertMainThread();
    return keychainTelemetry_;
}

void AppState::setKeychainTelemetry(KeychainTelemetryGate gate) {
    assertMainThread();
    assign(keychainTelemetry_, std::move(gate), &AppState::keychainTelemetryChanged);
}

const ConsecutiveTransientFailures& AppState::transientFailures() const {
    assertMainThread();
    return transientFailures_;
}

void AppState::setTransientFailures(ConsecutiveTransientFailures failures) {
    assertMainThread();
    assign(transientFailures_, std::move(failures), &AppState::transientFailuresChanged);
}

const RunIssue::Map& AppState::runIssues() const {
    assertMainThread();
    return runIssues_;
}

void AppState::setRunIssues(RunIssue::Map issues) {
    assertMainThread();
    assign(runIssues_, std::move(issues), &AppState::runIssuesChanged);
}

bool AppState::runLevelWarning() const {
    assertMainThread();
    return runLevelWarning_;
}

void AppState::setRunLevelWarning(bool warning) {
    assertMainThread();
    assign(runLevelWarning_, warning, &AppState::runLevelWarningChanged);
}

const BaseURLRejectionGate& AppState::baseURLRejection() const {
    assertMainThread();
    return baseURLRejection_;
}

void AppState::setBaseURLRejection(BaseURLRejectionGate gate) {
    assertMainThread();
    assign(baseURLRejection_, std::move(gate), &AppState::baseURLRejectionChanged);
}

const AppState::SummaryGenerations& AppState::summaryGeneration() const {
    assertMainThread();
    return summaryGeneration_;
}

std::int64_t AppState::displayGeneration() const {
    assertMainThread();
    return displayGeneration_;
}

std::int64_t AppState::accountGeneration() const {
    assertMainThread();
    return accountGeneration_;
}

std::int64_t AppState::credentialOperationGeneration() const {
    assertMainThread();
    return credentialOperationGeneration_;
}

bool AppState::credentialRemovalInFlight() const {
    assertMainThread();
    return credentialRemovalInFlight_;
}

void AppState::setCredentialRemovalInFlight(bool inFlight) {
    assertMainThread();
    assign(credentialRemovalInFlight_, inFlight, &AppState::credentialRemovalInFlightChanged);
}

const std::string& AppState::currentRefreshStatus() const {
    assertMainThread();
    return currentRefreshStatus_;
}

void AppState::setCurrentRefreshStatus(std::string status) {
    assertMainThread();
    assign(currentRefreshStatus_, std::move(status), &AppState::currentRefreshStatusChanged);
    // The time is stamped even when the text was unchanged and assign stayed silent. The time
    // signal still fires whenever the clock reading differs from the stored stamp.
    setCurrentRefreshStatusAt(now());
}

const std::optional<AppState::Time>& AppState::currentRefreshStatusAt() const {
    assertMainThread();
    return currentRefreshStatusAt_;
}

void AppState::setCurrentRefreshStatusAt(std::optional<Time> time) {
    // Has no thread check of its own; its caller in this file has already made one.
    assign(currentRefreshStatusAt_, time, &AppState::currentRefreshStatusAtChanged);
}

const SecretPresence& AppState::apiKeyPresence() const {
    assertMainThread();
    return apiKeyPresence_;
}

void AppState::setAPIKeyPresence(SecretPresence presence) {
    assertMainThread();
    assign(apiKeyPresence_, presence, &AppState::apiKeyPresenceChanged);
}

const SecretPresence& AppState::vaultPasswordPresence() const {
    assertMainThread();
    return vaultPasswordPresence_;
}

void AppState::setVaultPasswordPresence(SecretPresence presence) {
    assertMainThread();
    assign(vaultPasswordPresence_, presence, &AppState::vaultPasswordPresenceChanged);
}

const std::optional<AppState::Time>& AppState::nextRefreshAt() const {
    assertMainThread();
    return nextRefreshAt_;
}

void AppState::setNextRefreshAt(std::optional<Time> time) {
    assertMainThread();
    assign(nextRefreshAt_, time, &AppState::nextRefreshAtChanged);
}

const std::optional<std::string>& AppState::pendingUpdateVersion() const {
    assertMainThread();
    return pendingUpdateVersion_;
}

void AppState::setPendingUpdateVersion(std::optional<std::string> version) {
    assertMainThread();
    assign(pendingUpdateVersion_, std::move(version), &AppState::pendingUpdateVersionChanged);
}

MenuBarDisplayMode AppState::menuBarDisplayMode() const {
    assertMainThread();
    return menuBarDisplayMode_;
}

void AppState::setMenuBarDisplayMode(MenuBarDisplayMode mode) {
    assertMainThread();
    assign(menuBarDisplayMode_, mode, &AppState::menuBarDisplayModeChanged);
    // The signal is emitted before the store write, so listeners see the new mode before it is
    // persisted.
    settingsStore_->setMenuBarDisplayMode(mode);
}

const std::function<void()>& AppState::onScheduleChanged() const {
    assertMainThread();
    return onScheduleChanged_;
}

void AppState::setOnScheduleChanged(std::function<void()> action) {
    assertMainThread();
    // This bypasses assign because std::function has no equality operator. Every assignment
    // therefore notifies, including one with an empty function.
    onScheduleChanged_ = std::move(action);
    emit onScheduleChangedChanged();
}

const PushCoalescer& AppState::pushCoalescer() const {
    assertMainThread();
    return pushCoalescer_;
}

void AppState::setPushCoalescer(PushCoalescer coalescer) {
    assertMainThread();
    assign(pushCoalescer_, std::move(coalescer), &AppState::pushCoalescerChanged);
}

PushRegistrar* AppState::pushRegistrar() const {
    assertMainThread();
    return pushRegistrar_.data();
}

void AppState::setPushRegistrar(PushRegistrar* registrar) {
    assertMainThread();
    // The raw pointers are compared. The QPointer turns null once the registrar is destroyed, so
    // the getter then returns nullptr without any signal.
    if (pushRegistrar_.data() == registrar) {
        return;
    }
    // Only a QPointer is kept, so AppState never deletes the registrar.
    pushRegistrar_ = registrar;
    emit pushRegistrarChanged();
}

UpdateChannel* AppState::updateChannel() const {
    assertMainThread();
    return updateChannel_;
}

void AppState::setUpdateChannel(UpdateChannel* channel) {
    assertMainThread();
    // A raw pointer that is not guarded: nothing here clears it if the channel is destroyed.
    assign(updateChannel_, channel, &AppState::updateChannelChanged);
}

SecretsStore& AppState::secretsStore() const {
    assertMainThread();
    return *secretsStore_;
}

SettingsStore& AppState::settingsStore() const {
    assertMainThread();
    return *settingsStore_;
}

const CacheStore& AppState::cacheStore() const {
    assertMainThread();
    return cacheStore_;
}

const std::shared_ptr<const HTTPTransport>& AppState::transport() const {
    assertMainThread();
    return transport_;
}

// These counters are private and skip the thread check. Each one increments, emits, and returns
// the new value, e.g. 4 becomes 5. Work that captured 5 can later compare it with the field to
// tell whether it is still current.
std::int64_t AppState::advanceDisplayGeneration() {
    ++displayGeneration_;
    emit displayGenerationChanged();
    return displayGeneration_;
}

std::int64_t AppState::advanceSummaryGeneration(const std::string& key) {
    const auto found = summaryGeneration_.find(key);
    // Each key starts its own count. An absent key gives 1, and a key holding 3 gives 4. Other
    // keys are untouched, but the single summaryGenerationChanged signal fires for any key.
    const std::int64_t next = (found == summaryGeneration_.end() ? 0 : found->second) + 1;
    summaryGeneration_[key] = next;
    emit summaryGenerationChanged();
    return next;
}

std::int64_t AppState::advanceAccountGeneration() {
    ++accountGeneration_;
    emit accountGenerationChanged();
    return accountGeneration_;
}

std::int64_t AppState::advanceCredentialOperationGeneration() {
    ++credentialOperationGeneration_;
    emit credentialOperationGenerationChanged();
    return credentialOperationGeneration_;
}

// The probe is called on every use, with no thread check.
bool AppState::screenLocked() const { return probes_.screenLocked(); }

AppState::Time AppState::now() const { return probes_.now(); }

// ---- Derived ----

bool AppState::needsAttention() const {
    assertMainThread();
    // Any one of the three sources is enough. An empty provider list with no issues and no warning
    // gives false.
    return CardHealth::anyNeedsAttention(snapshot_.providers) || !runIssues_.empty() || runLevelWarning_;
}

bool AppState::canRefresh() const {
    assertMainThread();
    // isRefreshing_ is passed rather than refreshUnderWay(), so refreshStarting_ does not affect
    // this answer.
    return ConfigStateResolver::canRefresh(configState_, isRefreshing_);
}

// ---- Refresh helpers ----

void AppState::reportUnconfirmedSubmissions(const std::map<std::string, FailureCause<APIError>>& failures) {
    assertMainThread();
    // One lifecycle event and one operation report per card, both under the same card key. An
    // empty map does nothing.
    for (const auto& [cardKey, cause] : failures) {
        recordLifecycleEvent(AppLogEvent::refreshResultUnconfirmed(cardKey));
        // Each failure cause is classified on its own, so the cards of one run may be reported
        // under different categories.
        captureOperationError(ErrorClassifier::classify(cause), "submitResponses");
    }
}

void AppState::reportGrantChangedSkips(const std::vector<EntryOutcome>& outcomes) {
    assertMainThread();
    // The range is a temporary that lives until the loop ends. Its keys and markers are moved out,
    // since nothing reads it afterwards.
    for (auto& [cardKey, marker] : RefreshOrchestrator::grantChangedCards(outcomes)) {
        recordLifecycleEvent(AppLogEvent::grantChanged(std::move(cardKey), std::move(marker)));
    }
}

namespace detail {

void useVaultOpener(AppState& state, Vault::Opener opener) {
    // This is a friend, not a member, so it reaches the private opener directly. It makes no
    // thread check, and it affects only vault openings that start after this call.
    state.vaultOpener_ = std::move(opener);
}

}  // namespace detail

void AppState::cancelInFlightWork() {
    assertMainThread();
    // A std::stop_source cannot be reset. Once stop is requested, every token linked to it,
    // including those of operations started later, reports stop_requested for the rest of the
    // object's life.
    inFlight_.request_stop();
}

}  // namespace outlayer

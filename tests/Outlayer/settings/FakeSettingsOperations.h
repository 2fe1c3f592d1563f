#pragma once

#include "Outlayer/settings/SettingsOperations.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace outlayer::testing {

// One call of an asynchronous operation, answered by the test; the waiting coroutine resumes inside
// `answer`, so what follows it has happened when `answer` returns.
template<class T>
class PendingCall {
public:
    explicit PendingCall(std::string argument = {}, std::stop_token stop = {})
        : argument_(std::move(argument)), stop_(std::move(stop)) {}

    const std::string& argument() const { return argument_; }
    const std::stop_token& stopToken() const { return stop_; }
    bool isWaiting() const { return static_cast<bool>(waiting_); }

    void answer(T value) {
        value_ = std::move(value);
        if (std::coroutine_handle<> waiting = std::exchange(waiting_, {})) {
            waiting.resume();
        }
    }

    // What a coroutine awaits: a small handle, since the compiler may copy what it awaits.
    struct Answer {
        PendingCall* call;
        bool await_ready() const noexcept { return call->value_.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { call->waiting_ = waiting; }
        T await_resume() { return std::move(*call->value_); }
    };
    Answer answered() { return Answer{this}; }

private:
    std::string argument_;
    std::stop_token stop_;
    std::optional<T> value_;
    std::coroutine_handle<> waiting_;
};

using Sentence = SettingsOperations::Sentence;
template<class T>
using Calls = std::vector<std::shared_ptr<PendingCall<T>>>;

// The application state's settings operations, recorded and answered by the test. An operation with
// an `...AtOnce` answer set answers at once with it; otherwise it waits for the test.
class FakeSettingsOperations final : public SettingsOperations {
public:
    // Account and vault.
    std::function<Sentence(const std::string&)> applyBaseURLRule = [](const std::string&) { return Sentence(); };
    std::vector<std::string> appliedBaseURLs;
    Calls<Sentence> probes;
    std::optional<Sentence> probeAtOnce;
    Calls<bool> baseURLSaves;
    bool saveBaseURLAtOnce = false;
    Calls<Sentence> apiKeySaves;
    std::optional<Sentence> saveAPIKeyAtOnce;
    Calls<Sentence> vaultPasswordSaves;
    std::optional<Sentence> saveVaultPasswordAtOnce;
    Calls<Sentence> apiKeyClears;
    int vaultPasswordClears = 0;
    Sentence clearVaultPasswordAnswer;
    SecretPresence apiKey = SecretPresence::notSet();
    SecretPresence vaultPassword = SecretPresence::notSet();
    bool removalInFlight = false;
    // A stand-in for the real key save, when a test wants one (it replaces the recorded call).
    std::function<QCoro::Task<Sentence>(std::string)> saveAPIKeyBy;

    // Menu bar, live updates, update channel, refresh.
    std::vector<MenuBarDisplayMode> displayModes;
    std::optional<PushRegistrationState> push;
    bool deviceToken = false;
    Calls<bool> deregistrations;
    int tokenForgets = 0;
    int remoteRegistrationRequests = 0;
    bool updatesAvailable = false;
    bool automaticUpdates = false;
    std::vector<bool> automaticUpdateWrites;
    bool refreshing = false;
    std::optional<TimePoint> nextRefresh;
    int scheduleChanges = 0;
    std::vector<std::optional<std::string>> lastErrors;

    Sentence applyBaseURL(const std::string& text) override {
        appliedBaseURLs.push_back(text);
        return applyBaseURLRule(text);
    }
    QCoro::Task<Sentence> probeBaseURL(std::string text, std::stop_token stop) override {
        co_return co_await record(probes, std::move(text), probeAtOnce, std::move(stop));
    }
    QCoro::Task<> saveBaseURL(std::string text) override {
        std::optional<bool> atOnce;
        if (saveBaseURLAtOnce) {
            atOnce = true;
        }
        co_await record(baseURLSaves, std::move(text), atOnce);
    }
    QCoro::Task<Sentence> saveAPIKey(std::string key) override {
        if (saveAPIKeyBy) {
            co_return co_await saveAPIKeyBy(std::move(key));
        }
        co_return co_await record(apiKeySaves, std::move(key), saveAPIKeyAtOnce);
    }
    QCoro::Task<Sentence> saveVaultPassword(std::string password) override {
        co_return co_await record(vaultPasswordSaves, std::move(password), saveVaultPasswordAtOnce);
    }
    QCoro::Task<Sentence> clearAPIKey() override {
        co_return co_await record(apiKeyClears, {}, std::optional<Sentence>());
    }
    QCoro::Task<Sentence> clearVaultPassword() override {
        ++vaultPasswordClears;
        co_return clearVaultPasswordAnswer;
    }
    SecretPresence apiKeyPresence() const override { return apiKey; }
    SecretPresence vaultPasswordPresence() const override { return vaultPassword; }
    bool credentialRemovalInFlight() const override { return removalInFlight; }

    void setMenuBarDisplayMode(MenuBarDisplayMode mode) override { displayModes.push_back(mode); }

    std::optional<PushRegistrationState> pushRegistrationState() const override { return push; }
    bool hasPushDeviceToken() const override { return deviceToken; }
    QCoro::Task<bool> deregisterDevice() override {
        co_return co_await record(deregistrations, {}, std::optional<bool>());
    }
    void forgetPushDeviceToken() override {
        ++tokenForgets;
        deviceToken = false;
        emit pushRegistrationChanged();
    }
    void setPushRegistrationState(const PushRegistrationState& state) override {
        push = state;
        emit pushRegistrationChanged();
    }
    void registerForRemoteNotifications() override { ++remoteRegistrationRequests; }

    bool updateChannelIsAvailable() const override { return updatesAvailable; }
    bool automaticallyChecksForUpdates() const override { return automaticUpdates; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticUpdateWrites.push_back(enabled); }

    bool isRefreshing() const override { return refreshing; }
    std::optional<TimePoint> nextRefreshAt() const override { return nextRefresh; }
    void scheduleChanged() override { ++scheduleChanges; }
    void setLastError(std::optional<std::string> sentence) override { lastErrors.push_back(std::move(sentence)); }

    // Answers every call still waiting (nothing, or false), so no coroutine is left suspended when a
    // test ends.
    void answerAllWaiting() {
        answerWaiting(probes, Sentence());
        answerWaiting(baseURLSaves, true);
        answerWaiting(apiKeySaves, Sentence());
        answerWaiting(vaultPasswordSaves, Sentence());
        answerWaiting(apiKeyClears, Sentence());
        answerWaiting(deregistrations, false);
    }

private:
    template<class T>
    static void answerWaiting(const Calls<T>& calls, const T& value) {
        for (const auto& call : calls) {
            if (call->isWaiting()) {
                call->answer(value);
            }
        }
    }

    // Records the call and waits for its answer (or takes the one given at once). The call is held
    // by the frame, so it outlives a test that clears the list.
    template<class T>
    static QCoro::Task<T> record(Calls<T>& calls, std::string argument, std::optional<T> atOnce,
                                 std::stop_token stop = {}) {
        std::shared_ptr<PendingCall<T>> call = std::make_shared<PendingCall<T>>(std::move(argument), std::move(stop));
        calls.push_back(call);
        if (atOnce) {
            call->answer(std::move(*atOnce));
        }
        co_return co_await call->answered();
    }
};

}  // namespace outlayer::testing

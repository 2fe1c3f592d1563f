#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace outlayer::standin {

using CurrencyAmounts = std::map<std::string, double>;

// One model, product or plan line of a card's spend this month.
struct SpendLine {
    std::string model;
    std::string displayName;
    double amount = 0;
    std::string currency = "USD";
    std::optional<std::string> surface;
    std::optional<std::string> group;
};

struct Balance {
    double amount = 0;
    std::string currency = "USD";
    std::optional<std::string> asOfUTC;
};

// How a fetch run fetches a card, when a test sets it.
struct FetchSetup {
    // The entry's members as the run sends them.
    JSONValue credential = JSONObject{{"kind", "vault_key"}};
    JSONValue plan = JSONObject{{"requests", JSONValue::Array{}}};
    JSONValue publicConfig = JSONObject{};
    std::optional<std::string> state = "pending";
    std::optional<std::string> skipReason;
    std::optional<std::string> errorMessage;
    // The answer to the card's submitted responses; without it "succeeded" and their count.
    std::optional<JSONValue> submitAnswer;
    // For a card the service fetches itself: its state in each status answer after finalizing (the
    // finalize answer first); the last one repeats. Without them: "success".
    std::vector<std::string> queuedStates;
};

// One connected provider account (a card).
struct ProviderCard {
    std::string providerID;
    std::string displayName;
    std::string instanceKey;
    std::optional<std::string> instanceLabel;
    bool enabled = true;
    std::optional<std::string> credentialKind;
    std::optional<std::string> lastFetchedAt;
    std::optional<std::string> lastStatus;
    std::optional<std::string> lastError;
    std::optional<Balance> balance;
    std::vector<SpendLine> lines;
    CurrencyAmounts burnPerDay;
    CurrencyAmounts previousMonth;
    // Days since the data was fetched; absent when it is current. Stale cards show in the summary.
    std::optional<int> staleDays;
    bool blocked = false;
    // Without it a run fetches the card by a vault key with no requests.
    std::optional<FetchSetup> fetch;
};

struct Device {
    std::string token;
    std::string bundleID;
    std::string environment;
};

struct StoredVault {
    std::string jwe;
    long long revision = 1;
    std::optional<std::string> updatedAt;
};

enum class KeyState { active, revoked };

// A fetch run as the service keeps it; answers are made from it.
struct FetchRun {
    std::string runID;
    std::string status = "running";
    std::vector<JSONValue> entries;
    // Per card key: the responses posted for it, in order of arrival.
    std::map<std::string, std::vector<JSONValue>> submitted;
    // The card key of every submission, in order of arrival.
    std::vector<std::string> submissionOrder;
    bool cancelled = false;
    // How often the run was finalized.
    int finalizeCount = 0;
    // Status reads after finalizing that still answer "running".
    int runningReadsLeft = 0;
    // Status answers given since finalizing, the finalize answer included.
    int answersAfterFinalize = 0;
    // The scripted parts of the cards' setups, by card key.
    std::map<std::string, JSONValue> submitAnswers;
    std::map<std::string, std::vector<std::string>> queuedStates;
};

// Everything the stand-in knows about its one account.
struct AccountData {
    std::string accountID = "acct_standin";
    std::optional<std::string> email = "owner@example.com";
    std::map<std::string, KeyState> apiKeys;

    std::optional<std::string> displayLocale = "en-US";
    std::optional<std::string> primaryCurrency = "USD";
    std::optional<std::string> primaryCurrencySource = "account";
    std::vector<std::string> supportedDisplayLocales = {"en-US", "de-DE", "fr-FR", "ja-JP"};

    std::vector<ProviderCard> providers;
    int daysRemaining = 12;

    std::vector<Device> devices;

    std::optional<StoredVault> vault;
    // Without a vault, GET /vault answers 404; with this set, 200 and null instead.
    bool missingVaultAsNull = false;

    std::map<std::string, FetchRun> fetchRuns;
    int nextRunNumber = 1;
    // Status reads after a run was finalized (not cancelled) that still answer "running"; the read
    // after them answers "succeeded".
    int runningStatusReads = 0;
};

// The account behind the stand-in, shared by every route; all access goes through its lock.
class StandinAccount {
public:
    explicit StandinAccount(AccountData data = {}) : data_(std::move(data)) {}

    AccountData snapshot() const {
        std::lock_guard guard(mutex_);
        return data_;
    }

    template <typename Function>
    auto update(Function&& change) {
        std::lock_guard guard(mutex_);
        return std::forward<Function>(change)(data_);
    }

private:
    mutable std::mutex mutex_;
    AccountData data_;
};

// The service's answers, made from the data.
namespace views {
JSONValue me(const AccountData& data);
JSONValue preferences(const AccountData& data);
// Figures of every enabled card, or of the one card named.
JSONValue summary(const AccountData& data, const std::optional<std::string>& provider,
                  const std::optional<std::string>& instanceKey);
JSONValue breakdown(const AccountData& data);
JSONValue providers(const AccountData& data);
JSONValue vault(const AccountData& data);
JSONValue fetchRunStatus(const FetchRun& run);
std::string cardKey(const std::string& providerID, const std::string& instanceKey);
}  // namespace views

// A small account with a few cards in two currencies and a vault; also what the executable serves.
AccountData demoAccount(const std::string& apiKey);

}  // namespace outlayer::standin

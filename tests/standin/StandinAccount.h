#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <chrono>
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
    std::optional<std::string> displayValue = {};
    std::optional<std::string> valueTooltip = {};
    std::optional<std::string> usageDisplay = {};
    std::optional<std::string> servedByNote = {};
    // Credit lines carry negative amounts; the summary reports them as credits too.
    std::optional<bool> isCredit = {};
};

struct Balance {
    double amount = 0;
    std::string currency = "USD";
    std::optional<std::string> asOfUTC;
};

// A spend limit as set on the service; what is spent, the share and the level are judged from the
// card's spend whenever it is answered.
struct SpendLimitSetup {
    double amount = 0;
    std::string currency = "USD";
    long long warnPercent = 80;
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
    // The service reads the card's submitted responses itself instead of answering from the script:
    // usage in successful answers adds to the card's spend, an error status fails the entry, and the
    // card's last-fetch fields follow (see ingestResponses).
    bool ingestsUsage = false;
    // For a card the service fetches itself: the usage it finds when the run settles with "success",
    // in the form a provider answer carries (see ingestUsage).
    std::optional<JSONValue> queuedUsage;
};

// One connected provider account (a card), or a subscription.
struct ProviderCard {
    // Every member has an initializer, so that cards can be written with designated initializers.
    std::string providerID = {};
    std::string displayName = {};
    std::string instanceKey = {};
    std::optional<std::string> instanceLabel = {};
    bool enabled = true;
    std::optional<std::string> credentialKind = {};
    std::optional<std::string> lastFetchedAt = {};
    std::optional<std::string> lastStatus = {};
    std::optional<std::string> lastError = {};
    std::optional<Balance> balance = {};
    std::vector<SpendLine> lines = {};
    CurrencyAmounts burnPerDay = {};
    CurrencyAmounts previousMonth = {};
    // Days since the data was fetched; absent when it is current. Stale cards show in the summary.
    std::optional<int> staleDays = {};
    bool blocked = false;
    // Without it a run fetches the card by a vault key with no requests.
    std::optional<FetchSetup> fetch = {};
    // "provider", or "subscription" for a card that only the breakdown and the figures show.
    std::string kind = "provider";
    std::optional<std::string> shortName = {};
    std::optional<std::string> lastErrorCode = {};
    std::optional<long long> lastErrorStatus = {};
    std::optional<std::string> lastErrorAt = {};
    std::optional<std::string> lastSkipReason = {};
    std::optional<bool> windowComplete = {};
    std::optional<SpendLimitSetup> spendLimit = {};
    std::string breakdownLabel = "Breakdown";
    std::optional<std::string> usageDisplay = {};
    CurrencyAmounts previousMonthCredits = {};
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
    // The service's own fetches were taken into the account (once, when the run succeeded).
    bool settled = false;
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

// A time as the service writes it: UTC to the second, "2024-05-18T09:00:00Z".
std::string timestampText(std::chrono::system_clock::time_point time);

// The card with this provider id and instance key; null when there is none.
ProviderCard* findCard(AccountData& data, const std::string& providerID, const std::string& instanceKey);

// How the service takes in usage for cards that ingest it (FetchSetup::ingestsUsage).
//
// A usage body is {"usage": [{"line", "amount", "currency"?, "display_name"?}, ...]}: each item adds
// its amount to the card's line with that model id and currency (the line's currency when the item
// names none), or adds a line. Returns the number of items taken; anything else in the body is
// passed over.
int ingestUsage(ProviderCard& card, const JSONValue& body);

// Reads an entry's submitted response records as the service would: the usage of every successful,
// non-synthetic answer is ingested; when nothing was ingested and some answer has an error status,
// the entry failed. Updates the card's last-fetch fields at `now` and returns the submission's
// answer ({"state", "events_ingested", "error_message"?}).
JSONValue ingestResponses(ProviderCard& card, const std::vector<JSONValue>& records, const std::string& now);

// A small, fixed account with a few cards in two currencies and a placeholder vault, for the tests of
// the service client. The executable serves the fuller DemoStandin instead.
AccountData demoAccount(const std::string& apiKey);

}  // namespace outlayer::standin

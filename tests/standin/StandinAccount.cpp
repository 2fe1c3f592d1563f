#include "standin/StandinAccount.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/text/Base64.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace outlayer::standin {

namespace {

// Halves round away from zero: 3.14159 becomes 314.159, which rounds to 314, giving 3.14.
double cents(double amount) { return std::round(amount * 100.0) / 100.0; }

// Sums of amounts are written to the cent, as the service keeps money.
JSONValue amounts(const CurrencyAmounts& values) {
    JSONObject object;
    for (const auto& [currency, amount] : values) {
        object.set(currency, cents(amount));
    }
    return object;
}

// An absent optional leaves the key out of the object rather than writing null.
void setOptional(JSONObject& object, std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        object.set(key, *value);
    }
}

// Credit lines are included, so their negative amounts lower the total: a line of 10 USD and a
// credit of -2 USD give 8.
CurrencyAmounts lineTotals(const ProviderCard& card) {
    CurrencyAmounts totals;
    for (const SpendLine& line : card.lines) {
        totals[line.currency] += line.amount;
    }
    return totals;
}

// Credit lines carry negative amounts; the credits are their size.
CurrencyAmounts lineCredits(const ProviderCard& card) {
    CurrencyAmounts credits;
    for (const SpendLine& line : card.lines) {
        // A line whose isCredit is not set counts as a charge.
        if (line.isCredit.value_or(false)) {
            // Subtracting the negative amount turns a credit line of -2 into a credit of 2.
            credits[line.currency] -= line.amount;
        }
    }
    return credits;
}

void addInto(CurrencyAmounts& into, const CurrencyAmounts& from) {
    for (const auto& [currency, amount] : from) {
        into[currency] += amount;
    }
}

// The service's judgement of a limit against the card's spend in the limit's currency.
struct JudgedLimit {
    double spent = 0;
    long long percent = 0;
    std::string level;
};

JudgedLimit judge(const ProviderCard& card, const SpendLimitSetup& limit) {
    JudgedLimit judged;
    const CurrencyAmounts totals = lineTotals(card);
    const auto spent = totals.find(limit.currency);
    // A limit whose currency has no lines counts as nothing spent.
    judged.spent = spent == totals.end() ? 0.0 : spent->second;
    // A limit of zero or less gives 0 percent rather than dividing by it. Example: 41.25 spent
    // against a limit of 50 is 82.5, which rounds to 83 percent.
    judged.percent = limit.amount > 0 ? std::llround(judged.spent / limit.amount * 100.0) : 0;
    // At 100 percent or more the level is critical whatever warnPercent says, so a warnPercent
    // above 100 can never give a warning. Example: 83 percent with warnPercent 80 is a warning.
    judged.level = judged.percent >= 100 ? "critical" : (judged.percent >= limit.warnPercent ? "warning" : "ok");
    return judged;
}

// Null both when the key is absent and when its value is not a string.
const std::string* textMember(const JSONValue& value, std::string_view key) {
    const JSONValue* member = value.member(key);
    return member != nullptr ? member->stringValue() : nullptr;
}

}  // namespace

std::string timestampText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // gmtime_r converts to UTC, so the text does not depend on the machine's time zone.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Returns the first card that matches. The pointer points into data.providers and is invalid once
// that vector reallocates.
ProviderCard* findCard(AccountData& data, const std::string& providerID, const std::string& instanceKey) {
    for (ProviderCard& card : data.providers) {
        if (card.providerID == providerID && card.instanceKey == instanceKey) {
            return &card;
        }
    }
    return nullptr;
}

int ingestUsage(ProviderCard& card, const JSONValue& body) {
    const JSONValue* usage = body.member("usage");
    // A body with no usage array takes nothing and leaves the card unchanged.
    if (usage == nullptr || usage->arrayValue() == nullptr) {
        return 0;
    }
    int taken = 0;
    for (const JSONValue& item : *usage->arrayValue()) {
        const std::string* line = textMember(item, "line");
        const JSONValue* amount = item.member("amount");
        // Items without a string line or a numeric amount are skipped and not counted.
        if (line == nullptr || amount == nullptr || !amount->numberValue()) {
            continue;
        }
        const std::string* currency = textMember(item, "currency");
        const auto matches = [&](const SpendLine& existing) {
            // An item that names no currency matches the first line with that model, in any
            // currency.
            return existing.model == *line && (currency == nullptr || existing.currency == *currency);
        };
        const auto found = std::find_if(card.lines.begin(), card.lines.end(), matches);
        if (found != card.lines.end()) {
            // The sum is rounded again, so repeated additions stay at whole cents: 3.5 plus 1.004
            // gives 4.5.
            found->amount = cents(found->amount + *amount->numberValue());
        } else {
            const std::string* name = textMember(item, "display_name");
            SpendLine added;
            added.model = *line;
            added.displayName = name != nullptr ? *name : *line;
            added.amount = cents(*amount->numberValue());
            // A new line without a currency is taken as USD.
            added.currency = currency != nullptr ? *currency : "USD";
            card.lines.push_back(std::move(added));
        }
        // Items merged into an existing line count the same as items that add a new line.
        ++taken;
    }
    return taken;
}

JSONValue ingestResponses(ProviderCard& card, const std::vector<JSONValue>& records, const std::string& now) {
    int events = 0;
    std::optional<long long> failedStatus;
    for (const JSONValue& record : records) {
        const JSONValue* statusValue = record.member("status");
        // A missing or non-numeric status becomes 0, which falls into neither branch below, so the
        // record is ignored.
        const long long status = statusValue != nullptr ? std::llround(statusValue->numberValue().value_or(0)) : 0;
        const JSONValue* synthetic = record.member("synthetic");
        if (status >= 400) {
            // Only the first error status is kept: 429 followed by 500 leaves 429.
            failedStatus = failedStatus.value_or(status);
        } else if (status >= 200 && status < 300 && !(synthetic != nullptr && synthetic->boolValue().value_or(false))) {
            const std::string* encoded = textMember(record, "body_b64");
            // A record without a body_b64 string has no body and adds nothing.
            const std::optional<std::string> body = encoded != nullptr ? Base64::decode(*encoded) : std::nullopt;
            if (body) {
                try {
                    events += ingestUsage(card, parseJSON(*body));
                } catch (const JSONParseError&) {
                    // A body that is not JSON carries no usage.
                }
            }
        }
    }

    // Failure needs both zero ingested events and some error status. A single ingested item makes
    // the run a success even if other records failed, and zero events with no error is a success
    // with 0.
    if (events == 0 && failedStatus) {
        // 401 and 403 map to auth and block the card, 429 maps to rate_limit, and any other status
        // of 400 or above maps to transient.
        const bool rejected = *failedStatus == 401 || *failedStatus == 403;
        const bool limited = *failedStatus == 429;
        const std::string name = card.shortName.value_or(card.displayName);
        // Whole sentences, as the service sends them: the application sets more text after them.
        const std::string message = rejected  ? name + " rejected the credential."
                                    : limited ? name + " is limiting requests."
                                              : name + " answered with an error.";
        // lastFetchedAt is left as it was on failure; only a success moves it to now.
        card.lastStatus = "failed";
        card.lastError = message;
        card.lastErrorCode = rejected ? "auth" : (limited ? "rate_limit" : "transient");
        card.lastErrorStatus = *failedStatus;
        card.lastErrorAt = now;
        card.lastSkipReason.reset();
        // Only a rejected credential blocks the card; other failures clear blocked.
        card.blocked = rejected;
        return JSONObject{{"state", "failed"}, {"events_ingested", 0}, {"error_message", message}};
    }
    card.lastStatus = "success";
    card.lastFetchedAt = now;
    card.lastError.reset();
    card.lastErrorCode.reset();
    card.lastErrorStatus.reset();
    card.lastErrorAt.reset();
    card.lastSkipReason.reset();
    // A success also ends staleness and unblocks the card.
    card.staleDays.reset();
    card.blocked = false;
    return JSONObject{{"state", "success"}, {"events_ingested", events}};
}


namespace views {

std::string cardKey(const std::string& providerID, const std::string& instanceKey) {
    // An empty instance key gives the provider id alone, as in "openai"; otherwise the key joins
    // them, as in "aws:prod".
    return instanceKey.empty() ? providerID : providerID + ":" + instanceKey;
}

JSONValue me(const AccountData& data) {
    JSONObject object{{"id", data.accountID}};
    setOptional(object, "email", data.email);
    return object;
}

JSONValue preferences(const AccountData& data) {
    JSONObject object;
    setOptional(object, "display_locale", data.displayLocale);
    setOptional(object, "primary_currency", data.primaryCurrency);
    setOptional(object, "primary_currency_source", data.primaryCurrencySource);
    JSONValue::Array locales(data.supportedDisplayLocales.begin(), data.supportedDisplayLocales.end());
    object.set("supported_display_locales", std::move(locales));
    return object;
}

JSONValue summary(const AccountData& data, const std::optional<std::string>& provider,
                  const std::optional<std::string>& instanceKey) {
    CurrencyAmounts mtd;
    CurrencyAmounts burn;
    CurrencyAmounts previous;
    CurrencyAmounts credits;
    CurrencyAmounts previousCredits;
    JSONObject perProviderBurn;
    JSONValue::Array staleCards;
    JSONValue::Array limitCards;
    long long enabled = 0;
    long long incomplete = 0;
    std::optional<std::string> newestFetch;
    for (const ProviderCard& card : data.providers) {
        // The instance key narrows the filter only when a provider is named. With no provider,
        // every card passes.
        if (provider && (card.providerID != *provider || (instanceKey && card.instanceKey != *instanceKey))) {
            continue;
        }
        // Disabled cards add nothing to any figure.
        if (!card.enabled) {
            continue;
        }
        addInto(mtd, lineTotals(card));
        addInto(burn, card.burnPerDay);
        addInto(previous, card.previousMonth);
        addInto(credits, lineCredits(card));
        addInto(previousCredits, card.previousMonthCredits);
        // Subscription cards still count in the money sums above, but not in the counts, fetch
        // times, per-provider burn, stale list or limits below.
        if (card.kind != "provider") {
            continue;
        }
        ++enabled;
        // Only an explicit false counts as incomplete; an unset windowComplete does not.
        incomplete += card.windowComplete == false ? 1 : 0;
        // Comparing the text is enough because timestamps in timestampText's fixed UTC format sort
        // in time order.
        if (card.lastFetchedAt && (!newestFetch || *card.lastFetchedAt > *newestFetch)) {
            newestFetch = card.lastFetchedAt;
        }
        CurrencyAmounts providerBurn;
        // Cards that share a provider id add their burn together: aws cards at 7.0 and 3.0 give
        // 10.0. The stored figure is read back and merged first.
        if (const JSONValue* existing = perProviderBurn.get(card.providerID)) {
            for (const JSONMember& member : *existing->objectValue()) {
                providerBurn[member.key] = *member.value.numberValue();
            }
        }
        addInto(providerBurn, card.burnPerDay);
        perProviderBurn.set(card.providerID, amounts(providerBurn));
        // A blocked card is listed even when it is not stale; "days" is written only when
        // staleDays is set.
        if (card.staleDays || card.blocked) {
            JSONObject stale{{"provider_id", card.providerID},
                             {"instance_key", card.instanceKey},
                             {"display_name", card.displayName},
                             {"blocked", card.blocked}};
            if (card.staleDays) {
                stale.set("days", *card.staleDays);
            }
            staleCards.emplace_back(std::move(stale));
        }
        if (card.spendLimit) {
            const JudgedLimit judged = judge(card, *card.spendLimit);
            limitCards.emplace_back(JSONObject{{"provider_id", card.providerID},
                                               {"instance_key", card.instanceKey},
                                               {"display_name", card.displayName},
                                               {"level", judged.level},
                                               {"percent", judged.percent}});
        }
    }
    // The forecast is the month to date plus the daily burn times the days remaining. In the demo
    // account, USD is 173.15 plus 9.5 times 12, which is 287.15, and EUR is 9.1 plus 0.3 times 12,
    // which is 12.7.
    CurrencyAmounts forecast = mtd;
    for (const auto& [currency, perDay] : burn) {
        // A currency with burn but no spend this month starts from 0.
        forecast[currency] += perDay * data.daysRemaining;
    }
    JSONObject answer{{"mtd", amounts(mtd)},
                      {"burn_rate_7day", amounts(burn)},
                      {"forecast", amounts(forecast)},
                      {"days_remaining", data.daysRemaining},
                      {"per_provider_burn", perProviderBurn},
                      {"previous_month", amounts(previous)},
                      {"incomplete_card_count", incomplete},
                      {"enabled_provider_count", enabled},
                      {"stale_cards", std::move(staleCards)}};
    if (newestFetch) {
        answer.set("newest_fetched_at", *newestFetch);
    }
    // credits, previous_month_credits and limit_cards are left out when empty; credits has entries
    // only when some credit line exists.
    if (!credits.empty()) {
        answer.set("credits", amounts(credits));
    }
    if (!previousCredits.empty()) {
        answer.set("previous_month_credits", amounts(previousCredits));
    }
    if (!limitCards.empty()) {
        answer.set("limit_cards", std::move(limitCards));
    }
    return answer;
}

// Unlike summary, the breakdown lists every card, disabled ones and subscriptions included.
JSONValue breakdown(const AccountData& data) {
    JSONValue::Array entries;
    for (const ProviderCard& card : data.providers) {
        JSONValue::Array rows;
        for (const SpendLine& line : card.lines) {
            JSONObject row{{"model", line.model},
                           {"display_name", line.displayName},
                           {"amount", line.amount},
                           {"currency", line.currency}};
            setOptional(row, "surface", line.surface);
            setOptional(row, "group", line.group);
            setOptional(row, "display_value", line.displayValue);
            setOptional(row, "value_tooltip", line.valueTooltip);
            setOptional(row, "usage_display", line.usageDisplay);
            setOptional(row, "served_by_note", line.servedByNote);
            if (line.isCredit) {
                row.set("is_credit", *line.isCredit);
            }
            rows.emplace_back(std::move(row));
        }
        JSONObject entry{{"provider_id", card.providerID},
                         {"display_name", card.displayName},
                         {"totals", amounts(lineTotals(card))},
                         {"instance_key", card.instanceKey},
                         {"kind", card.kind},
                         {"breakdown_label", card.breakdownLabel},
                         {"model_breakdown", std::move(rows)}};
        setOptional(entry, "usage_display", card.usageDisplay);
        entries.emplace_back(std::move(entry));
    }
    return entries;
}

JSONValue providers(const AccountData& data) {
    JSONValue::Array records;
    for (const ProviderCard& card : data.providers) {
        // Subscriptions are not providers here.
        if (card.kind != "provider") {
            continue;
        }
        JSONObject record{{"id", card.providerID},
                          {"display_name", card.displayName},
                          {"instance_key", card.instanceKey},
                          {"enabled", card.enabled}};
        setOptional(record, "short_name", card.shortName);
        setOptional(record, "instance_label", card.instanceLabel);
        setOptional(record, "last_fetched_at", card.lastFetchedAt);
        setOptional(record, "last_status", card.lastStatus);
        setOptional(record, "last_error", card.lastError);
        setOptional(record, "last_error_code", card.lastErrorCode);
        if (card.lastErrorStatus) {
            record.set("last_error_status", *card.lastErrorStatus);
        }
        setOptional(record, "last_error_at", card.lastErrorAt);
        setOptional(record, "last_skip_reason", card.lastSkipReason);
        setOptional(record, "credential_kind", card.credentialKind);
        if (card.windowComplete) {
            record.set("window_complete", *card.windowComplete);
        }
        if (card.balance) {
            JSONObject balance{{"balance_amount", card.balance->amount}, {"currency", card.balance->currency}};
            setOptional(balance, "as_of_utc", card.balance->asOfUTC);
            record.set("balance", std::move(balance));
        }
        // The limit is judged afresh on each answer from the current lines. spent is rounded to
        // the cent, and not_counted is always an empty object.
        if (card.spendLimit) {
            const JudgedLimit judged = judge(card, *card.spendLimit);
            record.set("spend_limit", JSONObject{{"amount", card.spendLimit->amount},
                                                 {"currency", card.spendLimit->currency},
                                                 {"warn_percent", card.spendLimit->warnPercent},
                                                 {"spent", cents(judged.spent)},
                                                 {"percent", judged.percent},
                                                 {"level", judged.level},
                                                 {"not_counted", JSONObject{}}});
        }
        records.emplace_back(std::move(record));
    }
    return records;
}

JSONValue vault(const AccountData& data) {
    if (!data.vault) {
        // Without a vault the answer is JSON null.
        return nullptr;
    }
    JSONObject object{{"jwe", data.vault->jwe}, {"revision", data.vault->revision}};
    setOptional(object, "updated_at", data.vault->updatedAt);
    return object;
}

JSONValue fetchRunStatus(const FetchRun& run) {
    JSONValue::Array providerStates;
    for (const JSONValue& entry : run.entries) {
        // Both members are dereferenced unchecked, so every entry must carry provider_id and
        // instance_key as strings.
        const std::string providerID = *entry.member("provider_id")->stringValue();
        const std::string instanceKey = *entry.member("instance_key")->stringValue();
        const std::string key = cardKey(providerID, instanceKey);
        JSONObject state{{"provider_id", providerID}, {"instance_key", instanceKey}};
        const auto submitted = run.submitted.find(key);
        const auto queued = run.queuedStates.find(key);
        // Submitted responses come first, then queued states after finalizing, then the run
        // status.
        if (submitted != run.submitted.end()) {
            const auto answer = run.submitAnswers.find(key);
            const JSONValue* answered = answer != run.submitAnswers.end() ? &answer->second : nullptr;
            const JSONValue* answeredState = answered != nullptr ? answered->member("state") : nullptr;
            const JSONValue* answeredEvents = answered != nullptr ? answered->member("events_ingested") : nullptr;
            // A scripted state is used only when it is a string; otherwise the answer is
            // "succeeded".
            state.set("state", answeredState != nullptr && answeredState->stringValue() ? *answeredState
                                                                                         : JSONValue("succeeded"));
            // Without a numeric scripted count, the count is the number of responses submitted for
            // the card.
            state.set("events_ingested", answeredEvents != nullptr && answeredEvents->numberValue()
                                             ? *answeredEvents
                                             : JSONValue(submitted->second.size()));
        } else if (queued != run.queuedStates.end() && run.answersAfterFinalize > 0 && !queued->second.empty()) {
            // The finalize answer is number 1 and reads index 0; later answers move on and stay on
            // the last state. With states "running" and "success", the third answer takes index
            // min(2, 1) = 1, which is "success".
            const std::size_t index = std::min<std::size_t>(run.answersAfterFinalize - 1, queued->second.size() - 1);
            state.set("state", queued->second[index]);
        } else {
            // A card with nothing submitted and nothing queued is pending while the run is
            // running, and skipped otherwise.
            state.set("state", run.status == "running" ? "pending" : "skipped");
        }
        providerStates.emplace_back(std::move(state));
    }
    return JSONObject{{"run_id", run.runID}, {"status", run.status}, {"providers", std::move(providerStates)}};
}

}  // namespace views

AccountData demoAccount(const std::string& apiKey) {
    AccountData data;
    // The key passed in is the only one marked active.
    data.apiKeys[apiKey] = KeyState::active;

    ProviderCard openai{.providerID = "openai", .displayName = "OpenAI", .instanceKey = "", .credentialKind = "vault_key",
                        .lastFetchedAt = "2024-05-18T09:00:00Z", .lastStatus = "success"};
    openai.lines = {{"gpt-4o", "GPT-4o", 41.25, "USD", "ai_usage", std::nullopt},
                    {"gpt-4o-mini", "GPT-4o mini", 3.5, "USD", "ai_usage", std::nullopt}};
    openai.burnPerDay = {{"USD", 2.5}};
    openai.previousMonth = {{"USD", 61.0}};
    openai.balance = Balance{18.75, "USD", "2024-05-18T09:00:00Z"};

    ProviderCard aws{.providerID = "aws", .displayName = "Amazon Web Services", .instanceKey = "prod",
                     .instanceLabel = "Production", .credentialKind = "vault_key",
                     .lastFetchedAt = "2024-05-18T08:30:00Z", .lastStatus = "success"};
    aws.lines = {{"ec2", "EC2", 120.0, "USD", "cloud_infra", "Compute"},
                 {"s3", "S3", 8.4, "USD", "cloud_infra", "Storage"}};
    aws.burnPerDay = {{"USD", 7.0}};
    aws.previousMonth = {{"USD", 190.5}};

    ProviderCard hetzner{.providerID = "hetzner", .displayName = "Hetzner", .instanceKey = "",
                         .credentialKind = "vault_key", .lastFetchedAt = "2024-05-10T08:30:00Z",
                         .lastStatus = "failed", .lastError = "Credential rejected."};
    hetzner.lines = {{"cx22", "CX22 server", 9.1, "EUR", "cloud_infra", std::nullopt}};
    hetzner.burnPerDay = {{"EUR", 0.3}};
    hetzner.previousMonth = {{"EUR", 9.1}};
    hetzner.staleDays = 8;
    hetzner.blocked = true;

    // Only hetzner is stale and blocked, so it is the one entry in the summary's stale_cards. Its
    // EUR line makes the figures come out in two currencies.
    data.providers = {openai, aws, hetzner};
    // The vault's text is a placeholder at revision 3.
    data.vault = StoredVault{"eyJhbGciOiJQQkVTMi1IUzI1NitBMjU2S1ciLCJlbmMiOiJBMjU2R0NNIn0.a.b.c.d", 3,
                             "2024-05-01T12:00:00Z"};
    return data;
}

}  // namespace outlayer::standin

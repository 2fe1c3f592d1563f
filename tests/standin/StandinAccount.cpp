#include "standin/StandinAccount.h"

#include <algorithm>

namespace outlayer::standin {

namespace {

JSONValue amounts(const CurrencyAmounts& values) {
    JSONObject object;
    for (const auto& [currency, amount] : values) {
        object.set(currency, amount);
    }
    return object;
}

void setOptional(JSONObject& object, std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        object.set(key, *value);
    }
}

CurrencyAmounts lineTotals(const ProviderCard& card) {
    CurrencyAmounts totals;
    for (const SpendLine& line : card.lines) {
        totals[line.currency] += line.amount;
    }
    return totals;
}

void addInto(CurrencyAmounts& into, const CurrencyAmounts& from) {
    for (const auto& [currency, amount] : from) {
        into[currency] += amount;
    }
}

}  // namespace

namespace views {

std::string cardKey(const std::string& providerID, const std::string& instanceKey) {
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
    JSONObject perProviderBurn;
    JSONValue::Array staleCards;
    long long enabled = 0;
    for (const ProviderCard& card : data.providers) {
        if (provider && (card.providerID != *provider || (instanceKey && card.instanceKey != *instanceKey))) {
            continue;
        }
        if (!card.enabled) {
            continue;
        }
        ++enabled;
        addInto(mtd, lineTotals(card));
        addInto(burn, card.burnPerDay);
        addInto(previous, card.previousMonth);
        CurrencyAmounts providerBurn;
        if (const JSONValue* existing = perProviderBurn.get(card.providerID)) {
            for (const JSONMember& member : *existing->objectValue()) {
                providerBurn[member.key] = *member.value.numberValue();
            }
        }
        addInto(providerBurn, card.burnPerDay);
        perProviderBurn.set(card.providerID, amounts(providerBurn));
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
    }
    CurrencyAmounts forecast = mtd;
    for (const auto& [currency, perDay] : burn) {
        forecast[currency] += perDay * data.daysRemaining;
    }
    return JSONObject{{"mtd", amounts(mtd)},
                      {"burn_rate_7day", amounts(burn)},
                      {"forecast", amounts(forecast)},
                      {"days_remaining", data.daysRemaining},
                      {"per_provider_burn", perProviderBurn},
                      {"previous_month", amounts(previous)},
                      {"enabled_provider_count", enabled},
                      {"stale_cards", std::move(staleCards)}};
}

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
            rows.emplace_back(std::move(row));
        }
        entries.emplace_back(JSONObject{{"provider_id", card.providerID},
                                        {"display_name", card.displayName},
                                        {"totals", amounts(lineTotals(card))},
                                        {"instance_key", card.instanceKey},
                                        {"kind", "provider"},
                                        {"breakdown_label", "Breakdown"},
                                        {"model_breakdown", std::move(rows)}});
    }
    return entries;
}

JSONValue providers(const AccountData& data) {
    JSONValue::Array records;
    for (const ProviderCard& card : data.providers) {
        JSONObject record{{"id", card.providerID},
                          {"display_name", card.displayName},
                          {"instance_key", card.instanceKey},
                          {"enabled", card.enabled}};
        setOptional(record, "instance_label", card.instanceLabel);
        setOptional(record, "last_fetched_at", card.lastFetchedAt);
        setOptional(record, "last_status", card.lastStatus);
        setOptional(record, "last_error", card.lastError);
        setOptional(record, "credential_kind", card.credentialKind);
        if (card.balance) {
            JSONObject balance{{"balance_amount", card.balance->amount}, {"currency", card.balance->currency}};
            setOptional(balance, "as_of_utc", card.balance->asOfUTC);
            record.set("balance", std::move(balance));
        }
        records.emplace_back(std::move(record));
    }
    return records;
}

JSONValue vault(const AccountData& data) {
    if (!data.vault) {
        return nullptr;
    }
    JSONObject object{{"jwe", data.vault->jwe}, {"revision", data.vault->revision}};
    setOptional(object, "updated_at", data.vault->updatedAt);
    return object;
}

JSONValue fetchRunStatus(const FetchRun& run) {
    JSONValue::Array providerStates;
    for (const JSONValue& entry : run.entries) {
        const std::string providerID = *entry.member("provider_id")->stringValue();
        const std::string instanceKey = *entry.member("instance_key")->stringValue();
        const std::string key = cardKey(providerID, instanceKey);
        JSONObject state{{"provider_id", providerID}, {"instance_key", instanceKey}};
        const auto submitted = run.submitted.find(key);
        const auto queued = run.queuedStates.find(key);
        if (submitted != run.submitted.end()) {
            const auto answer = run.submitAnswers.find(key);
            const JSONValue* answered = answer != run.submitAnswers.end() ? &answer->second : nullptr;
            const JSONValue* answeredState = answered != nullptr ? answered->member("state") : nullptr;
            const JSONValue* answeredEvents = answered != nullptr ? answered->member("events_ingested") : nullptr;
            state.set("state", answeredState != nullptr && answeredState->stringValue() ? *answeredState
                                                                                         : JSONValue("succeeded"));
            state.set("events_ingested", answeredEvents != nullptr && answeredEvents->numberValue()
                                             ? *answeredEvents
                                             : JSONValue(submitted->second.size()));
        } else if (queued != run.queuedStates.end() && run.answersAfterFinalize > 0 && !queued->second.empty()) {
            const std::size_t index = std::min<std::size_t>(run.answersAfterFinalize - 1, queued->second.size() - 1);
            state.set("state", queued->second[index]);
        } else {
            state.set("state", run.status == "running" ? "pending" : "skipped");
        }
        providerStates.emplace_back(std::move(state));
    }
    return JSONObject{{"run_id", run.runID}, {"status", run.status}, {"providers", std::move(providerStates)}};
}

}  // namespace views

AccountData demoAccount(const std::string& apiKey) {
    AccountData data;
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
                         .lastStatus = "failed", .lastError = "Credential rejected"};
    hetzner.lines = {{"cx22", "CX22 server", 9.1, "EUR", "cloud_infra", std::nullopt}};
    hetzner.burnPerDay = {{"EUR", 0.3}};
    hetzner.previousMonth = {{"EUR", 9.1}};
    hetzner.staleDays = 8;
    hetzner.blocked = true;

    data.providers = {openai, aws, hetzner};
    data.vault = StoredVault{"eyJhbGciOiJQQkVTMi1IUzI1NitBMjU2S1ciLCJlbmMiOiJBMjU2R0NNIn0.a.b.c.d", 3,
                             "2024-05-01T12:00:00Z"};
    return data;
}

}  // namespace outlayer::standin

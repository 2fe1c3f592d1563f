// Fetch runs: opening a run with one entry per enabled card, taking each entry's responses,
// reporting and finalizing the run.
#include "standin/StandinService.h"

namespace outlayer::standin {

namespace {

JSONValue entryFor(const ProviderCard& card, const std::string& runID) {
    JSONObject entry{{"provider_id", card.providerID}, {"instance_key", card.instanceKey}};
    if (card.instanceLabel) {
        entry.set("instance_label", *card.instanceLabel);
    }
    entry.set("state", "pending");
    entry.set("signing_token", "sig_" + runID + "_" + views::cardKey(card.providerID, card.instanceKey));
    entry.set("public_config", JSONObject{});
    entry.set("credential", JSONObject{{"kind", card.credentialKind.value_or("vault_key")}});
    entry.set("plan", JSONObject{{"requests", JSONValue::Array{}}});
    return entry;
}

class FetchRunFeature final : public StandinFeature {
public:
    void install(StandinRouter& router, const std::string& prefix) override {
        router.route("POST", prefix + "/fetch-runs", "POST /fetch-runs", [](const Call& call, StandinAccount& account) {
            const auto body = call.json();
            const JSONValue* providers = body ? body->member("providers") : nullptr;
            const JSONValue* instanceKey = body ? body->member("instance_key") : nullptr;
            if (!body || !body->objectValue() || providers == nullptr ||
                (!providers->isNull() && !providers->arrayValue()) ||
                (instanceKey != nullptr && !instanceKey->stringValue())) {
                return Reply::error(400, "invalid_run");
            }
            return account.update([&](AccountData& data) {
                FetchRun run;
                run.runID = "run_" + std::to_string(data.nextRunNumber++);
                for (const ProviderCard& card : data.providers) {
                    bool wanted = card.enabled;
                    if (const auto* list = providers->arrayValue()) {
                        wanted = wanted && std::any_of(list->begin(), list->end(), [&](const JSONValue& id) {
                                     return id.stringValue() != nullptr && *id.stringValue() == card.providerID;
                                 });
                    }
                    if (instanceKey != nullptr) {
                        wanted = wanted && card.instanceKey == *instanceKey->stringValue();
                    }
                    if (wanted) {
                        run.entries.push_back(entryFor(card, run.runID));
                    }
                }
                const JSONValue answer =
                    JSONObject{{"run_id", run.runID}, {"fetches", JSONValue::Array(run.entries)}};
                data.fetchRuns[run.runID] = std::move(run);
                return Reply::json(answer, 201);
            });
        });

        router.route("POST", prefix + "/fetch-runs/([^/]+)/responses", "POST /fetch-runs/{run}/responses",
                     [](const Call& call, StandinAccount& account) {
                         const auto body = call.json();
                         const JSONValue* providerID = body ? body->member("provider_id") : nullptr;
                         const JSONValue* instanceKey = body ? body->member("instance_key") : nullptr;
                         const JSONValue* responses = body ? body->member("responses") : nullptr;
                         if (providerID == nullptr || !providerID->stringValue() || instanceKey == nullptr ||
                             !instanceKey->stringValue() || responses == nullptr || !responses->arrayValue()) {
                             return Reply::error(400, "invalid_responses");
                         }
                         return account.update([&](AccountData& data) {
                             const auto run = data.fetchRuns.find(call.captures.at(0));
                             if (run == data.fetchRuns.end()) {
                                 return Reply::error(404, "unknown_run");
                             }
                             auto& stored = run->second.submitted[views::cardKey(*providerID->stringValue(),
                                                                                 *instanceKey->stringValue())];
                             stored.insert(stored.end(), responses->arrayValue()->begin(),
                                           responses->arrayValue()->end());
                             return Reply::json(JSONObject{{"state", "succeeded"},
                                                           {"events_ingested", responses->arrayValue()->size()}});
                         });
                     });

        router.route("GET", prefix + "/fetch-runs/([^/]+)", "GET /fetch-runs/{run}",
                     [](const Call& call, StandinAccount& account) {
                         const AccountData data = account.snapshot();
                         const auto run = data.fetchRuns.find(call.captures.at(0));
                         return run == data.fetchRuns.end() ? Reply::error(404, "unknown_run")
                                                            : Reply::json(views::fetchRunStatus(run->second));
                     });

        router.route("POST", prefix + "/fetch-runs/([^/]+)/finalize", "POST /fetch-runs/{run}/finalize",
                     [](const Call& call, StandinAccount& account) {
                         const auto body = call.json();
                         const JSONValue* cancelled = body ? body->member("cancelled") : nullptr;
                         if (cancelled == nullptr || !cancelled->boolValue()) {
                             return Reply::error(400, "invalid_finalize");
                         }
                         return account.update([&](AccountData& data) {
                             const auto run = data.fetchRuns.find(call.captures.at(0));
                             if (run == data.fetchRuns.end()) {
                                 return Reply::error(404, "unknown_run");
                             }
                             run->second.cancelled = *cancelled->boolValue();
                             run->second.status = run->second.cancelled ? "cancelled" : "succeeded";
                             return Reply::json(views::fetchRunStatus(run->second));
                         });
                     });
    }
};

}  // namespace

std::unique_ptr<StandinFeature> fetchRunFeature() { return std::make_unique<FetchRunFeature>(); }

}  // namespace outlayer::standin

// Fetch runs: opening a run with one entry per enabled card, taking each entry's responses,
// reporting and finalizing the run. A card's FetchSetup scripts its entry, the answer to its
// responses (or has the service ingest them) and, for a card the service fetches itself, its states
// after finalizing and the usage it finds.
#include "OutlayerKit/text/Base64.h"
#include "standin/StandinService.h"

#include <algorithm>
#include <chrono>

namespace outlayer::standin {

namespace {

// Builds a card's entry in the run's answer. A card without a FetchSetup gets a default one whose
// credential names only its credentialKind, or "vault_key" when unset. A card with a FetchSetup
// replaces that default whole, so its credential comes from the setup and credentialKind is not
// consulted. The label, state, skip reason and error message appear only when set.
JSONValue entryFor(const ProviderCard& card, const std::string& runID) {
    FetchSetup setup;
    setup.credential = JSONObject{{"kind", card.credentialKind.value_or("vault_key")}};
    if (card.fetch) {
        setup = *card.fetch;
    }
    JSONObject entry{{"provider_id", card.providerID}, {"instance_key", card.instanceKey}};
    if (card.instanceLabel) {
        entry.set("instance_label", *card.instanceLabel);
    }
    if (setup.state) {
        entry.set("state", *setup.state);
    }
    if (setup.skipReason) {
        entry.set("skip_reason", *setup.skipReason);
    }
    if (setup.errorMessage) {
        entry.set("error_message", *setup.errorMessage);
    }
    // The token joins the run ID and the card key, so a card gets a different token in each run:
    // run "run_3" gives "sig_run_3_" followed by the card key.
    entry.set("signing_token", "sig_" + runID + "_" + views::cardKey(card.providerID, card.instanceKey));
    entry.set("public_config", setup.publicConfig);
    entry.set("credential", setup.credential);
    entry.set("plan", setup.plan);
    return entry;
}

// Only the FetchSetup's credential is looked at, and its "kind" must be the string
// "broker_queued". A card without a FetchSetup never counts, whatever its credentialKind says.
bool isBrokerQueued(const ProviderCard& card) {
    const JSONValue* kind = card.fetch ? card.fetch->credential.member("kind") : nullptr;
    return kind != nullptr && kind->stringValue() != nullptr && *kind->stringValue() == "broker_queued";
}

std::string now() { return timestampText(std::chrono::system_clock::now()); }

// Once a run has succeeded, the usage the service found for the cards it fetched itself (those whose
// last state is "success") joins the account.
void settle(AccountData& data, FetchRun& run) {
    // Both the status read and finalize call this. The settled flag keeps later reads from
    // ingesting the same queued usage again. A run that is still running or was cancelled stays
    // unsettled, so a later read that turns it "succeeded" still settles it.
    if (run.settled || run.status != "succeeded") {
        return;
    }
    run.settled = true;
    // Each queued key is matched against every card of the account. A card is skipped unless it
    // has queued usage and its scripted states end in "success". The usage is then wrapped as a
    // single record (status 200, serialized usage in base64) and passed through ingestResponses,
    // the same path submitted responses take.
    for (const auto& [key, states] : run.queuedStates) {
        for (ProviderCard& card : data.providers) {
            if (views::cardKey(card.providerID, card.instanceKey) != key || !card.fetch || !card.fetch->queuedUsage ||
                states.empty() || states.back() != "success") {
                continue;
            }
            const JSONValue answer = JSONObject{{"status", 200},
                                                {"body_b64", Base64::encode(card.fetch->queuedUsage->serialized())}};
            ingestResponses(card, {answer}, now());
        }
    }
}

class FetchRunFeature final : public StandinFeature {
public:
    void install(StandinRouter& router, const std::string& prefix) override {
        // "providers" is required but may be null, which means no filter by provider.
        // "instance_key" is optional, but it must be a string when present; the filter below
        // relies on that when it dereferences it.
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
                // The account's counter numbers the runs: with nextRunNumber at 4 the run is
                // "run_4" and the counter is left at 5.
                run.runID = "run_" + std::to_string(data.nextRunNumber++);
                for (const ProviderCard& card : data.providers) {
                    // Only enabled cards of kind "provider" can join. The providers list and the
                    // instance key can only narrow that set, and list items that are not strings
                    // never match.
                    bool wanted = card.enabled && card.kind == "provider";
                    if (const auto* list = providers->arrayValue()) {
                        wanted = wanted && std::any_of(list->begin(), list->end(), [&](const JSONValue& id) {
                                     return id.stringValue() != nullptr && *id.stringValue() == card.providerID;
                                 });
                    }
                    if (instanceKey != nullptr) {
                        wanted = wanted && card.instanceKey == *instanceKey->stringValue();
                    }
                    if (!wanted) {
                        continue;
                    }
                    run.entries.push_back(entryFor(card, run.runID));
                    const std::string key = views::cardKey(card.providerID, card.instanceKey);
                    // The scripted answer is taken from the card when the run opens. Later changes
                    // to the card's setup do not reach this run's answers unless the card ingests
                    // usage, which overwrites it on submit.
                    if (card.fetch && card.fetch->submitAnswer) {
                        run.submitAnswers[key] = *card.fetch->submitAnswer;
                    }
                    if (isBrokerQueued(card)) {
                        // A broker-queued card with no scripted states gets a single "success", so
                        // settle ingests its queued usage once the run succeeds.
                        run.queuedStates[key] = card.fetch->queuedStates.empty()
                                                    ? std::vector<std::string>{"success"}
                                                    : card.fetch->queuedStates;
                    }
                }
                // The answer is built before the run is moved into the account, because the run
                // can't be read after the move.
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
                         // The body is checked before the run is looked up, so a bad body sent to
                         // an unknown run gets 400 and not 404.
                         if (providerID == nullptr || !providerID->stringValue() || instanceKey == nullptr ||
                             !instanceKey->stringValue() || responses == nullptr || !responses->arrayValue()) {
                             return Reply::error(400, "invalid_responses");
                         }
                         return account.update([&](AccountData& data) {
                             const auto run = data.fetchRuns.find(call.captures.at(0));
                             if (run == data.fetchRuns.end()) {
                                 return Reply::error(404, "unknown_run");
                             }
                             const std::string key =
                                 views::cardKey(*providerID->stringValue(), *instanceKey->stringValue());
                             // Responses pile up per card key, and every submission records its
                             // key in order, so repeated submissions for one card add to each
                             // other and nothing is replaced. A submission for a card the account
                             // lacks is still stored.
                             auto& stored = run->second.submitted[key];
                             stored.insert(stored.end(), responses->arrayValue()->begin(),
                                           responses->arrayValue()->end());
                             run->second.submissionOrder.push_back(key);
                             ProviderCard* card =
                                 findCard(data, *providerID->stringValue(), *instanceKey->stringValue());
                             // For a card that ingests usage, the answer comes from
                             // ingestResponses and replaces any scripted answer for the rest of
                             // the run. Otherwise the scripted answer is used if there is one,
                             // else a success that counts only this submission's responses.
                             if (card != nullptr && card->fetch && card->fetch->ingestsUsage) {
                                 const std::vector<JSONValue> records(responses->arrayValue()->begin(),
                                                                      responses->arrayValue()->end());
                                 run->second.submitAnswers[key] = ingestResponses(*card, records, now());
                             }
                             const auto scripted = run->second.submitAnswers.find(key);
                             if (scripted != run->second.submitAnswers.end()) {
                                 return Reply::json(scripted->second);
                             }
                             return Reply::json(JSONObject{{"state", "succeeded"},
                                                           {"events_ingested", responses->arrayValue()->size()}});
                         });
                     });

        router.route("GET", prefix + "/fetch-runs/([^/]+)", "GET /fetch-runs/{run}",
                     [](const Call& call, StandinAccount& account) {
                         // Reads go through update because, after a finalize, they move the run
                         // along. With runningStatusReads 2, finalize answers "running" with 2
                         // reads left; the first read leaves 1, the second leaves 0, and the third
                         // turns the run "succeeded" and settles it. Before any finalize, a read
                         // changes nothing.
                         return account.update([&](AccountData& data) {
                             const auto found = data.fetchRuns.find(call.captures.at(0));
                             if (found == data.fetchRuns.end()) {
                                 return Reply::error(404, "unknown_run");
                             }
                             FetchRun& run = found->second;
                             if (run.finalizeCount > 0) {
                                 ++run.answersAfterFinalize;
                                 if (run.status == "running") {
                                     if (run.runningReadsLeft > 0) {
                                         --run.runningReadsLeft;
                                     } else {
                                         run.status = "succeeded";
                                     }
                                 }
                             }
                             settle(data, run);
                             return Reply::json(views::fetchRunStatus(run));
                         });
                     });

        router.route("POST", prefix + "/fetch-runs/([^/]+)/finalize", "POST /fetch-runs/{run}/finalize",
                     [](const Call& call, StandinAccount& account) {
                         const auto body = call.json();
                         const JSONValue* cancelled = body ? body->member("cancelled") : nullptr;
                         // "cancelled" must be a boolean, and false passes: it finalizes the run
                         // as a normal finish.
                         if (cancelled == nullptr || !cancelled->boolValue()) {
                             return Reply::error(400, "invalid_finalize");
                         }
                         return account.update([&](AccountData& data) {
                             const auto found = data.fetchRuns.find(call.captures.at(0));
                             if (found == data.fetchRuns.end()) {
                                 return Reply::error(404, "unknown_run");
                             }
                             FetchRun& run = found->second;
                             // A later finalize starts over: the count of answers is reset to 1,
                             // which counts this answer, and the running reads restart from the
                             // account's runningStatusReads. Even a run that already succeeded can
                             // go back to "running", but the settled flag keeps its usage from
                             // being ingested twice. With runningStatusReads 0, the run succeeds
                             // and settles in this very answer.
                             ++run.finalizeCount;
                             run.answersAfterFinalize = 1;
                             run.cancelled = *cancelled->boolValue();
                             run.runningReadsLeft = run.cancelled ? 0 : data.runningStatusReads;
                             run.status = run.cancelled ? "cancelled"
                                                        : (run.runningReadsLeft > 0 ? "running" : "succeeded");
                             settle(data, run);
                             return Reply::json(views::fetchRunStatus(run));
                         });
                     });
    }
};

}  // namespace

std::unique_ptr<StandinFeature> fetchRunFeature() { return std::make_unique<FetchRunFeature>(); }

}  // namespace outlayer::standin

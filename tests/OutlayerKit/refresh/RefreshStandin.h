#pragma once

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/oauth/OAuthResolver.h"
#include "OutlayerKit/refresh/CredentialResolution.h"
#include "OutlayerKit/refresh/RefreshFatalError.h"
#include "OutlayerKit/refresh/RefreshOrchestrator.h"
#include "OutlayerKit/text/Base64.h"
#include "OutlayerKit/vault/Vault.h"
#include "standin/StandinBroker.h"
#include "standin/StandinOAuth.h"
#include "standin/StandinService.h"
#include "support/QuickVault.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace outlayer {

// Failure output never shows a credential.
inline void PrintTo(const CredentialResolution& resolution, std::ostream* out) {
    using R = CredentialResolution;
    if (std::holds_alternative<R::Credential>(resolution.value)) {
        *out << "credential(<" << std::get<R::Credential>(resolution.value).secret.size() << " characters>)";
    } else if (const auto* skip = std::get_if<R::Skip>(&resolution.value)) {
        *out << "skip(" << skip->reason << ", \"" << skip->detail << "\")";
    } else if (const auto* missing = std::get_if<R::MissingCredentials>(&resolution.value)) {
        *out << "missingCredentials(\"" << missing->detail << "\")";
    } else if (const auto* failure = std::get_if<R::OAuthFailure>(&resolution.value)) {
        *out << "oauthError(\"" << failure->error.message() << "\", " << failure->error.status() << ")";
    }
}

inline void PrintTo(const EntryOutcome& outcome, std::ostream* out) { *out << outcome.encode().serialized(); }

}  // namespace outlayer

namespace outlayer::test {

inline const std::string refreshAPIKey = "ol-test-key";
inline const std::string refreshVaultPassword = "correct horse battery staple";

// The fetch-run routes the tests steer faults on, and the dash the summaries put in texts.
inline constexpr const char* finalizeRoute = "POST /fetch-runs/{run}/finalize";
inline constexpr const char* statusRoute = "GET /fetch-runs/{run}";
inline constexpr const char* responsesRoute = "POST /fetch-runs/{run}/responses";
inline const std::string dash = "\xE2\x80\x94";

// A provider answer whose body is this JSON text.
inline standin::ProviderReply jsonReply(std::string body, int status = 200) {
    return standin::ProviderReply::withStatus(status, std::move(body)).header("Content-Type", "application/json");
}

// An entry's outcome with the fields a run's end sets.
inline EntryOutcome outcome(std::string provider, std::string instanceKey, std::string state,
                            std::optional<std::int64_t> events, std::optional<std::string> message = std::nullopt,
                            std::optional<std::string> skipReason = std::nullopt) {
    EntryOutcome o;
    o.providerID = std::move(provider);
    o.instanceKey = std::move(instanceKey);
    o.state = std::move(state);
    o.eventsIngested = events;
    o.errorMessage = std::move(message);
    o.skipReason = std::move(skipReason);
    return o;
}

// A request of a plan's request list.
inline JSONValue planRequest(const std::string& url, const std::string& purpose) {
    return JSONObject{{"url", url}, {"method", "GET"}, {"purpose", purpose}};
}

// A plan of requests whose credential goes out as "Authorization: Bearer <credential>".
inline JSONValue requestPlan(std::vector<JSONValue> requests) {
    return JSONObject{{"auth_header", "Authorization"}, {"auth_scheme", "Bearer"},
                      {"requests", JSONValue::Array(std::move(requests))}};
}

// The fields of a response record that say what happened, with its body decoded.
struct RecordView {
    std::string url;
    std::string purpose;
    int status = 0;
    std::string body;
    std::string syntheticReason;

    friend bool operator==(const RecordView&, const RecordView&) = default;
    friend std::ostream& operator<<(std::ostream& out, const RecordView& view) {
        return out << "{" << view.url << ", " << view.purpose << ", " << view.status << ", \"" << view.body << "\", "
                   << view.syntheticReason << "}";
    }
};

inline RecordView view(const JSONValue& record) {
    RecordView v;
    const auto text = [&](const char* key) {
        const JSONValue* member = record.member(key);
        return member != nullptr && member->stringValue() != nullptr ? *member->stringValue() : std::string();
    };
    v.url = text("request_url");
    v.purpose = text("request_purpose");
    const JSONValue* status = record.member("status");
    v.status = status != nullptr ? static_cast<int>(status->numberValue().value_or(0)) : 0;
    v.body = Base64::decode(text("body_b64")).value_or("<not base64>");
    v.syntheticReason = text("synthetic_reason");
    return v;
}

inline std::vector<RecordView> views(const std::vector<JSONValue>& records) {
    std::vector<RecordView> list;
    for (const JSONValue& record : records) {
        list.push_back(view(record));
    }
    return list;
}

// Collects the events of a run from any thread.
class EventLog {
public:
    RefreshOrchestrator::EventHandler handler() {
        return [this](const RefreshEvent& event) {
            std::lock_guard guard(mutex_);
            events_.push_back(event);
        };
    }
    std::vector<RefreshEvent> events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<RefreshEvent> events_;
};

// A text per event: "started p[:i]", "finished p[:i] state", "cancelFinalizeFailed".
inline std::vector<std::string> eventTexts(const std::vector<RefreshEvent>& events) {
    std::vector<std::string> texts;
    for (const RefreshEvent& event : events) {
        if (const auto* started = std::get_if<RefreshEvent::EntryStarted>(&event.value)) {
            texts.push_back("started " + ProviderInfo::cardKey(started->providerID, started->instanceKey));
        } else if (const auto* finished = std::get_if<RefreshEvent::EntryFinished>(&event.value)) {
            texts.push_back("finished " + ProviderInfo::cardKey(finished->outcome.providerID, finished->outcome.instanceKey) +
                            " " + finished->outcome.state);
        } else {
            texts.push_back("cancelFinalizeFailed");
        }
    }
    return texts;
}

// A clock the test moves by hand; safe to read from the run's threads.
class ManualClock {
public:
    double now() const { return seconds_.load(); }
    void advance(double seconds) { seconds_.store(seconds_.load() + seconds); }
    RefreshOrchestrator::Clock clock() {
        return [this] { return now(); };
    }

private:
    std::atomic<double> seconds_{1000.0};
};

// The stand-in with the forwarding broker and its simulated providers, the OAuth broker, and a vault
// of the given document.
class RefreshStandinTest : public ::testing::Test {
protected:
    RefreshStandinTest() {
        standin::StandinService::Options options;
        options.account.apiKeys[refreshAPIKey] = standin::KeyState::active;
        std::vector<std::unique_ptr<standin::StandinFeature>> features;
        features.push_back(standin::brokerFeature(providers_));
        features.push_back(standin::oauthFeature(oauth_));
        service_ = std::make_unique<standin::StandinService>(std::move(options), std::move(features));
        storeVault(JSONObject{{"entries", JSONValue::Array{}}});
    }

    void storeVault(const JSONValue& document, long long revision = 1) {
        const std::string jwe = Vault::encrypt(VaultDocument{document}, refreshVaultPassword, quickParams());
        service_->account().update([&](standin::AccountData& data) {
            data.vault = standin::StoredVault{jwe, revision, std::nullopt};
        });
    }

    void setCards(std::vector<standin::ProviderCard> cards) {
        service_->account().update([&](standin::AccountData& data) { data.providers = std::move(cards); });
    }

    void setRunningStatusReads(int reads) {
        service_->account().update([&](standin::AccountData& data) { data.runningStatusReads = reads; });
    }

    std::unique_ptr<RefreshOrchestrator> orchestrator(std::int64_t concurrency = RefreshOrchestrator::defaultConcurrency,
                                                      double budget = RefreshOrchestrator::defaultRunBudget,
                                                      RefreshOrchestrator::Clock clock = RefreshOrchestrator::defaultNow,
                                                      RefreshOrchestrator::Sleep sleep = {}) const {
        return std::make_unique<RefreshOrchestrator>(service_->baseURL(), refreshAPIKey, transport_, concurrency,
                                                     budget, std::move(clock), sleep ? std::move(sleep) : noSleep(),
                                                     quickVaultOpener());
    }

    // A sleep that counts its calls and returns at once.
    RefreshOrchestrator::Sleep noSleep() const {
        return [counter = sleeps_](double, std::stop_token) { ++*counter; };
    }
    int sleeps() const { return sleeps_->load(); }

    // A resolver over `document` for entry-level calls.
    OAuthResolver resolver(const JSONValue& document) const {
        return OAuthResolver(OAuthBrokerClient(OAuthBrokerClient::oauthURL(service_->baseURL()), refreshAPIKey, transport_),
                             APIClient(service_->baseURL(), refreshAPIKey, transport_), VaultDocument{document},
                             quickParams(), 1, refreshVaultPassword, quickVaultOpener());
    }

    int count(const std::string& route) const {
        int n = 0;
        for (const standin::RecordedRequest& request : service_->requests()) {
            n += request.route == route ? 1 : 0;
        }
        return n;
    }

    std::vector<standin::RecordedRequest> requestsOf(const std::string& route) const {
        std::vector<standin::RecordedRequest> found;
        for (const standin::RecordedRequest& request : service_->requests()) {
            if (request.route == route) {
                found.push_back(request);
            }
        }
        return found;
    }

    standin::FetchRun fetchRun(const std::string& runID) const { return service_->account().snapshot().fetchRuns.at(runID); }

    std::shared_ptr<standin::SimulatedProviders> providers_ = std::make_shared<standin::SimulatedProviders>();
    std::shared_ptr<standin::StandinOAuth> oauth_ = std::make_shared<standin::StandinOAuth>();
    std::shared_ptr<const HTTPTransport> transport_ = std::make_shared<CurlTransport>();
    std::shared_ptr<std::atomic<int>> sleeps_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<standin::StandinService> service_;
};

// The RefreshFatalError that `action` throws; fails the test for anything else.
inline std::optional<RefreshFatalError> fatalErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RefreshFatalError& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

}  // namespace outlayer::test

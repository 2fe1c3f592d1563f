#pragma once

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/oauth/OAuthBrokerClient.h"
#include "OutlayerKit/oauth/OAuthResolver.h"
#include "OutlayerKit/vault/Vault.h"
#include "standin/StandinOAuth.h"
#include "standin/StandinService.h"
#include "support/QuickVault.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace outlayer {

// Readable failure output; tokens never reach these messages.
inline void PrintTo(const OAuthError& error, std::ostream* out) {
    *out << "OAuthError(\"" << error.message() << "\", " << error.status() << ", "
         << error.reason().value_or("<no reason>") << ")";
}
inline void PrintTo(const RotationAborted& abort, std::ostream* out) {
    *out << "RotationAborted(\"" << abort.message() << "\", " << static_cast<int>(abort.outcome()) << ")";
}
inline void PrintTo(RotationPersistOutcome outcome, std::ostream* out) {
    *out << (outcome == RotationPersistOutcome::persisted          ? "persisted"
             : outcome == RotationPersistOutcome::sentinelVanished ? "sentinelVanished"
                                                                   : "superseded");
}

}  // namespace outlayer

namespace outlayer::test {

inline const std::string apiKey = "test-key";
inline const std::string vaultPassword = "correct horse battery staple";
inline const std::string gitlabMint = "/providers/gitlab/mint";
inline const std::string bitbucketMint = "/providers/bitbucket/mint";
// Both connections of the vault fixture name this sentinel key.
inline const std::string sharedSentinel = "oauth:acme";
inline const std::string gitlabToken = "rt-gitlab-1";

// An answer of the stand-in with this status and body, whatever its route would have answered.
inline standin::Fault answer(int status, std::string body) {
    standin::Fault fault = standin::Fault::withStatus(status);
    fault.body = std::move(body);
    return fault;
}

// The document with one entry's secret replaced.
inline VaultDocument withSecret(const VaultDocument& document, const std::string& secret,
                                const std::string& provider = "gitlab", const std::string& key = sharedSentinel) {
    VaultDocument changed = document;
    changed.setAPIKey(secret, provider, key);
    return changed;
}

// Sends through curl and notes when each request started and ended, in order of start.
class RecordingTransport final : public HTTPTransport {
public:
    struct Exchange {
        std::string method;
        std::string url;
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point ended;
    };

    HTTPResult send(const HTTPRequest& request, std::stop_token stopToken) const override {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            index = exchanges_.size();
            exchanges_.push_back({request.method, request.url, std::chrono::steady_clock::now(), {}});
        }
        struct Ended {
            const RecordingTransport& transport;
            std::size_t index;
            ~Ended() {
                std::lock_guard lock(transport.mutex_);
                transport.exchanges_[index].ended = std::chrono::steady_clock::now();
            }
        } ended{*this, index};
        return curl_.send(request, stopToken);
    }

    std::vector<Exchange> exchanges() const {
        std::lock_guard lock(mutex_);
        return exchanges_;
    }

private:
    CurlTransport curl_;
    mutable std::mutex mutex_;
    mutable std::vector<Exchange> exchanges_;
};

// The stand-in service with the OAuth broker, holding the vault fixture at revision 1, and the
// connections of that fixture: gitlab and bitbucket under the shared sentinel key.
class OAuthStandinTest : public ::testing::Test {
protected:
    OAuthStandinTest() : original_{parseJSON(readFixture("oauth/vault.json"))} {
        oauth_->connect(gitlabMint, gitlabToken);
        oauth_->connect(bitbucketMint, "rt-bitbucket-1");
        standin::StandinService::Options options;
        options.account.apiKeys[apiKey] = standin::KeyState::active;
        options.account.vault = standin::StoredVault{Vault::encrypt(original_, vaultPassword, quickParams()), 1, std::nullopt};
        std::vector<std::unique_ptr<standin::StandinFeature>> features;
        features.push_back(standin::oauthFeature(oauth_));
        service_ = std::make_unique<standin::StandinService>(std::move(options), std::move(features));
    }

    APIClient apiClient(const std::string& key = apiKey) const {
        return APIClient(service_->baseURL(), key, transport_);
    }
    OAuthBrokerClient brokerClient(const std::string& key = apiKey) const {
        return OAuthBrokerClient(OAuthBrokerClient::oauthURL(service_->baseURL()), key, transport_);
    }
    // A resolver over the vault as the stand-in first held it; its reloads open the small count.
    OAuthResolver resolver(const std::string& key = apiKey) const {
        return OAuthResolver(brokerClient(), apiClient(key), original_, quickParams(), 1, vaultPassword,
                             quickVaultOpener());
    }

    // Replaces the stand-in's vault, as another computer would.
    void storeVault(const VaultDocument& document, std::int64_t revision) {
        const std::string jwe = Vault::encrypt(document, vaultPassword, quickParams());
        service_->account().update([&](standin::AccountData& data) {
            data.vault = standin::StoredVault{jwe, revision, std::nullopt};
        });
    }
    std::string storedJWE() const { return service_->account().snapshot().vault.value().jwe; }
    std::int64_t storedRevision() const { return service_->account().snapshot().vault.value().revision; }
    VaultDocument storedDocument() const {
        return quickVaultOpener()(storedJWE(), vaultPassword, {}).document;
    }
    std::string storedSecret(const std::string& provider = "gitlab", const std::string& key = sharedSentinel) const {
        const auto entry = storedDocument().entryFor(provider, key);
        return entry ? entry->apiKey : std::string("<none>");
    }

    int count(const std::string& route) const {
        int n = 0;
        for (const standin::RecordedRequest& request : service_->requests()) {
            n += request.route == route ? 1 : 0;
        }
        return n;
    }
    // Routes of the requests so far, in order.
    std::vector<std::string> routes() const {
        std::vector<std::string> names;
        for (const standin::RecordedRequest& request : service_->requests()) {
            names.push_back(request.route);
        }
        return names;
    }

    VaultDocument original_;
    std::shared_ptr<standin::StandinOAuth> oauth_ = std::make_shared<standin::StandinOAuth>();
    std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
    std::unique_ptr<standin::StandinService> service_;
};

// The OAuthError that `action` throws; fails the test when it throws anything else or nothing.
inline OAuthError oauthErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const OAuthError& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
        return OAuthError("<other error>", 0);
    }
    ADD_FAILURE() << "no error";
    return OAuthError("<no error>", 0);
}

}  // namespace outlayer::test

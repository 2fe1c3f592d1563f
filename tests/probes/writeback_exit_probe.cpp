// A process that quits while a rotated refresh token is still on its way into the vault, as the
// application does when it is closed during a refresh:
//
//   writeback_exit_probe BASE_URL PROVIDER SENTINEL_KEY MINT_PATH (wait|quit)
//
// with the API key in OUTLAYER_API_KEY and the vault password in VAULT_PASSWORD. It opens the vault
// (sealed at the tests' small iteration count), asks for an access token and holds the broker's
// answer (the provider has rotated the token by then) until the caller has given up; then it lets
// the answer through and quits: after waiting for the pending write-backs ("wait"), or at once
// ("quit"). Prints "pending" when the write-back counts as pending once the caller is gone, then
// "done" when the wait ended with none left. Exit status: 0 done, 1 a step failed, 2 wrong usage, 3 the
// wait ran out.
#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/oauth/OAuthBrokerClient.h"
#include "OutlayerKit/oauth/OAuthResolver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "../support/QuickVault.h"

namespace {

using namespace outlayer;

// Sends through curl, and holds the first answer from the mint path until released.
class MintGate final : public HTTPTransport {
public:
    explicit MintGate(std::string mintPath) : mintPath_(std::move(mintPath)) {}

    HTTPResult send(const HTTPRequest& request, std::stop_token stopToken) const override {
        HTTPResult result = curl_.send(request, stopToken);
        if (request.url.ends_with(mintPath_) && !held_.exchange(true)) {
            answered_.count_down();
            released_.wait();
        }
        return result;
    }

    void waitUntilAnswered() const { answered_.wait(); }
    void release() const { released_.count_down(); }

private:
    CurlTransport curl_;
    std::string mintPath_;
    mutable std::atomic<bool> held_{false};
    mutable std::latch answered_{1};
    mutable std::latch released_{1};
};

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || (std::string(argv[5]) != "wait" && std::string(argv[5]) != "quit")) {
        std::fputs("usage: writeback_exit_probe BASE_URL PROVIDER SENTINEL_KEY MINT_PATH (wait|quit)\n", stderr);
        return 2;
    }
    const std::string baseURL = argv[1];
    const std::string provider = argv[2];
    const std::string sentinelKey = argv[3];
    const std::string mintPath = argv[4];
    const bool waits = std::string(argv[5]) == "wait";
    const std::string apiKey = environment("OUTLAYER_API_KEY");
    const std::string password = environment("VAULT_PASSWORD");

    const auto gate = std::make_shared<MintGate>(mintPath);
    try {
        const APIClient api(baseURL, apiKey, gate);
        const std::optional<VaultBlob> blob = api.vault();
        if (!blob) {
            std::fputs("no vault\n", stderr);
            return 1;
        }
        Vault::Decrypted opened = test::quickVaultOpener()(blob->jwe, password, {});
        auto resolver = std::make_unique<OAuthResolver>(OAuthBrokerClient(OAuthBrokerClient::oauthURL(baseURL), apiKey, gate),
                                                        api, std::move(opened.document), std::move(opened.params),
                                                        blob->revision, password);
        std::stop_source giveUp;
        std::thread caller([&] {
            try {
                resolver->accessToken(provider, sentinelKey, mintPath, giveUp.get_token());
                std::fputs("the caller was not cancelled\n", stderr);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                std::fprintf(stderr, "the caller failed: %s\n", error.what());
            }
        });
        gate->waitUntilAnswered();
        giveUp.request_stop();
        caller.join();
        resolver.reset();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    // The caller and its resolver are gone; the mint's answer, with the rotated token, is not yet in.
    if (!OAuthResolver::waitForPendingWriteBacks(std::chrono::milliseconds(0))) {
        std::puts("pending");
    }
    gate->release();
    if (!waits) {
        return 0;
    }
    if (!OAuthResolver::waitForPendingWriteBacks(std::chrono::minutes(1))) {
        return 3;
    }
    std::puts("done");
    return 0;
}

#pragma once

#include "OutlayerKit/vault/JWECompact.h"
#include "standin/StandinBroker.h"
#include "standin/StandinOAuth.h"
#include "standin/StandinService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace outlayer::standin {

// The demo account that outlayer-standin serves: the REST API with the dashboard a user would see,
// fetch runs over eight provider accounts, the forwarding broker with simulated providers, the
// OAuth broker with one connection, and a vault sealed with the demo's password. The simulated
// providers report a little more usage on every refresh and the service takes it in, so each
// refresh visibly moves the month's figures.
//
// The API key, the vault password and every credential in the vault come from the options or are
// made at random when the demo starts; none is written in the source.
class DemoStandin {
public:
    struct Options {
        // Empty: a random key is made.
        std::string apiKey;
        // Empty: a random password is made.
        std::string vaultPassword;
        // 0 picks a free port.
        int port = 0;
        std::string host = "127.0.0.1";
        // Every answer of the service, its broker included, waits this long first.
        std::chrono::milliseconds latency{0};
        // The application opens only vaults sealed at the real count; tests may seal with fewer and
        // open at that floor.
        std::int64_t vaultIterations = JWECompact::minimumIterations;
    };

    // The mint path (below the OAuth broker) of the demo's one OAuth connection.
    static constexpr const char* oauthMintPath = "/providers/gcp/mint";

    // Seals the vault, which takes a moment at the real iteration count, and starts serving.
    explicit DemoStandin(Options options);

    StandinService& service() noexcept { return *service_; }
    SimulatedProviders& providers() noexcept { return *providers_; }
    StandinOAuth& oauth() noexcept { return *oauth_; }
    const std::string& apiKey() const noexcept { return apiKey_; }
    const std::string& vaultPassword() const noexcept { return vaultPassword_; }

    // What the executable prints at start, for people and for scripts: three lines of the form
    // NAME=value, the value running to the end of its line (OUTLAYER_BASE_URL, OUTLAYER_API_KEY,
    // OUTLAYER_VAULT_PASSWORD).
    std::string announcement() const;

    // `bytes` random bytes from the system's cryptographic source, as base64url text (no padding).
    static std::string randomToken(std::size_t bytes = 18);

private:
    std::string apiKey_;
    std::string vaultPassword_;
    std::shared_ptr<SimulatedProviders> providers_ = std::make_shared<SimulatedProviders>();
    std::shared_ptr<StandinOAuth> oauth_ = std::make_shared<StandinOAuth>();
    std::unique_ptr<StandinService> service_;
};

// The demo account's dashboard as it stands at `now`, with `apiKey` as its one active key; widget
// tests show the popover with it.
AccountData demoAccountData(const std::string& apiKey, std::chrono::system_clock::time_point now);

// The value of an environment variable, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
std::optional<std::string> processEnvironment(const std::string& name);

// The executable's arguments (without the program's name) as options, or the reason they are not
// understood: "--port N", "--api-key KEY", "--vault-password PW", "--latency-ms N". The key and the
// password may also come from the environment variables OUTLAYER_API_KEY and OUTLAYER_VAULT_PASSWORD
// (the names of the announcement); the arguments win.
std::variant<DemoStandin::Options, std::string> parseDemoArguments(const std::vector<std::string>& arguments,
                                                                    const EnvironmentLookup& environment = processEnvironment);

}  // namespace outlayer::standin

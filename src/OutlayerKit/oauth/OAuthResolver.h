#pragma once

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/oauth/OAuthBrokerClient.h"
#include "OutlayerKit/oauth/OAuthError.h"
#include "OutlayerKit/oauth/RotationAborted.h"
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultDocument.h"
#include "OutlayerKit/vault/VaultOpener.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace outlayer {

// The OAuth access tokens of one refresh run, shared by all its workers.
//
// Tokens come from the OAuth broker, for a refresh token kept in the vault or for an installation
// grant of the REST API, and are cached for the rest of the run. Concurrent callers for one
// provider account share one mint. When the provider rotates a refresh token, the new one is the
// only valid one upstream, so it is written into the vault before its access token is handed out;
// write-backs run one after another.
//
// Mints and write-backs run on threads of their own that hold what they need: a caller whose stop
// token fires stops waiting (CancellationError), but the work it started runs to its end, also
// after the resolver is gone, so a rotated token is never dropped half way. Before the process
// exits, the application gives them time to end with waitForPendingWriteBacks; whatever still runs
// at exit is stopped and joined before the libraries it uses are torn down.
//
// Tokens of the two routings never answer for each other: a refresh-token mint and an installation
// grant of the same provider and key are cached and shared apart.
class OAuthResolver {
public:
    // Vault writes of one write-back.
    static constexpr int rotationPersistAttempts = 3;

    // Waits the given number of seconds; never fails.
    using Sleep = std::function<void(double seconds)>;
    // A number in [0, 1).
    using Jitter = std::function<double()>;

    // The vault as the run opened it: its document, the parameters opening returned, the service's
    // revision of the blob and the password. Reloads open the vault with Vault::decrypt.
    OAuthResolver(OAuthBrokerClient oauthClient, APIClient apiClient, VaultDocument document,
                  JWECompact::Params params, std::int64_t revision, std::string_view password);
    // The same, with reloads opened by `openVault`.
    OAuthResolver(OAuthBrokerClient oauthClient, APIClient apiClient, VaultDocument document,
                  JWECompact::Params params, std::int64_t revision, std::string_view password,
                  Vault::Opener openVault);
    ~OAuthResolver();
    OAuthResolver(OAuthResolver&&) noexcept;
    OAuthResolver& operator=(OAuthResolver&&) noexcept;
    OAuthResolver(const OAuthResolver&) = delete;
    OAuthResolver& operator=(const OAuthResolver&) = delete;

    // For a refresh token in the vault entry of `provider` whose instance key is `sentinelKey`.
    // Throws OAuthError, RotationAborted, or CancellationError when `stopToken` fires.
    std::string accessToken(const std::string& provider, const std::string& sentinelKey, const std::string& mintPath,
                            std::stop_token stopToken = {});

    // For an installation grant asked for at `grantPath` under the REST API. Throws OAuthError,
    // an error of the grant request other than APIError (an answer that is not JSON), or
    // CancellationError when `stopToken` fires.
    std::string installationToken(const std::string& provider, const std::string& instanceKey,
                                  const std::string& grantPath, const std::string& mintPath,
                                  std::stop_token stopToken = {});

    // One write-back of `rotated` in place of `expected`, outside the chain: at most `attempts`
    // stores, each conflict or transient failure followed by a pause and a reload. Throws the
    // OAuthError of rotationLostError.
    RotationPersistOutcome persistRotatedRefreshToken(const std::string& provider, const std::string& sentinelKey,
                                                      const std::string& expected, const std::string& rotated,
                                                      int attempts, const Sleep& sleep, const Jitter& jitter);

    // Reads the vault from the service again and takes it as the current copy; false, changing
    // nothing, when it cannot be read or opened.
    bool reloadVault();
    // The sentinel entry's refresh token after a reload; none when the reload failed, or when the
    // entry is gone or empty.
    std::optional<std::string> reloadEntryValue(const std::string& provider, const std::string& sentinelKey);

    // The error of a rotated token that could not be saved: status 409, reason "rotation_lost" when
    // `marked` (every attempt used up while the vault still held the old token).
    static OAuthError rotationLostError(std::string_view provider, const std::exception& failure, bool marked);

    // The current copy of the vault.
    VaultDocument document() const;
    JWECompact::Params params() const;
    std::int64_t revision() const;

    static constexpr std::string_view rotationLostReason = "rotation_lost";

    // Waits, at most `timeout`, until no refresh-token mint of any resolver of this process is still
    // running: once a mint is sent the provider may rotate the token, and only its write-back keeps
    // the new one. True when none is left. The application calls it before it exits.
    static bool waitForPendingWriteBacks(std::chrono::milliseconds timeout);

private:
    struct Core;

    std::shared_ptr<Core> core_;
};

}  // namespace outlayer

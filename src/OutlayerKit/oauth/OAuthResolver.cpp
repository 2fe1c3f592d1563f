#include "OutlayerKit/oauth/OAuthResolver.h"

#include "OutlayerKit/core/CancellableSleep.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/oauth/ResolverTasks.h"
#include "OutlayerKit/text/Decimal.h"
#include "OutlayerKit/vault/SecretBytes.h"
#include "OutlayerKit/vault/Vault.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <unordered_map>
#include <variant>

namespace outlayer {

namespace {

// The two ways to a token. A key of one never finds a token or a mint of the other: an
// installation grant for (provider, key) must not be answered with the refresh-token connection's
// access token whose sentinel key happens to be the same text.
enum class Routing : char { refreshToken = 'r', installationGrant = 'g' };

// Routing, provider and key joined by a zero character, which none of them may hold.
std::string routingKey(Routing routing, std::string_view provider, std::string_view key) {
    std::string joined(1, static_cast<char>(routing));
    joined.push_back('\0');
    joined += provider;
    joined.push_back('\0');
    joined += key;
    return joined;
}

double uniformJitter() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

// An APIError reads as its message, anything else as its own text.
std::string describe(const std::exception& error) {
    const auto* apiError = dynamic_cast<const APIError*>(&error);
    return apiError != nullptr ? apiError->errorDescription() : std::string(error.what());
}

OAuthError lostRotation(std::string_view provider, std::string_view failure, bool marked) {
    std::string message = "rotated the refresh-token for '";
    message += provider;
    message += "' but could not save it (";
    message += failure;
    message += "). The previous token is no longer valid upstream, so the connection must be reconnected.";
    return OAuthError(std::move(message), 409,
                      marked ? std::optional<std::string>(OAuthResolver::rotationLostReason) : std::nullopt);
}

bool isRevisionConflict(const std::exception& error) {
    const auto* apiError = dynamic_cast<const APIError*>(&error);
    return apiError != nullptr && apiError->errorCase() == APIError::Case::vaultRevisionConflict;
}

// What a shared mint ended with. Every waiting caller throws its own copy of the error: one
// exception object rethrown on several threads at once would be shared by all of them.
using Outcome = std::variant<std::string, OAuthError, RotationAborted, JSONParseError, std::exception_ptr>;

std::string tokenOrThrow(const Outcome& outcome) {
    if (const auto* token = std::get_if<std::string>(&outcome)) {
        return *token;
    }
    if (const auto* error = std::get_if<OAuthError>(&outcome)) {
        throw OAuthError(*error);
    }
    if (const auto* abort = std::get_if<RotationAborted>(&outcome)) {
        throw RotationAborted(*abort);
    }
    if (const auto* error = std::get_if<JSONParseError>(&outcome)) {
        throw JSONParseError(*error);
    }
    std::rethrow_exception(std::get<std::exception_ptr>(outcome));
}

}  // namespace

struct OAuthResolver::Core : std::enable_shared_from_this<Core> {
    // The work of one shared task; the token fires only when the process exits.
    using TaskBody = std::function<std::string(Core&, std::stop_token)>;

    Core(OAuthBrokerClient client, APIClient api, VaultDocument openedDocument, JWECompact::Params openedParams,
         std::int64_t openedRevision, std::string_view vaultPassword, Vault::Opener opener)
        : oauthClient(std::move(client)),
          apiClient(std::move(api)),
          password(vaultPassword.begin(), vaultPassword.end()),
          openVault(std::move(opener)),
          document(std::move(openedDocument)),
          params(std::move(openedParams)),
          revision(openedRevision) {}

    std::string resolveShared(std::string key, TaskBody body, bool writesBack, std::stop_token stopToken);
    void runShared(const std::string& key, const TaskBody& body, std::promise<Outcome>& promise,
                   std::stop_token stop);

    std::string mintFromRefreshToken(const std::string& provider, const std::string& sentinelKey,
                                     const std::string& mintPath, std::stop_token stop);
    std::string mintInstallationToken(const std::string& provider, const std::string& instanceKey,
                                      const std::string& grantPath, const std::string& mintPath,
                                      std::stop_token stop);
    RotationPersistOutcome writeBackInChain(const std::string& provider, const std::string& sentinelKey,
                                            const std::string& expected, const std::string& rotated,
                                            std::stop_token stop);
    RotationPersistOutcome persist(const std::string& provider, const std::string& sentinelKey,
                                   const std::string& expected, const std::string& rotated, int attempts,
                                   const Sleep& sleep, const Jitter& jitter, std::stop_token stop);
    bool reloadVault(std::stop_token stop);
    std::optional<std::string> reloadEntryValue(const std::string& provider, const std::string& sentinelKey,
                                                std::stop_token stop);

    const OAuthBrokerClient oauthClient;
    const APIClient apiClient;
    const SecretBytes password;
    const Vault::Opener openVault;

    // Guards everything below; never held across a request, a key derivation or a sleep.
    mutable std::mutex mutex;
    // Told whenever a shared mint has its outcome.
    std::condition_variable_any settled;
    VaultDocument document;
    JWECompact::Params params;
    std::int64_t revision;
    std::unordered_map<std::string, std::string> accessCache;
    std::unordered_map<std::string, RotationAborted> abortedSentinels;
    std::unordered_map<std::string, std::shared_future<Outcome>> inFlightResolutions;
    // Ends when the last write-back started has ended; not valid before the first one.
    std::shared_future<void> rotationChain;
};

std::string OAuthResolver::Core::resolveShared(std::string key, TaskBody body, bool writesBack,
                                               std::stop_token stopToken) {
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    std::shared_future<Outcome> outcome;
    {
        std::lock_guard lock(mutex);
        const auto found = inFlightResolutions.find(key);
        if (found != inFlightResolutions.end()) {
            outcome = found->second;
        } else {
            auto promise = std::make_shared<std::promise<Outcome>>();
            outcome = promise->get_future().share();
            inFlightResolutions.emplace(key, outcome);
            try {
                // The mint holds the resolver's state itself: neither a caller that gives up nor
                // the end of the run may stop it between a rotation and its write-back.
                ResolverTasks::start(
                    [self = shared_from_this(), key, body = std::move(body), promise](std::stop_token stop) {
                        self->runShared(key, body, *promise, std::move(stop));
                    },
                    writesBack);
            } catch (...) {
                inFlightResolutions.erase(key);
                throw;
            }
        }
    }
    {
        std::unique_lock lock(mutex);
        const bool ready = settled.wait(lock, stopToken, [&] {
            return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        if (!ready) {
            throw CancellationError();
        }
    }
    return tokenOrThrow(outcome.get());
}

void OAuthResolver::Core::runShared(const std::string& key, const TaskBody& body, std::promise<Outcome>& promise,
                                    std::stop_token stop) {
    Outcome outcome;
    try {
        outcome = body(*this, std::move(stop));
    } catch (const OAuthError& error) {
        outcome = error;
    } catch (const RotationAborted& abort) {
        outcome = abort;
    } catch (const JSONParseError& error) {
        outcome = error;
    } catch (...) {
        outcome = std::current_exception();
    }
    std::lock_guard lock(mutex);
    // Only this task's key can be under it: a new task for the key starts only after this removal.
    inFlightResolutions.erase(key);
    promise.set_value(std::move(outcome));
    settled.notify_all();
}

std::string OAuthResolver::Core::mintFromRefreshToken(const std::string& provider, const std::string& sentinelKey,
                                                      const std::string& mintPath, std::stop_token stop) {
    // By provider as well: another provider naming the same sentinel key must not get this token.
    const std::string key = routingKey(Routing::refreshToken, provider, sentinelKey);
    std::optional<VaultEntry> entry;
    {
        std::lock_guard lock(mutex);
        if (const auto cached = accessCache.find(key); cached != accessCache.end()) {
            return cached->second;
        }
        if (const auto abort = abortedSentinels.find(key); abort != abortedSentinels.end()) {
            throw abort->second;
        }
        entry = document.entryFor(provider, sentinelKey);
    }
    if (!entry || entry->apiKey.empty()) {
        throw OAuthError("No OAuth refresh-token found for '" + provider + "'. Reconnect it in the app.", 401);
    }

    std::string expected = entry->apiKey;
    std::optional<OAuthMintResult> minted;
    std::optional<OAuthError> conflict;
    try {
        minted = oauthClient.mint(mintPath, expected, stop);
    } catch (const OAuthError& error) {
        if (error.status() != 409) {
            throw;
        }
        conflict = error;
    }
    if (conflict) {
        // Another client may have rotated the token and stored the new one: try once with that.
        const std::optional<std::string> reloaded = reloadEntryValue(provider, sentinelKey, stop);
        if (!reloaded || *reloaded == expected) {
            throw *conflict;
        }
        expected = *reloaded;
        minted = oauthClient.mint(mintPath, expected, stop);
    }

    // The old token is void upstream once the answer names a new one, so the new one is saved even
    // when the answer is of no other use.
    const std::optional<std::string>& rotated = minted->refreshToken;
    if (rotated && !rotated->empty() && *rotated != expected) {
        const RotationPersistOutcome outcome = writeBackInChain(provider, sentinelKey, expected, *rotated, stop);
        if (aborted(outcome)) {
            const RotationAborted abort = RotationAborted::forProvider(provider, outcome);
            std::lock_guard lock(mutex);
            abortedSentinels.insert_or_assign(key, abort);
            throw abort;
        }
    }
    if (minted->accessToken.empty()) {
        throw OAuthError("oauth-broker returned no access_token for '" + provider + "'", 502);
    }
    std::lock_guard lock(mutex);
    accessCache.insert_or_assign(key, minted->accessToken);
    return minted->accessToken;
}

std::string OAuthResolver::Core::mintInstallationToken(const std::string& provider, const std::string& instanceKey,
                                                       const std::string& grantPath, const std::string& mintPath,
                                                       std::stop_token stop) {
    const std::string key = routingKey(Routing::installationGrant, provider, instanceKey);
    {
        std::lock_guard lock(mutex);
        if (const auto cached = accessCache.find(key); cached != accessCache.end()) {
            return cached->second;
        }
    }
    constexpr std::string_view grantFailure = "could not obtain an installation grant: ";
    // The path comes from the service and would otherwise be free to climb out of the REST API.
    if (!OAuthBrokerClient::isSafePath(grantPath)) {
        throw OAuthError(std::string(grantFailure) + "invalid URL", 502);
    }
    JSONValue envelope;
    try {
        envelope =
            apiClient.postForOpaqueJSON(grantPath, JSONValue(JSONObject{{"instance_key", instanceKey}}), stop);
    } catch (const APIError& error) {
        const int status = error.errorCase() == APIError::Case::status ? error.statusCode() : 502;
        throw OAuthError(std::string(grantFailure) + error.errorDescription(), status);
    }
    std::string token = oauthClient.mintFromGrant(mintPath, envelope, stop);
    std::lock_guard lock(mutex);
    accessCache.insert_or_assign(key, token);
    return token;
}

RotationPersistOutcome OAuthResolver::Core::writeBackInChain(const std::string& provider,
                                                             const std::string& sentinelKey,
                                                             const std::string& expected,
                                                             const std::string& rotated, std::stop_token stop) {
    std::promise<void> done;
    std::shared_future<void> previous;
    {
        std::lock_guard lock(mutex);
        previous = rotationChain;
        rotationChain = done.get_future().share();
    }
    // The next write-back waits for this one however it ends.
    struct EndOfLink {
        std::promise<void>& done;
        ~EndOfLink() { done.set_value(); }
    } endOfLink{done};
    if (previous.valid()) {
        previous.wait();
    }
    const Sleep pause = [&stop](double seconds) { sleepSeconds(seconds, stop); };
    return persist(provider, sentinelKey, expected, rotated, rotationPersistAttempts, pause, uniformJitter, stop);
}

RotationPersistOutcome OAuthResolver::Core::persist(const std::string& provider, const std::string& sentinelKey,
                                                    const std::string& expected, const std::string& rotated,
                                                    int attempts, const Sleep& sleep, const Jitter& jitter,
                                                    std::stop_token stop) {
    if (attempts <= 0) {
        throw rotationLostError(
            provider, OAuthError("no write-back attempts made (attempts=" + decimal(attempts) + ")", 401), false);
    }
    for (int attempt = 0;; ++attempt) {
        VaultDocument changed;
        JWECompact::Params sealParams;
        std::int64_t expectedRevision = 0;
        {
            std::lock_guard lock(mutex);
            if (!document.entryFor(provider, sentinelKey)) {
                return RotationPersistOutcome::sentinelVanished;
            }
            changed = document;
            sealParams = params;
            expectedRevision = revision;
        }
        changed.setAPIKey(rotated, provider, sentinelKey);

        std::string failure;
        try {
            const std::string sealed = Vault::encrypt(changed, asText(password), sealParams, stop);
            const std::int64_t storedRevision = apiClient.putVault(sealed, expectedRevision, stop);
            std::lock_guard lock(mutex);
            document = std::move(changed);
            revision = storedRevision;
            return RotationPersistOutcome::persisted;
        } catch (const std::exception& error) {
            if (!isRevisionConflict(error) && !APIError::isRetryable(error)) {
                throw rotationLostError(provider, error, false);
            }
            failure = describe(error);
        }

        if (attempt < attempts - 1) {
            sleep((attempt * 0.1 + 0.05) * (jitter() + 0.5));
        }
        if (!reloadVault(stop)) {
            throw lostRotation(provider, failure, false);
        }
        std::optional<VaultEntry> entry;
        {
            std::lock_guard lock(mutex);
            entry = document.entryFor(provider, sentinelKey);
        }
        if (!entry) {
            return RotationPersistOutcome::sentinelVanished;
        }
        if (entry->apiKey == rotated) {
            return RotationPersistOutcome::persisted;
        }
        if (entry->apiKey != expected) {
            return RotationPersistOutcome::superseded;
        }
        if (attempt == attempts - 1) {
            throw lostRotation(provider, failure, true);
        }
    }
}

bool OAuthResolver::Core::reloadVault(std::stop_token stop) {
    try {
        const std::optional<VaultBlob> blob = apiClient.vault(stop);
        if (!blob) {
            return false;
        }
        Vault::Decrypted opened = openVault(blob->jwe, asText(password), stop);
        std::lock_guard lock(mutex);
        document = std::move(opened.document);
        params = std::move(opened.params);
        revision = blob->revision;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> OAuthResolver::Core::reloadEntryValue(const std::string& provider,
                                                                 const std::string& sentinelKey,
                                                                 std::stop_token stop) {
    if (!reloadVault(std::move(stop))) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex);
    const std::optional<VaultEntry> entry = document.entryFor(provider, sentinelKey);
    if (!entry || entry->apiKey.empty()) {
        return std::nullopt;
    }
    return entry->apiKey;
}

OAuthResolver::OAuthResolver(OAuthBrokerClient oauthClient, APIClient apiClient, VaultDocument document,
                             JWECompact::Params params, std::int64_t revision, std::string_view password)
    : OAuthResolver(std::move(oauthClient), std::move(apiClient), std::move(document), std::move(params), revision,
                    password, Vault::decrypt) {}

OAuthResolver::OAuthResolver(OAuthBrokerClient oauthClient, APIClient apiClient, VaultDocument document,
                             JWECompact::Params params, std::int64_t revision, std::string_view password,
                             Vault::Opener openVault)
    : core_(std::make_shared<Core>(std::move(oauthClient), std::move(apiClient), std::move(document),
                                   std::move(params), revision, password,
                                   openVault ? std::move(openVault) : Vault::Opener(Vault::decrypt))) {}

OAuthResolver::~OAuthResolver() = default;
OAuthResolver::OAuthResolver(OAuthResolver&&) noexcept = default;
OAuthResolver& OAuthResolver::operator=(OAuthResolver&&) noexcept = default;

std::string OAuthResolver::accessToken(const std::string& provider, const std::string& sentinelKey,
                                       const std::string& mintPath, std::stop_token stopToken) {
    // Once the mint is sent the provider may rotate the token: the task counts as a write-back.
    return core_->resolveShared(
        routingKey(Routing::refreshToken, provider, sentinelKey),
        [provider, sentinelKey, mintPath](Core& core, std::stop_token stop) {
            return core.mintFromRefreshToken(provider, sentinelKey, mintPath, std::move(stop));
        },
        true, std::move(stopToken));
}

std::string OAuthResolver::installationToken(const std::string& provider, const std::string& instanceKey,
                                             const std::string& grantPath, const std::string& mintPath,
                                             std::stop_token stopToken) {
    return core_->resolveShared(
        routingKey(Routing::installationGrant, provider, instanceKey),
        [provider, instanceKey, grantPath, mintPath](Core& core, std::stop_token stop) {
            return core.mintInstallationToken(provider, instanceKey, grantPath, mintPath, std::move(stop));
        },
        false, std::move(stopToken));
}

RotationPersistOutcome OAuthResolver::persistRotatedRefreshToken(const std::string& provider,
                                                                 const std::string& sentinelKey,
                                                                 const std::string& expected,
                                                                 const std::string& rotated, int attempts,
                                                                 const Sleep& sleep, const Jitter& jitter) {
    return core_->persist(provider, sentinelKey, expected, rotated, attempts, sleep, jitter, {});
}

bool OAuthResolver::reloadVault() { return core_->reloadVault({}); }

std::optional<std::string> OAuthResolver::reloadEntryValue(const std::string& provider,
                                                           const std::string& sentinelKey) {
    return core_->reloadEntryValue(provider, sentinelKey, {});
}

OAuthError OAuthResolver::rotationLostError(std::string_view provider, const std::exception& failure, bool marked) {
    return lostRotation(provider, describe(failure), marked);
}

VaultDocument OAuthResolver::document() const {
    std::lock_guard lock(core_->mutex);
    return core_->document;
}

JWECompact::Params OAuthResolver::params() const {
    std::lock_guard lock(core_->mutex);
    return core_->params;
}

std::int64_t OAuthResolver::revision() const {
    std::lock_guard lock(core_->mutex);
    return core_->revision;
}

bool OAuthResolver::waitForPendingWriteBacks(std::chrono::milliseconds timeout) {
    return ResolverTasks::waitForWriteBacks(timeout);
}

}  // namespace outlayer

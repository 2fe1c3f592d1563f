/*
 * Exercises OAuthResolver against a local service that holds the vault and the OAuth broker,
 * checking how refresh-token and installation-grant tokens are minted, shared, cached and written
 * back. Concurrent callers are lined up with Callers, which confirms every thread is parked inside
 * its call before a held answer is released, so sharing cannot pass by accident of timing. The
 * fixture starts each test with the vault at revision 1 and counts requests by route, so most
 * assertions read the exact sequence of mint, GET /vault and PUT /vault calls. Rotation tests
 * cover revision conflicts, a lost rotation, connections changed elsewhere, stores made one after
 * another and a write-back that outlives its cancelled caller. The remaining tests cover missing
 * tokens, error wording, cancellation before any request and rejected paths.
 */
#include "OAuthTestSupport.h"

#include "OutlayerKit/core/CancellationError.h"
#include "support/ThreadWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <thread>
#include <variant>

namespace outlayer {
namespace {

using standin::Fault;
using standin::StandinOAuth;
using test::bitbucketMint;
using test::gitlabMint;
using test::gitlabToken;
using test::oauthErrorOf;
using test::sharedSentinel;

// Route name under which the service records refresh-token mints; count() and routes() compare
// against it.
const std::string mintRoute = StandinOAuth::mintRoute;
const std::string grantPath = "/providers/github/installation-grant";
// Exact message expected once every vault store of a rotation conflicts; it carries the provider
// name and the inner PUT failure text, so a change to either wording in the resolver breaks
// ThreeConflictsLoseTheRotation.
const std::string rotationLostSentence =
    "rotated the refresh-token for 'gitlab' but could not save it (vault was updated elsewhere (revision "
    "conflict)). The previous token is no longer valid upstream, so the connection must be reconnected.";

// Returns the RotationAborted that action throws; any other exception, or no throw, records a
// non-fatal failure and returns a value with outcome persisted, which neither expected case in
// this file uses, so the caller's comparison fails too.
RotationAborted abortOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RotationAborted& abort) {
        return abort;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
    }
    ADD_FAILURE() << "no abort";
    return RotationAborted("<none>", RotationPersistOutcome::persisted);
}

// Calls on threads of their own. allBlocked() returns once every one of them waits inside its call,
// so that a test knows they all arrived while what they wait for was still held.
template <typename T>
class Callers {
public:
    // Starts count threads at once; each publishes its thread id through its own promise before
    // running call. call is copied into every thread, so references it captures, such as a
    // resolver, must outlive results().
    template <typename Call>
    Callers(int count, const Call& call) {
        for (int i = 0; i < count; ++i) {
            // The promise is shared between this loop, which keeps its future, and the thread,
            // which fills it.
            auto thread = std::make_shared<std::promise<pid_t>>();
            threads_.push_back(thread->get_future());
            results_.push_back(std::async(std::launch::async, [thread, call] {
                thread->set_value(test::currentThreadID());
                return call();
            }));
        }
    }

    // Waits for each thread to publish its id, then asks waitUntilBlocked whether that thread is
    // parked, returning false at the first that is not. Each id future can be read once, so
    // allBlocked can be called at most once per Callers.
    bool allBlocked() {
        for (auto& thread : threads_) {
            if (!test::waitUntilBlocked(thread.get())) {
                return false;
            }
        }
        return true;
    }

    // Joins the threads in creation order; get() rethrows whatever a call threw, so callers that
    // expect an error wrap their call in oauthErrorOf. Like allBlocked, it can be called only
    // once.
    std::vector<T> results() {
        std::vector<T> all;
        for (auto& result : results_) {
            all.push_back(result.get());
        }
        return all;
    }

private:
    std::vector<std::future<pid_t>> threads_;
    std::vector<std::future<T>> results_;
};

class OAuthResolverTest : public test::OAuthStandinTest {};

// With rotation on, five callers for the same provider and key must join a single mint, all
// receive the first access token, and cause exactly one vault store of the first rotated refresh
// token.
TEST_F(OAuthResolverTest, ConcurrentCallersForOneConnectionShareOneMint) {
    OAuthResolver resolver = this->resolver();
    oauth_->setRotates(gitlabMint, true);
    // The mint's answer is held until all five callers wait for it.
    service_->setFault(mintRoute, Fault::holding().once());
    Callers<std::string> callers(5, [&] { return resolver.accessToken("gitlab", sharedSentinel, gitlabMint); });
    // The held mint request must have arrived and every caller be parked before the release;
    // otherwise the first caller could finish alone and the rest hit the cache, passing without
    // any sharing.
    ASSERT_TRUE(service_->waitForRequests(mintRoute));
    ASSERT_TRUE(callers.allBlocked());
    service_->releaseHeld();
    for (const std::string& token : callers.results()) {
        EXPECT_EQ(token, StandinOAuth::accessTokenFor(gitlabMint, 1));
    }
    EXPECT_EQ(count(mintRoute), 1);
    EXPECT_EQ(count("PUT /vault"), 1);
    EXPECT_EQ(storedSecret(), StandinOAuth::rotatedTokenFor(1));

    // Later callers are answered from the cache.
    EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), StandinOAuth::accessTokenFor(gitlabMint, 1));
    EXPECT_EQ(count(mintRoute), 1);
}

// A mint failure is handed to every waiting caller instead of being retried per caller.
TEST_F(OAuthResolverTest, ConcurrentCallersShareOneFailure) {
    OAuthResolver resolver = this->resolver();
    Fault refused = Fault::withStatus(403).once();
    // Setting held on a status fault keeps the 403 back until all five callers wait, as holding()
    // does in the success case.
    refused.held = true;
    service_->setFault(mintRoute, refused);
    Callers<OAuthError> callers(
        5, [&] { return oauthErrorOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); }); });
    ASSERT_TRUE(service_->waitForRequests(mintRoute));
    ASSERT_TRUE(callers.allBlocked());
    service_->releaseHeld();
    for (const OAuthError& error : callers.results()) {
        EXPECT_EQ(error, OAuthError("oauth mint failed (403)", 403));
    }
    EXPECT_EQ(count(mintRoute), 1);

    // A failure is not kept: the next request mints again.
    EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), StandinOAuth::accessTokenFor(gitlabMint, 1));
    EXPECT_EQ(count(mintRoute), 2);
}

// The sentinel key alone does not pick a cached token: bitbucket under the same key mints
// separately, and the last request body shows it sent bitbucket's own refresh token.
TEST_F(OAuthResolverTest, AnotherProviderNamingTheSameSentinelKeyGetsItsOwnToken) {
    OAuthResolver resolver = this->resolver();
    EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), StandinOAuth::accessTokenFor(gitlabMint, 1));
    EXPECT_EQ(resolver.accessToken("bitbucket", sharedSentinel, bitbucketMint),
              StandinOAuth::accessTokenFor(bitbucketMint, 1));
    EXPECT_EQ(oauth_->mintCount(gitlabMint), 1);
    EXPECT_EQ(oauth_->mintCount(bitbucketMint), 1);
    EXPECT_EQ(service_->lastRequest(mintRoute).body, R"({"refresh_token":"rt-bitbucket-1"})");
}

// The installation is registered under provider gitlab with an instance key equal to
// sharedSentinel, so only the kind of token separates the two cache entries.
TEST_F(OAuthResolverTest, RefreshTokenAndInstallationRoutingsNeverAnswerForEachOther) {
    // An installation of gitlab whose instance key is the very text of the connection's sentinel key.
    oauth_->installApp("gitlab", sharedSentinel);
    const std::string gitlabGrant = "/providers/gitlab/installation-grant";
    const std::string installationToken = "inst-gitlab-" + sharedSentinel + "#1";
    const auto grantToken = [&](OAuthResolver& r) {
        return r.installationToken("gitlab", sharedSentinel, gitlabGrant, StandinOAuth::grantMintPath);
    };
    {
        OAuthResolver resolver = this->resolver();
        EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), StandinOAuth::accessTokenFor(gitlabMint, 1));
        EXPECT_EQ(grantToken(resolver), installationToken);
        EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), StandinOAuth::accessTokenFor(gitlabMint, 1));
        EXPECT_EQ(grantToken(resolver), installationToken);
        EXPECT_EQ(oauth_->grantCount(), 1);
        EXPECT_EQ(oauth_->mintCount(gitlabMint), 1);
    }

    // Neither joins the other's mint in flight: with the refresh-token mint held, the grant goes out.
    OAuthResolver resolver = this->resolver();
    // A fresh resolver starts with an empty cache, so each token below is the second of its kind
    // minted upstream.
    service_->clearRequests();
    service_->setFault(mintRoute, Fault::holding().once());
    auto refreshCaller = std::async(std::launch::async,
                                    [&] { return resolver.accessToken("gitlab", sharedSentinel, gitlabMint); });
    ASSERT_TRUE(service_->waitForRequests(mintRoute));
    auto grantCaller = std::async(std::launch::async, [&] { return grantToken(resolver); });
    // Read before the release so that a grant waiting on the held refresh mint shows as false;
    // releasing either way lets both futures finish.
    const bool grantWentOut = service_->waitForRequests(StandinOAuth::grantRoute);
    service_->releaseHeld();
    EXPECT_TRUE(grantWentOut);
    EXPECT_EQ(refreshCaller.get(), StandinOAuth::accessTokenFor(gitlabMint, 2));
    EXPECT_EQ(grantCaller.get(), "inst-gitlab-" + sharedSentinel + "#2");
}

// Three ways of finding no usable refresh token, two keys under gitlab and one provider name, each
// expected to fail with the same 401.
TEST_F(OAuthResolverTest, AMissingOrEmptyRefreshTokenFailsWithoutARequest) {
    OAuthResolver resolver = this->resolver();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"gitlab", "oauth:blank"}, {"gitlab", "oauth:nobody"}, {"jira", sharedSentinel}};
    for (const auto& [provider, key] : cases) {
        EXPECT_EQ(oauthErrorOf([&] { resolver.accessToken(provider, key, gitlabMint); }),
                  OAuthError("No OAuth refresh-token found for '" + provider + "'. Reconnect it in the app.", 401))
            << provider << " " << key;
    }
    // No request at all, so the lookup fails before the broker or the vault is contacted.
    EXPECT_TRUE(service_->requests().empty());
}

// A 401 from the broker ends the call: exactly one request, with neither a second mint nor a vault
// reload.
TEST_F(OAuthResolverTest, ARejectedTokenIsNotRetried) {
    OAuthResolver resolver = this->resolver();
    service_->setFault(mintRoute, Fault::withStatus(401).once());
    EXPECT_EQ(oauthErrorOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); }).status(), 401);
    EXPECT_EQ(routes(), std::vector<std::string>{mintRoute});
}

// After a 409 from the broker the resolver reloads the vault and mints again only if the stored
// refresh token differs from the one it used.
TEST_F(OAuthResolverTest, AConflictMintsOnceMoreOnlyWhenTheStoredTokenChanged) {
    // The token was rotated upstream by another computer, which has not stored the new one yet.
    oauth_->setRotates(gitlabMint, true);
    // Minting directly through the broker client consumes gitlabToken upstream; the vault is then
    // stored at revision 2 still holding that now stale token.
    ASSERT_NO_THROW(brokerClient().mint(gitlabMint, gitlabToken));
    service_->clearRequests();
    storeVault(test::withSecret(original_, gitlabToken), 2);

    OAuthResolver resolver = this->resolver();
    // The reload finds the same token, so the rejection comes back as 409 after one mint and one
    // GET.
    const OAuthError conflict = oauthErrorOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); });
    EXPECT_EQ(conflict, OAuthError(std::string(OAuthBrokerClient::rejectedMessage), 409));
    EXPECT_EQ(routes(), (std::vector<std::string>{mintRoute, "GET /vault"}));
    // The reload is kept although the token was the same.
    EXPECT_EQ(resolver.revision(), 2);

    // Once the other computer has stored it, the conflict is followed by one mint with it, and that
    // mint's own rotation is stored over the reloaded revision.
    storeVault(test::withSecret(original_, StandinOAuth::rotatedTokenFor(1)), 3);
    service_->clearRequests();
    // The resolver still holds gitlabToken, so its first mint is rejected; the reload finds
    // rt-rotated-1 at revision 3, the second mint uses it and yields access token 2, and that
    // rotation is stored as revision 4.
    EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), StandinOAuth::accessTokenFor(gitlabMint, 2));
    EXPECT_EQ(routes(), (std::vector<std::string>{mintRoute, "GET /vault", mintRoute, "PUT /vault"}));
    // Index 2 is the retried mint, third in the routes order.
    EXPECT_EQ(service_->requests()[2].body, R"({"refresh_token":"rt-rotated-1"})");
    EXPECT_EQ(storedSecret(), StandinOAuth::rotatedTokenFor(2));
    EXPECT_EQ(storedRevision(), 4);
}

// A body repeating the current refresh token, omitting it or leaving it empty counts as no
// rotation: the access token is cached and nothing is written to the vault.
TEST_F(OAuthResolverTest, AnAnswerWithoutANewRefreshTokenIsCachedWithoutWriteBack) {
    const std::vector<std::string> bodies = {
        R"({"access_token":"at-same","refresh_token":"rt-gitlab-1"})",
        R"({"access_token":"at-none"})",
        R"({"access_token":"at-empty","refresh_token":""})",
    };
    for (const std::string& body : bodies) {
        // Each body gets a fresh resolver so the one-shot fault answers its first mint, and the
        // repeat call must be served from the cache.
        OAuthResolver resolver = this->resolver();
        service_->clearRequests();
        service_->setFault(mintRoute, Fault::withBody(body).once());
        const std::string token = resolver.accessToken("gitlab", sharedSentinel, gitlabMint);
        EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), token);
        EXPECT_EQ(routes(), std::vector<std::string>{mintRoute}) << body;
    }
    EXPECT_EQ(storedRevision(), 1);
}

// With rotation on, the vault store finishes before accessToken returns, and the resolver adopts
// the revision it wrote so that later stores do not conflict.
TEST_F(OAuthResolverTest, ARotationIsStoredBeforeTheTokenIsHandedOutAndOpensInJwcrypto) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "run scripts/install-deps";
    oauth_->setRotates(gitlabMint, true);
    OAuthResolver resolver = this->resolver();
    EXPECT_EQ(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), StandinOAuth::accessTokenFor(gitlabMint, 1));
    EXPECT_EQ(routes(), (std::vector<std::string>{mintRoute, "PUT /vault"}));
    EXPECT_EQ(storedRevision(), 2);
    EXPECT_EQ(resolver.revision(), 2);

    // Another rotation later in the run stores over the new revision without a conflict.
    oauth_->connect(bitbucketMint, "rt-bitbucket-1", true);
    // No GET /vault and revision 3 show the second store was sent against revision 2 and accepted.
    resolver.accessToken("bitbucket", sharedSentinel, bitbucketMint);
    EXPECT_EQ(count("PUT /vault"), 2);
    EXPECT_EQ(count("GET /vault"), 0);
    EXPECT_EQ(storedRevision(), 3);

    // An independent JWE implementation reads the new tokens and every other member as it was.
    const test::CommandResult opened =
        test::runProgram({"/usr/bin/python3", test::fixturePath("vault/jwcrypto_peer.py").string(), "rewrite"},
                         storedJWE(), {"VAULT_PASSWORD=" + test::vaultPassword});
    // The python checker, given the stored JWE and the password through VAULT_PASSWORD, must print
    // the vault JSON with gitlab's and bitbucket's rotated tokens and every other member
    // unchanged.
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    VaultDocument expected = test::withSecret(original_, StandinOAuth::rotatedTokenFor(1));
    expected.setAPIKey(StandinOAuth::rotatedTokenFor(2), "bitbucket", sharedSentinel);
    EXPECT_EQ(opened.out, expected.json.serialized());
    EXPECT_EQ(oauth_->refreshToken(gitlabMint), StandinOAuth::rotatedTokenFor(1));
}

// A vault sealed with a fixed byte value and JWECompact::minimumIterations, not the fixture's
// quick parameters, must be resealed with those same parameters after a rotation.
TEST_F(OAuthResolverTest, AVaultAtTheRealIterationCountIsResealedWithItsOwnParameters) {
    const JWECompact::Params real{JWECompact::base64URLDecode("AAECAwQFBgcICQoLDA0ODw"), JWECompact::minimumIterations};
    service_->account().update([&](standin::AccountData& data) {
        data.vault = standin::StoredVault{Vault::encrypt(original_, test::vaultPassword, real), 1, std::nullopt};
    });
    const Vault::Decrypted opened = Vault::decrypt(storedJWE(), test::vaultPassword);
    oauth_->setRotates(gitlabMint, true);
    // Built directly instead of through resolver(), so it gets the parameters read from the stored
    // vault and no quick opener.
    OAuthResolver resolver(brokerClient(), apiClient(), opened.document, opened.params, 1, test::vaultPassword);
    resolver.accessToken("gitlab", sharedSentinel, gitlabMint);

    const Vault::Decrypted stored = Vault::decrypt(storedJWE(), test::vaultPassword);
    EXPECT_EQ(stored.params, real);
    EXPECT_EQ(stored.document, test::withSecret(original_, StandinOAuth::rotatedTokenFor(1)));
}

// A new refresh token with an empty access token is stored first; the call then fails with 502 and
// nothing is cached.
TEST_F(OAuthResolverTest, ANewRefreshTokenWithoutAnAccessTokenIsStoredThenFails) {
    OAuthResolver resolver = this->resolver();
    service_->setFault(mintRoute, Fault::withBody(R"({"access_token":"","refresh_token":"rt-only"})").once());
    EXPECT_EQ(oauthErrorOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); }),
              OAuthError("oauth-broker returned no access_token for 'gitlab'", 502));
    EXPECT_EQ(storedSecret(), "rt-only");

    // Nothing was cached: the next request mints with the stored token.
    service_->clearRequests();
    // This call is expected to fail; what matters is that its request body carries rt-only, the
    // stored token.
    EXPECT_THROW(resolver.accessToken("gitlab", sharedSentinel, gitlabMint), OAuthError);
    EXPECT_EQ(service_->lastRequest(mintRoute).body, R"({"refresh_token":"rt-only"})");
}

// Every PUT /vault answers 409 and each is followed by a reload; after the third the resolver
// gives up with reason rotation_lost, and the vault keeps gitlabToken.
TEST_F(OAuthResolverTest, ThreeConflictsLoseTheRotation) {
    oauth_->setRotates(gitlabMint, true);
    OAuthResolver resolver = this->resolver();
    service_->setFault("PUT /vault", Fault::withStatus(409).timesOver(3));
    const OAuthError lost = oauthErrorOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); });
    EXPECT_EQ(lost, OAuthError(rotationLostSentence, 409, "rotation_lost"));
    EXPECT_EQ(count("PUT /vault"), 3);
    EXPECT_EQ(count("GET /vault"), 3);
    EXPECT_EQ(storedSecret(), gitlabToken);

    // A lost rotation is not remembered: the next request tries again, with the old token.
    EXPECT_EQ(oauthErrorOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); }).status(), 409);
    // The second call mints again with the old stored token and again ends in 409, so nothing
    // about the lost rotation was remembered.
    EXPECT_EQ(count(mintRoute), 2);
}

// If the vault changed elsewhere so the gitlab connection is gone or holds another secret, the
// rotation is abandoned, and every later call for it on the same resolver throws the same abort
// without sending anything.
TEST_F(OAuthResolverTest, AConnectionRemovedOrRenewedElsewhereAbortsForTheRestOfTheRun) {
    struct Case {
        std::string name;
        std::function<VaultDocument(const VaultDocument&)> elsewhere;
        RotationAborted expected;
    };
    const std::vector<Case> cases = {
        {"removed",
         [](const VaultDocument& document) {
             VaultDocument changed = document;
             JSONValue::Array& entries = *changed.json.objectValue()->get("entries")->arrayValue();
             // Removes the second element of the entries array, which the sentinelVanished
             // expectation takes to be the gitlab connection.
             entries.erase(entries.begin() + 1);
             return changed;
         },
         RotationAborted("the 'gitlab' connection was removed while this refresh was running",
                         RotationPersistOutcome::sentinelVanished)},
        {"renewed", [](const VaultDocument& document) { return test::withSecret(document, "rt-reconnected"); },
         RotationAborted("the 'gitlab' connection was renewed while this refresh was running",
                         RotationPersistOutcome::superseded)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the upstream connection and the vault to revision 1 before the resolver
        // is made, then moves the vault to revision 2 behind its back.
        oauth_->connect(gitlabMint, gitlabToken, true);
        storeVault(original_, 1);
        OAuthResolver resolver = this->resolver();
        storeVault(c.elsewhere(original_), 2);
        service_->clearRequests();

        EXPECT_EQ(abortOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); }), c.expected);
        // The store against revision 1 conflicts, the reload reveals the change, and no second PUT
        // is tried.
        EXPECT_EQ(routes(), (std::vector<std::string>{mintRoute, "PUT /vault", "GET /vault"}));
        EXPECT_EQ(abortOf([&] { resolver.accessToken("gitlab", sharedSentinel, gitlabMint); }), c.expected);
        EXPECT_EQ(service_->requests().size(), 3u);
        // Revision 2 remains, so the change made elsewhere is never overwritten.
        EXPECT_EQ(storedRevision(), 2);
    }
}

// Two rotations finishing together must reach the vault one store at a time, and a failed first
// store must not disturb the second.
TEST_F(OAuthResolverTest, ConcurrentRotationsAreStoredOneAfterAnotherEvenWhenOneFails) {
    oauth_->setRotates(gitlabMint, true);
    oauth_->setRotates(bitbucketMint, true);
    OAuthResolver resolver = this->resolver();
    // The first store is held until both mints have been asked for, then refused for good.
    Fault heldRefusal = Fault::withStatus(400).once();
    heldRefusal.held = true;
    service_->setFault("PUT /vault", heldRefusal);

    using Outcome = std::variant<std::string, OAuthError>;
    const auto resolve = [&](const std::string& provider, const std::string& mintPath) {
        // provider and mintPath are copied into the thread because the outer lambda's parameters
        // end before the thread runs; the resolver is shared by reference.
        return std::async(std::launch::async, [&resolver, provider, mintPath]() -> Outcome {
            try {
                return resolver.accessToken(provider, sharedSentinel, mintPath);
            } catch (const OAuthError& error) {
                return error;
            }
        });
    };
    auto gitlab = resolve("gitlab", gitlabMint);
    auto bitbucket = resolve("bitbucket", bitbucketMint);
    // Both mints are answered while the first PUT is held, so the second rotation's store has to
    // wait behind it.
    ASSERT_TRUE(service_->waitForRequests(mintRoute, 2));
    ASSERT_TRUE(service_->waitForRequests("PUT /vault"));
    service_->releaseHeld();
    const std::vector<Outcome> outcomes = {gitlab.get(), bitbucket.get()};

    std::vector<test::RecordingTransport::Exchange> puts;
    for (const auto& exchange : transport_->exchanges()) {
        if (exchange.method == "PUT") {
            puts.push_back(exchange);
        }
    }
    ASSERT_EQ(puts.size(), 2u);
    // The transport's timestamps show the second PUT started only after the first one ended.
    EXPECT_GE(puts[1].started, puts[0].ended);

    // The first store was refused for good; the second went in against revision 1, no conflict.
    int lost = 0;
    for (const Outcome& outcome : outcomes) {
        if (const auto* error = std::get_if<OAuthError>(&outcome)) {
            ++lost;
            // The 400 comes back as a 409 without a reason, unlike rotation_lost, with the inner
            // failure in its message.
            EXPECT_EQ(error->status(), 409);
            EXPECT_FALSE(error->reason());
            EXPECT_NE(error->message().find("(PUT /vault failed (400))"), std::string::npos) << error->message();
        }
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(storedRevision(), 2);
    // No GET /vault: a 400 is not treated as a revision conflict, and the second store went in
    // against revision 1.
    EXPECT_EQ(count("GET /vault"), 0);
}

// Cancelling a caller while its rotation's PUT is held ends the call with CancellationError, but
// the store keeps going and can be awaited through the static waitForPendingWriteBacks.
TEST_F(OAuthResolverTest, ConcurrentWriteBackRunsToItsEndAfterTheCallerGaveUpAndIsWaitedFor) {
    oauth_->setRotates(gitlabMint, true);
    service_->setFault("PUT /vault", Fault::holding().once());
    std::stop_source stop;
    {
        OAuthResolver resolver = this->resolver();
        auto caller = std::async(std::launch::async, [&] {
            try {
                resolver.accessToken("gitlab", sharedSentinel, gitlabMint, stop.get_token());
                return false;
            } catch (const CancellationError&) {
                return true;
            }
        });
        ASSERT_TRUE(service_->waitForRequests("PUT /vault"));
        stop.request_stop();
        EXPECT_TRUE(caller.get());
        // Still revision 1: the held PUT has not completed when the cancelled caller returns.
        EXPECT_EQ(storedRevision(), 1);
    }
    // The resolver is gone and nobody waits for the token; the write-back is still pending.
    EXPECT_FALSE(OAuthResolver::waitForPendingWriteBacks(std::chrono::milliseconds(0)));
    // The zero wait above showed the store still pending after the resolver was destroyed; once
    // released it completes within the minute and leaves the live upstream token in the vault.
    service_->releaseHeld();
    EXPECT_TRUE(OAuthResolver::waitForPendingWriteBacks(std::chrono::minutes(1)));
    EXPECT_EQ(storedRevision(), 2);
    EXPECT_EQ(storedSecret(), oauth_->refreshToken(gitlabMint));
}

// A token stopped beforehand makes both kinds of call throw before any request is sent.
TEST_F(OAuthResolverTest, ACallerThatGaveUpBeforeAskingStartsNothing) {
    OAuthResolver resolver = this->resolver();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(resolver.accessToken("gitlab", sharedSentinel, gitlabMint, stop.get_token()), CancellationError);
    EXPECT_THROW(resolver.installationToken("github", "", grantPath, StandinOAuth::grantMintPath, stop.get_token()),
                 CancellationError);
    EXPECT_TRUE(service_->requests().empty());
}

// Different instance keys, the empty one included, are separate grants that mint side by side,
// while callers with the same key share one.
TEST_F(OAuthResolverTest, ConcurrentGrantRequestsForTwoAccountsMintTwice) {
    oauth_->installApp("github", "acme");
    oauth_->installApp("github", "");
    OAuthResolver resolver = this->resolver();
    // Both mints are held until both have been asked for: they run side by side.
    service_->setFault(mintRoute, Fault::holding().timesOver(2));
    std::vector<std::future<std::string>> callers;
    // key is a std::string copy of each literal and is captured by value, so every thread owns its
    // key.
    for (const std::string key : {"acme", "", "acme", ""}) {
        callers.push_back(std::async(std::launch::async, [&resolver, key] {
            return resolver.installationToken("github", key, grantPath, StandinOAuth::grantMintPath);
        }));
    }
    // Two grant mints can only be in flight together if different keys are not serialized; the
    // result is read before the release so the futures finish either way.
    const bool bothInFlight = service_->waitForRequests(mintRoute, 2);
    service_->releaseHeld();
    EXPECT_TRUE(bothInFlight);
    std::set<std::string> tokens;
    for (auto& caller : callers) {
        tokens.insert(caller.get());
    }
    // Two distinct tokens from four callers: each duplicate joined the mint for its key.
    EXPECT_EQ(tokens.size(), 2u);
    EXPECT_EQ(oauth_->grantCount(), 2);
    EXPECT_EQ(oauth_->grantMintCount(), 2);

    std::set<std::string> bodies;
    for (const auto& request : service_->requests()) {
        if (request.route == StandinOAuth::grantRoute) {
            bodies.insert(request.body);
        }
    }
    EXPECT_EQ(bodies, (std::set<std::string>{R"({"instance_key":"acme"})", R"({"instance_key":""})"}));

    // Cached for the run; a grant token is never written anywhere.
    EXPECT_EQ(resolver.installationToken("github", "acme", grantPath, StandinOAuth::grantMintPath),
              resolver.installationToken("github", "acme", grantPath, StandinOAuth::grantMintPath));
    EXPECT_EQ(oauth_->grantCount(), 2);
    // No PUT /vault, so grant tokens live only in the resolver's cache.
    EXPECT_EQ(count("PUT /vault"), 0);
}

// Grant failures carry a prefix naming the grant plus the inner status, while a parse failure and
// a broker refusal pass through unchanged.
TEST_F(OAuthResolverTest, GrantFailuresNameTheGrant) {
    OAuthResolver resolver = this->resolver();
    const auto grantError = [&](OAuthResolver& r, const std::string& key) {
        return oauthErrorOf([&] { r.installationToken("github", key, grantPath, StandinOAuth::grantMintPath); });
    };
    EXPECT_EQ(grantError(resolver, "nobody"),
              OAuthError("could not obtain an installation grant: POST /providers/github/installation-grant failed "
                         "(404)",
                         404));

    // A resolver whose API key the service does not hold as active gets 502 with the service's own
    // message.
    OAuthResolver badKey = this->resolver("revoked-or-unknown");
    EXPECT_EQ(grantError(badKey, "acme"),
              OAuthError("could not obtain an installation grant: Invalid or expired API key.", 502));

    // An answer that is no JSON is passed on as it is.
    oauth_->installApp("github", "acme");
    // A grant answer that is not JSON surfaces as JSONParseError, not as OAuthError.
    service_->setFault(StandinOAuth::grantRoute, Fault::withBody("<html>").once());
    EXPECT_THROW(resolver.installationToken("github", "acme", grantPath, StandinOAuth::grantMintPath),
                 JSONParseError);

    // The broker's refusal stays the broker's.
    service_->setFault(mintRoute, Fault::withStatus(409).once());
    // The broker's 409 keeps its rejected message and status, with no grant prefix.
    EXPECT_EQ(grantError(resolver, "acme"), OAuthError(std::string(OAuthBrokerClient::rejectedMessage), 409));
}

// Paths from the service are checked before sending: a mint path that climbs out of its base, and
// grant paths that do so, lack a leading slash or carry a query or fragment, all fail with invalid
// URL.
TEST_F(OAuthResolverTest, PathsFromTheServiceThatWouldLeaveTheirBaseSendNothing) {
    OAuthResolver resolver = this->resolver();
    EXPECT_EQ(oauthErrorOf([&] { resolver.accessToken("gitlab", sharedSentinel, "/../api/v1/vault"); }),
              OAuthError(std::string(OAuthBrokerClient::invalidURLMessage), 502));
    for (const std::string path : {"providers/github/installation-grant", "/../../oauth/v1/installations/mint",
                                   "/providers/github/installation-grant?x=1", "/providers/github#x"}) {
        EXPECT_EQ(oauthErrorOf([&] {
                      resolver.installationToken("github", "acme", path, StandinOAuth::grantMintPath);
                  }),
                  OAuthError("could not obtain an installation grant: invalid URL", 502))
            << path;
    }
    EXPECT_TRUE(service_->requests().empty());
}

}  // namespace
}  // namespace outlayer

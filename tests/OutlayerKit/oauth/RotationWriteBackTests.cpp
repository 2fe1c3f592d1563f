#include "OAuthTestSupport.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using standin::Fault;
using test::gitlabToken;
using test::oauthErrorOf;
using test::sharedSentinel;

const std::string rotated = "rt-gitlab-2";

// One write-back with its pauses noted instead of slept, and a fixed jitter.
class RotationWriteBackTest : public test::OAuthStandinTest {
protected:
    RotationPersistOutcome persist(OAuthResolver& resolver, int attempts = OAuthResolver::rotationPersistAttempts) {
        return resolver.persistRotatedRefreshToken(
            "gitlab", sharedSentinel, gitlabToken, rotated, attempts, [this](double seconds) { sleeps_.push_back(seconds); },
            [this] { return jitter_; });
    }
    OAuthError lostRotation(OAuthResolver& resolver) {
        return oauthErrorOf([&] { persist(resolver); });
    }
    static std::string lostSentence(const std::string& failure) {
        return "rotated the refresh-token for 'gitlab' but could not save it (" + failure +
               "). The previous token is no longer valid upstream, so the connection must be reconnected.";
    }

    std::vector<double> sleeps_;
    double jitter_ = 0;
};

TEST_F(RotationWriteBackTest, AStoreAcceptedAtOnceTakesOneRequest) {
    OAuthResolver resolver = this->resolver();
    EXPECT_EQ(persist(resolver), RotationPersistOutcome::persisted);
    EXPECT_EQ(routes(), std::vector<std::string>{"PUT /vault"});
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_EQ(resolver.revision(), 2);
    EXPECT_EQ(resolver.document(), test::withSecret(original_, rotated));
    EXPECT_EQ(storedDocument(), test::withSecret(original_, rotated));
    EXPECT_EQ(service_->lastRequest("PUT /vault").body.find(gitlabToken), std::string::npos);
}

TEST_F(RotationWriteBackTest, TheSealedTextKeepsTheVaultsSaltAndIterationCount) {
    OAuthResolver resolver = this->resolver();
    persist(resolver);
    const JWECompact::Decrypted opened =
        JWECompact::detail::decryptWithin(storedJWE(), test::vaultPassword, test::quickIterations,
                                          JWECompact::maximumIterations);
    EXPECT_EQ(opened.params, test::quickParams());
    EXPECT_EQ(std::string(asText(opened.plaintext)), test::withSecret(original_, rotated).json.serialized());
}

TEST_F(RotationWriteBackTest, AConflictIsFollowedByAPauseAReloadAndAStoreOverTheReloadedRevision) {
    for (const double jitter : {0.0, 0.999999}) {
        SCOPED_TRACE(jitter);
        jitter_ = jitter;
        sleeps_.clear();
        storeVault(original_, 1);
        service_->clearRequests();
        OAuthResolver resolver = this->resolver();
        service_->setFault("PUT /vault", Fault::withStatus(409).once());

        EXPECT_EQ(persist(resolver), RotationPersistOutcome::persisted);
        EXPECT_EQ(routes(), (std::vector<std::string>{"PUT /vault", "GET /vault", "PUT /vault"}));
        ASSERT_EQ(sleeps_.size(), 1u);
        EXPECT_NEAR(sleeps_[0], 0.05 * (jitter + 0.5), 1e-9);
        EXPECT_EQ(service_->lastRequest("PUT /vault").body.find(R"("expected_revision":1)") != std::string::npos,
                  true);
        EXPECT_EQ(storedSecret(), rotated);
    }
}

TEST_F(RotationWriteBackTest, ThreeConflictsWithTheOldTokenInPlaceLoseTheRotation) {
    OAuthResolver resolver = this->resolver();
    jitter_ = 0.5;
    service_->setFault("PUT /vault", Fault::withStatus(409).timesOver(3));
    EXPECT_EQ(lostRotation(resolver),
              OAuthError(lostSentence("vault was updated elsewhere (revision conflict)"), 409, "rotation_lost"));
    EXPECT_EQ(count("PUT /vault"), 3);
    EXPECT_EQ(count("GET /vault"), 3);
    ASSERT_EQ(sleeps_.size(), 2u);
    EXPECT_NEAR(sleeps_[0], 0.05, 1e-9);
    EXPECT_NEAR(sleeps_[1], 0.15, 1e-9);
}

TEST_F(RotationWriteBackTest, AConflictIsJudgedByWhatTheReloadedVaultHolds) {
    JSONValue withoutGitlab = original_.json;
    JSONValue::Array& entries = *withoutGitlab.objectValue()->get("entries")->arrayValue();
    entries.erase(entries.begin() + 1);

    struct Case {
        std::string name;
        VaultDocument elsewhere;
        RotationPersistOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"stored by an earlier attempt", test::withSecret(original_, rotated), RotationPersistOutcome::persisted},
        {"removed", VaultDocument{withoutGitlab}, RotationPersistOutcome::sentinelVanished},
        {"renewed", test::withSecret(original_, "rt-third"), RotationPersistOutcome::superseded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeVault(c.elsewhere, 5);
        service_->clearRequests();
        OAuthResolver resolver = this->resolver();
        EXPECT_EQ(persist(resolver), c.outcome);
        EXPECT_EQ(routes(), (std::vector<std::string>{"PUT /vault", "GET /vault"}));
        EXPECT_EQ(storedRevision(), 5);
        EXPECT_EQ(resolver.revision(), 5);
    }
}

TEST_F(RotationWriteBackTest, AnEntryMissingBeforeTheStoreAbortsWithoutARequest) {
    OAuthResolver resolver = this->resolver();
    EXPECT_EQ(resolver.persistRotatedRefreshToken("gitlab", "oauth:nobody", gitlabToken, rotated, 3,
                                                  [](double) {}, [] { return 0.0; }),
              RotationPersistOutcome::sentinelVanished);
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(RotationWriteBackTest, FailuresThatAreNotTransientLoseTheRotationAtOnce) {
    const std::vector<std::pair<int, std::string>> cases = {
        {401, "Invalid or expired API key."},
        {403, "Invalid or expired API key."},
        {429, "PUT /vault failed (429)"},
        {400, "PUT /vault failed (400)"},
    };
    for (const auto& [status, failure] : cases) {
        service_->clearRequests();
        OAuthResolver resolver = this->resolver();
        service_->setFault("PUT /vault", Fault::withStatus(status).once());
        EXPECT_EQ(lostRotation(resolver), OAuthError(lostSentence(failure), 409)) << status;
        EXPECT_EQ(routes(), std::vector<std::string>{"PUT /vault"}) << status;
    }
    EXPECT_TRUE(sleeps_.empty());

    // A vault that cannot be sealed is no transient failure either.
    OAuthResolver resolver(brokerClient(), apiClient(), original_, JWECompact::Params{{1, 2, 3}, 0}, 1,
                           test::vaultPassword, test::quickVaultOpener());
    service_->clearRequests();
    EXPECT_EQ(lostRotation(resolver).message(), lostSentence("invalidSegmentLength"));
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(RotationWriteBackTest, TransientFailuresAreRetriedLikeConflicts) {
    struct Case {
        std::string name;
        Fault fault;
        std::vector<std::string> routes;
    };
    const std::vector<Case> cases = {
        {"503", Fault::withStatus(503).once(), {"PUT /vault", "GET /vault", "PUT /vault"}},
        // The store went in and only its answer was lost: the reload finds the new token.
        {"dropped answer", Fault::dropped().once(), {"PUT /vault", "GET /vault"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeVault(original_, 1);
        service_->clearRequests();
        OAuthResolver resolver = this->resolver();
        service_->setFault("PUT /vault", c.fault);
        EXPECT_EQ(persist(resolver), RotationPersistOutcome::persisted);
        EXPECT_EQ(routes(), c.routes);
        EXPECT_EQ(storedSecret(), rotated);
        EXPECT_EQ(resolver.revision(), 2);
    }
}

TEST_F(RotationWriteBackTest, AFailedReloadLosesTheRotationWithTheStoresFailure) {
    OAuthResolver resolver = this->resolver();
    service_->setFault("PUT /vault", Fault::withStatus(503).once());
    service_->setFault("GET /vault", Fault::withStatus(500).once());
    EXPECT_EQ(lostRotation(resolver), OAuthError(lostSentence("PUT /vault failed (503)"), 409));
    EXPECT_EQ(resolver.revision(), 1);
    EXPECT_EQ(resolver.document(), original_);
}

TEST_F(RotationWriteBackTest, NoAttemptsMeansNoRequest) {
    OAuthResolver resolver = this->resolver();
    EXPECT_EQ(oauthErrorOf([&] { persist(resolver, 0); }),
              OAuthError(lostSentence("no write-back attempts made (attempts=0)"), 409));
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(RotationWriteBackTest, AReloadReplacesTheCopyOnlyWhenTheVaultOpens) {
    OAuthResolver resolver = this->resolver();
    const JWECompact::Params other{JWECompact::base64URLDecode("AAECAwQFBgcICQoLDA0ODw"), test::quickIterations + 1};
    service_->account().update([&](standin::AccountData& data) {
        data.vault = standin::StoredVault{Vault::encrypt(test::withSecret(original_, "rt-x"), test::vaultPassword, other),
                                          7, std::nullopt};
    });
    EXPECT_EQ(resolver.reloadEntryValue("gitlab", sharedSentinel), "rt-x");
    EXPECT_EQ(resolver.params(), other);
    EXPECT_EQ(resolver.revision(), 7);
    EXPECT_EQ(resolver.reloadEntryValue("gitlab", "oauth:blank"), std::nullopt);
    EXPECT_EQ(resolver.reloadEntryValue("gitlab", "oauth:nobody"), std::nullopt);

    const std::vector<std::function<void(standin::AccountData&)>> unusable = {
        [](standin::AccountData& data) { data.vault.reset(); },
        [](standin::AccountData& data) { data.vault = standin::StoredVault{"not.a.vault.text.at-all", 8, std::nullopt}; },
        [&](standin::AccountData& data) {
            data.vault = standin::StoredVault{Vault::encrypt(original_, "another password", other), 8, std::nullopt};
        },
    };
    for (const auto& change : unusable) {
        service_->account().update(change);
        EXPECT_FALSE(resolver.reloadVault());
        EXPECT_EQ(resolver.reloadEntryValue("gitlab", sharedSentinel), std::nullopt);
        EXPECT_EQ(resolver.revision(), 7);
        EXPECT_EQ(resolver.document(), test::withSecret(original_, "rt-x"));
    }
}

TEST_F(RotationWriteBackTest, AResolverOpensOnlyVaultsAboveItsIterationFloor) {
    // The production floor refuses what the tests seal.
    OAuthResolver resolver(brokerClient(), apiClient(), original_, test::quickParams(), 1, test::vaultPassword);
    EXPECT_FALSE(resolver.reloadVault());
}

}  // namespace
}  // namespace outlayer

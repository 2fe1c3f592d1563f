// A rotated refresh token must reach the vault even when the process quits during the refresh.
#include "OAuthTestSupport.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using test::gitlabMint;
using test::gitlabToken;
using test::sharedSentinel;

class PendingWriteBacks : public test::OAuthStandinTest {
protected:
    test::CommandResult quitMidRotation(const std::string& mode) const {
        return test::runProgram({test::probePath("writeback_exit_probe").string(), service_->baseURL(), "gitlab",
                                 sharedSentinel, gitlabMint, mode},
                                {}, {"OUTLAYER_API_KEY=" + test::apiKey, "VAULT_PASSWORD=" + test::vaultPassword});
    }
};

TEST_F(PendingWriteBacks, ConcurrentWriteBackOutlivesItsCallerWhenTheProcessWaitsBeforeQuitting) {
    oauth_->setRotates(gitlabMint, true);
    const test::CommandResult quit = quitMidRotation("wait");
    ASSERT_EQ(quit.exitCode, 0) << quit.out << quit.err;
    EXPECT_EQ(quit.out, "pending\ndone\n");
    EXPECT_NE(oauth_->refreshToken(gitlabMint), gitlabToken) << "the provider rotated the token";
    EXPECT_EQ(storedSecret(), oauth_->refreshToken(gitlabMint));
    EXPECT_EQ(storedRevision(), 2);
}

TEST_F(PendingWriteBacks, ConcurrentWriteBackIsStoppedAndJoinedWhenTheProcessQuitsWithoutWaiting) {
    // The write-back still running is stopped and joined before the libraries are torn down: no
    // crash, no report from the sanitizers. Whether the token made it in is left to chance here.
    oauth_->setRotates(gitlabMint, true);
    const test::CommandResult quit = quitMidRotation("quit");
    EXPECT_EQ(quit.exitCode, 0) << quit.out << quit.err;
    EXPECT_EQ(quit.out, "pending\n");
    EXPECT_EQ(quit.err, "");
}

}  // namespace
}  // namespace outlayer

#include "OutlayerKit/refresh/AutoRefreshReadiness.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace outlayer {
namespace {

// Stands in for the keyring's error type, which callers recover by rethrowing.
struct StatusError : std::runtime_error {
    explicit StatusError(int s) : std::runtime_error("keyring status"), status(s) {}
    int status;
};

TEST(AutoRefreshReadiness, KeepsTheFailedReadsErrorForItsReaders) {
    const std::exception_ptr failure = std::make_exception_ptr(StatusError(-25308));
    const AutoRefreshReadiness unavailable = AutoRefreshReadiness::keychainUnavailable(failure);
    EXPECT_EQ(unavailable.kind(), AutoRefreshReadiness::Kind::keychainUnavailable);
    try {
        std::rethrow_exception(unavailable.error());
    } catch (const StatusError& error) {
        EXPECT_EQ(error.status, -25308);
    }
    EXPECT_EQ(unavailable, AutoRefreshReadiness::keychainUnavailable(failure));
    EXPECT_NE(unavailable, AutoRefreshReadiness::keychainUnavailable(std::make_exception_ptr(StatusError(-25308))))
        << "a different failure, even of the same status, is another value";

    EXPECT_EQ(AutoRefreshReadiness::ready().kind(), AutoRefreshReadiness::Kind::ready);
    EXPECT_EQ(AutoRefreshReadiness::missingSecrets().kind(), AutoRefreshReadiness::Kind::missingSecrets);
    EXPECT_EQ(AutoRefreshReadiness::ready().error(), nullptr);
    EXPECT_NE(AutoRefreshReadiness::ready(), AutoRefreshReadiness::missingSecrets());

    EXPECT_THROW(AutoRefreshReadiness::keychainUnavailable(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace outlayer

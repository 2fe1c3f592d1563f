#include "OutlayerKit/api/APIError.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/refresh/FailureCause.h"
#include "OutlayerKit/vault/VaultError.h"
#include "OutlayerKit/wire/FetchRunStatus.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <system_error>

namespace outlayer {
namespace {

using Path = CodingPath;
using C = CodingPathComponent;

template <typename Error>
ForeignError foreignOf(Error error) {
    return ForeignError::from(std::make_exception_ptr(std::move(error)));
}

ForeignError foreignOfThrown(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        return ForeignError::from(std::current_exception());
    }
    ADD_FAILURE() << "nothing was thrown";
    return ForeignError::cancelled();
}

TEST(RefreshStep, RawValuesMatchExactly) {
    for (const RefreshStep step : {RefreshStep::vault, RefreshStep::createRun, RefreshStep::finalizeRun}) {
        EXPECT_EQ(refreshStep(rawValue(step)), step);
    }
    EXPECT_EQ(rawValue(RefreshStep::createRun), "createRun");
    EXPECT_EQ(refreshStep("createrun"), std::nullopt);
    EXPECT_EQ(refreshStep("Vault"), std::nullopt);
    EXPECT_EQ(refreshStep(" vault"), std::nullopt);
}

TEST(ForeignError, DecodingFailuresKeepKindAndMaskedPath) {
    struct Case {
        const char* name;
        DecodingError error;
        ForeignError expected;
    };
    const Case cases[] = {
        {"keys and a position", DecodingError(DecodingError::Kind::typeMismatch, Path{C::key("fetches"), C::index(2), C::key("provider_id")}, "x"),
         ForeignError::decode("typeMismatch", "fetches.*.provider_id")},
        {"empty path", DecodingError(DecodingError::Kind::valueNotFound, {}, "x"), ForeignError::decode("valueNotFound", "(root)")},
        {"missing key at the top", DecodingError(DecodingError::Kind::keyNotFound, {}, "x", C::key("run_id")),
         ForeignError::decode("keyNotFound", "run_id")},
        {"missing key from the data", DecodingError(DecodingError::Kind::keyNotFound, {}, "x", C::dynamicKey("sk-live-secret")),
         ForeignError::decode("keyNotFound", "*")},
        {"missing key deeper", DecodingError(DecodingError::Kind::keyNotFound, Path{C::key("providers"), C::index(0)}, "x", C::key("state")),
         ForeignError::decode("keyNotFound", "providers.*.state")},
        {"only positions", DecodingError(DecodingError::Kind::dataCorrupted, Path{C::index(1), C::index(0), C::index(7)}, "x"),
         ForeignError::decode("dataCorrupted", "*")},
        {"free-form key, positions, static key", DecodingError(DecodingError::Kind::typeMismatch, Path{C::dynamicKey("acct-42"), C::index(3), C::index(1), C::key("kind")}, "x"),
         ForeignError::decode("typeMismatch", "*.kind")},
        {"masked runs split by a key", DecodingError(DecodingError::Kind::typeMismatch, Path{C::index(0), C::key("mtd"), C::dynamicKey("EUR"), C::index(4)}, "x"),
         ForeignError::decode("typeMismatch", "*.mtd.*")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foreignOf(c.error), c.expected);
    }
}

TEST(ForeignError, RealWireFailuresNeverCarryDataFromTheDocument) {
    const ForeignError status = foreignOfThrown([] {
        decodeJSON<FetchRunStatus>(R"({"run_id":"r","status":"running","providers":[{"provider_id":"a","state":"x"},{"provider_id":7,"state":"y"}]})");
    });
    EXPECT_EQ(status, ForeignError::decode("typeMismatch", "providers.*.provider_id"));

    const ForeignError summary = foreignOfThrown([] { decodeJSON<MtdSummary>(R"({"mtd":{"sk-secret-currency":"not a number"}})"); });
    ASSERT_EQ(summary.errorCase(), ForeignError::Case::decode);
    EXPECT_EQ(summary.field().find("sk-secret"), std::string::npos) << summary.field();
}

TEST(ForeignError, OtherErrorsByStableDomainAndCode) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        ForeignError expected;
    };
    const Case cases[] = {
        {"cancellation", std::make_exception_ptr(CancellationError()), ForeignError::cancelled()},
        {"parse failure, whatever its message", std::make_exception_ptr(JSONParseError("unexpected 'sk-live-1' at 3")),
         ForeignError::decode("jsonParse", "")},
        {"URL error", std::make_exception_ptr(URLError(URLError::Code::timedOut)), ForeignError::other("URLError#-1001")},
        {"service error outside its domain", std::make_exception_ptr(APIError::status("GET", "/vault", 500)),
         ForeignError::other("APIError#1")},
        {"vault error outside its domain", std::make_exception_ptr(VaultError(VaultError::Kind::wrongPassword)),
         ForeignError::other("VaultError#7")},
        {"system error", std::make_exception_ptr(std::system_error(ENOMEM, std::generic_category(), "secret text")),
         ForeignError::other("std.generic#12")},
        {"out of memory", std::make_exception_ptr(std::bad_alloc()), ForeignError::other("std.bad_alloc#0")},
        {"plain exception with a secret message", std::make_exception_ptr(std::runtime_error("token sk-live-1")),
         ForeignError::other("std.exception#0")},
        {"not an exception at all", std::make_exception_ptr(42), ForeignError::other("unknown#0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ForeignError::from(c.error), c.expected);
    }
}

TEST(ForeignError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(ForeignError::cancelled(), ForeignError::cancelled());
    EXPECT_NE(ForeignError::decode("typeMismatch", "a"), ForeignError::decode("typeMismatch", "b"));
    EXPECT_NE(ForeignError::decode("typeMismatch", "a"), ForeignError::decode("keyNotFound", "a"));
    EXPECT_NE(ForeignError::other("URLError#-1001"), ForeignError::other("URLError#-1009"));
    EXPECT_NE(ForeignError::other(""), ForeignError::cancelled());
}

TEST(FailureCause, DomainErrorsComeFirstAndNeverBecomeForeign) {
    const APIError invalidKey = APIError::invalidKey("Invalid or expired API key.");
    const auto api = FailureCause<APIError>::from(std::make_exception_ptr(invalidKey));
    ASSERT_TRUE(api.isDomain());
    EXPECT_EQ(*api.domainError(), invalidKey);
    EXPECT_EQ(api, FailureCause<APIError>::domain(invalidKey));
    EXPECT_NE(api, FailureCause<APIError>::domain(APIError::status("GET", "/vault", 401)));
    EXPECT_NE(api, FailureCause<APIError>::foreign(ForeignError::other("APIError#0")));

    const auto url = FailureCause<APIError>::from(std::make_exception_ptr(URLError(URLError::Code::timedOut)));
    EXPECT_EQ(url, FailureCause<APIError>::foreign(ForeignError::other("URLError#-1001")));
    EXPECT_EQ(FailureCause<APIError>::from(std::make_exception_ptr(CancellationError())),
              FailureCause<APIError>::foreign(ForeignError::cancelled()));

    const auto vault = FailureCause<VaultError>::from(std::make_exception_ptr(VaultError(VaultError::Kind::wrongPassword)));
    EXPECT_EQ(vault, FailureCause<VaultError>::domain(VaultError(VaultError::Kind::wrongPassword)));
    EXPECT_EQ(FailureCause<VaultError>::from(std::make_exception_ptr(JSONParseError("x"))),
              FailureCause<VaultError>::foreign(ForeignError::decode("jsonParse", "")));
    // An APIError is foreign to a vault cause.
    EXPECT_EQ(FailureCause<VaultError>::from(std::make_exception_ptr(invalidKey)),
              FailureCause<VaultError>::foreign(ForeignError::other("APIError#0")));
}

}  // namespace
}  // namespace outlayer

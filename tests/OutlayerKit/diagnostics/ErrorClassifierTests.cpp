#include "OutlayerKit/diagnostics/ErrorClassifier.h"

#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/URLError.h"
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/vault/VaultError.h"
#include "OutlayerKit/wire/DecodingError.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Level = DiagnosticLevel;
using Tag = FingerprintTag;
using Extra = ErrorClassification::ExtraTags;
using Detail = ErrorClassification::DetailTags;

template <typename Error>
ErrorClassification classified(Error error, std::optional<bool> hint = std::nullopt) {
    return ErrorClassifier::classify(std::make_exception_ptr(std::move(error)), hint);
}

struct Row {
    std::string name;
    ErrorClassification actual;
    ErrorClassification expected;
};

void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual.label(), row.expected.label());
        EXPECT_EQ(row.actual.category(), row.expected.category());
        EXPECT_EQ(row.actual.level, row.expected.level);
        EXPECT_EQ(row.actual.suppression, row.expected.suppression);
        EXPECT_EQ(row.actual.extraTags, row.expected.extraTags);
        EXPECT_EQ(row.actual.detailTags, row.expected.detailTags);
        EXPECT_EQ(row.actual, row.expected);
    }
}

ErrorClassification statusRow(const char* category, Level level, Suppression suppression, int status) {
    return {"APIError.status", category, level, suppression,
            Extra{{Tag::status, std::to_string(status)}, {Tag::method, "POST"}}, Detail{{"path", "/fetch-runs"}}};
}

TEST(ErrorClassifier, APIErrorStatusBoundaries) {
    const auto unreachable = [](int s) { return statusRow("unreachable", Level::warning, Suppression::transient, s); };
    const auto httpStatus = [](int s) { return statusRow("http_status", Level::error, Suppression::none, s); };
    std::vector<Row> rows;
    for (const int s : {502, 504, 520, 521, 526, 527, 530}) {
        rows.push_back({std::to_string(s), classified(APIError::status("POST", "/fetch-runs", s)), unreachable(s)});
    }
    for (const int s : {400, 404, 500, 501, 503, 505, 519, 528, 529, 531, 599}) {
        rows.push_back({std::to_string(s), classified(APIError::status("POST", "/fetch-runs", s)), httpStatus(s)});
    }
    rows.push_back({"429", classified(APIError::status("POST", "/fetch-runs", 429)),
                    statusRow("rate_limited", Level::warning, Suppression::expected, 429)});
    expectRows(rows);
}

TEST(ErrorClassifier, EveryOtherDomainRow) {
    const auto network = [](NetworkFailureKind kind) { return APIError::network("Could not reach the service.", kind); };
    const auto vault = [](VaultError::Kind kind) { return VaultError(kind); };
    expectRows({
        {"invalid key", classified(APIError::invalidKey("Invalid or expired API key.")),
         {"APIError.invalidKey", "invalid_key", Level::warning, Suppression::userState}},
        {"network unreachable", classified(network(NetworkFailureKind::unreachable)),
         {"APIError.network", "network", Level::warning, Suppression::connectivity,
          Extra{{Tag::networkKind, "unreachable"}}}},
        {"network security", classified(network(NetworkFailureKind::security)),
         {"APIError.network", "network_security", Level::error, Suppression::none, Extra{{Tag::networkKind, "security"}}}},
        {"network configuration", classified(network(NetworkFailureKind::configuration)),
         {"APIError.network", "network_configuration", Level::error, Suppression::none,
          Extra{{Tag::networkKind, "configuration"}}}},
        {"network unattributable", classified(network(NetworkFailureKind::unattributable)),
         {"APIError.network", "network_unattributable", Level::warning, Suppression::transient,
          Extra{{Tag::networkKind, "unattributable"}}}},
        {"revision conflict", classified(APIError::vaultRevisionConflict()),
         {"APIError.vaultRevisionConflict", "vault_revision_conflict", Level::warning, Suppression::expected}},
        {"wrong vault password", classified(vault(VaultError::Kind::wrongPassword)),
         {"VaultError.wrongPassword", "vault_wrong_password", Level::warning, Suppression::userState}},
        {"malformed vault", classified(vault(VaultError::Kind::malformedBlob)),
         {"VaultError.malformedBlob", "vault", Level::error, Suppression::none}},
        {"iteration floor", classified(vault(VaultError::Kind::iterationFloor)),
         {"VaultError.iterationFloor", "vault", Level::error, Suppression::none}},
        {"plaintext not JSON", classified(vault(VaultError::Kind::invalidPlaintextJSON)),
         {"VaultError.invalidPlaintextJSON", "vault", Level::error, Suppression::none}},
        {"no vault", classified(RefreshFatalError::noVault()),
         {"RefreshFatalError.noVault", "no_vault", Level::warning, Suppression::none}},
        {"already running", classified(RefreshFatalError::alreadyRunning()),
         {"RefreshFatalError.alreadyRunning", "already_running", Level::info, Suppression::expected}},
        {"deadline", classified(RefreshFatalError::deadlineExceeded()),
         {"RefreshFatalError.deadlineExceeded", "run_deadline_exceeded", Level::warning, Suppression::transient}},
    });
}

TEST(ErrorClassifier, KeychainRowsFollowStatusAndHint) {
    const auto row = [](const char* category, Level level, Suppression suppression, const char* status) {
        return ErrorClassification("KeychainError", category, level, suppression, Extra{{Tag::status, status}});
    };
    const KeychainError locked(KeychainError::interactionNotAllowed);
    const KeychainError other(KeychainError::secretServiceFailure);
    expectRows({
        {"-25308, no hint", classified(locked), row("keychain_unreadable", Level::warning, Suppression::transient, "-25308")},
        {"-25308, hint true", classified(locked, true), row("keychain_unreadable", Level::warning, Suppression::transient, "-25308")},
        {"-25308, hint false", classified(locked, false), row("keychain_locked", Level::warning, Suppression::userState, "-25308")},
        {"other, no hint", classified(other), row("keychain", Level::error, Suppression::none, "-25000")},
        {"other, hint true", classified(other, true), row("keychain", Level::error, Suppression::none, "-25000")},
        {"other, hint false", classified(other, false), row("keychain_locked", Level::warning, Suppression::userState, "-25000")},
    });
}

TEST(ErrorClassifier, ForeignErrorsNeverUseTheMessage) {
    const std::string secretMessage = "GET https://h/p?api_key=sk-live-abcdef failed";
    const ErrorClassification unknownRuntime = classified(std::runtime_error(secretMessage));
    expectRows({
        {"URL error", classified(URLError(URLError::Code::timedOut)),
         {"UnknownError", "unknown", Level::error, Suppression::none, Extra{{Tag::errorType, "URLError#-1001"}}}},
        {"runtime error", unknownRuntime,
         {"UnknownError", "unknown", Level::error, Suppression::none, Extra{{Tag::errorType, "std.exception#0"}}}},
        {"not an exception", ErrorClassifier::classify(std::make_exception_ptr(42)),
         {"UnknownError", "unknown", Level::error, Suppression::none, Extra{{Tag::errorType, "unknown#0"}}}},
        {"no error at all", ErrorClassifier::classify(std::exception_ptr()),
         {"UnknownError", "unknown", Level::error, Suppression::none, Extra{{Tag::errorType, "unknown#0"}}}},
        {"decoding", classified(DecodingError(DecodingError::Kind::keyNotFound, {CodingPathComponent::key("providers"),
                                                                                 CodingPathComponent::index(3)},
                                              secretMessage, CodingPathComponent::key("state"))),
         {"DecodingError", "decode", Level::error, Suppression::none, Extra{{Tag::decodeKind, "keyNotFound"}},
          Detail{{"decode_field", "providers.*.state"}}}},
        {"JSON parse", classified(JSONParseError(secretMessage)),
         {"DecodingError", "decode", Level::error, Suppression::none, Extra{{Tag::decodeKind, "jsonParse"}},
          Detail{{"decode_field", ""}}}},
        {"cancellation is reportable here; callers filter it", classified(CancellationError()),
         {"CancellationError", "cancelled", Level::warning, Suppression::none}},
    });
    for (const auto& [name, value] : unknownRuntime.tags()) {
        EXPECT_EQ(value.find("sk-live"), std::string::npos) << name;
    }
}

TEST(ErrorClassifier, RefreshFatalCausesAndSteps) {
    const auto apiCause = [](APIError e) { return FailureCause<APIError>::domain(std::move(e)); };
    const ErrorClassification createRunUnreachable = ErrorClassifier::classify(RefreshFatalError::apiError(
        apiCause(APIError::network("offline", NetworkFailureKind::unreachable)), RefreshStep::createRun));
    const ErrorClassification wrongPassword = ErrorClassifier::classify(
        RefreshFatalError::vaultDecryptFailed(FailureCause<VaultError>::domain(VaultError(VaultError::Kind::wrongPassword))));
    expectRows({
        {"network failure while opening the run", createRunUnreachable,
         {"APIError.network", "network", Level::warning, Suppression::connectivity,
          Extra{{Tag::networkKind, "unreachable"}, {Tag::refreshStep, "createRun"}}}},
        {"wrong password keeps the vault's classification, no step",
         wrongPassword, classified(VaultError(VaultError::Kind::wrongPassword))},
        {"status on finalize",
         ErrorClassifier::classify(RefreshFatalError::apiError(apiCause(APIError::status("POST", "/fetch-runs/r/finalize", 500)),
                                                              RefreshStep::finalizeRun)),
         {"APIError.status", "http_status", Level::error, Suppression::none,
          Extra{{Tag::status, "500"}, {Tag::method, "POST"}, {Tag::refreshStep, "finalizeRun"}},
          Detail{{"path", "/fetch-runs/r/finalize"}}}},
        {"foreign cause on the vault read",
         ErrorClassifier::classify(RefreshFatalError::apiError(FailureCause<APIError>::foreign(ForeignError::cancelled()),
                                                              RefreshStep::vault)),
         {"CancellationError", "cancelled", Level::warning, Suppression::none, Extra{{Tag::refreshStep, "vault"}}}},
        {"foreign vault cause",
         ErrorClassifier::classify(RefreshFatalError::vaultDecryptFailed(
             FailureCause<VaultError>::foreign(ForeignError::decode("jsonParse", "")))),
         {"DecodingError", "decode", Level::error, Suppression::none, Extra{{Tag::decodeKind, "jsonParse"}},
          Detail{{"decode_field", ""}}}},
        {"the general entry point sees the same",
         classified(RefreshFatalError::apiError(apiCause(APIError::network("offline", NetworkFailureKind::unreachable)),
                                                RefreshStep::createRun)),
         createRunUnreachable},
    });
}

TEST(ErrorClassification, FingerprintOrderAndFlatTags) {
    const ErrorClassification createRun500 = ErrorClassifier::classify(RefreshFatalError::apiError(
        FailureCause<APIError>::domain(APIError::status("POST", "/fetch-runs", 500)), RefreshStep::createRun));
    EXPECT_EQ(createRun500.fingerprint("refreshNow"),
              (std::vector<std::string>{"APIError.status", "refreshNow", "POST", "createRun", "500"}));

    // Every tag at once: ordered decode_kind, error_type, method, network_kind, refresh_step, status.
    ErrorClassification all("L", "c", Level::error, Suppression::none,
                            Extra{{Tag::status, "6"}, {Tag::method, "3"}, {Tag::refreshStep, "5"},
                                  {Tag::decodeKind, "1"}, {Tag::errorType, "2"}, {Tag::networkKind, "4"}},
                            Detail{{"path", "/p"}, {"method", "detail wins"}});
    EXPECT_EQ(all.fingerprint("op"), (std::vector<std::string>{"L", "op", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(all.tags(), (std::map<std::string, std::string>{{"decode_kind", "1"}, {"error_type", "2"},
                                                             {"method", "detail wins"}, {"network_kind", "4"},
                                                             {"refresh_step", "5"}, {"status", "6"}, {"path", "/p"}}));

    const ErrorClassification plain = classified(APIError::invalidKey("x"));
    EXPECT_EQ(plain.fingerprint("saveAPIKey"), (std::vector<std::string>{"APIError.invalidKey", "saveAPIKey"}));
    EXPECT_TRUE(plain.tags().empty());
}

TEST(ErrorClassification, EscalationKeepsIdentityAndReports) {
    const ErrorClassification unreadable = classified(KeychainError(KeychainError::interactionNotAllowed));
    EXPECT_FALSE(unreadable.isReportable());

    const ErrorClassification third = unreadable.escalated(3);
    EXPECT_EQ(third, ErrorClassification("KeychainError", "keychain_unreadable", Level::error, Suppression::none,
                                         Extra{{Tag::status, "-25308"}}, Detail{{"consecutive_failures", "3"}}));
    EXPECT_TRUE(third.isReportable());
    EXPECT_EQ(third.escalated(4).detailTags.at("consecutive_failures"), "4");  // replaces an earlier count

    const ErrorClassification atOnce = unreadable.escalated();
    EXPECT_EQ(atOnce.level, Level::error);
    EXPECT_EQ(atOnce.suppression, Suppression::none);
    EXPECT_TRUE(atOnce.detailTags.empty());
    EXPECT_EQ(atOnce.fingerprint("saveAPIKey"), unreadable.fingerprint("saveAPIKey"));
}

TEST(ErrorClassification, RawValues) {
    EXPECT_EQ(rawValue(Level::info), "info");
    EXPECT_EQ(rawValue(Level::warning), "warning");
    EXPECT_EQ(rawValue(Level::error), "error");
    std::vector<std::string_view> suppressions, tags;
    for (const Suppression s : allSuppressions) {
        suppressions.push_back(rawValue(s));
    }
    for (const Tag t : allFingerprintTags) {
        tags.push_back(rawValue(t));
    }
    EXPECT_EQ(suppressions, (std::vector<std::string_view>{"none", "userState", "transient", "connectivity", "expected"}));
    EXPECT_EQ(tags, (std::vector<std::string_view>{"status", "method", "refresh_step", "decode_kind", "error_type",
                                                   "network_kind"}));
}

}  // namespace
}  // namespace outlayer

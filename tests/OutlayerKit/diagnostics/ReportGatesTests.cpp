/*
 * Checks the gates that decide which diagnostics reach crash reporting. ErrorClassifier turns
 * keychain and API errors into classifications, made once at namespace scope and shared by every
 * test. BaseURLRejectionGate suppresses repeats of a rejected URL, ConsecutiveTransientFailures
 * counts runs of transient failures, and KeychainTelemetryGate combines that count with a
 * per-probe policy and a single report until reset. KeychainOccasion and SecretOperationRoute map
 * callers and errors to probes and hints, and KeychainPassOutcome turns a pass of secret reads
 * into the list the gate filters.
 */
#include "OutlayerKit/diagnostics/BaseURLRejectionGate.h"
#include "OutlayerKit/diagnostics/ConsecutiveTransientFailures.h"
#include "OutlayerKit/diagnostics/ErrorClassifier.h"
#include "OutlayerKit/diagnostics/KeychainOccasion.h"
#include "OutlayerKit/diagnostics/KeychainPassOutcome.h"
#include "OutlayerKit/diagnostics/KeychainTelemetryGate.h"
#include "OutlayerKit/diagnostics/SecretOperationRoute.h"
#include "OutlayerKit/storage/KeychainError.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Probe = KeychainTelemetryGate::Probe;

// Forwards the hint unchanged; the fixtures below show the same keychain error classified one way
// with no hint and another way with false.
ErrorClassification classified(std::exception_ptr error, std::optional<bool> hint = std::nullopt) {
    return ErrorClassifier::classify(error, hint);
}

// classify takes an exception_ptr, so each error is wrapped once here and reused by every test
// that needs it.
const std::exception_ptr interactionNotAllowed = std::make_exception_ptr(KeychainError(KeychainError::interactionNotAllowed));
const std::exception_ptr serviceFailure = std::make_exception_ptr(KeychainError(KeychainError::secretServiceFailure));
const ErrorClassification unreadable = classified(interactionNotAllowed);        // transient
const ErrorClassification lockedKeyring = classified(interactionNotAllowed, false);  // user state
const ErrorClassification brokenKeyring = classified(serviceFailure);            // reportable
// An HTTP 429 from an API call; the counting test shows it does not count as transient.
const ErrorClassification rateLimited = classified(std::make_exception_ptr(APIError::status("GET", "/me", 429)));

// shouldReport is true when the key differs from what was last reported: a gives true, a again
// false, b true, then a true again, so an intervening key lets a repeat through. reset forgets the
// key.
TEST(BaseURLRejectionGate, EachRejectedURLOnceWhileItLasts) {
    BaseURLRejectionGate gate;
    std::vector<bool> answers;
    for (const char* key : {"a", "a", "b", "a"}) {
        answers.push_back(gate.shouldReport(key));
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true, true}));
    EXPECT_FALSE(gate.shouldReport("a"));
    gate.reset();
    EXPECT_TRUE(gate.shouldReport("a"));
}

// Failures that are not transient neither count nor break the run, and only the call that brings
// count exactly to threshold returns true. Trace: transient 1, skip, transient 2, skip, transient
// 3 returns true, transient 4 returns false.
TEST(ConsecutiveTransientFailures, OnlyTransientFailuresCountAndTheThirdEscalates) {
    ConsecutiveTransientFailures failures;
    std::vector<bool> answers;
    for (const ErrorClassification* c : {&unreadable, &rateLimited, &unreadable, &brokenKeyring, &unreadable, &unreadable}) {
        answers.push_back(failures.record(*c));
    }
    // transient, expected, transient, reportable, transient (the third), transient (the fourth).
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_EQ(failures.count, 4);
    failures.reset();
    // reset restores the default-constructed state, compared with ==.
    EXPECT_EQ(failures, ConsecutiveTransientFailures{});
    EXPECT_EQ(ConsecutiveTransientFailures::threshold, 3);
}

// On attempts the first two transient failures are held back and the third passes escalated with
// the count 3. That sets reported, and after it even a reportable classification is held back
// until reset.
TEST(KeychainTelemetryGate, TransientFailuresOnAttemptsPassOnTheThird) {
    KeychainTelemetryGate gate;
    EXPECT_EQ(gate.filter(unreadable, Probe::attempt), std::nullopt);
    EXPECT_EQ(gate.filter(unreadable, Probe::attempt), std::nullopt);
    EXPECT_EQ(gate.filter(unreadable, Probe::attempt), unreadable.escalated(3));
    EXPECT_TRUE(gate.reported);
    EXPECT_EQ(gate.filter(unreadable, Probe::attempt), std::nullopt);
    EXPECT_EQ(gate.filter(brokenKeyring, Probe::attempt), std::nullopt);  // one report until reset
    gate.reset();
    EXPECT_EQ(gate, KeychainTelemetryGate{});
    EXPECT_EQ(gate.filter(brokenKeyring, Probe::attempt), brokenKeyring);
}

TEST(KeychainTelemetryGate, ProbesDecideCountingAndEscalation) {
    {
        KeychainTelemetryGate gate;
        // A user action escalates at once with no count argument, yet the failure is still counted
        // once.
        const auto passed = gate.filter(unreadable, Probe::userAction);
        ASSERT_TRUE(passed);
        EXPECT_EQ(*passed, unreadable.escalated());
        EXPECT_FALSE(passed->detailTags.contains("consecutive_failures"));
        EXPECT_EQ(gate.failures.count, 1);
    }
    {
        KeychainTelemetryGate gate;
        // Five calls, more than the threshold, show that observations never escalate by count.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(gate.filter(unreadable, Probe::observation), std::nullopt);
        }
        EXPECT_EQ(gate, KeychainTelemetryGate{});  // neither counted nor passed
    }
    {
        // A locked keyring never gets through, on any probe, and is never counted.
        KeychainTelemetryGate gate;
        for (const Probe probe : {Probe::attempt, Probe::userAction, Probe::observation, Probe::attempt, Probe::attempt}) {
            EXPECT_EQ(gate.filter(lockedKeyring, probe), std::nullopt);
        }
        EXPECT_EQ(gate, KeychainTelemetryGate{});
    }
    {
        // Two transient attempts, then a user action: escalated at once, without the count tag.
        KeychainTelemetryGate gate;
        // The first two results are ignored; both are held back, as the previous test shows.
        gate.filter(unreadable, Probe::attempt);
        gate.filter(unreadable, Probe::attempt);
        EXPECT_EQ(gate.filter(unreadable, Probe::userAction), unreadable.escalated());
    }
    {
        KeychainTelemetryGate gate;
        // A reportable classification passes even on an observation, but only once; the second is
        // held back because the first set reported.
        EXPECT_EQ(gate.filter(brokenKeyring, Probe::observation), brokenKeyring);
        EXPECT_EQ(gate.filter(brokenKeyring, Probe::observation), std::nullopt);
    }
}

// An empty list changes nothing. With a reportable entry present, that entry goes through and the
// others are dropped uncounted; with none, only the first entry is filtered, as a single
// classification would be.
TEST(KeychainTelemetryGate, ListsPickTheFirstReportableElseTheFirst) {
    KeychainTelemetryGate gate;
    EXPECT_EQ(gate.filter(std::vector<ErrorClassification>{}, Probe::attempt), std::nullopt);
    EXPECT_EQ(gate, KeychainTelemetryGate{});

    EXPECT_EQ(gate.filter({unreadable, brokenKeyring}, Probe::attempt), brokenKeyring);
    EXPECT_EQ(gate.failures.count, 0);  // the transient one was dropped, not counted

    KeychainTelemetryGate second;
    // The transient entry comes first and there is nothing reportable, so it is filtered as one
    // attempt: counted and held back, below the threshold.
    EXPECT_EQ(second.filter({unreadable, lockedKeyring}, Probe::attempt), std::nullopt);
    EXPECT_EQ(second.failures.count, 1);  // the first was filtered
}

// Each occasion names its operation and fixes its probe: a user action always gives userAction,
// refreshConfigState an observation and refreshNow an attempt, while scheduledRefresh takes its
// probe as an argument. Equality compares those arguments too.
TEST(KeychainOccasion, OperationAndProbe) {
    const struct {
        KeychainOccasion occasion;
        const char* operation;
        Probe probe;
    } cases[] = {
        {KeychainOccasion::userAction("saveAPIKey"), "saveAPIKey", Probe::userAction},
        {KeychainOccasion::scheduledRefresh(Probe::attempt), "scheduledRefresh", Probe::attempt},
        {KeychainOccasion::scheduledRefresh(Probe::observation), "scheduledRefresh", Probe::observation},
        {KeychainOccasion::refreshConfigState(), "refreshConfigState", Probe::observation},
        {KeychainOccasion::refreshNow(), "refreshNow", Probe::attempt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.occasion.operation(), c.operation);
        EXPECT_EQ(c.occasion.probe(), c.probe) << c.operation;
    }
    EXPECT_NE(KeychainOccasion::userAction("a"), KeychainOccasion::userAction("b"));
    EXPECT_NE(KeychainOccasion::scheduledRefresh(Probe::attempt), KeychainOccasion::scheduledRefresh(Probe::observation));
}

// interactionNotAllowed while the screen is locked is gated as lockedScreen with hint false; every
// other keychain error is gated as unexpected with hint true; any other error routes ordinarily
// with no hint.
TEST(SecretOperationRoute, KeychainFailuresGoThroughTheGate) {
    const auto other = std::make_exception_ptr(std::runtime_error("disk full"));
    const auto gatedLocked = SecretOperationRoute::gatedKeychain(KeychainFailureKind::lockedScreen);
    const auto gatedUnexpected = SecretOperationRoute::gatedKeychain(KeychainFailureKind::unexpected);
    const struct {
        std::exception_ptr error;
        bool screenLocked;
        SecretOperationRoute expected;
        std::optional<bool> hint;
    } cases[] = {
        {interactionNotAllowed, true, gatedLocked, false},
        {interactionNotAllowed, false, gatedUnexpected, true},
        {serviceFailure, true, gatedUnexpected, true},
        {serviceFailure, false, gatedUnexpected, true},
        {other, true, SecretOperationRoute::ordinary(), std::nullopt},
        {std::make_exception_ptr(APIError::invalidKey("x")), false, SecretOperationRoute::ordinary(), std::nullopt},
    };
    for (const auto& c : cases) {
        const SecretOperationRoute route = SecretOperationRoute::from(c.error, c.screenLocked);
        EXPECT_EQ(route, c.expected);
        EXPECT_EQ(route.keychainHint(), c.hint);
    }
}

// Only failed reads become classifications, in read order; a locked screen turns
// interactionNotAllowed into keychain_locked instead of keychain_unreadable, while serviceFailure
// stays keychain either way.
TEST(KeychainPassOutcome, FailedReadsInOrderWithTheScreenDecidingTheHint) {
    const std::vector<SecretRead> reads = {
        SecretRead::present("ol_key"),
        SecretRead::failed(interactionNotAllowed),
        SecretRead::absent(),
        SecretRead::failed(serviceFailure),
    };
    const auto categories = [](const std::vector<ErrorClassification>& list) {
        std::vector<std::string> out;
        for (const ErrorClassification& c : list) {
            out.push_back(c.category());
        }
        return out;
    };
    EXPECT_EQ(categories(KeychainPassOutcome::classifications(reads, false)),
              (std::vector<std::string>{"keychain_unreadable", "keychain"}));
    EXPECT_EQ(categories(KeychainPassOutcome::classifications(reads, true)),
              (std::vector<std::string>{"keychain_locked", "keychain"}));
    // A pass in which no read failed gives an empty list, which the gate treats as nothing to
    // report.
    EXPECT_TRUE(KeychainPassOutcome::classifications({SecretRead::present("k"), SecretRead::absent()}, true).empty());

    // A locked screen explains the pass: the gate lets nothing through, and a pass of both
    // secrets failing for the broken keyring is reported once.
    KeychainTelemetryGate gate;
    // refreshNow's probe is attempt; a list holding only the locked classification yields nothing.
    EXPECT_EQ(gate.filter(KeychainPassOutcome::classifications({SecretRead::failed(interactionNotAllowed)}, true),
                          KeychainOccasion::refreshNow().probe()),
              std::nullopt);
    // With the screen locked the list is keychain_locked then keychain; the reportable second
    // entry passes and equals brokenKeyring.
    EXPECT_EQ(gate.filter(KeychainPassOutcome::classifications(reads, true), Probe::attempt), brokenKeyring);
}

}  // namespace
}  // namespace outlayer

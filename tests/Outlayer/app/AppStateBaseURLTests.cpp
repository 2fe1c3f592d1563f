// The settings form's operations on the base URL, against the stand-in service.
#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;

// Requests are recorded and faults are set by method and path. Every probe and check in this file
// asks this one route.
const std::string kMeRoute = "GET /me";

// Another address of the stand-in (localhost instead of 127.0.0.1), so a change is a real change.
std::string otherAddress(const Harness& harness) {
    return "http://localhost:" + std::to_string(harness.service->port()) + "/api/v1";
}

// Overwrites the base-URL tags, so that a test sees whether they are set again.
void markTagsStale(Harness& harness) {
    // The test writes through the same reports object the state tags, so a later tags() read shows
    // whichever wrote last.
    harness.reports.configureScope([](CrashReportScope& scope) { scope.setTag("base_url_host", "stale"); });
}

TEST(AppStateBaseURL, ApplyStoresAnAcceptableTextTrimmedAndNothingElse) {
    Harness harness;
    harness.storeSecrets();
    const auto state = harness.makeState();
    const std::string stored = harness.service->baseURL();
    harness.settings->setBaseURL(stored);
    // A presence check of the key is part of resolving the configuration, so a higher count after
    // settling means a pass ran.
    const int keyChecksAtStart = harness.secrets->checks(SecretItem::apiKey);
    markTagsStale(harness);

    // Refused: the reason, nothing stored.
    const std::optional<std::string> refused = state->applyBaseURL("http://example.com/api/v1");
    // A refusal returns its reason as text and an accepted text returns nullopt, which the
    // EXPECT_FALSE calls below rely on.
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->empty());
    // The stored text with white space around it: nothing happens, not even the tags.
    EXPECT_FALSE(state->applyBaseURL("  " + stored + "\n"));
    EXPECT_EQ(harness.settings->baseURL(), stored);
    EXPECT_EQ(harness.reports.scope.tags().at("base_url_host"), "stale");
    // Waits for any configuration pass the apply started, so an unchanged count really means none
    // ran.
    Harness::settlePasses(*state);
    EXPECT_EQ(harness.secrets->checks(SecretItem::apiKey), keyChecksAtStart);

    // A new text: stored trimmed, the tags follow, the configuration is resolved again; no request.
    const std::string other = otherAddress(harness);
    // The padding on both ends must be trimmed before the stored value is compared at the next
    // line.
    EXPECT_FALSE(state->applyBaseURL(" " + other + " "));
    EXPECT_EQ(harness.settings->baseURL(), other);
    EXPECT_EQ(harness.reports.scope.tags().at("base_url_host"), "localhost:" + std::to_string(harness.service->port()));
    EXPECT_EQ(harness.reports.scope.tags().at("base_url_is_default"), "false");
    Harness::settlePasses(*state);
    // GT rather than EQ asserts only that a pass ran, not how many checks it made.
    EXPECT_GT(harness.secrets->checks(SecretItem::apiKey), keyChecksAtStart);
    // Applying only stores and resolves. Unlike probe and save, it sends no request.
    EXPECT_TRUE(harness.service->requests().empty());
}

TEST(AppStateBaseURL, AProbeAsksTheServiceAtTheEditedURLAndStoresNothing) {
    // requests is the expected number of GET /me calls. reports is the expected number of reports
    // under "probeBaseURL".
    struct Case {
        const char* name;
        std::function<void(Harness&)> arrange;
        std::function<std::string(const Harness&)> text;
        std::optional<std::string> answer;
        std::size_t requests;
        std::size_t reports;
    };
    // The newline and the space show that the probe trims before it asks.
    const auto atOther = [](const Harness& h) { return " " + otherAddress(h) + "\n"; };
    const std::vector<Case> cases = {
        {"the key works there", [](Harness& h) { h.storeSecrets(); }, atOther, std::nullopt, 1, 0},
        {"no key stored", [](Harness&) {}, atOther, std::nullopt, 0, 0},
        {"the key is refused there",
         [](Harness& h) {
             h.storeSecrets();
             // The key is still stored locally, but the service now refuses it, so the probe
             // reaches the service and gets the refusal.
             h.service->account().update([](standin::AccountData& data) { data.apiKeys[kAPIKey] = standin::KeyState::revoked; });
         },
         atOther, "Invalid or expired API key.", 1, 0},
        {"the service fails",
         [](Harness& h) {
             h.storeSecrets();
             // A 500 is the only case where the service is reached and the failure is also
             // reported.
             h.service->setFault(kMeRoute, standin::Fault::withStatus(500));
         },
         atOther, "Something went wrong talking to Outlayer. Try again shortly.", 1, 1},
        {"the keyring is unreadable",
         [](Harness& h) { h.secrets->fail(SecretItem::apiKey, KeychainError::secretServiceFailure); }, atOther,
         "Couldn't access the keyring (error -25000).", 0, 1},
        {"an unacceptable text", [](Harness& h) { h.storeSecrets(); },
         [](const Harness&) { return std::string(" \n"); }, "Enter a base URL.", 0, 0},
    };
    // Each case builds its own harness, so keys, faults and request counts never carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        const auto state = harness.makeState();
        c.arrange(harness);
        const std::string storedBefore = harness.settings->baseURL();

        const std::optional<std::string> answer = await(state->probeBaseURL(c.text(harness)));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(harness.requestCount(kMeRoute), c.requests);
        if (c.requests > 0) {
            EXPECT_EQ(harness.service->lastRequest(kMeRoute).headers.value("Host"),
                      "localhost:" + std::to_string(harness.service->port()));
        }
        // A refused key or unacceptable text is the user's to fix and goes unreported. The 500 and
        // the unreadable keyring each give one report.
        EXPECT_EQ(harness.reportsUnder("probeBaseURL"), c.reports);
        // Whatever it answers, a probe leaves the stored URL and the state's lastError untouched.
        EXPECT_EQ(harness.settings->baseURL(), storedBefore);
        EXPECT_FALSE(state->lastError());
    }
}

TEST(AppStateBaseURL, ACancelledProbeAnswersNothingAndReportsNothing) {
    Harness harness;
    harness.storeSecrets();
    const auto state = harness.makeState();
    auto gate = std::make_shared<standin::RequestGate>();
    // The request blocks at the gate and would end in a 500 once released, which uncancelled would
    // be reported as in the service-fails case.
    standin::Fault held = standin::Fault::heldBy(gate);
    held.status = 500;
    harness.service->setFault(kMeRoute, held);
    std::stop_source cancel;

    auto probe = state->probeBaseURL(otherAddress(harness), cancel.get_token());
    // Cancels only after the request has reached the gate, so the cancellation happens mid-flight
    // and not before sending.
    ASSERT_TRUE(testing::waitUntil([&] { return gate->arrivals() == 1; }));
    cancel.request_stop();
    // The probe answers nullopt while the request is still held, so cancellation does not wait for
    // the service.
    EXPECT_FALSE(await(std::move(probe)));
    gate->open();
    // Even after the held request is let through to its 500, the cancelled probe reports nothing.
    EXPECT_TRUE(harness.reports.events.empty());
}

TEST(AppStateBaseURL, SavingTheStoredURLStillRetagsResolvesAndReloads) {
    Harness harness;
    harness.storeSecrets();
    const auto state = harness.makeState();
    // reads counts fetches of the secret, which building a client needs, as opposed to presence
    // checks.
    const int keyReadsAtStart = harness.secrets->reads(SecretItem::apiKey);
    markTagsStale(harness);

    await(state->saveBaseURL(harness.service->baseURL()));
    EXPECT_EQ(harness.reports.scope.tags().at("base_url_host"), "127.0.0.1:" + std::to_string(harness.service->port()));
    EXPECT_GT(harness.secrets->reads(SecretItem::apiKey), keyReadsAtStart);
    // Exactly one summary request: the reload that follows the save, even with the URL unchanged.
    EXPECT_EQ(harness.requestCount("GET /dashboard/summary"), 1u);
    EXPECT_TRUE(state->snapshot().summary);

    // A new address: stored trimmed and used by the reload.
    await(state->saveBaseURL(otherAddress(harness) + "  "));
    // The trailing spaces are dropped before storing.
    EXPECT_EQ(harness.settings->baseURL(), otherAddress(harness));
    EXPECT_EQ(harness.service->lastRequest("GET /dashboard/summary").headers.value("Host"),
              "localhost:" + std::to_string(harness.service->port()));

    // An unacceptable text does nothing at all.
    harness.service->clearRequests();
    markTagsStale(harness);
    await(state->saveBaseURL("http://example.com/api/v1"));
    EXPECT_EQ(harness.settings->baseURL(), otherAddress(harness));
    EXPECT_EQ(harness.reports.scope.tags().at("base_url_host"), "stale");
    EXPECT_TRUE(harness.service->requests().empty());
}

}  // namespace
}  // namespace outlayer

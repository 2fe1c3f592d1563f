// The push registrar against the stand-in, with a token source of the test's own.
#include "AppStateTestSupport.h"

#include "Outlayer/app/PushRegistrar.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;
using testing::waitUntil;

// Route keys for the harness service's faults, counters and recorded requests; the delete key's
// {token} form matches a concrete path, since the deletion test reads the path "/devices/" plus
// kToken from it.
const std::string kRegisterRoute = "POST /devices";
const std::string kDeleteRoute = "DELETE /devices/{token}";
// The token as raw bytes, the way the platform hands it over; the explicit count makes the string
// take exactly these four bytes rather than stopping at a terminator.
const std::string kTokenBytes("\xde\xad\xbe\xef", 4);
// The text the registrar is expected to derive from kTokenBytes (the first test checks both the
// registrar and its context); it also appears in the register body and the delete path, and the
// cleanup test refuses an upper-case spelling of it.
const std::string kToken = "deadbeef";

// A token source the test answers by hand, as the platform would later.
class ManualTokenSource final : public PushTokenSource {
public:
    // Only stores the handlers; nothing answers until the test calls give or refuse, so each test
    // chooses when the token arrives.
    void requestToken(Handlers handlers) override { handlers_ = std::move(handlers); }
    // Delivers the bytes through the stored received handler, as if the platform answered at this
    // moment.
    void give(std::string_view bytes) const { handlers_.received(bytes); }
    void refuse() const { handlers_.refused(); }

private:
    Handlers handlers_;
};

class PushRegistrarTest : public ::testing::Test {
protected:
    // Builds a registrar over the fixture's harness with a development push world by default, then
    // hands the source handlers that forward to acceptDeviceToken and deviceTokenRefused. Each
    // call replaces the source's handlers, so only the newest registrar hears give and refuse; the
    // captured raw pointer must not be used once that registrar is destroyed.
    std::unique_ptr<PushRegistrar> makeRegistrar(bool enabled = true,
                                                 PushRegistrar::Environment environment = [] {
                                                     return std::optional(ApsEnvironment::development);
                                                 }) {
        auto registrar = std::make_unique<PushRegistrar>(
            harness.secrets, harness.settings, std::make_shared<CurlTransport>(),
            std::make_shared<DevicePushContext>(harness.service->baseURL()), "ol.outlayer.menubar.dev",
            std::move(environment), enabled);
        source.requestToken({[r = registrar.get()](std::string_view bytes) { r->acceptDeviceToken(bytes); },
                             [r = registrar.get()] { r->deviceTokenRefused(); }});
        return registrar;
    }

    // A registration has applied its result once the state has left both pending and
    // notRegistered; the tests wait on this because the request finishes asynchronously.
    static bool settled(const PushRegistrar& registrar) {
        const auto c = registrar.state().stateCase();
        return c != PushRegistrationState::Case::pending && c != PushRegistrationState::Case::notRegistered;
    }

    // Parks the next request on the route behind a gate (once only), so a test can wait for
    // gate->arrivals() and choose when to call open().
    std::shared_ptr<standin::RequestGate> hold(const std::string& route) {
        auto gate = std::make_shared<standin::RequestGate>();
        harness.service->setFault(route, standin::Fault::heldBy(gate).once());
        return gate;
    }

    // Fixture-wide service, secrets and settings; the table tests build their own Harness instead.
    Harness harness;
    ManualTokenSource source;
};

TEST_F(PushRegistrarTest, ATokenRegistersUnderTheKeyWithTheBuildsIdentityAndPushWorld) {
    harness.storeSecrets();
    const auto registrar = makeRegistrar();
    // The token is taken synchronously: registrar and context both hold it before any waiting,
    // while the POST completes later.
    source.give(kTokenBytes);
    EXPECT_EQ(registrar->deviceToken(), kToken);
    EXPECT_EQ(registrar->context()->deviceToken(), kToken);
    ASSERT_TRUE(waitUntil([&] { return settled(*registrar); }));
    EXPECT_EQ(registrar->state(), PushRegistrationState::registered());
    const standin::RecordedRequest request = harness.service->lastRequest(kRegisterRoute);
    // The body must carry the token, the bundle identity passed to makeRegistrar and the default
    // development environment, each as a quoted JSON string.
    EXPECT_NE(request.body.find("\"deadbeef\""), std::string::npos);
    EXPECT_NE(request.body.find("\"ol.outlayer.menubar.dev\""), std::string::npos);
    EXPECT_NE(request.body.find("\"development\""), std::string::npos);
}

// Why a registration does not happen, or how it ends.
TEST_F(PushRegistrarTest, RegistrationEndsInTheStateItsSituationGives) {
    // arrange prepares a fresh harness; enabled goes to the constructor's last flag; pushWorld
    // chooses between a production environment and none; requests is the expected number of
    // register POSTs.
    struct Case {
        const char* name;
        std::function<void(Harness&)> arrange;
        bool enabled;
        bool pushWorld;
        PushRegistrationState expected;
        std::size_t requests;
    };
    const auto failed = [](std::string_view message) { return PushRegistrationState::failed(std::string(message)); };
    // Cases with zero requests are decided before any network call, so their state holds as soon
    // as acceptDeviceToken returns: missing key, unreadable keyring and a disabled build stay
    // pending, while a rejected base URL or no push world fail with a fixed message. Status 409
    // maps to conflict and 500 to a generic failure.
    const std::vector<Case> cases = {
        {"no key stored", [](Harness&) {}, true, true, PushRegistrationState::pending(), 0},
        {"keyring unreadable",
         [](Harness& h) {
             h.storeSecrets();
             h.secrets->fail(SecretItem::apiKey, -25293);
         },
         true, true, PushRegistrationState::pending(), 0},
        {"base URL rejected",
         [](Harness& h) {
             h.storeSecrets();
             h.settings->setBaseURL("ftp://example.com");
         },
         true, true, failed(PushRegistrar::baseURLRejectedMessage), 0},
        {"no push world", [](Harness& h) { h.storeSecrets(); }, true, false, failed(PushRegistrar::noPushWorldMessage), 0},
        {"unrecognized build", [](Harness& h) { h.storeSecrets(); }, false, true, PushRegistrationState::pending(), 0},
        {"conflict",
         [](Harness& h) {
             h.storeSecrets();
             h.service->setFault(kRegisterRoute, standin::Fault::withStatus(409));
         },
         true, true, PushRegistrationState::conflict(), 1},
        {"service error",
         [](Harness& h) {
             h.storeSecrets();
             h.service->setFault(kRegisterRoute, standin::Fault::withStatus(500));
         },
         true, true, failed(PushRegistrar::registrationFailedMessage), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A local Harness per case keeps stored secrets, settings and faults from leaking into the
        // next case.
        Harness local;
        c.arrange(local);
        auto environment = [world = c.pushWorld] {
            return world ? std::optional(ApsEnvironment::production) : std::nullopt;
        };
        PushRegistrar registrar(local.secrets, local.settings, std::make_shared<CurlTransport>(),
                                std::make_shared<DevicePushContext>(local.service->baseURL()), "ol.outlayer.menubar",
                                environment, c.enabled);
        registrar.acceptDeviceToken(kTokenBytes);
        // Only cases that send a request need a wait; for the others the expected state must
        // already be in place.
        if (c.requests > 0) {
            ASSERT_TRUE(waitUntil([&] { return settled(registrar); }));
        }
        EXPECT_EQ(registrar.state(), c.expected);
        EXPECT_EQ(local.requestCount(kRegisterRoute), c.requests);
    }
}

// NoPushTokenSource never calls either handler and linuxPushEnvironment yields no world, so with
// no token registerDeviceIfPossible leaves the state notRegistered and sends nothing;
// processEvents gives any queued answer the chance to arrive first.
TEST_F(PushRegistrarTest, TheLinuxSourceNeverYieldsATokenSoLiveUpdatesStayOff) {
    harness.storeSecrets();
    PushRegistrar registrar(harness.secrets, harness.settings, std::make_shared<CurlTransport>(),
                            std::make_shared<DevicePushContext>(harness.service->baseURL()), "ol.outlayer.menubar",
                            linuxPushEnvironment, true);
    NoPushTokenSource linuxSource;
    bool answered = false;
    linuxSource.requestToken({[&](std::string_view) { answered = true; }, [&] { answered = true; }});
    registrar.registerDeviceIfPossible();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(linuxPushEnvironment());
    EXPECT_EQ(registrar.state(), PushRegistrationState::notRegistered());
    EXPECT_EQ(harness.requestCount(kRegisterRoute), 0u);
}

TEST_F(PushRegistrarTest, RegistrationsRunInOrderAndOnlyTheLastMaySetTheState) {
    harness.storeSecrets();
    const auto registrar = makeRegistrar();
    // The first is held and then fails; the second, started meanwhile, must wait for it and win.
    auto gate = std::make_shared<standin::RequestGate>();
    // The first register request is held by the gate and, once released, answers 500.
    standin::Fault heldFailure = standin::Fault::heldBy(gate).once();
    heldFailure.status = 500;
    harness.service->setFault(kRegisterRoute, heldFailure);
    source.give(kTokenBytes);
    // Waiting until the request reaches the service makes sure the second registration starts
    // while the first is really in flight.
    ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
    registrar->registerDeviceIfPossible();
    // The token's arrival started registration 1 and this call started 2.
    EXPECT_EQ(registrar->generation(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.requestCount(kRegisterRoute), 1u) << "the second waits for the first to end";

    // After opening, the held first request fails and the second then succeeds; the final state is
    // the second's registered, not the first's failure.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return harness.requestCount(kRegisterRoute) == 2u; }));
    ASSERT_TRUE(waitUntil([&] { return registrar->state() == PushRegistrationState::registered(); }));
    EXPECT_TRUE(registrar->hasInFlightRegistration()) << "kept until a deregistration or the next one";
}

TEST_F(PushRegistrarTest, ADeregistrationWaitsForTheRegistrationInFlightThenDeletes) {
    harness.storeSecrets();
    const auto registrar = makeRegistrar();
    const auto gate = hold(kRegisterRoute);
    source.give(kTokenBytes);
    ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));
    // The task is kept and awaited later; processEvents lets it run as far as it can, and while
    // the registration is held no DELETE may go out.
    QCoro::Task<bool> deregistering = registrar->deregisterDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.requestCount(kDeleteRoute), 0u);
    gate->open();
    EXPECT_TRUE(await(std::move(deregistering)));

    // The deletion waited for the registration, so the registration's own result was applied
    // rather than dropped.
    EXPECT_EQ(registrar->state(), PushRegistrationState::registered()) << "the registration applied its own result";
    EXPECT_FALSE(registrar->hasInFlightRegistration());
    // Had the deletion not waited, its generation would have dropped the registration's result.
    EXPECT_EQ(harness.service->lastRequest(kDeleteRoute).path,
              std::string(standin::StandinService::apiPrefix) + "/devices/" + kToken);
}

TEST_F(PushRegistrarTest, AReleaseWithoutADeviceTokenNeverAsksTheKeyring) {
    harness.storeSecrets();
    // No token ever came: the credential flows' release has nothing to delete.
    PushRegistrar registrar(harness.secrets, harness.settings, std::make_shared<CurlTransport>(),
                            std::make_shared<DevicePushContext>(harness.service->baseURL()), "ol.outlayer.menubar.dev",
                            [] { return std::optional(ApsEnvironment::development); }, true);
    // With the secrets held, any key fetch would stall; the await finishing and the zero read
    // count show that deregistering without a token never touches the keyring.
    harness.secrets->hold();
    EXPECT_TRUE(await(registrar.deregisterDevice()));
    harness.secrets->release();
    EXPECT_EQ(harness.secrets->reads(SecretItem::apiKey), 0) << "the key was fetched for nothing";
}

TEST_F(PushRegistrarTest, AFailedDeletionIsRecordedAndRetriedAtTheNextStartAgainstTheRecordedBaseURL) {
    harness.storeSecrets();
    const std::string baseURL = harness.service->baseURL();
    {
        // This registrar registers, fails to delete with 503 and is destroyed at the end of the
        // block; the failure leaves a record in settings.
        const auto registrar = makeRegistrar();
        source.give(kTokenBytes);
        ASSERT_TRUE(waitUntil([&] { return settled(*registrar); }));
        harness.service->setFault(kDeleteRoute, standin::Fault::withStatus(503));
        EXPECT_FALSE(await(registrar->deregisterDevice()));
    }
    const std::optional<PendingDeviceCleanup> record = harness.settings->pendingDeviceCleanup();
    ASSERT_TRUE(record);
    // The record keeps the base URL in use at the time, the token and a fingerprint of the key
    // rather than the key itself.
    EXPECT_EQ(*record, (PendingDeviceCleanup{baseURL, kToken, PendingDeviceCleanup::fingerprint(kAPIKey)}));
    EXPECT_EQ(harness.linesStartingWith("device deregistration failed (retry recorded: true)").size(), 1u);

    // The next start: the base URL setting moved on, the registration still lives at the old one.
    harness.service->clearFaults();
    harness.service->clearRequests();
    // The setting moves, but the count below is taken on the service at the old base URL, so the
    // one delete that is counted went to the recorded URL.
    harness.settings->setBaseURL("https://elsewhere.example/api/v1");
    const auto restarted = makeRegistrar();
    await(restarted->retryPendingDeviceCleanup());
    EXPECT_EQ(harness.requestCount(kDeleteRoute), 1u);
    EXPECT_FALSE(harness.settings->pendingDeviceCleanup());
    EXPECT_EQ(restarted->state(), PushRegistrationState::notRegistered());
    // A cleanup is no registration: the state stays notRegistered and the generation stays 0.
    EXPECT_EQ(restarted->generation(), 0);
}

// A record is only acted on when this key owns it and it could have been written by this code: the
// settings file is outside input, and the record's token goes into a request path and its base URL
// receives the key.
TEST_F(PushRegistrarTest, ACleanupRecordThatCannotBeActedOnIsDroppedWithoutARequest) {
    // Each case gives a record that must be dropped with no request sent: another key's
    // fingerprint, no readable key, a token that is not in the registrar's own form (path
    // segments, upper case, empty), or a base URL that the policy refuses or that does not parse.
    const std::string baseURL = harness.service->baseURL();
    const std::string fingerprint = PendingDeviceCleanup::fingerprint(kAPIKey);
    struct Case {
        const char* name;
        PendingDeviceCleanup record;
        std::function<void(Harness&)> arrange;
    };
    const std::vector<Case> cases = {
        {"another key's record", {baseURL, kToken, PendingDeviceCleanup::fingerprint("someone else")}, [](Harness&) {}},
        {"no key stored", {baseURL, kToken, fingerprint}, [](Harness& h) { h.secrets->remove(SecretItem::apiKey); }},
        {"keyring locked", {baseURL, kToken, fingerprint}, [](Harness& h) { h.secrets->fail(SecretItem::apiKey, -25308); }},
        {"token with a path in it", {baseURL, "../../account", fingerprint}, [](Harness&) {}},
        {"upper-case token", {baseURL, "DEADBEEF", fingerprint}, [](Harness&) {}},
        {"empty token", {baseURL, "", fingerprint}, [](Harness&) {}},
        {"base URL the policy refuses", {"http://attacker.example/api/v1", kToken, fingerprint}, [](Harness&) {}},
        {"base URL that is no URL", {"not a url", kToken, fingerprint}, [](Harness&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness local;
        local.storeSecrets();
        // The record is stored before arrange runs, so arrange can remove the key or break the
        // keyring afterwards.
        local.settings->setPendingDeviceCleanup(c.record);
        c.arrange(local);
        PushRegistrar registrar(local.secrets, local.settings, std::make_shared<CurlTransport>(),
                                std::make_shared<DevicePushContext>(local.service->baseURL()), "ol.outlayer.menubar",
                                [] { return std::optional(ApsEnvironment::production); }, true);
        await(registrar.retryPendingDeviceCleanup());
        EXPECT_FALSE(local.settings->pendingDeviceCleanup());
        // No request at all, not merely no delete.
        EXPECT_TRUE(local.service->requests().empty());
    }

    // A retry that fails again keeps the record for the start after.
    harness.storeSecrets();
    harness.settings->setPendingDeviceCleanup(PendingDeviceCleanup{baseURL, kToken, fingerprint});
    harness.service->setFault(kDeleteRoute, standin::Fault::withStatus(502));
    const auto registrar = makeRegistrar();
    await(registrar->retryPendingDeviceCleanup());
    EXPECT_TRUE(harness.settings->pendingDeviceCleanup());
    EXPECT_EQ(harness.requestCount(kDeleteRoute), 1u);
}

TEST_F(PushRegistrarTest, ARefusedTokenClearsItAndSaysPushIsNotAvailableNow) {
    harness.storeSecrets();
    const auto registrar = makeRegistrar();
    source.give(kTokenBytes);
    // A refusal after a token clears it on both registrar and context and sets the failed state
    // with the refusal message at once.
    source.refuse();
    EXPECT_FALSE(registrar->deviceToken());
    EXPECT_FALSE(registrar->context()->deviceToken());
    EXPECT_EQ(registrar->state(), PushRegistrationState::failed(std::string(PushRegistrar::tokenRefusedMessage)));
    // With no token there is nothing to delete.
    EXPECT_TRUE(await(registrar->deregisterDevice()));
}

}  // namespace
}  // namespace outlayer

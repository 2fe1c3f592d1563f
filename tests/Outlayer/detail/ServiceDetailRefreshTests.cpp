// The page's Refresh button against the stand-in: a real card refresh, held at a gate, outlives
// the page that started it.
#include "Outlayer/detail/ServiceDetailView.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/RefreshTestSupport.h"
#include "Outlayer/widgets/SymbolButton.h"
#include "OutlayerKit/dashboard/ServiceItems.h"

#include <gtest/gtest.h>

#include <memory>

namespace outlayer {
namespace {

using namespace test;

// Runs twice: once destroying the page and once switching it to the aws service, both while the
// refresh that the page started is held.
TEST(ServiceDetailRefresh, LeavingThePageWhileItsRefreshRunsEndsTheRefreshCleanlyAndReloadsNothing) {
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "page destroyed" : "another service shown");
        Harness harness(refreshAccount());
        harness.storeSecrets();
        auto state = harness.makeState();
        detail::useVaultOpener(*state, test::quickVaultOpener());
        await(state->syncDisplay());
        const DashboardSnapshot& snapshot = state->snapshot();
        // Items are built from the synced snapshot the way the page expects. itemOf dereferences
        // the find_if result, so the id must be present.
        const std::vector<ServiceItem> items =
            ServiceItems::build(snapshot.providers, snapshot.breakdown, snapshot.primaryCurrency());
        const auto itemOf = [&](const std::string& id) {
            return *std::find_if(items.begin(), items.end(), [&](const ServiceItem& i) { return i.providerID == id; });
        };

        auto view = std::make_unique<ServiceDetailView>(itemOf("openai"), *state, "All services");
        view->show();
        // The page's own scoped load must end before the refresh button is checked.
        ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
        ASSERT_TRUE(view->refreshButton() && view->refreshButton()->isEnabled());

        // The run's start is held, so the page changes while the refresh is in flight.
        auto gate = std::make_shared<standin::RequestGate>();
        // Held once, so only the first fetch-runs request waits on the gate.
        harness.service->setFault("POST /fetch-runs", standin::Fault::heldBy(gate).once());
        view->refreshButton()->click();
        ASSERT_TRUE(testing::waitUntil([&] { return state->isRefreshing(); }));
        // Waits until the held request has reached the gate, so the refresh is truly in flight
        // before the page changes.
        ASSERT_TRUE(outlayer::testing::waitUntil([&] { return gate->arrivals() >= 1; }));

        std::optional<MtdSummary> shownSummary;
        if (destroyed) {
            view.reset();
        } else {
            // The page moves on to aws and finishes loading that service's summary before the
            // refresh is let go.
            view->setItem(itemOf("aws"));
            ASSERT_TRUE(testing::waitUntil([&] { return !view->isLoading(); }));
            shownSummary = view->scopedSummary();
        }
        // Clears the log so that only requests made after the gate opens are counted.
        harness.service->clearRequests();
        gate->open();
        // Allows 30 seconds for the refresh to end, then drains background work and pending
        // events, so any late reload would already have been sent.
        ASSERT_TRUE(testing::waitUntil([&] { return !state->isRefreshing(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(BackgroundWork::drain(std::chrono::seconds(10)));
        QCoreApplication::processEvents();

        std::size_t scopedLoads = 0;
        for (const standin::RecordedRequest& request : harness.service->requests()) {
            // The page's scoped load names the card's instance too.
            scopedLoads += request.route == "GET /dashboard/summary" && request.query == "provider=openai&instance_key=";
        }
        EXPECT_GE(harness.requestCount("GET /dashboard/summary"), 1u) << "the refresh reloaded the dashboard";
        EXPECT_EQ(scopedLoads, 0u) << "no scoped reload for a page that moved on";
        // Only the switched page remains; it must still show aws and the summary loaded for it.
        if (view) {
            EXPECT_EQ(view->displayedKey(), "provider:aws:prod");
            EXPECT_EQ(view->scopedSummary(), shownSummary);
        }
    }
}

}  // namespace
}  // namespace outlayer

// The update button under a card's client-outdated note, on the detail page.
#include "Outlayer/app/AppStateTestSupport.h"
#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/UpdateChannel.h"
#include "Outlayer/detail/ServiceDetailView.h"
#include "OutlayerKit/dashboard/ServiceItems.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;

// A channel whose answers the test sets, counting the checks it was asked for.
class ScriptedChannel final : public UpdateChannel {
public:
    // Automatic checks are reported off and the setter ignores its value, so checkForUpdates runs
    // only when the test presses the button.
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    // Both answers read the public fields below, so a test can change them between steps without
    // making a new channel.
    bool canCheckForUpdates() const override { return canCheck; }
    // Each call adds one, so a test can tell whether a press started a check or was swallowed by a
    // disabled button.
    void checkForUpdates() override { ++checks; }
    bool isAvailable() const override { return available; }

    // The defaults describe a channel with updates that can start a check at once.
    bool available = true;
    bool canCheck = true;
    int checks = 0;
};

class UpdateActionButtonTest : public ::testing::Test {
protected:
    // Secrets are stored before the state is made, and the display is synced before any test runs,
    // so page() finds the providers in the snapshot.
    UpdateActionButtonTest() {
        harness.storeSecrets();
        state = harness.makeState();
        await(state->syncDisplay());
    }

    // Background work is drained, for at most ten seconds, before the posted deferred deletions
    // are delivered, so objects queued for deletion are gone before the harness and state are torn
    // down.
    ~UpdateActionButtonTest() override {
        BackgroundWork::drain(std::chrono::seconds(10));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The OpenAI card's page; the card is marked as one this build cannot track only when `outdated`.
    std::unique_ptr<ServiceDetailView> page(bool outdated) {
        // The map is rebuilt on every call, so a case that is not outdated clears a mark left by
        // an earlier case on the same fixture.
        SettingsStore::CardCodes unservable;
        if (outdated) {
            unservable[ProviderInfo::cardKey("openai", "")] = "unsupported_plan_kind";
        }
        harness.settings->setUnservableCards(unservable);
        const DashboardSnapshot& snapshot = state->snapshot();
        // The view gets the first item whose provider is openai; if there is none, ADD_FAILURE
        // records a non-fatal failure and nullptr is returned, which the callers' ASSERT_TRUE then
        // stops on.
        for (ServiceItem& item : ServiceItems::build(snapshot.providers, snapshot.breakdown, snapshot.primaryCurrency())) {
            if (item.providerID == "openai") {
                return std::make_unique<ServiceDetailView>(item, *state, "All services");
            }
        }
        ADD_FAILURE() << "no OpenAI item";
        return nullptr;
    }

    // Either label counts, so one lookup finds the button before and after a version is pending;
    // nullptr means the page has no update button.
    static QPushButton* updateButton(const ServiceDetailView& view) {
        for (QPushButton* button : view.findChildren<QPushButton*>()) {
            if (button->text().startsWith(QStringLiteral("Update to ")) ||
                button->text() == QStringLiteral("Check for Updates\u2026")) {
                return button;
            }
        }
        return nullptr;
    }

    Harness harness;
    std::unique_ptr<AppState> state;
};

TEST_F(UpdateActionButtonTest, ShowsOnlyUnderTheOutdatedNoteAndOnlyWhereTheChannelHasUpdates) {
    ScriptedChannel available;
    NoUpdateChannel inert;
    struct Case {
        const char* name;
        UpdateChannel* channel;
        bool outdated;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"no channel attached", nullptr, true, false},
        {"the Linux channel", &inert, true, false},
        {"a channel with updates, card up to date", &available, false, false},
        {"a channel with updates, card outdated", &available, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null channel stands for no channel attached; it is set before the page is built, so
        // the page sees the case's channel.
        state->setUpdateChannel(c.channel);
        const auto view = page(c.outdated);
        ASSERT_TRUE(view);
        // Checking the note first shows that the mark made in page() reached the view, so a
        // missing button in an outdated case is down to the channel.
        const bool noteShown = view->values().spendNoteIsClientOutdated;
        EXPECT_EQ(noteShown, c.outdated);
        EXPECT_EQ(updateButton(*view) != nullptr, c.shown);
    }
}

TEST_F(UpdateActionButtonTest, TitleFollowsThePendingVersionAndPressingStartsACheckWhenOneCan) {
    ScriptedChannel channel;
    state->setUpdateChannel(&channel);
    const auto view = page(true);
    ASSERT_TRUE(view);
    QPushButton* button = updateButton(*view);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_TRUE(button->isEnabled());
    // canCheck is true, so the press reaches the channel and the count goes from 0 to 1.
    button->click();
    EXPECT_EQ(channel.checks, 1);

    // A check is running: the page drawn again shows the offered version, and waits.
    channel.canCheck = false;
    state->setPendingUpdateVersion("2.4.1");
    // The button is looked up again after the version changes, so the assertions read whatever
    // button the redrawn page holds.
    button = updateButton(*view);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Update to 2.4.1\u2026"));
    EXPECT_FALSE(button->isEnabled());
    // The button is disabled, so the click does not reach the channel and the count stays at 1.
    button->click();
    EXPECT_EQ(channel.checks, 1);
}

}  // namespace
}  // namespace outlayer

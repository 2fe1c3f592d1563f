// The application's views in their hosts: the popover's root with its real pages, and the settings
// form over the real operations.
#include "Outlayer/app/AppStateTestSupport.h"

#include "Outlayer/detail/ServiceDetailView.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/ServiceListView.h"
#include "Outlayer/settings/SettingsView.h"
#include "Outlayer/shell/AppViews.h"
#include "Outlayer/shell/LaunchAtLogin.h"
#include "Outlayer/shell/PopupHost.h"
#include "Outlayer/shell/SettingsWindowController.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace test;

// Members are built in declaration order: the harness first, then the state made from it, then the
// views, so state may use the harness in its initializer.
class AppViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.storeSecrets();
        // The configuration pass is run to completion before the display is synced, and SetUp
        // stops unless a summary is present, so each test starts with figures on the service list.
        QCoro::waitFor(state->runConfigurationPass());
        await(state->syncDisplay());
        ASSERT_TRUE(state->snapshot().summary);
    }

    Harness harness;
    std::unique_ptr<AppState> state = harness.makeState();
    AppDelegate::Views views = applicationViews();
};

TEST_F(AppViewsTest, ThePopupShowsTheServiceListAndAServicesPageAndFollowsTheHeight) {
    PopupHost popup;
    bool settingsOpened = false;
    // The seam's second callback only sets a flag, and the third forwards every height the root
    // reports to the popup, which is what the height checks below rely on.
    popup.setContent(views.popover(PopoverViewSeam{*state, [&] { settingsOpened = true; },
                                                   [&popup](int height) { popup.setContentHeight(height); }}));
    auto* root = qobject_cast<PopoverRootView*>(popup.content());
    ASSERT_NE(root, nullptr);
    // The popup is shown before the root page is read.
    popup.showAt(QPoint(100, 0));
    auto* list = qobject_cast<ServiceListView*>(root->rootPage());
    ASSERT_NE(list, nullptr) << "a configured account with figures opens on the service list";
    EXPECT_EQ(popup.contentHeight(), root->popoverHeight());

    const std::vector<ServiceItem> items = list->values().items();
    ASSERT_FALSE(items.empty());
    // Appending a service route built from the first item's key pushes that service's detail page
    // over the list.
    root->path().append(PopoverRoute::service(items.front().routeKey()));
    auto* detail = qobject_cast<ServiceDetailView*>(root->currentPage());
    ASSERT_NE(detail, nullptr) << "a service route opens the service's page";
    EXPECT_EQ(detail->item().routeKey(), items.front().routeKey());
    EXPECT_EQ(popup.contentHeight(), root->popoverHeight()) << "the popup follows the page on top";

    // Removing the last route brings back the list page, and the popup height is checked again so
    // it follows the pop as well as the push.
    root->path().removeLast();
    EXPECT_EQ(root->currentPage(), root->rootPage());
    EXPECT_EQ(popup.contentHeight(), root->popoverHeight());

    // openSettings returns a callable; calling it runs the seam's settings callback.
    root->openSettings()();
    EXPECT_TRUE(settingsOpened);
    popup.hide();
}

TEST_F(AppViewsTest, ThePopupMadeOnItsFirstOpeningShowsTheDashboardTheStateHoldsThen) {
    // A separate harness and state are used so the dashboard is loaded after the factory is set
    // but before the popup first opens, and the fixture's already loaded state plays no part.
    Harness fresh;
    fresh.storeSecrets();
    std::unique_ptr<AppState> later = fresh.makeState();
    PopupHost popup;
    // The factory captures later and popup by reference and runs when the popup first needs
    // content, so it builds the root over whatever the state holds at that moment.
    popup.setContentFactory([&] {
        return views.popover(PopoverViewSeam{*later, [] {}, [&popup](int height) { popup.setContentHeight(height); }});
    });
    // The dashboard arrives while the popup has never been opened.
    QCoro::waitFor(later->runConfigurationPass());
    await(later->syncDisplay());
    ASSERT_TRUE(later->snapshot().summary);

    popup.showAt(QPoint(100, 0));
    auto* root = qobject_cast<PopoverRootView*>(popup.content());
    ASSERT_NE(root, nullptr);
    auto* list = qobject_cast<ServiceListView*>(root->rootPage());
    ASSERT_NE(list, nullptr) << "the service list of the figures loaded before the opening";
    EXPECT_FALSE(list->values().items().empty());
    // popup.height is compared rather than contentHeight, so the check is on the size the popup
    // actually takes when it first opens.
    EXPECT_EQ(popup.height(), root->popoverHeight()) << "the first opening has the page's height";
    popup.hide();
}

TEST_F(AppViewsTest, TheSettingsWindowHostsTheFormOverTheApplicationsState) {
    NoUpdateChannel updater;
    // The launch entry is placed in the harness's folder, so the test writes nothing outside it.
    LaunchAtLogin launchAtLogin(harness.folder.path() / "outlayer.desktop", {"outlayer"});
    // The controller calls this with its window when showWindow builds the form, and the form is
    // handed the window through the seam.
    SettingsWindowController controller([&](QWidget* window) {
        return views.settings(SettingsViewSeam{*state, *harness.settings, updater, launchAtLogin, window});
    });
    controller.showWindow();
    const auto forms = controller.window()->findChildren<SettingsView*>();
    ASSERT_EQ(forms.size(), 1);
    SettingsView& form = *forms.front();
    // This holds either when the form has no updates section or when the section is hidden within
    // the form.
    EXPECT_FALSE(form.updatesSection() != nullptr && form.updatesSection()->isVisibleTo(&form))
        << "the Linux channel has no updates";
    EXPECT_EQ(form.baseURLField()->text().toStdString(), harness.service->baseURL());

    // The form redraws from the state's changes, through the operations.
    const QString before = form.refreshStatusLabel()->text();
    // Only the refreshing flag is changed on the state, so a different label shows the form
    // redraws from that change; the flag is then reset to false.
    state->setIsRefreshing(true);
    EXPECT_NE(form.refreshStatusLabel()->text(), before);
    state->setIsRefreshing(false);
    controller.window()->hide();
}

}  // namespace
}  // namespace outlayer

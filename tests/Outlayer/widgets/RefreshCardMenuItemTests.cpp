/*
 * Tests RefreshCardMenuItem, the menu action that refreshes one service. Its title is "Refresh "
 * followed by the display name unchanged. Its action text doubles each ampersand so a menu shows
 * it instead of reading it as a mnemonic. The second test checks that choosing the action calls
 * the callback with the item, and only while the action is enabled, which the constructor's second
 * argument controls.
 */
#include "Outlayer/widgets/RefreshCardMenuItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace outlayer {
namespace {

// Every item shares the same ids, so comparing a recorded item with item("AWS") compares the whole
// value.
ServiceItem item(std::string name) {
    ServiceItem result;
    result.id = "aws:prod";
    result.providerID = "aws";
    result.instanceKey = "prod";
    result.displayName = std::move(name);
    return result;
}

TEST(RefreshCardMenuItem, TitleIsTheNameUnchangedWithAmpersandsShownNotTakenAsMnemonics) {
    struct Case {
        std::string name;
        QString title;
        QString actionText;
    };
    const std::vector<Case> cases{
        {"AWS \xC2\xB7 Production", QStringLiteral(u"Refresh AWS \u00B7 Production"), QStringLiteral(u"Refresh AWS \u00B7 Production")},
        {"AT&T", QStringLiteral("Refresh AT&T"), QStringLiteral("Refresh AT&&T")},
        {"<b>x</b>", QStringLiteral("Refresh <b>x</b>"), QStringLiteral("Refresh <b>x</b>")},
    };
    for (const Case& c : cases) {
        RefreshCardMenuItem entry(item(c.name), false, [](const ServiceItem&) {});
        EXPECT_EQ(RefreshCardMenuItem::title(entry.item()), c.title);
        // Only the ampersand case differs between the title and the action text, where it becomes
        // "&&".
        EXPECT_EQ(entry.text(), c.actionText);
        // What a menu shows once the mnemonic markers are read.
        EXPECT_EQ(QString(entry.text()).replace(QStringLiteral("&&"), QStringLiteral("&")), c.title);
    }
}

TEST(RefreshCardMenuItem, ChoosingCallsTheActionWithTheItemOnlyWhileEnabled) {
    std::vector<ServiceItem> refreshed;
    const auto record = [&](const ServiceItem& chosen) { refreshed.push_back(chosen); };

    RefreshCardMenuItem enabled(item("AWS"), false, record);
    enabled.trigger();
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0], item("AWS"));

    // Passing true makes the action disabled. Neither trigger() nor activate() reaches the
    // callback then, so the count stays at one.
    RefreshCardMenuItem disabled(item("AWS"), true, record);
    EXPECT_FALSE(disabled.isEnabled());
    disabled.trigger();
    disabled.activate(QAction::Trigger);
    EXPECT_EQ(refreshed.size(), 1u);

}

}  // namespace
}  // namespace outlayer

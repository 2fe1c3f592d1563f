#include "OutlayerKit/diagnostics/BuildVariant.h"
#include "OutlayerKit/diagnostics/SystemLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace outlayer {
namespace {

TEST(BuildVariant, VariantAndLogSubsystemFromTheIdentifier) {
    const struct {
        std::optional<std::string_view> identifier;
        AppVariant variant;
        const char* subsystem;
    } cases[] = {
        {"ol.outlayer.menubar", AppVariant::production, "ol.outlayer.menubar"},
        {"ol.outlayer.menubar.dev", AppVariant::development, "ol.outlayer.menubar.dev"},
        {"OL.Outlayer.Menubar", AppVariant::unrecognized, "ol.outlayer.menubar.unrecognized"},
        {"ol.outlayer.menubar ", AppVariant::unrecognized, "ol.outlayer.menubar.unrecognized"},
        {"ol.outlayer.menubar.unrecognized", AppVariant::unrecognized, "ol.outlayer.menubar.unrecognized"},
        {"com.example.other", AppVariant::unrecognized, "ol.outlayer.menubar.unrecognized"},
        {"", AppVariant::unrecognized, "ol.outlayer.menubar.unrecognized"},
        {std::nullopt, AppVariant::unrecognized, "ol.outlayer.menubar.unrecognized"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appVariant(c.identifier), c.variant) << c.identifier.value_or("(none)");
        EXPECT_EQ(logSubsystem(c.identifier), c.subsystem) << c.identifier.value_or("(none)");
    }
}

TEST(BuildVariant, InfoListStringsAndVersionText) {
    const InfoPlist list({
        {"CFBundleShortVersionString", " 1.4.0\n"},
        {"CFBundleVersion", "\t \u00a0\n"},
        {"CFBundleIdentifier", ""},
    });
    EXPECT_EQ(list.string("CFBundleShortVersionString"), "1.4.0");
    EXPECT_EQ(list.string("CFBundleVersion"), "?");  // only white space, a no-break space among it
    EXPECT_EQ(list.string("Missing"), "?");
    EXPECT_EQ(list.versionText(), "1.4.0 (?)");
    EXPECT_EQ(list.bundleIdentifier(), std::nullopt);
    EXPECT_EQ(list.rawString("CFBundleVersion"), "\t \u00a0\n");
    EXPECT_EQ(list.rawString("Missing"), std::nullopt);
    EXPECT_EQ(InfoPlist({}).versionText(), "? (?)");
    EXPECT_EQ(InfoPlist({{"CFBundleShortVersionString", "2.0"}, {"CFBundleVersion", "77"}}).versionText(), "2.0 (77)");
}

// The build settings reach the program: whatever they are, the probes agree with each other.
TEST(BuildVariant, ThisBuildsIdentity) {
    const std::optional<std::string> identifier = InfoPlist::main().bundleIdentifier();
    EXPECT_EQ(currentAppVariant(), appVariant(identifier));
    EXPECT_EQ(lifecycleLogger().subsystem(), logSubsystem(identifier));
    EXPECT_EQ(lifecycleLogger().category(), "lifecycle");
    EXPECT_EQ(&lifecycleLogger(), &lifecycleLogger());
    EXPECT_EQ(InfoPlist::main().versionText(),
              infoPlistString("CFBundleShortVersionString") + " (" + infoPlistString("CFBundleVersion") + ")");
    EXPECT_NE(infoPlistString("CFBundleShortVersionString"), "?");
    EXPECT_EQ(pushEnvironmentEntitlement(), std::nullopt);
    // The crash-report key's entry is always there; a build given no key has it empty.
    EXPECT_TRUE(InfoPlist::main().rawString(InfoPlist::crashReportKeyEntry).has_value());
}

}  // namespace
}  // namespace outlayer

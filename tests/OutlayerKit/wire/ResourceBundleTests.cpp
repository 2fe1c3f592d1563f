#include "OutlayerKit/wire/ResourceBundle.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace outlayer {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceResources = fs::path(OUTLAYER_PROJECT_SOURCE_DIR) / "resources";

// The two lines the probe prints: the bundle's folder and its currency table.
struct ProbeOutput {
    fs::path folder;
    fs::path table;
};

ProbeOutput runProbe(const fs::path& program) {
    const test::CommandResult result = test::runProgram({program.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::size_t newline = result.out.find('\n');
    if (newline == std::string::npos) {
        ADD_FAILURE() << "probe printed: " << result.out;
        return {};
    }
    return {result.out.substr(0, newline), result.out.substr(newline + 1, result.out.size() - newline - 2)};
}

TEST(ResourceBundle, CandidatesAreThePrefixTheLibraryAndTheProgramFolder) {
    EXPECT_EQ(ResourceBundle::candidateFolders(fs::path("/opt/outlayer/bin")),
              (std::vector<fs::path>{"/opt/outlayer/share/outlayer", kSourceResources, "/opt/outlayer/bin/share/outlayer"}));
    EXPECT_EQ(ResourceBundle::candidateFolders(std::nullopt), std::vector<fs::path>{kSourceResources});
}

TEST(ResourceBundle, FirstExistingFolderWins) {
    test::TemporaryDirectory root;
    const std::vector<fs::path> candidates = {root.path() / "a", root.path() / "b", root.path() / "c"};
    struct Case {
        std::vector<bool> present;
        std::optional<std::size_t> winner;
    };
    const Case cases[] = {
        {{true, true, true}, 0}, {{false, true, true}, 1}, {{false, false, true}, 2}, {{false, false, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            fs::remove_all(candidates[i]);
            if (c.present[i]) {
                fs::create_directory(candidates[i]);
            }
        }
        const auto bundle = ResourceBundle::locate(candidates);
        ASSERT_EQ(bundle.has_value(), c.winner.has_value());
        if (bundle) {
            EXPECT_EQ(bundle->folder(), candidates[*c.winner]);
        }
    }
    // A file of that name is no bundle.
    test::writeFile(candidates[0], "{}");
    EXPECT_FALSE(ResourceBundle::locate({candidates[0]}).has_value());
}

TEST(ResourceBundleDeathTest, StopsTheProcessWhenNoCandidateExists) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TemporaryDirectory root;
    EXPECT_DEATH(ResourceBundle::locateOrStop({root.path() / "missing", root.path() / "also-missing"}),
                 "unable to find bundle named OutlayerKit_OutlayerKit");
}

TEST(ResourceBundle, BuildTreeProgramsUseTheSourceResourcesOnceLocated) {
    const ResourceBundle& bundle = ResourceBundle::module();
    EXPECT_EQ(&ResourceBundle::module(), &bundle);
    EXPECT_TRUE(fs::equivalent(bundle.folder(), kSourceResources)) << bundle.folder();
    EXPECT_EQ(bundle.resourcePath("currency_format_data", "json"), bundle.folder() / "currency_format_data.json");
    EXPECT_EQ(bundle.resourcePath("currency_format_data", "txt"), std::nullopt);

    const ProbeOutput probe = runProbe(test::probePath("resource_bundle_probe"));
    EXPECT_TRUE(fs::equivalent(probe.folder, kSourceResources)) << probe.folder;
}

TEST(ResourceBundle, InstalledProgramUsesItsPrefixBeforeTheBuildTree) {
    const fs::path cmake = test::findProgram("cmake");
    ASSERT_FALSE(cmake.empty());
    test::TemporaryDirectory prefix;
    const fs::path buildTree = fs::path(OUTLAYER_TEST_BINARY_DIR).parent_path();
    const test::CommandResult install = test::runProgram(
        {cmake.string(), "--install", buildTree.string(), "--prefix", prefix.path().string(), "--component", "resources"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    // The probe stands in for the installed program.
    fs::create_directories(prefix.path() / "bin");
    const fs::path program = prefix.path() / "bin" / "resource_bundle_probe";
    fs::copy_file(test::probePath("resource_bundle_probe"), program);
    const ProbeOutput probe = runProbe(program);
    EXPECT_TRUE(fs::equivalent(probe.folder, prefix.path() / "share" / "outlayer")) << probe.folder;
    EXPECT_TRUE(fs::equivalent(probe.table, prefix.path() / "share" / "outlayer" / "currency_format_data.json"))
        << probe.table;
}

}  // namespace
}  // namespace outlayer

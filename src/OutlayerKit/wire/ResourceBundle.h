#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace outlayer {

// The folder of data files the core library ships (the currency format table). Installed as
// share/outlayer/ under the program's prefix; the source tree's resources/ serves builds and tests.
class ResourceBundle {
public:
    // The bundle, located on first use and then the same object for the life of the process. When no
    // candidate folder exists the program was packaged wrongly: the process stops with
    // `missingBundleMessage` rather than run without its data.
    static const ResourceBundle& module();

    static constexpr std::string_view missingBundleMessage = "unable to find bundle named OutlayerKit_OutlayerKit";

    const std::filesystem::path& folder() const noexcept { return folder_; }

    // The file "<name>.<extension>" in the bundle; none when the bundle lacks it.
    std::optional<std::filesystem::path> resourcePath(std::string_view name, std::string_view extension) const;

    // The places to look, in order, for a program in `programFolder` (none when unknown):
    // share/outlayer under the program's prefix, the library's own resources beside its build,
    // share/outlayer inside the program's folder.
    static std::vector<std::filesystem::path> candidateFolders(const std::optional<std::filesystem::path>& programFolder);

    // The first candidate that is a folder; later ones are not looked at.
    static std::optional<ResourceBundle> locate(const std::vector<std::filesystem::path>& candidates);

    // `locate`, or stop the process with `missingBundleMessage`.
    static ResourceBundle locateOrStop(const std::vector<std::filesystem::path>& candidates);

private:
    explicit ResourceBundle(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder_;
};

}  // namespace outlayer

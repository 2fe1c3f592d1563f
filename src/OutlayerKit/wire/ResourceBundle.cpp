#include "OutlayerKit/wire/ResourceBundle.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace outlayer {

namespace {

std::optional<std::filesystem::path> runningProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return std::nullopt;
    }
    return program.parent_path();
}

}  // namespace

const ResourceBundle& ResourceBundle::module() {
    static const ResourceBundle bundle = locateOrStop(candidateFolders(runningProgramFolder()));
    return bundle;
}

std::optional<std::filesystem::path> ResourceBundle::resourcePath(std::string_view name,
                                                                  std::string_view extension) const {
    std::string fileName(name);
    fileName += '.';
    fileName += extension;
    std::filesystem::path file = folder_ / fileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

std::vector<std::filesystem::path> ResourceBundle::candidateFolders(
    const std::optional<std::filesystem::path>& programFolder) {
    const std::filesystem::path installed(OUTLAYER_RESOURCE_INSTALL_DIR);
    std::vector<std::filesystem::path> candidates;
    if (programFolder) {
        candidates.push_back(programFolder->parent_path() / installed);
    }
    candidates.emplace_back(OUTLAYER_RESOURCE_SOURCE_DIR);
    if (programFolder) {
        candidates.push_back(*programFolder / installed);
    }
    return candidates;
}

std::optional<ResourceBundle> ResourceBundle::locate(const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) {
            return ResourceBundle(candidate);
        }
    }
    return std::nullopt;
}

ResourceBundle ResourceBundle::locateOrStop(const std::vector<std::filesystem::path>& candidates) {
    if (auto bundle = locate(candidates)) {
        return std::move(*bundle);
    }
    const std::string line = std::string(missingBundleMessage) + "\n";
    std::fputs(line.c_str(), stderr);
    std::abort();
}

}  // namespace outlayer

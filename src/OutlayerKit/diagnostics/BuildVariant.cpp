/*
 * Builds this program's information list once from generated build values and answers lookups on
 * it: trimmed with "?" for missing or blank text, raw, or as the bundle identifier. The bundle
 * identifier decides the build's variant and log subsystem by exact comparison with the two known
 * identifiers. Any other identifier, and no identifier at all, counts as unrecognized.
 */
#include "OutlayerKit/diagnostics/BuildVariant.h"

#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/diagnostics/BundleInfoValues.h"

namespace outlayer {

namespace {

constexpr std::string_view identifierKey = "CFBundleIdentifier";
constexpr std::string_view shortVersionKey = "CFBundleShortVersionString";
constexpr std::string_view buildNumberKey = "CFBundleVersion";

}  // namespace

const InfoPlist& InfoPlist::main() {
    // A function-local static is built on the first call, with initialization that the language
    // makes thread-safe, and is then shared for the life of the process.
    static const InfoPlist list(Entries{
        {std::string(identifierKey), std::string(generated::bundleIdentifier)},
        {std::string(shortVersionKey), std::string(generated::shortVersion)},
        {std::string(buildNumberKey), std::string(generated::buildNumber)},
        {std::string(crashReportKeyEntry), std::string(generated::crashReportKey)},
    });
    return list;
}

std::string InfoPlist::string(std::string_view key) const {
    const auto entry = entries_.find(key);
    if (entry == entries_.end()) {
        return "?";
    }
    // Trimming comes before the empty test, so an entry of only spaces or line breaks also gives
    // "?".
    std::string value = BaseURLPolicy::trimmed(entry->second);
    return value.empty() ? "?" : value;
}

std::optional<std::string> InfoPlist::rawString(std::string_view key) const {
    const auto entry = entries_.find(key);
    if (entry == entries_.end()) {
        return std::nullopt;
    }
    return entry->second;
}

std::optional<std::string> InfoPlist::bundleIdentifier() const {
    std::optional<std::string> identifier = rawString(identifierKey);
    // An empty identifier counts as none, so appVariant and logSubsystem treat it as unrecognized.
    if (identifier && identifier->empty()) {
        return std::nullopt;
    }
    return identifier;
}

std::string InfoPlist::versionText() const {
    return string(shortVersionKey) + " (" + string(buildNumberKey) + ")";
}

AppVariant appVariant(std::optional<std::string_view> bundleIdentifier) {
    // Comparing an empty optional with a string_view is false, so a missing identifier falls
    // through to unrecognized.
    if (bundleIdentifier == productionBundleIdentifier) {
        return AppVariant::production;
    }
    if (bundleIdentifier == developmentBundleIdentifier) {
        return AppVariant::development;
    }
    return AppVariant::unrecognized;
}

AppVariant currentAppVariant() { return appVariant(InfoPlist::main().bundleIdentifier()); }

std::string logSubsystem(std::optional<std::string_view> bundleIdentifier) {
    // The dereference is reached only for a recognized variant, and that requires an identifier to
    // be present.
    return std::string(appVariant(bundleIdentifier) == AppVariant::unrecognized ? unrecognizedBundleIdentifier
                                                                               : *bundleIdentifier);
}

std::string infoPlistString(std::string_view key) { return InfoPlist::main().string(key); }

std::optional<std::string> pushEnvironmentEntitlement() { return std::nullopt; }

}  // namespace outlayer

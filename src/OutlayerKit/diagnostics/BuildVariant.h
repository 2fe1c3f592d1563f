#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// Who this build is, from its bundle identifier (a build setting: OUTLAYER_BUNDLE_IDENTIFIER).
enum class AppVariant : unsigned char { production, development, unrecognized };

inline constexpr std::string_view productionBundleIdentifier = "ol.outlayer.menubar";
inline constexpr std::string_view developmentBundleIdentifier = "ol.outlayer.menubar.dev";
// The namespace of any other build: its log subsystem, keyring service and push bundle identifier.
inline constexpr std::string_view unrecognizedBundleIdentifier = "ol.outlayer.menubar.unrecognized";

// The build's information list: string entries by key, fixed when the program is built. It holds
// "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion" and the crash-report key.
class InfoPlist {
public:
    using Entries = std::map<std::string, std::string, std::less<>>;

    // The entry that names the crash-report client's key (its DSN); empty in a build given none.
    static constexpr std::string_view crashReportKeyEntry = "CrashReportDSN";

    explicit InfoPlist(Entries entries) : entries_(std::move(entries)) {}

    // This program's list, from the build settings.
    static const InfoPlist& main();

    // The entry trimmed of white space and line breaks; "?" when it is missing or empty after
    // trimming.
    std::string string(std::string_view key) const;
    // The entry as it stands; none when missing.
    std::optional<std::string> rawString(std::string_view key) const;
    // The bundle identifier as it stands; none when missing or empty.
    std::optional<std::string> bundleIdentifier() const;
    // The short version, a space and the build number in parentheses, each "?" when missing:
    // "1.4.0 (312)", "? (?)".
    std::string versionText() const;

private:
    Entries entries_;
};

// Exact, case-sensitive: the two known identifiers, anything else (or none) unrecognized.
AppVariant appVariant(std::optional<std::string_view> bundleIdentifier);
AppVariant currentAppVariant();

// The identifier itself when it is one of the two known ones, else the unrecognized namespace.
std::string logSubsystem(std::optional<std::string_view> bundleIdentifier);

// InfoPlist::main().string(key).
std::string infoPlistString(std::string_view key);

// The push environment this process may register in. Linux has no push service, so no build
// carries one.
std::optional<std::string> pushEnvironmentEntitlement();

}  // namespace outlayer

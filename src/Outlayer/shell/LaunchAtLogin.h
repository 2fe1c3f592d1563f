#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace outlayer {

// Why the autostart entry could not be changed; the text says what failed in a sentence.
class LaunchAtLoginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Launch at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/outlayer.desktop).
class LaunchAtLogin {
public:
    // The entry for the running program, under the user's configuration folder.
    LaunchAtLogin();
    // An entry at this path that starts this command line (tests, other installs).
    LaunchAtLogin(std::filesystem::path entryFile, std::vector<std::string> command);

    // The entry exists and is not switched off (Hidden=true or X-GNOME-Autostart-enabled=false).
    bool isEnabled() const;

    // Enabling writes the entry (atomically) unless the same entry is already there; disabling
    // removes it if present. Throws LaunchAtLoginError and leaves the old state on failure.
    void setEnabled(bool enabled);

    const std::filesystem::path& entryFile() const { return entryFile_; }

    // The file's whole text.
    std::string entryText() const;

    // The Exec value for a command line: each argument quoted where it needs it, with the escapes
    // of the Desktop Entry format ('%' doubled; '"', '`', '$' and '\' escaped inside quotes, then
    // every '\' escaped again as the string type asks). Throws LaunchAtLoginError for an argument
    // with a control character, which the format cannot carry.
    static std::string execValue(const std::vector<std::string>& command);

private:
    std::filesystem::path entryFile_;
    std::vector<std::string> command_;
};

}  // namespace outlayer

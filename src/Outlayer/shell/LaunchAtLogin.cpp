/*
 * Writes, reads and removes the XDG autostart entry that starts the program at login. The
 * constructor fixes the entry's path and command line. setEnabled builds the text through
 * entryText and execValue, which quote each argument with quoteArgument and then escape
 * backslashes once more, and it writes the file only when the text differs from what is on disk.
 * isEnabled reads the same file back and scans its main group for the two keys that switch an
 * entry off.
 */
#include "Outlayer/shell/LaunchAtLogin.h"

#include "OutlayerKit/storage/AtomicFile.h"
#include "OutlayerKit/storage/UserDirectories.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace outlayer {

namespace {

// Characters that make an argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// An empty path when the configuration folder is unknown; setEnabled refuses such a path before it
// touches the disk.
std::filesystem::path defaultEntryFile() {
    const auto config = UserDirectories::configHome();
    if (!config) {
        return {};
    }
    return *config / "autostart" / "outlayer.desktop";
}

// /proc/self/exe resolves to the running binary's path; where it cannot be read, the bare name is
// left for the desktop to look up.
std::string runningProgram() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("outlayer") : program.string();
}

// Example: the argument a b%c holds a space, so it comes out as "a b%%c" with quotes, while
// /usr/bin/outlayer needs none and is kept as it is.
std::string quoteArgument(std::string_view argument) {
    std::string quoted;
    const bool needsQuotes = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    if (needsQuotes) {
        quoted += '"';
    }
    for (const char c : argument) {
        // entryText calls this before setEnabled's try block, so this error reaches the caller as
        // it is and no file is written.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            throw LaunchAtLoginError("The program's path holds a control character, which a login entry cannot carry.");
        }
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        // These four are escaped only inside quotes; an argument holding any of them always gets
        // quotes, since each is in kReserved.
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
    }
    if (needsQuotes) {
        quoted += '"';
    }
    return quoted;
}

// The string type's own escape, applied over the quoting.
std::string escapeStringValue(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '\\') {
            escaped += "\\\\";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Strips spaces, tabs and carriage returns at both ends, so a file with CRLF line ends still
// matches; an all-blank line becomes empty.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

LaunchAtLogin::LaunchAtLogin() : LaunchAtLogin(defaultEntryFile(), {runningProgram()}) {}

LaunchAtLogin::LaunchAtLogin(std::filesystem::path entryFile, std::vector<std::string> command)
    : entryFile_(std::move(entryFile)), command_(std::move(command)) {}

std::string LaunchAtLogin::execValue(const std::vector<std::string>& command) {
    std::string value;
    for (const std::string& argument : command) {
        if (!value.empty()) {
            value += ' ';
        }
        value += quoteArgument(argument);
    }
    // Backslashes are doubled after quoting: a quoted argument holding $ becomes \$ and then \\$
    // in the file.
    return escapeStringValue(value);
}

std::string LaunchAtLogin::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Outlayer\n"
           "Comment=Month-to-date spend across cloud, AI and API providers\n"
           "Exec=" + execValue(command_) + "\n"
           "Icon=outlayer\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// A read failure or a missing file counts as off; a file present with neither switch key counts as
// on, whatever its Exec line says.
bool LaunchAtLogin::isEnabled() const {
    std::optional<std::string> content;
    try {
        content = AtomicFile::read(entryFile_);
    } catch (const std::system_error&) {
        return false;
    }
    if (!content) {
        return false;
    }
    bool inMainGroup = false;
    std::string_view rest = *content;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string line = trimmed(rest.substr(0, end));
        // The last line may lack a newline; npos empties the rest and ends the loop after it.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.starts_with('[')) {
            // Keys count only under [Desktop Entry]; any other group header turns matching off
            // until the main group comes back.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = trimmed(std::string_view(line).substr(0, equals));
        const std::string value = trimmed(std::string_view(line).substr(equals + 1));
        // Values are compared exactly after trimming, so Hidden=True still counts as on.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    return true;
}

void LaunchAtLogin::setEnabled(bool enabled) {
    if (entryFile_.empty()) {
        throw LaunchAtLoginError("Couldn't find the configuration folder for the login entry.");
    }
    if (!enabled) {
        // A missing file already means disabled, so ENOENT is not an error; errno is read before
        // anything else can change it.
        if (::unlink(entryFile_.c_str()) != 0 && errno != ENOENT) {
            throw LaunchAtLoginError("Couldn't remove the login entry: " +
                                     std::generic_category().message(errno) + ".");
        }
        return;
    }
    const std::string text = entryText();
    try {
        // A missing file reads as no text and so is written; a failed read throws into the same
        // message as a failed write.
        if (AtomicFile::read(entryFile_) == text) {
            return;
        }
        const std::filesystem::path folder = entryFile_.parent_path();
        std::error_code error;
        // The error_code form reports a failure without throwing; it is rethrown so the catch
        // below turns it into a LaunchAtLoginError.
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw std::system_error(error);
        }
        AtomicFile::write(entryFile_, text);
    } catch (const std::system_error& error) {
        throw LaunchAtLoginError("Couldn't write the login entry: " + error.code().message() + ".");
    }
}

}  // namespace outlayer

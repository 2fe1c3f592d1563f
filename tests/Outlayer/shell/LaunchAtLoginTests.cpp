/*
 * Tests the login autostart entry: how a command line becomes a desktop entry's Exec value, how
 * turning the entry on writes it and turning it off removes it, how an existing entry is read, and
 * how a failed write is reported. Each fixture test uses a temporary folder as home, with the
 * entry kept under config/autostart.
 */
#include "Outlayer/shell/LaunchAtLogin.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace outlayer {
namespace {

namespace fs = std::filesystem;

using test::readFile;

TEST(LaunchAtLoginExec, ArgumentsAreQuotedAndEscapedForTheDesktopEntryFormat) {
    struct Case {
        std::vector<std::string> command;
        std::string exec;
    };
    // A plain argument stays bare, while one with a space or a special character is quoted. Inside
    // the quotes a double quote, dollar, backquote or backslash gets a backslash, and that
    // backslash is written doubled because the whole value is escaped once more. A percent sign is
    // doubled, quoted or not, so /opt/100%/outlayer stays bare as /opt/100%%/outlayer, and an
    // empty argument becomes "".
    const std::vector<Case> cases{
        {{"/usr/bin/outlayer"}, "/usr/bin/outlayer"},
        {{"/opt/My Apps/outlayer"}, R"("/opt/My Apps/outlayer")"},
        {{"/opt/say \"hi\"/outlayer"}, R"("/opt/say \\"hi\\"/outlayer")"},
        {{"/opt/$HOME/outlayer"}, R"("/opt/\\$HOME/outlayer")"},
        {{"/opt/back\\slash/outlayer"}, R"("/opt/back\\\\slash/outlayer")"},
        {{"/opt/100%/outlayer"}, "/opt/100%%/outlayer"},
        {{"/opt/it's/outlayer"}, R"("/opt/it's/outlayer")"},
        {{"/opt/`tick`/outlayer"}, R"("/opt/\\`tick\\`/outlayer")"},
        {{"/opt/50% off $5/out"}, R"("/opt/50%% off \\$5/out")"},
        {{"/usr/bin/outlayer", "--flag", ""}, R"(/usr/bin/outlayer --flag "")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.front());
        EXPECT_EQ(LaunchAtLogin::execValue(c.command), c.exec);
    }
    // A newline cannot be written in the value, so it throws instead of returning.
    EXPECT_THROW(LaunchAtLogin::execValue({"/opt/new\nline/outlayer"}), LaunchAtLoginError);
}

class LaunchAtLoginTest : public ::testing::Test {
protected:
    test::TemporaryDirectory home;
    fs::path entry() const { return home.path() / "config" / "autostart" / "outlayer.desktop"; }
};

TEST_F(LaunchAtLoginTest, TogglingWritesAPrivateValidEntryAndRemovesIt) {
    LaunchAtLogin login(entry(), {"/opt/My Apps/$weird\\100%/outlayer"});
    EXPECT_FALSE(login.isEnabled());
    // Turning off when there is no entry does nothing and creates no file.
    login.setEnabled(false);  // nothing to remove
    EXPECT_FALSE(fs::exists(entry()));

    login.setEnabled(true);
    ASSERT_TRUE(login.isEnabled());
    EXPECT_EQ(readFile(entry()), login.entryText());
    struct stat info {};
    ASSERT_EQ(::stat(entry().c_str(), &info), 0);
    // Only the owner may read or write the entry.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Written through a temporary file that never stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator{}), 1);

    // Enabling again does not write again.
    const auto inode = info.st_ino;
    // The inode is compared: a new write through a temporary file would leave a new inode, so an
    // unchanged one shows nothing was written.
    login.setEnabled(true);
    ASSERT_EQ(::stat(entry().c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, inode);

    login.setEnabled(false);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(LaunchAtLoginTest, AnEntryForAnotherPathIsReplacedWholeAndSwitchedOffEntriesCountAsOff) {
    fs::create_directories(entry().parent_path());
    {
        std::ofstream out(entry());
        // Hidden=true counts as off, whatever path Exec names.
        out << "[Desktop Entry]\nType=Application\nName=Outlayer\nExec=/old/outlayer\nHidden=true\n";
    }
    LaunchAtLogin login(entry(), {"/usr/bin/outlayer"});
    EXPECT_FALSE(login.isEnabled());
    {
        std::ofstream out(entry());
        // Spaces around the equals sign are read, and a false here also counts as off.
        out << "[Desktop Entry]\nExec=/old/outlayer\nX-GNOME-Autostart-enabled = false\n";
    }
    EXPECT_FALSE(login.isEnabled());
    {
        std::ofstream out(entry());
        // Hidden=true under another group does not count, so this entry is on even though its Exec
        // names another path.
        out << "[Desktop Entry]\nExec=/old/outlayer\n[Desktop Action x]\nHidden=true\n";
    }
    EXPECT_TRUE(login.isEnabled());

    // Turning on replaces the old entry whole with this object's own text.
    login.setEnabled(true);
    EXPECT_EQ(readFile(entry()), login.entryText());
}

TEST_F(LaunchAtLoginTest, AFailedWriteThrowsAClearErrorAndChangesNothing) {
    // The configuration folder is a file: the autostart folder cannot exist.
    fs::create_directories(home.path());
    { std::ofstream out(home.path() / "config"); }
    LaunchAtLogin login(entry(), {"/usr/bin/outlayer"});
    try {
        login.setEnabled(true);
        FAIL() << "expected LaunchAtLoginError";
    } catch (const LaunchAtLoginError& error) {
        // The message must begin with this fixed wording.
        EXPECT_TRUE(std::string(error.what()).starts_with("Couldn't write the login entry")) << error.what();
    }
    // After the failed write the entry is still off.
    EXPECT_FALSE(login.isEnabled());
}

TEST_F(LaunchAtLoginTest, TheEntryPassesDesktopFileValidate) {
    // An empty path means the validator was not found, so the test is skipped rather than failed.
    const fs::path validate = test::findProgram("desktop-file-validate");
    if (validate.empty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    for (const std::string program : {"/usr/bin/outlayer", "/opt/My Apps/$weird\\100%/out`x`\"q\"/outlayer"}) {
        SCOPED_TRACE(program);
        LaunchAtLogin login(entry(), {program});
        // Turning off first forces a fresh write, since turning on an entry that is already on
        // writes nothing.
        login.setEnabled(false);
        login.setEnabled(true);
        const test::CommandResult result = test::runProgram({validate.string(), entry().string()});
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        // Warnings count as well: the validator must print nothing at all.
        EXPECT_EQ(result.out + result.err, "");
    }
}

}  // namespace
}  // namespace outlayer

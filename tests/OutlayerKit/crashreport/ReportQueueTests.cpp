/*
 * Tests ReportQueue, which keeps reports as files in one folder. add writes a file named from a
 * millisecond time and an id, names lists the plain files with a given suffix in time order, and
 * claim gives exclusive hold of one file until the Claim is destroyed. Claim::remove deletes only
 * the file that claim holds. The queue keeps its folder and files private to the user and, past a
 * limit, removes the oldest files.
 */
#include "OutlayerKit/crashreport/ReportQueue.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <system_error>

namespace outlayer {
namespace {

using test::TemporaryDirectory;

// t0 is in milliseconds since the epoch, and the file names below show it zero-padded to 16
// digits.
const std::chrono::system_clock::time_point t0{std::chrono::milliseconds(1714521600000)};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // Keeps the permission and special bits and drops the file-type bits.
    return info.st_mode & 07777;
}

// Files the user's umask would open to others are still the user's alone.
class OpenUmask {
public:
    // With umask 0, new files keep every bit they ask for, so the modes checked below come from
    // the queue itself.
    OpenUmask() : saved_(::umask(0)) {}
    ~OpenUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST(ReportQueue, FolderAndFilesAreTheUsersAlone) {
    const OpenUmask umask;
    TemporaryDirectory temp;
    const auto fresh = temp.path() / "data" / "Outlayer" / "reports";
    ReportQueue queue(fresh);
    EXPECT_EQ(modeOf(fresh), 0700u);
    const std::string name = queue.add("envelope", t0, "aa");
    EXPECT_EQ(modeOf(fresh / name), 0600u);

    const auto opened = temp.path() / "opened";
    std::filesystem::create_directory(opened);
    ::chmod(opened.c_str(), 0755);
    // An existing folder opened to others is tightened to 0700 when a queue is made on it.
    const ReportQueue reopened(opened);
    EXPECT_EQ(modeOf(opened), 0700u);
}

TEST(ReportQueue, RefusesALinkInPlaceOfTheFolder) {
    TemporaryDirectory temp;
    std::filesystem::create_directory(temp.path() / "elsewhere");
    std::filesystem::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "reports");
    // A symlink in place of the folder makes the constructor throw.
    EXPECT_THROW(ReportQueue(temp.path() / "reports"), std::system_error);
}

TEST(ReportQueue, NamesSortByTimeAndTheOldestGoBeyondTheLimit) {
    TemporaryDirectory temp;
    ReportQueue queue(temp.path(), 3);
    // Files are added from i=4 down to 0, a second apart, with a limit of 3. Adding 1 removes 2,
    // and adding 0 removes 1, leaving 0, 3 and 4.
    for (int i = 4; i >= 0; --i) {
        queue.add("envelope " + std::to_string(i), t0 + std::chrono::seconds(i), "id" + std::to_string(i));
    }
    // Written newest first (a clock turned back): the limit removes the oldest of the others, never the
    // one just written.
    const std::vector<std::string> expected = {"0001714521600000-id0.envelope", "0001714521603000-id3.envelope",
                                               "0001714521604000-id4.envelope"};
    EXPECT_EQ(queue.names(ReportQueue::envelopeSuffix), expected);
    EXPECT_EQ(queue.claim(expected[0])->content(), "envelope 0");
}

TEST(ReportQueue, AClaimIsExclusiveAndADeletedFileCannotBeClaimed) {
    TemporaryDirectory temp;
    ReportQueue queue(temp.path());
    const std::string name = queue.add("envelope", t0, "aa");
    {
        std::optional<ReportQueue::Claim> first = queue.claim(name);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->content(), "envelope");
        // A second claim, as another process would make it, is refused while the first holds.
        EXPECT_FALSE(queue.claim(name));
    }
    std::optional<ReportQueue::Claim> again = queue.claim(name);
    ASSERT_TRUE(again);
    // remove deletes the held file, so once the claim is released, there is nothing left to claim.
    again->remove();
    again.reset();
    EXPECT_FALSE(queue.claim(name));
    EXPECT_TRUE(queue.names(ReportQueue::envelopeSuffix).empty());
}

TEST(ReportQueue, RemovingAClaimLeavesAFileWrittenUnderTheSameNameSince) {
    TemporaryDirectory temp;
    ReportQueue queue(temp.path());
    const std::string name = queue.add("old", t0, "aa");
    std::optional<ReportQueue::Claim> held = queue.claim(name);
    ASSERT_TRUE(held);
    // The same time and id give the same name, so "new" replaces the content while the old claim
    // is still held.
    EXPECT_EQ(queue.add("new", t0, "aa"), name);
    // remove leaves alone the file written under the same name since, so its content is read back.
    held->remove();
    held.reset();
    EXPECT_EQ(queue.claim(name)->content(), "new");
}

TEST(ReportQueue, OnlyPlainFilesWithTheSuffixAreListedOrClaimed) {
    TemporaryDirectory temp;
    ReportQueue queue(temp.path());
    // A dot-prefixed temporary name, another suffix, a directory and a symlink with the envelope
    // suffix are all skipped.
    test::writeFile(temp.path() / ".0001-aa.envelope.1a2b3c", "being written");
    test::writeFile(temp.path() / "notes.txt", "other");
    test::writeFile(temp.path() / "crash-1-2.marker", "marker");
    std::filesystem::create_directory(temp.path() / "0002-bb.envelope");
    std::filesystem::create_symlink(temp.path() / "notes.txt", temp.path() / "0003-cc.envelope");
    EXPECT_EQ(queue.names(ReportQueue::markerSuffix), std::vector<std::string>{"crash-1-2.marker"});
    for (const char* name : {"0002-bb.envelope", "0003-cc.envelope", "missing.envelope"}) {
        // A directory, a symlink and a missing file cannot be claimed.
        EXPECT_FALSE(queue.claim(name)) << name;
    }
}

}  // namespace
}  // namespace outlayer

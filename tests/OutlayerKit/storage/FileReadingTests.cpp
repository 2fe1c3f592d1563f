// Whole-file reads: the text comes back byte for byte whatever size the reader expected.
#include "OutlayerKit/core/FileDescriptor.h"
#include "OutlayerKit/storage/AtomicFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace outlayer {
namespace {

// Text whose bytes all differ from their neighbours', so a lost or repeated chunk shows.
std::string patterned(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return text;
}

TEST(FileReading, ReadToEndReturnsEveryByteWhateverSizeWasExpected) {
    const test::TemporaryDirectory folder;
    const struct {
        std::size_t size;
        std::size_t expected;
    } cases[] = {
        {0, 0}, {1, 0}, {4096, 0}, {4097, 0}, {300000, 0}, {300000, 300000}, {300000, 1000}, {1000, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.expected << " expected");
        const std::string text = patterned(c.size);
        test::writeFile(folder.path() / "file", text);
        const FileDescriptor fd(::open((folder.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fd.get(), 0);
        EXPECT_EQ(readToEnd(fd.get(), c.expected), text);
    }
}

TEST(FileReading, ReadToEndReadsAPipeToItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const FileDescriptor reader(ends[0]);
    const std::string text = patterned(200000);
    std::thread writer([&] {
        const FileDescriptor writing(ends[1]);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(writing.get(), text.data() + at, std::min<std::size_t>(7000, text.size() - at));
            ASSERT_GT(n, 0);
            at += static_cast<std::size_t>(n);
        }
    });
    EXPECT_EQ(readToEnd(reader.get()), text);
    writer.join();
}

TEST(FileReading, ReadToEndStopsPastItsLimit) {
    const std::string text = patterned(10000);
    const struct {
        const char* source;
        std::size_t limit;
        bool whole;
    } cases[] = {
        {"file", 10000, true}, {"file", 9999, false}, {"file", 0, false}, {"/dev/zero", 300000, false},
    };
    const test::TemporaryDirectory folder;
    test::writeFile(folder.path() / "file", text);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " limited to " << c.limit);
        const std::filesystem::path path = c.source[0] == '/' ? c.source : folder.path() / c.source;
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fd.get(), 0);
        errno = 0;
        const std::optional<std::string> read = readToEnd(fd.get(), 0, c.limit);
        if (c.whole) {
            EXPECT_EQ(read, text);
        } else {
            EXPECT_EQ(read, std::nullopt);
            EXPECT_EQ(errno, EFBIG);
        }
    }
}

TEST(FileReading, AtomicFileReadTellsMissingFromUnreadable) {
    const test::TemporaryDirectory folder;
    const std::string text = patterned(70000);
    test::writeFile(folder.path() / "file", text);
    EXPECT_EQ(AtomicFile::read(folder.path() / "file"), text);
    EXPECT_EQ(AtomicFile::read(folder.path() / "absent"), std::nullopt);
    EXPECT_THROW(AtomicFile::read(folder.path()), std::system_error);
}

}  // namespace
}  // namespace outlayer

/*
 * Tests FatalSignalMarker::parse. It reads the line-based text a crash leaves behind into a signal
 * number, a time, an instruction address, text tags and images, and it returns nothing for input
 * that is incomplete or malformed.
 */
#include "OutlayerKit/crashreport/FatalSignalMarker.h"

#include <gtest/gtest.h>

#include <csignal>

namespace outlayer {
namespace {

// The format is a version header, then keyword lines, ending with an end line. An image line holds
// a hex start and a hex size, then a third field written as - when empty, then a name that may
// contain spaces.
constexpr const char* wholeMarker =
    "outlayer crash marker 1\n"
    "signal 11\n"
    "time 1714521600 250000000\n"
    "pc 55d0c0ffee\n"
    "tags {\"app_version\":\"2.4 (118)\",\"odd\":7}\n"
    "image 55d0c00000 1f000 b5381a457906d279073822a5ceb24c4bfef94ddb outlayer\n"
    "image 7f0000000000 2000 - libnamed with blanks.so\n"
    "end\n";

TEST(FatalSignalMarker, ReadsBackAWholeMarker) {
    const auto marker = FatalSignalMarker::parse(wholeMarker);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->signalNumber, SIGSEGV);
    // The time line is seconds then nanoseconds, so 1714521600 s plus 250000000 ns gives
    // 1714521600250 ms.
    EXPECT_EQ(marker->time, std::chrono::system_clock::time_point(std::chrono::milliseconds(1714521600250)));
    EXPECT_EQ(marker->instructionAddress, 0x55d0c0ffeeu);
    // Only text tags come back.
    EXPECT_EQ(marker->tags, (std::map<std::string, std::string>{{"app_version", "2.4 (118)"}}));
    ASSERT_EQ(marker->images.size(), 2u);
    EXPECT_EQ(marker->images[0],
              (CrashReportImage{"outlayer", 0x55d0c00000, 0x1f000, "b5381a457906d279073822a5ceb24c4bfef94ddb"}));
    EXPECT_EQ(marker->images[1], (CrashReportImage{"libnamed with blanks.so", 0x7f0000000000, 0x2000, ""}));
}

TEST(FatalSignalMarker, RefusesWhatIsNotAWholeMarker) {
    const std::string whole = wholeMarker;
    const auto without = [&](const std::string& line) {
        std::string text = whole;
        text.erase(text.find(line), line.size());
        return text;
    };
    // The cases drop a required line, leave the last line without its newline, use version 2, give
    // a non-numeric signal, or give a nanosecond value one past the largest allowed.
    const std::string cases[] = {
        "",
        without("end\n"),
        without("signal 11\n"),
        without("time 1714521600 250000000\n"),
        without("outlayer crash marker 1\n"),
        whole.substr(0, whole.size() - 1),  // the last line unfinished
        "outlayer crash marker 2\nsignal 11\ntime 1 0\nend\n",
        "outlayer crash marker 1\nsignal x\ntime 1 0\nend\n",
        "outlayer crash marker 1\nsignal 11\ntime 1 1000000000\nend\n",
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(FatalSignalMarker::parse(text)) << text;
    }
}

TEST(FatalSignalMarker, UnreadableTagsAndImagesAreLeftOut) {
    const auto marker = FatalSignalMarker::parse(
        "outlayer crash marker 1\nsignal 6\ntime 1 0\ntags {\"cut\nimage zz 10 - x\nend\n");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->signalNumber, SIGABRT);
    EXPECT_TRUE(marker->tags.empty());
    EXPECT_TRUE(marker->images.empty());
    EXPECT_FALSE(marker->instructionAddress);
}

}  // namespace
}  // namespace outlayer

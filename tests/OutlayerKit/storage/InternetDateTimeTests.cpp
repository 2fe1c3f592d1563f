#include "OutlayerKit/storage/InternetDateTime.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using namespace std::chrono;
using Time = InternetDateTime::Time;

Time at(nanoseconds sinceEpoch) { return Time(duration_cast<system_clock::duration>(sinceEpoch)); }

TEST(InternetDateTime, WholeSecondFormCutsTheFractionTowardThePast) {
    const std::vector<std::pair<Time, std::string>> cases = {
        {at(0ns), "1970-01-01T00:00:00Z"},
        {at(1714557600s + 999999999ns), "2024-05-01T10:00:00Z"},
        {at(951782400s), "2000-02-29T00:00:00Z"},
        {at(-1ns), "1969-12-31T23:59:59Z"},
        {at(7258118399s), "2199-12-31T23:59:59Z"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(InternetDateTime::format(time), text);
        EXPECT_EQ(InternetDateTime::parse(text), floor<seconds>(time));
    }
}

TEST(InternetDateTime, PreciseFormKeepsTheInstant) {
    for (const Time time : {at(1714557600123456789ns), at(-1ns), at(0ns), at(1714557600s)}) {
        const std::string text = InternetDateTime::formatPrecise(time);
        EXPECT_EQ(text.size(), 30u) << text;
        EXPECT_EQ(InternetDateTime::parsePrecise(text), time) << text;
    }
    EXPECT_EQ(InternetDateTime::formatPrecise(at(1714557600000000042ns)), "2024-05-01T10:00:00.000000042Z");
}

TEST(InternetDateTime, ParsingAcceptsOnlyItsOwnForm) {
    for (const char* text : {"2024-05-01T10:00:00.5Z", "2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00",
                             "2024-05-01 10:00:00Z", "2024-05-01t10:00:00z", "2024-02-30T10:00:00Z",
                             "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-05-01T24:00:00Z",
                             "2024-05-01T10:60:00Z", "2024-05-01T10:00:60Z", "+024-05-01T10:00:00Z",
                             "2024-5-01T10:00:00Z", "1714557600", "", "2024-05-01T10:00:00Z "}) {
        EXPECT_EQ(InternetDateTime::parse(text), std::nullopt) << text;
    }
    EXPECT_EQ(InternetDateTime::parsePrecise("2024-05-01T10:00:00Z"), std::nullopt);
    EXPECT_EQ(InternetDateTime::parsePrecise("2024-05-01T10:00:00.12345678Z"), std::nullopt);
    EXPECT_EQ(InternetDateTime::parsePrecise("2024-05-01T10:00:00.12345678xZ"), std::nullopt);
    // Outside what the clock can hold.
    EXPECT_EQ(InternetDateTime::parse("9999-12-31T23:59:59Z").has_value(), false);
}

}  // namespace
}  // namespace outlayer

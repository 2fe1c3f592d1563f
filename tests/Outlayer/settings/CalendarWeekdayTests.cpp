/*
 * Tests the weekday helpers. Stored day numbers run 1 to 7 from Sunday and Qt's run from Monday,
 * and the helpers convert both ways. A week laid out from a given first day wraps round after 7.
 * en_GB weeks begin on Monday and en_US weeks on Sunday. The English very short names are single
 * initials.
 */
#include "Outlayer/settings/CalendarWeekday.h"

#include "QtPrinting.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <array>

namespace outlayer {
namespace {

TEST(CalendarWeekdayTest, StoredNumbersCountFromSundayAndQtsFromMonday) {
    struct Case {
        Qt::DayOfWeek qt;
        int stored;
    };
    // Qt numbers Monday as 1 and Sunday as 7, so each stored number is one more than Qt's, except
    // Sunday: Qt::Wednesday (3) stores as 4, and Qt::Sunday (7) wraps to 1.
    for (const Case& c : {Case{Qt::Sunday, 1}, Case{Qt::Monday, 2}, Case{Qt::Wednesday, 4}, Case{Qt::Saturday, 7}}) {
        EXPECT_EQ(CalendarWeekday::fromQt(c.qt), c.stored);
        EXPECT_EQ(CalendarWeekday::toQt(c.stored), c.qt);
    }
    // Each stored number must survive a trip through Qt and back, including Sunday, which sits at
    // opposite ends of the two numberings.
    for (int day = 1; day <= 7; ++day) {
        EXPECT_EQ(CalendarWeekday::fromQt(CalendarWeekday::toQt(day)), day);
    }
}

TEST(CalendarWeekdayTest, TheWeekRunsFromTheLocalesFirstDay) {
    EXPECT_EQ(CalendarWeekday::weekdayOrder(1), (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(CalendarWeekday::weekdayOrder(2), (std::array<int, 7>{2, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(CalendarWeekday::weekdayOrder(7), (std::array<int, 7>{7, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(CalendarWeekday::firstWeekday(QLocale(QStringLiteral("en_GB"))), 2);
    EXPECT_EQ(CalendarWeekday::firstWeekday(QLocale(QStringLiteral("en_US"))), 1);
}

TEST(CalendarWeekdayTest, VeryShortSymbolsAreTheInitialsInEnglish) {
    const QLocale english(QStringLiteral("en_US"));
    EXPECT_EQ(CalendarWeekday::veryShortSymbol(english, 1), QStringLiteral("S"));
    EXPECT_EQ(CalendarWeekday::veryShortSymbol(english, 2), QStringLiteral("M"));
    // Day 5 is Thursday and shares its initial with Tuesday, so the symbol alone does not tell the
    // day.
    EXPECT_EQ(CalendarWeekday::veryShortSymbol(english, 5), QStringLiteral("T"));
    EXPECT_EQ(CalendarWeekday::veryShortSymbol(english, 6), QStringLiteral("F"));
}

}  // namespace
}  // namespace outlayer

/*
 * Converts between Qt's Monday 1 to Sunday 7 weekdays and a Sunday 1 to Saturday 7 numbering, and
 * derives a locale's first weekday and the week's day order from it.
 */
#include "Outlayer/settings/CalendarWeekday.h"

#include <QLocale>

namespace outlayer::CalendarWeekday {

int fromQt(Qt::DayOfWeek day) noexcept {
    // Qt Sunday (7) becomes 7 % 7 + 1 = 1, and Monday (1) becomes 2.
    return static_cast<int>(day) % 7 + 1;
}

Qt::DayOfWeek toQt(int weekday) noexcept {
    const int sundayBased = ((weekday - 1) % 7 + 7) % 7;  // 0 Sunday … 6 Saturday
    return static_cast<Qt::DayOfWeek>(sundayBased == 0 ? 7 : sundayBased);
}

int firstWeekday(const QLocale& locale) {
    return fromQt(locale.firstDayOfWeek());
}

std::array<int, 7> weekdayOrder(int firstWeekday) noexcept {
    std::array<int, 7> order{};
    for (int i = 0; i < 7; ++i) {
        // With firstWeekday 2, i = 6 gives (6 + 1) % 7 + 1 = 1, so the order is 2, 3, 4, 5, 6, 7,
        // 1.
        order[static_cast<std::size_t>(i)] = ((i + firstWeekday - 1) % 7 + 7) % 7 + 1;
    }
    return order;
}

QString veryShortSymbol(const QLocale& locale, int weekday) {
    return locale.standaloneDayName(toQt(weekday), QLocale::NarrowFormat);
}

}  // namespace outlayer::CalendarWeekday

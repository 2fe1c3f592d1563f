#pragma once

#include <QString>
#include <Qt>

#include <array>

class QLocale;

// Weekday numbers as the schedules store them (1 Sunday … 7 Saturday) against Qt's (1 Monday …
// 7 Sunday). Every conversion between the two goes through here.
namespace outlayer::CalendarWeekday {

int fromQt(Qt::DayOfWeek day) noexcept;
// A number outside 1…7 is taken modulo 7, so it still names a day.
Qt::DayOfWeek toQt(int weekday) noexcept;

// The locale's first day of the week, as a stored weekday number.
int firstWeekday(const QLocale& locale);

// The seven weekday numbers starting at `firstWeekday`: element i is ((i + first − 1) mod 7) + 1.
std::array<int, 7> weekdayOrder(int firstWeekday) noexcept;

// The locale's shortest stand-alone name of the weekday ("M" for Monday in English).
QString veryShortSymbol(const QLocale& locale, int weekday);

}  // namespace outlayer::CalendarWeekday

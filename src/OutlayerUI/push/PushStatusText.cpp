/*
 * Builds the settings window's live-update lines: a sentence for each registration state, and the
 * age of the last push as ICU's relative phrase. When ICU cannot produce that phrase,
 * Formatters::age is used instead. The two-argument lastPushText only supplies ICU's default zone
 * and locale to the full one.
 */
#include "OutlayerUI/push/PushStatusText.h"

#include "OutlayerKit/money/Formatters.h"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <utility>

namespace outlayer::PushStatusText {
namespace {

using namespace std::chrono_literals;

UDate icuDate(TimePoint time) {
    // ICU's UDate counts milliseconds since the Unix epoch, which is the epoch of system_clock, so
    // the whole-millisecond count converts directly.
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// "3 hours ago" in the largest calendar unit of which at least one whole has passed; none when ICU
// cannot build the calendar or the formatter.
std::optional<std::string> relativePhrase(TimePoint past, TimePoint now, const icu::TimeZone& timeZone,
                                          const icu::Locale& locale) {
    // ICU calls return at once when status already holds a failure, so the single check covers
    // either construction failing. An error from setTime surfaces through the first
    // fieldDifference.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(timeZone, locale, status));
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    calendar->setTime(icuDate(past), status);
    constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 6> units = {{
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
        {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
        {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
        {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    }};
    // Each difference moves the calendar on by the whole units counted, so the next unit counts the rest.
    for (const auto& [field, unit] : units) {
        // Example: past 10:00 and now 13:30 on the same day give 0 years, months, weeks and days,
        // then 3 hours, so the phrase is "3 hours ago".
        const int32_t count = calendar->fieldDifference(icuDate(now), field, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        // Minutes always produce a phrase, even for a count of zero, so the loop returns before
        // its end whenever ICU succeeds.
        if (count > 0 || unit == UDAT_REL_UNIT_MINUTE) {
            icu::UnicodeString phrase;
            // The count is negated because ICU words a negative offset as the past ("3 hours ago")
            // rather than the future.
            formatter.formatNumeric(-static_cast<double>(count), unit, phrase, status);
            if (U_FAILURE(status)) {
                return std::nullopt;
            }
            std::string text;
            phrase.toUTF8String(text);
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string text(const PushRegistrationState& state) {
    switch (state.stateCase()) {
    case PushRegistrationState::Case::notRegistered:
        return "Off — Outlayer updates when you open it.";
    case PushRegistrationState::Case::pending:
        return "Setting up…";
    case PushRegistrationState::Case::registered:
        return "Registered with the push service.";
    case PushRegistrationState::Case::conflict:
        return "This computer is registered to a different Outlayer account. Clear it below, or from that account "
               "in the web app.";
    case PushRegistrationState::Case::failed:
        break;
    }
    // A failed state shows its own message unchanged; every other case returns from inside the
    // switch.
    return state.message();
}

std::optional<std::string> lastPushText(std::optional<TimePoint> lastPush, TimePoint now,
                                        const icu::TimeZone& timeZone, const icu::Locale& locale) {
    if (!lastPush) {
        return std::nullopt;
    }
    // A last push later than now gives a negative gap, which is also under a minute and lands
    // here.
    if (now - *lastPush < 60s) {
        return "Last update received just now.";
    }
    // Without ICU's data the short age still says how long ago it was.
    const std::string phrase =
        relativePhrase(*lastPush, now, timeZone, locale).value_or(Formatters::age(lastPush, now));
    return "Last update received " + phrase + ".";
}

std::optional<std::string> lastPushText(std::optional<TimePoint> lastPush, TimePoint now) {
    // The zone is created for this call and freed by the unique_ptr when the call returns.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return lastPushText(lastPush, now, *zone, icu::Locale::getDefault());
}

}  // namespace outlayer::PushStatusText

/*
 * Tests the row that edits one refresh schedule slot. A BoundSlot hands the row a getter and a
 * setter over a slot the test owns and counts each write, so a test can check both what the row
 * shows and what it stores. DefaultLocale switches QLocale's default for one scope, and that
 * default sets the order and captions of the weekday toggles. The tests cover locale order,
 * switching every day off, the time picker, a slot with an impossible hour, the remove and add
 * buttons, and the contrast of toggle fills under each palette.
 */
#include "Outlayer/settings/ScheduleSlotRow.h"
#include "OutlayerKit/refresh/RefreshScheduleSlot.h"

#include "QtPrinting.h"
#include "WidgetRendering.h"

#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/NamedColors.h"
#include "Outlayer/widgets/ToggleLook.h"

#include <QLocale>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace outlayer {
namespace {

// A slot held by the test, bound to a row, and the writes the row made.
struct BoundSlot {
    RefreshScheduleSlot slot;
    int writes = 0;

    // The getter returns the held slot on each call, and the setter replaces it whole and counts
    // the write. Both capture this, so the BoundSlot must outlive the row bound to it.
    ScheduleSlotRow::Binding binding() {
        return {[this] { return slot; },
                [this](const RefreshScheduleSlot& written) {
                    slot = written;
                    ++writes;
                }};
    }
};

// Swaps the process-wide default locale for its lifetime, so one case's locale cannot leak into
// the next case or test.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // Member initialisers run before the constructor body, so this captures the default from
    // before the switch, and the destructor restores it.
    QLocale saved_ = QLocale();
};

// Reads each toggle's caption by position 0 to 6, in the row's display order, not by stored
// weekday number.
std::array<QString, 7> captions(const ScheduleSlotRow& row) {
    std::array<QString, 7> texts;
    for (int i = 0; i < 7; ++i) {
        texts[static_cast<std::size_t>(i)] = row.weekdayToggle(i)->text();
    }
    return texts;
}

TEST(ScheduleSlotRowTest, BritishWeeksStartOnMondayAmericanOnSundayAndTheStoredDaysStay) {
    struct Case {
        const char* locale;
        std::array<int, 7> order;
        std::array<QString, 7> captions;
    };
    const std::array<Case, 2> cases = {{
        {"en_GB", {2, 3, 4, 5, 6, 7, 1}, {"M", "T", "W", "T", "F", "S", "S"}},
        {"en_US", {1, 2, 3, 4, 5, 6, 7}, {"S", "M", "T", "W", "T", "F", "S"}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const DefaultLocale locale(c.locale);
        // In the en_GB order the stored days 2 and 7 sit at positions 0 and 5, and in the en_US
        // order they sit at positions 1 and 6.
        BoundSlot bound{RefreshScheduleSlot({2, 7}, 9, 0)};  // Monday and Saturday
        ScheduleSlotRow row(bound.binding(), [] {}, {});
        EXPECT_EQ(row.weekdayOrder(), c.order);
        EXPECT_EQ(captions(row), c.captions);
        for (int i = 0; i < 7; ++i) {
            const int weekday = c.order[static_cast<std::size_t>(i)];
            EXPECT_EQ(row.weekdayToggle(i)->isChecked(), weekday == 2 || weekday == 7) << i;
        }
        // Switching on the first toggle stores that day's number, whatever the order.
        row.weekdayToggle(0)->setChecked(true);
        // In en_GB the first toggle is day 2, which is already set, so the set stays {2, 7}. In
        // en_US it is day 1, giving {1, 2, 7}.
        EXPECT_EQ(bound.slot.weekdays, (std::set<int>{2, 7, c.order[0]}));
    }
}

TEST(ScheduleSlotRowTest, EveryWeekdayCanBeSwitchedOffLeavingAnEmptySet) {
    BoundSlot bound{RefreshScheduleSlot::defaultSlot()};
    ScheduleSlotRow row(bound.binding(), [] {}, {});
    for (int i = 0; i < 7; ++i) {
        row.weekdayToggle(i)->setChecked(false);
    }
    // The row lets the weekday set become empty, and the weekday writes leave the hour from the
    // default slot untouched.
    EXPECT_TRUE(bound.slot.weekdays.empty());
    EXPECT_EQ(bound.slot.hour, 9);
    // refresh rereads the slot through the binding, and the toggles must still all show off rather
    // than be refilled.
    row.refresh();
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(row.weekdayToggle(i)->isChecked());
    }
}

TEST(ScheduleSlotRowTest, PickingATimeStoresHourAndMinuteAndKeepsTheWeekdays) {
    BoundSlot bound{RefreshScheduleSlot::defaultSlot()};
    ScheduleSlotRow row(bound.binding(), [] {}, {});
    EXPECT_EQ(row.timePicker()->time(), QTime(9, 0));
    EXPECT_EQ(bound.writes, 0);  // showing the slot writes nothing
    // The seconds in 17:45:30 are dropped: only hour 17 and minute 45 are expected in the slot.
    row.timePicker()->setTime(QTime(17, 45, 30));
    EXPECT_EQ(bound.slot.hour, 17);
    EXPECT_EQ(bound.slot.minute, 45);
    EXPECT_EQ(bound.slot.weekdays, RefreshScheduleSlot::defaultSlot().weekdays);
}

TEST(ScheduleSlotRowTest, ASlotWhoseTimeCannotExistShowsWithoutBeingRewritten) {
    BoundSlot bound;
    bound.slot.weekdays = {2};
    bound.slot.hour = 31;  // assigned directly: not normalised
    ScheduleSlotRow row(bound.binding(), [] {}, {});
    // The picker must still show a valid time for hour 31, yet showing it must not write back, so
    // writes stays 0 and the stored 31 is kept.
    EXPECT_TRUE(row.timePicker()->time().isValid());
    EXPECT_EQ(bound.writes, 0);
    EXPECT_EQ(bound.slot.hour, 31);
}

TEST(ScheduleSlotRowTest, RemoveAndAddRunTheirActionsAndARowWithoutAddKeepsItsPlace) {
    BoundSlot first{RefreshScheduleSlot::defaultSlot()};
    BoundSlot second{RefreshScheduleSlot::defaultSlot()};
    int removed = 0;
    int added = 0;
    ScheduleSlotRow withAdd(first.binding(), [&removed] { ++removed; }, [&added] { ++added; });
    // Passing an empty add action is what hides this row's add button.
    ScheduleSlotRow withoutAdd(second.binding(), [] {}, {});
    for (ScheduleSlotRow* row : {&withAdd, &withoutAdd}) {
        row->resize(420, 30);
        row->show();
    }
    EXPECT_TRUE(withAdd.addButton()->isVisible());
    EXPECT_FALSE(withoutAdd.addButton()->isVisible());
    // The hidden add button must not shift the remove button: at the same size, both rows place it
    // at the same geometry.
    EXPECT_EQ(withAdd.removeButton()->geometry(), withoutAdd.removeButton()->geometry());
    EXPECT_EQ(withAdd.removeButton()->accessibleName(), QStringLiteral("Remove this schedule"));
    EXPECT_EQ(withAdd.addButton()->accessibleName(), QStringLiteral("Add another schedule"));
    withAdd.removeButton()->click();
    withAdd.addButton()->click();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(added, 1);
}

TEST(ScheduleSlotRowTest, OnAndOffWeekdaysStandClearlyApartInLightAndDark) {
    // Each named palette renders the same row with toggle 0 on and toggle 1 off, so the two states
    // can be compared on one image.
    for (const auto& [name, palette] : testing::twoStatePalettes()) {
        SCOPED_TRACE(name);
        BoundSlot bound{RefreshScheduleSlot::defaultSlot()};
        ScheduleSlotRow row(bound.binding(), [] {}, [] {});
        row.setPalette(palette);
        row.resize(420, 30);
        row.show();
        row.weekdayToggle(0)->setChecked(true);
        row.weekdayToggle(1)->setChecked(false);
        const QImage image = testing::renderAsIs(row);
        testing::keepPng(image, QStringLiteral("ScheduleSlotRow-") + QString::fromLatin1(name));
        // The fill beside the day's letter, in each state.
        const auto fill = [&](int position) {
            const QRect toggle = row.weekdayToggle(position)->geometry();
            // Samples 4 pixels in from the toggle's left edge at its vertical centre, so the fill
            // is read instead of the letter's glyph.
            return testing::pixelAt(image, QPointF(toggle.left() + 4, toggle.center().y()));
        };
        // A ratio of at least 3.0 between the on and off fills is the bar this test sets for
        // telling the states apart.
        EXPECT_GE(NamedColors::contrastRatio(fill(0), fill(1)), 3.0)
            << fill(0).name().toStdString() << " against " << fill(1).name().toStdString();
        // The letters stay readable on either fill.
        for (const int position : {0, 1}) {
            const QToolButton& toggle = *row.weekdayToggle(position);
            // An on toggle is checked with the on mark colour and an off toggle with the primary
            // foreground, each against its own fill.
            const QColor letter = toggle.isChecked() ? ToggleLook::onMark(palette) : foregroundColor(Foreground::primary, palette);
            EXPECT_GE(NamedColors::contrastRatio(letter, fill(position)), 3.0) << position;
        }
    }
}

}  // namespace
}  // namespace outlayer

/*
 * Builds an editable row for a refresh slot stored elsewhere: every read and write goes through
 * the Binding's two functions. The constructor lays out seven WeekdayToggle buttons, the time
 * editor and the symbol buttons, then relabelWeekdays derives order_ from the locale's first
 * weekday and calls refresh, which copies the bound slot into the widgets with their signals
 * blocked. User edits arrive in weekdayToggled and timePicked, which read the slot, change one
 * part and write the whole slot back. Locale and palette change events relabel or recolour the row
 * in place.
 */
#include "Outlayer/settings/ScheduleSlotRow.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/settings/CalendarWeekday.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/SystemSymbols.h"
#include "Outlayer/widgets/ToggleLook.h"
#include "OutlayerKit/refresh/RefreshScheduleSlot.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>

#include <utility>

namespace outlayer {
namespace {

constexpr int symbolSize = 16;
constexpr int toggleSize = 22;
constexpr double toggleRadius = 6;

// The tool tip and the accessible name share one text, so pointer users and assistive technology
// get the same help.
QToolButton* symbolButton(const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(symbolSize, symbolSize));
    PlainText::setToolTip(*button, help);
    button->setAccessibleName(help);
    return button;
}

// The row's palette, not the button's: a palette change reaches the row before its children.
void setSymbol(QToolButton& button, std::string_view symbol, const QPalette& palette) {
    button.setIcon(SystemSymbols::icon(symbol, foregroundColor(Foreground::secondary, palette),
                                       foregroundColor(Foreground::tertiary, palette)));
}

// A weekday toggle whose two states differ clearly in any palette: the desktop style draws an on
// and an off tool button in nearly the same grey where the palette is dark.
class WeekdayToggle final : public QToolButton {
public:
    explicit WeekdayToggle(QWidget* parent) : QToolButton(parent) {
        setCheckable(true);
        setFixedSize(toggleSize, toggleSize);
        // Painted again as the pointer comes and goes.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Paints without the style: a filled rounded box when on; when off, an outlined box whose edge
    // turns to the highlight colour under the pointer. A focused toggle gets a second, 2-pixel
    // inner outline, and a disabled one is drawn at half opacity.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            painter.setOpacity(0.5);
        }
        const QPalette& colors = palette();
        // Insetting by half a pixel centres the 1-pixel pen on whole pixels, so the edge is not
        // smeared across two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ToggleLook::onFill(colors));
        } else {
            painter.setPen(QPen(underMouse() ? colors.color(QPalette::Highlight) : ToggleLook::offEdge(colors), 1));
            painter.setBrush(ToggleLook::offFill(colors));
        }
        painter.drawRoundedRect(box, toggleRadius, toggleRadius);
        if (hasFocus()) {
            painter.setPen(QPen(colors.color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), toggleRadius - 1, toggleRadius - 1);
        }
        painter.setPen(isChecked() ? ToggleLook::onMark(colors) : foregroundColor(Foreground::primary, colors));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// The locale's short time without seconds: the picker edits hours and minutes only.
QString hourMinuteFormat(const QLocale& locale) {
    // Removes the seconds and one separator before them: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss
    // AP" becomes "h:mm AP". The expression is static, so it is built once.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    return locale.timeFormat(QLocale::ShortFormat).remove(seconds);
}

}  // namespace

ScheduleSlotRow::ScheduleSlotRow(Binding slot, std::function<void()> onRemove, std::function<void()> onAdd,
                                 QWidget* parent)
    : QWidget(parent), slot_(std::move(slot)), time_(new QTimeEdit(this)),
      remove_(symbolButton(QStringLiteral("Remove this schedule"), this)),
      add_(symbolButton(QStringLiteral("Add another schedule"), this)) {
    assertMainThread();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Each toggle captures its position, not a weekday: order_ can change with the locale while
    // the connections stay as they are.
    for (std::size_t position = 0; position < toggles_.size(); ++position) {
        auto* toggle = new WeekdayToggle(this);
        connect(toggle, &QToolButton::toggled, this,
                [this, position](bool on) { weekdayToggled(static_cast<int>(position), on); });
        toggles_[position] = toggle;
        layout->addWidget(toggle);
    }
    layout->addStretch(1);
    time_->setDisplayFormat(hourMinuteFormat(QLocale()));
    time_->setAccessibleName(QStringLiteral("Time"));
    layout->addWidget(time_);
    layout->addWidget(remove_);
    layout->addWidget(add_);
    // A row without the add button keeps its place.
    QSizePolicy keepPlace = add_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    add_->setSizePolicy(keepPlace);
    // An empty onAdd converts to false, so the button is hidden and its click is never connected.
    add_->setVisible(static_cast<bool>(onAdd));

    // Each callback is moved into its lambda, which lives as long as the connection.
    connect(remove_, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    if (onAdd) {
        connect(add_, &QToolButton::clicked, this, [onAdd = std::move(onAdd)] { onAdd(); });
    }
    connect(time_, &QTimeEdit::timeChanged, this, &ScheduleSlotRow::timePicked);
    // Has to run once the toggles exist: until then order_ is all zeros, and its refresh call
    // shows the bound slot for the first time.
    relabelWeekdays();
    recolorSymbols();
}

void ScheduleSlotRow::recolorSymbols() {
    setSymbol(*remove_, "minus.circle.fill", palette());
    setSymbol(*add_, "plus.circle.fill", palette());
}

void ScheduleSlotRow::relabelWeekdays() {
    const QLocale locale;
    order_ = CalendarWeekday::weekdayOrder(CalendarWeekday::firstWeekday(locale));
    for (std::size_t position = 0; position < toggles_.size(); ++position) {
        const int weekday = order_[position];
        toggles_[position]->setText(CalendarWeekday::veryShortSymbol(locale, weekday));
        toggles_[position]->setAccessibleName(locale.standaloneDayName(CalendarWeekday::toQt(weekday)));
    }
    refresh();
}

void ScheduleSlotRow::refresh() {
    // The slot is read through the binding every time; the row caches nothing of it.
    const RefreshScheduleSlot slot = slot_.read();
    for (std::size_t position = 0; position < toggles_.size(); ++position) {
        // Blocking signals keeps setChecked from reaching weekdayToggled, which would write the
        // slot back while it is only being shown.
        const QSignalBlocker quiet(toggles_[position]);
        toggles_[position]->setChecked(slot.weekdays.contains(order_[position]));
    }
    // QTime(hour, minute) is invalid for numbers out of range, for example hour 25.
    const QTime time(slot.hour, slot.minute);
    const QSignalBlocker quiet(time_);
    // A slot whose time does not exist shows the current time, and is not rewritten by showing it.
    time_->setTime(time.isValid() ? time : QTime::currentTime());
}

void ScheduleSlotRow::weekdayToggled(int position, bool on) {
    RefreshScheduleSlot slot = slot_.read();
    // Maps the position to a stored weekday: with a Monday-first week, first is 2, so position 0
    // is ((0 + 2 − 1) mod 7) + 1 = 2.
    const int weekday = order_.at(static_cast<std::size_t>(position));
    if (on) {
        slot.weekdays.insert(weekday);
    } else {
        slot.weekdays.erase(weekday);
    }
    // The rest of the slot, its time included, is written back exactly as it was read.
    slot_.write(slot);
}

void ScheduleSlotRow::timePicked() {
    RefreshScheduleSlot slot = slot_.read();
    const QTime picked = time_->time();
    // The picker shows no seconds, and only the hour and minute go into the slot.
    slot.hour = picked.hour();
    slot.minute = picked.minute();
    slot_.write(slot);
}

void ScheduleSlotRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new locale can start the week on another day, so the format and the toggles are rebuilt;
    // relabelWeekdays also re-checks the toggles against the new order.
    if (event->type() == QEvent::LocaleChange) {
        time_->setDisplayFormat(hourMinuteFormat(QLocale()));
        relabelWeekdays();
    } else if (event->type() == QEvent::PaletteChange) {
        // The symbol icons are drawn with fixed colours taken from the palette, so they must be
        // made again.
        recolorSymbols();
    }
}

}  // namespace outlayer

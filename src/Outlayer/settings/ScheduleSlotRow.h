#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QTimeEdit;
class QToolButton;

namespace outlayer {

struct RefreshScheduleSlot;

// One weekly refresh slot, edited in place: seven weekday toggles in the locale's week order, the
// time, a remove button and, where the form asks for it, an add button. It keeps no slot of its own:
// it reads and writes the one its binding names.
class ScheduleSlotRow final : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::function<RefreshScheduleSlot()> read;
        std::function<void(const RefreshScheduleSlot&)> write;
    };

    // Without `onAdd` the add button's place stays empty, so the rows line up.
    ScheduleSlotRow(Binding slot, std::function<void()> onRemove, std::function<void()> onAdd,
                    QWidget* parent = nullptr);

    // Shows the bound slot again.
    void refresh();

    // The weekday numbers of the toggles, left to right.
    const std::array<int, 7>& weekdayOrder() const noexcept { return order_; }
    QToolButton* weekdayToggle(int position) const { return toggles_.at(static_cast<std::size_t>(position)); }
    QTimeEdit* timePicker() const noexcept { return time_; }
    QToolButton* removeButton() const noexcept { return remove_; }
    QToolButton* addButton() const noexcept { return add_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void relabelWeekdays();
    void recolorSymbols();
    void weekdayToggled(int position, bool on);
    void timePicked();

    Binding slot_;
    std::array<int, 7> order_{};
    std::array<QToolButton*, 7> toggles_{};
    QTimeEdit* time_;
    QToolButton* remove_;
    QToolButton* add_;
};

}  // namespace outlayer

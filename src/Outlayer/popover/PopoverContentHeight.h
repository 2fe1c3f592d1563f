#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace outlayer {

// The height a page wants the popover to take, as its views report it, and the rule that turns the
// last report into the popover's height.
struct PopoverContentHeight {
    // A length in layout units; none when nothing reports.
    using Value = std::optional<double>;

    static constexpr double width = 440;
    static constexpr double floor = 420;
    // Kept free between the popover and the edge of the screen's free area.
    static constexpr double screenMargin = 48;
    static constexpr double capWithoutScreen = 760;

    static Value defaultValue() { return std::nullopt; }
    // A present report replaces what was gathered; an absent one leaves it. The last present wins.
    static void reduce(Value& value, const Value& next);

    // The tallest the popover may be: the visible height of the main screen less the margin, never
    // below the floor (a short or unusable screen); without a main screen, a fixed cap.
    static double contentCap(std::optional<double> visibleScreenHeight);
    // The floor without a report (the screen is not looked at); else the report, at least the floor
    // and at most the cap.
    static double popoverHeight(Value contentHeight, std::optional<double> visibleScreenHeight);
    // The visible height of the application's main screen; none without one.
    static std::optional<double> mainScreenVisibleHeight();
};

// Reports the height of one view to the popover: `extra` plus the view's height for its width (its
// size hint, never the height a scroll area stretched it to) while active, nothing while inactive.
// The report follows the view's layout and size; the popover's root takes the reports of the page
// on screen. Owned by the view.
class ContentHeightReport final : public QObject {
    Q_OBJECT

public:
    ContentHeightReport(QWidget& view, bool active, double extra);

    void setActive(bool active);
    void setExtra(double extra);
    bool isActive() const { return active_; }

    PopoverContentHeight::Value value() const;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QPointer<QWidget> view_;
    bool active_;
    double extra_;
    PopoverContentHeight::Value reported_;
};

// Makes `view` report its height to the popover (see ContentHeightReport).
ContentHeightReport* reportPopoverContentHeight(QWidget& view, bool active = true, double extra = 0);

}  // namespace outlayer

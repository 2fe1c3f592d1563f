#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace outlayer {

class StyledLabel;

// Two one-line texts side by side, as the strips under a donut show a name and its state. When the
// row is too narrow for both, the one that needs less keeps its whole width as long as it needs no
// more than half the room, and the other is cut at its end; neither is squeezed to a bare ellipsis
// while the other still shows in full.
class SharedLine final : public QObject {
    Q_OBJECT

public:
    struct Widths {
        double first = 0;
        double second = 0;
        friend bool operator==(const Widths&, const Widths&) = default;
    };

    // How `available` is shared between texts that want `first` and `second`.
    static Widths share(double available, double first, double second) noexcept;

    // Keeps `first` and `second`, which lie in `line`'s row after `reserved` units of other widgets
    // and spacing, to that share whenever the line changes size. Owned by the line, so it never
    // outlives it.
    static SharedLine* attach(QWidget& line, StyledLabel& first, StyledLabel& second, int reserved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SharedLine(QWidget& line, StyledLabel& first, StyledLabel& second, int reserved);
    void apply();

    QWidget& line_;
    QPointer<StyledLabel> first_;
    QPointer<StyledLabel> second_;
    int reserved_;
};

}  // namespace outlayer

#include "Outlayer/widgets/SharedLine.h"

#include "Outlayer/widgets/StyledLabel.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>
#include <cmath>

namespace outlayer {

SharedLine::Widths SharedLine::share(double available, double first, double second) noexcept {
    available = std::max(0.0, available);
    if (first + second <= available) {
        return {first, second};
    }
    // The text that needs less is served first, with up to half the room; the other has the rest.
    const double half = available / 2;
    if (first <= second) {
        const double kept = std::min(first, half);
        return {kept, std::min(second, available - kept)};
    }
    const double kept = std::min(second, half);
    return {std::min(first, available - kept), kept};
}

SharedLine* SharedLine::attach(QWidget& line, StyledLabel& first, StyledLabel& second, int reserved) {
    return new SharedLine(line, first, second, reserved);
}

SharedLine::SharedLine(QWidget& line, StyledLabel& first, StyledLabel& second, int reserved)
    : QObject(&line), line_(line), first_(&first), second_(&second), reserved_(reserved) {
    line.installEventFilter(this);
    apply();
}

bool SharedLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &line_ && event->type() == QEvent::Resize) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void SharedLine::apply() {
    StyledLabel* first = first_.data();
    StyledLabel* second = second_.data();
    if (first == nullptr || second == nullptr) {
        return;
    }
    const QMargins margins = line_.layout() != nullptr ? line_.layout()->contentsMargins() : QMargins();
    const double available = line_.width() - margins.left() - margins.right() - reserved_;
    const Widths widths = share(available, first->sizeHint().width(), second->sizeHint().width());
    // Whole units, rounded down, so the two never add up to more than the room; the first is held to
    // its share so that the layout cannot squeeze it further.
    const int firstWidth = static_cast<int>(std::floor(widths.first));
    first->setMinimumWidth(firstWidth);
    first->setMaximumWidth(firstWidth);
    second->setMaximumWidth(static_cast<int>(std::floor(widths.second)));
}

}  // namespace outlayer

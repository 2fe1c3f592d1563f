/*
 * Lays out a currency section header as a fixed 14-wide rule, a monospaced caption title and a
 * second rule that stretches to the right edge. Both rules are one-unit lines in the primary
 * foreground colour, faded.
 */
#include "Outlayer/popover/ServiceGroupHeader.h"

#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/StyledLabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace outlayer {
namespace {

// A one-unit rule in the primary colour at 0.45 opacity.
class Rule final : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        QColor color = foregroundColor(Foreground::primary, palette());
        // Multiplies rather than replaces the alpha, so a colour that is already translucent fades
        // further.
        color.setAlphaF(color.alphaF() * 0.45F);
        painter.fillRect(rect(), color);
    }
};

}  // namespace

ServiceGroupHeader::ServiceGroupHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 0);
    line->setSpacing(6);
    auto* lead = new Rule(this);
    // Only the lead rule has a fixed width; the trailing rule takes stretch 1 and fills the rest.
    lead->setFixedWidth(14);
    line->addWidget(lead, 0, Qt::AlignVCenter);
    title_ = new StyledLabel(title, FontRole::caption2, std::nullopt, NamedColor::secondary, StyledLabel::Lines::oneLine, this);
    title_->useMonospacedDesign();
    line->addWidget(title_);
    line->addWidget(new Rule(this), 1, Qt::AlignVCenter);
    // The accessible name carries the title, and the service list reads it back to match headers
    // by title.
    setAccessibleName(title);
}

}  // namespace outlayer

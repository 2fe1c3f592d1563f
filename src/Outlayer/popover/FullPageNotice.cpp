/*
 * Builds the shared full-page notice from the given slots and lays it out as one column. The
 * column holds a symbol, a wrapped headline and a wrapped body, both centred, and a button that
 * calls the stored settings action. Equal stretches above and below keep the group centred
 * vertically.
 */
#include "Outlayer/popover/FullPageNotice.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/ProminentButton.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace outlayer {

FullPageNotice::FullPageNotice(const Slots& content, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), openSettings_(std::move(openSettings)) {
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->setContentsMargins(24, 24, 24, 24);

    symbol_ = new SymbolView(content.symbol, NamedColor::secondary, 32, this);
    title_ = new StyledLabel(content.title, FontRole::headline, std::nullopt, Foreground::primary,
                             StyledLabel::Lines::wrap, this);
    title_->setAlignment(Qt::AlignHCenter);
    body_ = new StyledLabel(content.body, FontRole::callout, std::nullopt, NamedColor::secondary,
                            StyledLabel::Lines::wrap, this);
    body_->setAlignment(Qt::AlignHCenter);
    const QString buttonTitle = QStringLiteral("Open Settings");
    // The button's look is chosen once here, and both kinds are held as a QPushButton, so the
    // single clicked connection below serves either.
    button_ = content.prominentButton ? new ProminentButton(buttonTitle, this) : new QPushButton(buttonTitle, this);
    // Keeps the button from making itself a dialog's default button when it takes focus.
    button_->setAutoDefault(false);
    connect(button_, &QPushButton::clicked, this, [this] {
        assertMainThread();
        // An empty action leaves the click without effect.
        if (openSettings_) {
            openSettings_();
        }
    });

    column->addStretch(1);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(body_);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

}  // namespace outlayer

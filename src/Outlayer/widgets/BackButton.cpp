/*
 * A flat back control that draws a chevron and its destination's name and calls its dismiss
 * callback when clicked. Escape is routed through click, so both reach the same clicked handler;
 * sizeHint and paintEvent use the same 11-unit symbol and 3-unit gap.
 */
#include "Outlayer/widgets/BackButton.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/SystemSymbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace outlayer {

BackButton::BackButton(const QString& destination, std::function<void()> dismiss, QWidget* parent)
    : QAbstractButton(parent), destination_(destination), dismiss_(std::move(dismiss)) {
    assertMainThread();
    setFont(FontRoles::font(FontRole::caption, FontWeight::medium));
    setCursor(Qt::PointingHandCursor);
    // No focus, so it takes no Tab stop; the keyboard reaches it only through Escape.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(destination);
    // A window shortcut is live only while the button is visible: a page under the top one keeps quiet.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QAbstractButton::click);
    connect(this, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        // An empty callback makes the click do nothing.
        if (dismiss_) {
            dismiss_();
        }
    });
}

QSize BackButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = kSymbolSize + kSpacing + metrics.horizontalAdvance(destination_);
    // The extra 2 leaves one unit on either side, matching the symbol's start at x = 1; the extra
    // 4 gives vertical room around the text line.
    return QSize(static_cast<int>(std::ceil(width)) + 2, static_cast<int>(std::ceil(metrics.height())) + 4);
}

// Never smaller than its full hint, so a layout does not cut the name.
QSize BackButton::minimumSizeHint() const { return sizeHint(); }

void BackButton::paintEvent(QPaintEvent* /*event*/) {
    assertMainThread();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = foregroundColor(isEnabled() ? Foreground::secondary : Foreground::tertiary, palette());
    const double middle = height() / 2.0;
    SystemSymbols::paint(painter, QRectF(1, middle - kSymbolSize / 2.0, kSymbolSize, kSymbolSize), "chevron.left", color);
    painter.setFont(font());
    painter.setPen(color);
    // The text starts after the symbol and gap and runs to the right edge.
    const QRectF textRect(1 + kSymbolSize + kSpacing, 0, width() - kSymbolSize - kSpacing - 1, height());
    // Drawn as plain text: no markup, no mnemonic.
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, destination_);
}

}  // namespace outlayer

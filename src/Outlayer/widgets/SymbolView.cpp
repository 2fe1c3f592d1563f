/*
 * Paints one symbol through SystemSymbols in a square of the fixed size, centred in the widget.
 * sizeHint asks for that square, and the fixed policy keeps it.
 */
#include "Outlayer/widgets/SymbolView.h"

#include "Outlayer/widgets/SystemSymbols.h"

#include <QPainter>

namespace outlayer {

SymbolView::SymbolView(std::string_view name, NamedColor color, int size, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(std::string_view name, NamedColor color) {
    // An unchanged name and colour skip the repaint.
    if (name == name_ && color == color_) {
        return;
    }
    name_ = name;
    color_ = color;
    update();
}

QSize SymbolView::sizeHint() const { return QSize(size_, size_); }

void SymbolView::paintEvent(QPaintEvent* /*event*/) {
    // No painter is made for an empty name or a clear colour, but the space stays.
    if (name_.empty() || color_ == NamedColor::clear) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    SystemSymbols::paint(painter, square, name_, NamedColors::color(color_, palette()));
}

}  // namespace outlayer

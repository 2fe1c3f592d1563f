/*
 * Draws a plain label itself rather than leaving it to QLabel. The constructor fixes plain text,
 * the font role and the line form, and paintEvent resolves the TextColor against the palette on
 * each paint. The line form decides wrapping, eliding in shownText and the size hints. The
 * monospaced-digits mode, taken only on one line, replaces both the width hint and the drawing
 * with MonospacedDigits. drawnLines repeats the ordinary drawing's layout to report where the
 * glyphs land.
 */
#include "Outlayer/widgets/StyledLabel.h"

#include "Outlayer/widgets/PlainText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace outlayer {

QColor TextColor::resolve(const QPalette& palette) const {
    if (const auto* level = std::get_if<Foreground>(&value_)) {
        return foregroundColor(*level, palette);
    }
    return NamedColors::color(std::get<NamedColor>(value_), palette);
}

StyledLabel::StyledLabel(const QString& text, FontRole role, std::optional<FontWeight> weight, TextColor color,
                         Lines lines, QWidget* parent)
    : QLabel(parent), color_(color), lines_(lines) {
    setTextFormat(Qt::PlainText);
    setFont(FontRoles::font(role, weight));
    setWordWrap(lines == Lines::wrap);
    if (lines == Lines::oneLineTruncated) {
        // Asks for its whole text but may be narrower (down to the ellipsis): the rest is cut.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    setText(text);
}

StyledLabel::StyledLabel(std::string_view utf8, FontRole role, std::optional<FontWeight> weight, TextColor color,
                         Lines lines, QWidget* parent)
    : StyledLabel(PlainText::fromUtf8(utf8), role, weight, color, lines, parent) {}

void StyledLabel::setPlainText(const QString& text) {
    if (text != this->text()) {
        setText(text);
    }
}

void StyledLabel::useMonospacedDesign() {
    QFont fixed = font();
    fixed.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    fixed.setStyleHint(QFont::Monospace);
    setFont(fixed);
}

void StyledLabel::useMonospacedDigits() {
    // Only the oneLine form takes the mode, and on any other form this clears it. The width hint
    // changes with it, hence updateGeometry.
    monospacedDigits_ = lines_ == Lines::oneLine;
    updateGeometry();
    update();
}

void StyledLabel::setColor(TextColor color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

QString StyledLabel::shownText() const {
    if (lines_ != Lines::oneLineTruncated) {
        return text();
    }
    // Elided to the contents width: a text that fits comes back whole, and a longer one ends in an
    // ellipsis.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

std::vector<QRectF> StyledLabel::drawnLines() const {
    const QRect area = contentsRect();
    const QString shown = shownText();
    QTextLayout layout(shown, font());
    QTextOption option(alignment());
    option.setWrapMode(lines_ == Lines::wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font());
    std::vector<QRectF> lines;
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        const QString text = shown.mid(line.textStart(), line.textLength()).trimmed();
        // The tight box is measured from the baseline, so it is placed at the line's left and at
        // its baseline, line.y() plus ascent.
        lines.push_back(metrics.tightBoundingRect(text).translated(line.naturalTextRect().left(),
                                                                   line.y() + line.ascent()));
    }
    layout.endLayout();
    double top = area.top();
    // Lines were stacked from zero, and the leftover height sets the top. For example, an area 40
    // high holding text 16 high and centred moves the top down 12.
    if (alignment() & Qt::AlignVCenter) {
        top += (area.height() - height) / 2;
    } else if (alignment() & Qt::AlignBottom) {
        top += area.height() - height;
    }
    for (QRectF& line : lines) {
        line.translate(area.left(), top);
    }
    return lines;
}

QSize StyledLabel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    if (monospacedDigits_) {
        const QMargins margins = contentsMargins();
        // The width is the digits' advance rounded up plus the side margins, while the height
        // stays QLabel's. For example, an advance of 41.2 with margins 2 and 2 gives 46.
        hint.setWidth(static_cast<int>(std::ceil(MonospacedDigits::advance(font(), text()))) + margins.left() +
                      margins.right());
    }
    return hint;
}

QSize StyledLabel::minimumSizeHint() const {
    // With fixed digits the minimum equals the size hint, so the figure is never squeezed. The
    // truncated form may shrink to the ellipsis alone.
    if (monospacedDigits_) {
        return sizeHint();
    }
    if (lines_ == Lines::oneLineTruncated) {
        return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height());
    }
    return QLabel::minimumSizeHint();
}

void StyledLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(color_.resolve(palette()));
    if (monospacedDigits_) {
        const QRect area = contentsRect();
        const QFontMetricsF metrics(font());
        const double width = MonospacedDigits::advance(font(), text());
        double x = area.left();
        if (alignment() & Qt::AlignRight) {
            // QRect::right() is the last pixel column, so adding 1 gives the far edge. For
            // example, an area from 0 that is 100 wide and a figure 40 wide give x = 60.
            x = area.right() + 1 - width;
        } else if (alignment() & Qt::AlignHCenter) {
            x = area.left() + (area.width() - width) / 2;
        }
        // The baseline centres one line height in the area, whatever the vertical alignment.
        const double baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
        MonospacedDigits::draw(painter, QPointF(x, baseline), font(), text());
        return;
    }
    const int flags = static_cast<int>(alignment()) | (lines_ == Lines::wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    painter.drawText(contentsRect(), flags, shownText());
}

}  // namespace outlayer

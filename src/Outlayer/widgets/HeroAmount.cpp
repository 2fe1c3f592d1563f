/*
 * Lays out and paints one money amount, either as three pieces on a shared baseline or as one
 * formatted text. naturalLayout builds the pieces at full size and caches them. layout copies that
 * cache for a given space, then shrinks, narrows and cuts the one-text form as needed, and centres
 * it. The size hints read the cache, and paintEvent lays the content out again for the widget's
 * current size on every paint. The cache is dropped when the content or the widget font changes,
 * so the next call rebuilds it.
 */
#include "Outlayer/widgets/HeroAmount.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/PlainText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace outlayer {
namespace {

constexpr double splitSpacing = 1;
const QString ellipsis = QStringLiteral("\u2026");

// Pieces flagged for monospaced digits are measured through MonospacedDigits, so their width
// matches how paintEvent draws them; other text uses the font's plain advance.
double advance(const QFont& font, const QString& text, bool monospacedDigits) {
    return monospacedDigits ? MonospacedDigits::advance(font, text) : QFontMetricsF(font).horizontalAdvance(text);
}

// The longest start of `text` that, followed by an ellipsis, fits in `width`.
QString elided(const QFont& font, const QString& text, double width) {
    // Drops one character at a time from the end, so the first fit found is the longest. A text of
    // one character or none, or one whose starts never fit, comes back as the ellipsis alone.
    for (qsizetype keep = text.size() - 1; keep > 0; --keep) {
        const QString candidate = text.left(keep) + ellipsis;
        if (advance(font, candidate, true) <= width) {
            return candidate;
        }
    }
    return ellipsis;
}

}  // namespace

HeroAmount::HeroAmount(QWidget* parent) : HeroAmount(Content{}, parent) {}

HeroAmount::HeroAmount(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    assertMainThread();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HeroAmount::setContent(Content content) {
    assertMainThread();
    // Equal content keeps the cached layout and skips a relayout and a repaint.
    if (content == content_) {
        return;
    }
    content_ = std::move(content);
    // The cached layout belongs to the old content, so it must go before updateGeometry makes the
    // layout ask for the size hints again.
    natural_.reset();
    updateGeometry();
    update();
}

HeroAmount::Form HeroAmount::formFor(std::string_view currency, std::string_view locale) {
    // Both strings must match exactly and with the same case; "usd", or any other locale, gives
    // the one-text form.
    return currency == "USD" && locale == Formatters::defaultLocaleID ? Form::split : Form::oneText;
}

const HeroAmount::Layout& HeroAmount::naturalLayout() const {
    if (natural_) {
        return *natural_;
    }
    // The cache slot is filled in place and returned by reference, so later calls return this same
    // object until natural_ is reset.
    Layout& result = natural_.emplace();
    result.form = formFor(content_.currency, content_.locale);
    const QFont large = FontRoles::sizedFont(content_.size, FontWeight::semibold, font());
    if (result.form == Form::split) {
        const Formatters::HeroParts parts = Formatters::heroParts(content_.value);
        const QFont small = FontRoles::font(FontRole::callout, std::nullopt, font());
        result.pieces = {
            Piece{QStringLiteral("$"), small, Foreground::secondary, false, {}, 0},
            Piece{PlainText::fromUtf8(parts.dollars), large, Foreground::primary, true, {}, 0},
            Piece{QStringLiteral(".") + PlainText::fromUtf8(parts.cents), small, Foreground::secondary, true, {}, 0},
        };
    } else {
        const std::string text = Formatters::money(content_.value, content_.currency, content_.locale);
        result.pieces = {Piece{PlainText::fromUtf8(text), large, Foreground::primary, true, {}, 0}};
    }
    // One baseline for every piece, as low as the tallest piece needs.
    double ascent = 0;
    double descent = 0;
    // Every origin is set to the largest ascent, so a small "$" and small cents sit on the large
    // dollars' baseline. The height is the largest ascent plus the largest descent.
    for (const Piece& piece : result.pieces) {
        const QFontMetricsF metrics(piece.font);
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
    }
    double x = 0;
    for (Piece& piece : result.pieces) {
        if (&piece != &result.pieces.front()) {
            x += splitSpacing;
        }
        piece.width = advance(piece.font, piece.text, piece.monospacedDigits);
        piece.origin = QPointF(x, ascent);
        x += piece.width;
    }
    result.naturalSize = QSizeF(x, ascent + descent);
    return result;
}

// Works on a copy of the natural layout, so narrowing and cutting here never reach the cache. Only
// the one-text form gives way; the split form keeps scale 1 even when it is wider than the space.
HeroAmount::Layout HeroAmount::layout(QSizeF available) const {
    Layout result = naturalLayout();
    double width = result.naturalSize.width();
    if (result.form == Form::oneText && width > available.width()) {
        // Shrink first; below the smallest scale, narrow the figure, then cut it short at that scale.
        result.scale = std::max(minimumScale, available.width() / width);
        Piece& piece = result.pieces.front();
        if (width * result.scale > available.width()) {
            // The desktop's bold digits can be much wider than those the sizes were chosen for (a
            // two-digit-cent amount in a small donut would be cut), so take the font's semi-condensed
            // width before giving up any digit.
            piece.font.setStretch(QFont::SemiCondensed);
            piece.width = advance(piece.font, piece.text, true);
            width = piece.width;
            // Continuing the example, a semi-condensed width of 170 gives 100/170 ≈ 0.59, held at
            // 0.6, and 102 still overflows, so the figure is cut next. The clamp also keeps a
            // figure that now fits from growing past full size.
            result.scale = std::clamp(available.width() / width, minimumScale, 1.0);
        }
        if (width * result.scale > available.width()) {
            // The space is divided by the scale because the text is measured unscaled: 100 across
            // at 0.6 allows about 166.7. A negative width counts as 0.
            piece.text = elided(piece.font, piece.text, std::max(0.0, available.width()) / result.scale);
            result.whole = false;
            piece.width = advance(piece.font, piece.text, true);
            width = piece.width;
        }
    }
    // Centres the scaled content: 90 drawn in 100 gives an x offset of 5. A split figure wider
    // than the space gets a negative offset and overflows both sides equally.
    result.offset = QPointF((available.width() - width * result.scale) / 2,
                            (available.height() - result.naturalSize.height() * result.scale) / 2);
    return result;
}

QRectF HeroAmount::Layout::drawnRect() const {
    double right = 0;
    for (const Piece& piece : pieces) {
        // The right edge of the furthest piece, in unscaled units, is scaled together with the
        // height and placed at the offset.
        right = std::max(right, piece.origin.x() + piece.width);
    }
    return {offset, QSizeF(right * scale, naturalSize.height() * scale)};
}

QSize HeroAmount::sizeHint() const {
    const QSizeF natural = naturalLayout().naturalSize;
    // Rounds up, so 120.3 by 36.2 becomes 121 by 37.
    return {static_cast<int>(std::ceil(natural.width())), static_cast<int>(std::ceil(natural.height()))};
}

QSize HeroAmount::minimumSizeHint() const {
    const Layout& natural = naturalLayout();
    const int height = static_cast<int>(std::ceil(natural.naturalSize.height()));
    // The split form never shrinks, so its natural width is also its minimum.
    if (natural.form == Form::split) {
        return {static_cast<int>(std::ceil(natural.naturalSize.width())), height};
    }
    // The one-text form can go down to a lone ellipsis drawn at the smallest scale.
    const double ellipsisWidth = advance(natural.pieces.front().font, ellipsis, false) * minimumScale;
    return {static_cast<int>(std::ceil(ellipsisWidth)), height};
}

void HeroAmount::paintEvent(QPaintEvent* /*event*/) {
    const Layout placed = layout(QSizeF(size()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Translating before scaling keeps the offset in widget units, while piece origins and widths
    // stay in unscaled layout units.
    painter.translate(placed.offset);
    painter.scale(placed.scale, placed.scale);
    for (const Piece& piece : placed.pieces) {
        painter.setPen(foregroundColor(piece.foreground, palette()));
        if (piece.monospacedDigits) {
            MonospacedDigits::draw(painter, piece.origin, piece.font, piece.text);
        } else {
            painter.setFont(piece.font);
            painter.drawText(piece.origin, piece.text);
        }
    }
}

void HeroAmount::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The pieces' fonts are built from font(), so the cached layout is stale; the base class
        // still handles the event afterwards.
        natural_.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace outlayer

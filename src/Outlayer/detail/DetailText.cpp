/*
 * Draws one piece of styled text as a widget, either wrapped over as many lines as its width needs
 * or kept on one line. textFont builds the font from the style, and naturalWidth measures text
 * with it. fitted shrinks a one-line text toward minimumScale and then cuts it with an ellipsis.
 * paintEvent draws fitted's result, and the size hints report the space each mode asks for.
 */
#include "Outlayer/detail/DetailText.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/PlainText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace outlayer {
namespace {

// Breaks at word boundaries and, where a single word is wider than the line, inside that word.
constexpr int wrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
const QString ellipsis = QStringLiteral("\u2026");

int ceilInt(double value) { return static_cast<int>(std::ceil(value)); }

}  // namespace

DetailText::DetailText(const QString& text, Style style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style) {
    assertMainThread();
    setFont(textFont());
    // The accessible name keeps the whole text even when painting cuts it short.
    setAccessibleName(text_);
    // A wrapping text grows taller as its width shrinks, so only it asks for height-for-width; a
    // one-line text keeps a fixed height.
    QSizePolicy policy(QSizePolicy::Preferred, style_.wraps ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(style_.wraps);
    setSizePolicy(policy);
}

DetailText::DetailText(std::string_view utf8, Style style, QWidget* parent)
    : DetailText(PlainText::fromUtf8(utf8), style, parent) {}

QFont DetailText::textFont() const {
    QFont result = style_.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    const QFont role = FontRoles::font(style_.role, style_.weight);
    // An explicit pixel size wins over the role's size, and is applied to the fixed-width system
    // font when the style is monospaced.
    if (style_.pixelSize) {
        result = FontRoles::sizedFont(*style_.pixelSize, style_.weight.value_or(FontWeight::regular),
                                      style_.monospaced ? result : role);
    } else if (style_.monospaced) {
        result = FontRoles::font(style_.role, style_.weight, result);
    } else {
        result = role;
    }
    if (style_.tracking != 0) {
        result.setLetterSpacing(QFont::AbsoluteSpacing, style_.tracking);
    }
    return result;
}

double DetailText::naturalWidth(const QFont& font, const QString& text) const {
    return style_.evenDigits ? MonospacedDigits::advance(font, text) : QFontMetricsF(font).horizontalAdvance(text);
}

DetailText::Fitted DetailText::fitted(double width) const {
    Fitted result{textFont(), text_};
    if (style_.wraps) {
        return result;
    }
    const double natural = naturalWidth(result.font, text_);
    if (natural <= width || natural <= 0) {
        return result;
    }
    // Shrinks to fit, but no further than minimumScale. A natural width of 200 in a width of 150
    // gives 0.75; with a minimumScale of 0.8 the scale stays 0.8, the text still overflows, and it
    // is cut below.
    const double scale = std::max(style_.minimumScale, width / natural);
    if (scale < 1) {
        // A font set in pixels reports a point size of -1, so its pixel size is scaled instead,
        // never below 1.
        result.font.setPointSizeF(result.font.pointSizeF() > 0 ? result.font.pointSizeF() * scale : -1);
        if (result.font.pointSizeF() <= 0) {
            result.font.setPixelSize(std::max(1, static_cast<int>(textFont().pixelSize() * scale)));
        }
    }
    if (naturalWidth(result.font, text_) <= width) {
        return result;
    }
    // Cut at the end, keeping as much as fits before the ellipsis.
    for (qsizetype keep = text_.size() - 1; keep > 0; --keep) {
        const QString candidate = text_.left(keep) + ellipsis;
        if (naturalWidth(result.font, candidate) <= width) {
            result.text = candidate;
            return result;
        }
    }
    result.text = ellipsis;
    return result;
}

QSize DetailText::sizeHint() const {
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    if (style_.wraps) {
        // The preferred size of a wrapping text is what it takes inside a box 376 wide with
        // effectively unbounded height.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 376, 1e6), wrapFlags, text_);
        return {ceilInt(bounds.width()), ceilInt(bounds.height())};
    }
    return {ceilInt(naturalWidth(font, text_)), ceilInt(metrics.height())};
}

QSize DetailText::minimumSizeHint() const {
    if (style_.wraps) {
        // A wrapping text may shrink to no width; its height is whatever the current width needs.
        return {0, heightForWidth(width())};
    }
    // A one-line text may be cut down to its ellipsis.
    const QFontMetricsF metrics(textFont());
    return {ceilInt(metrics.horizontalAdvance(ellipsis)), ceilInt(metrics.height())};
}

int DetailText::heightForWidth(int width) const {
    const QFontMetricsF metrics(textFont());
    if (!style_.wraps) {
        return ceilInt(metrics.height());
    }
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), wrapFlags, text_);
    // At least one line tall, so an empty text still takes up a line.
    return std::max(ceilInt(bounds.height()), ceilInt(metrics.height()));
}

void DetailText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor color = foregroundColor(style_.foreground, palette());
    // The style's opacity, clamped to 0 through 1, scales the palette colour's own alpha.
    color.setAlphaF(color.alphaF() * static_cast<float>(std::clamp(style_.opacity, 0.0, 1.0)));
    painter.setPen(color);
    const QRectF area = rect();
    if (style_.wraps) {
        painter.setFont(textFont());
        painter.drawText(area, static_cast<int>(style_.alignment | Qt::AlignTop) | wrapFlags, text_);
        return;
    }
    const Fitted fit = fitted(area.width());
    const QFontMetricsF metrics(fit.font);
    const double width = naturalWidth(fit.font, fit.text);
    double x = 0;
    if (style_.alignment & Qt::AlignRight) {
        x = area.width() - width;
    } else if (style_.alignment & Qt::AlignHCenter) {
        x = (area.width() - width) / 2;
    }
    // Centres the line vertically: a height of 20 with a line height of 16 and an ascent of 12
    // puts the baseline at 2 + 12 = 14.
    const double baseline = (area.height() - metrics.height()) / 2 + metrics.ascent();
    if (style_.evenDigits) {
        MonospacedDigits::draw(painter, {x, baseline}, fit.font, fit.text);
    } else {
        painter.setFont(fit.font);
        painter.drawText(QPointF(x, baseline), fit.text);
    }
}

}  // namespace outlayer

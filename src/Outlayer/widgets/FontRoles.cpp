/*
 * Turns named text roles into fonts derived from a base font, and measures and draws text whose
 * digits each take one fixed cell. A role font keeps the base's unit: a point-sized base is scaled
 * in points, a pixel-sized one in pixels. The digit helpers split text into non-digit runs and
 * single digits and give each digit the width of the widest digit in the font.
 */
#include "Outlayer/widgets/FontRoles.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace outlayer {
namespace FontRoles {

double relativeSize(FontRole role) noexcept {
    // Sizes as they stand to a body text of 13.
    constexpr double body = 13.0;
    switch (role) {
        case FontRole::largeTitle: return 26.0 / body;
        case FontRole::title: return 22.0 / body;
        case FontRole::title2: return 17.0 / body;
        case FontRole::title3: return 15.0 / body;
        // Headline and body share the body size; headline differs only in its default weight.
        case FontRole::headline: return 1.0;
        case FontRole::body: return 1.0;
        case FontRole::callout: return 12.0 / body;
        case FontRole::subheadline: return 11.0 / body;
        case FontRole::footnote: return 10.0 / body;
        case FontRole::caption: return 10.0 / body;
        case FontRole::caption2: return 9.5 / body;
    }
    // Reached only by a value outside the enum.
    return 1.0;
}

QFont::Weight qtWeight(FontWeight weight) noexcept {
    switch (weight) {
        case FontWeight::regular: return QFont::Normal;
        case FontWeight::medium: return QFont::Medium;
        case FontWeight::semibold: return QFont::DemiBold;
        case FontWeight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

QFont font(FontRole role, std::optional<FontWeight> weight) {
    return font(role, weight, QApplication::font());
}

QFont font(FontRole role, std::optional<FontWeight> weight, const QFont& base) {
    QFont result = base;
    const double scale = relativeSize(role);
    // E.g. a 13-point base gives caption2 13 × 9.5 / 13 = 9.5 points.
    if (base.pointSizeF() > 0) {
        result.setPointSizeF(base.pointSizeF() * scale);
    } else {
        // A base set in pixels reports no point size; e.g. 16 pixels × 10 / 13 = 12.3 rounds to
        // 12, and the result is never below 1.
        result.setPixelSize(std::max(1, qRound(base.pixelSize() * scale)));
    }
    const FontWeight roleWeight = role == FontRole::headline ? FontWeight::semibold : FontWeight::regular;
    result.setWeight(qtWeight(weight.value_or(roleWeight)));
    return result;
}

QFont sizedFont(double pixelSize, FontWeight weight) {
    return sizedFont(pixelSize, weight, QApplication::font());
}

QFont sizedFont(double pixelSize, FontWeight weight, const QFont& base) {
    QFont result = base;
    // Whole pixels only: 10.6 becomes 11, and anything below 1.5 becomes 1.
    result.setPixelSize(std::max(1, qRound(pixelSize)));
    result.setWeight(qtWeight(weight));
    return result;
}

}  // namespace FontRoles

namespace MonospacedDigits {
namespace {

double digitCell(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        // Only ASCII digits count, the same pieces forEachPiece marks as digits.
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    return widest;
}

// Calls `visit(piece, isDigit)` for each run of non-digits and each single digit, in order.
template <typename Visit>
void forEachPiece(QStringView text, Visit visit) {
    qsizetype runStart = 0;
    // The loop runs one past the end so a trailing non-digit run is still emitted; e.g. "$12.5"
    // yields "$", "1", "2", ".", "5".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool digit = i < text.size() && text[i] >= u'0' && text[i] <= u'9';
        if (i == text.size() || digit) {
            if (i > runStart) {
                visit(text.mid(runStart, i - runStart), false);
            }
            if (digit) {
                visit(text.mid(i, 1), true);
            }
            runStart = i + 1;
        }
    }
}

}  // namespace

double advance(const QFont& font, QStringView text) {
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    double width = 0;
    forEachPiece(text, [&](QStringView piece, bool digit) {
        width += digit ? cell : metrics.horizontalAdvance(piece.toString());
    });
    return width;
}

void draw(QPainter& painter, QPointF origin, const QFont& font, QStringView text) {
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    // Saved and restored so the font set here does not stay on the caller's painter.
    painter.save();
    painter.setFont(font);
    double x = origin.x();
    forEachPiece(text, [&](QStringView piece, bool digit) {
        const QString run = piece.toString();
        // E.g. with a cell of 8, a digit 1 of width 5 is drawn 1.5 units into its cell.
        const double width = metrics.horizontalAdvance(run);
        // A digit sits in the middle of its cell.
        painter.drawText(QPointF(digit ? x + (cell - width) / 2 : x, origin.y()), run);
        x += digit ? cell : width;
    });
    painter.restore();
}

}  // namespace MonospacedDigits
}  // namespace outlayer

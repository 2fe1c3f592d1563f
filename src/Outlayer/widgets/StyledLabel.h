#pragma once

#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/NamedColors.h"

#include <QLabel>
#include <QRectF>
#include <QString>

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace outlayer {

// The colour of a text: a foreground level or one of the named colours, decided from the palette.
class TextColor {
public:
    TextColor(Foreground level) : value_(level) {}  // NOLINT: either kind is a text colour
    TextColor(NamedColor name) : value_(name) {}    // NOLINT

    QColor resolve(const QPalette& palette) const;

    friend bool operator==(const TextColor&, const TextColor&) = default;

private:
    std::variant<Foreground, NamedColor> value_;
};

// A text in a font role and a named colour, always plain (a service's text never turns into markup
// or a mnemonic). The colour is taken from the palette at every paint, so the text follows the
// desktop's light or dark scheme. Either wraps onto as many lines as it needs, or stays on one line
// and is cut at the tail with an ellipsis.
class StyledLabel final : public QLabel {
    Q_OBJECT

public:
    enum class Lines { wrap, oneLineTruncated, oneLine };

    StyledLabel(const QString& text, FontRole role, std::optional<FontWeight> weight, TextColor color,
                Lines lines = Lines::oneLine, QWidget* parent = nullptr);
    StyledLabel(std::string_view utf8, FontRole role, std::optional<FontWeight> weight, TextColor color,
                Lines lines = Lines::oneLine, QWidget* parent = nullptr);

    void setPlainText(const QString& text);
    // The fixed-width face at the same size and weight (the "monospaced design").
    void useMonospacedDesign();
    // Every digit as wide as the widest, so a figure keeps its width (one-line texts).
    void useMonospacedDigits();
    void setColor(TextColor color);
    TextColor color() const { return color_; }
    Lines lines() const { return lines_; }

    // The text as drawn at the current width: cut with an ellipsis in the truncated form.
    QString shownText() const;
    // The rectangle the glyphs of each line of the shown text cover, in the label's coordinates
    // (ordinary digits).
    std::vector<QRectF> drawnLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextColor color_;
    Lines lines_;
    bool monospacedDigits_ = false;
};

}  // namespace outlayer

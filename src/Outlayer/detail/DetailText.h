#pragma once

#include "Outlayer/widgets/FontRoles.h"
#include "Outlayer/widgets/Foreground.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string_view>

namespace outlayer {

// One text of the detail page, drawn by itself so that it is always plain text (a service's names
// never read as markup) and takes its foreground level from the palette it is drawn with. One line
// texts shrink down to `minimumScale` and are then cut with an ellipsis at the end; wrapping texts
// grow in height and are never cut.
class DetailText final : public QWidget {
    Q_OBJECT

public:
    struct Style {
        FontRole role = FontRole::caption;
        std::optional<FontWeight> weight{};
        // An explicit size in layout units instead of the role's.
        std::optional<double> pixelSize{};
        Foreground foreground = Foreground::primary;
        double opacity = 1;
        bool wraps = false;
        double minimumScale = 1;
        // Extra space between letters, in layout units.
        double tracking = 0;
        // The system's fixed-width face at the role's size.
        bool monospaced = false;
        // Every digit as wide as the widest.
        bool evenDigits = false;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    DetailText(const QString& text, Style style, QWidget* parent = nullptr);
    DetailText(std::string_view utf8, Style style, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const Style& style() const { return style_; }
    // The font before any shrinking.
    QFont textFont() const;
    // What is drawn in a width: the font after shrinking and the text after cutting.
    struct Fitted {
        QFont font;
        QString text;
    };
    Fitted fitted(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return style_.wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double naturalWidth(const QFont& font, const QString& text) const;

    QString text_;
    Style style_;
};

}  // namespace outlayer

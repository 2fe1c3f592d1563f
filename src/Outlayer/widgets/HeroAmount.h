#pragma once

#include "Outlayer/widgets/Foreground.h"

#include "OutlayerKit/money/Formatters.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outlayer {

// One large money amount. US dollars in the default locale are split into a small "$", large whole
// dollars and small cents on one baseline; any other currency or locale is one formatted text that
// shrinks to 0.6 of its size, then narrows to the font's semi-condensed width, before it is cut short
// with an ellipsis.
class HeroAmount final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        double value = 0;
        // Size of the large figure, in layout units.
        double size = 30;
        std::string currency = "USD";
        std::string locale{Formatters::defaultLocaleID};

        friend bool operator==(const Content&, const Content&) = default;
    };

    enum class Form { split, oneText };

    // The one-text form shrinks to this share of its size before anything else gives.
    static constexpr double minimumScale = 0.6;

    // One run of text as drawn: its baseline starts at `origin`, in the content's own units.
    struct Piece {
        QString text;
        QFont font;
        Foreground foreground = Foreground::primary;
        bool monospacedDigits = false;
        QPointF origin;
        double width = 0;
    };

    // The pieces of the content, and where the content goes: the painter moves to `offset` and
    // scales by `scale` before drawing the pieces.
    struct Layout {
        Form form = Form::split;
        std::vector<Piece> pieces;
        QSizeF naturalSize;
        QPointF offset;
        double scale = 1;
        // False once the figure had to be cut short.
        bool whole = true;

        // Where the pieces are drawn, in the widget's coordinates.
        QRectF drawnRect() const;
    };

    explicit HeroAmount(QWidget* parent = nullptr);
    explicit HeroAmount(Content content, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }

    // The split form is for exactly "USD" in exactly the default locale.
    static Form formFor(std::string_view currency, std::string_view locale);

    // The content laid out and centred in a space of `available` size.
    Layout layout(QSizeF available) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The content at its full size; kept until the content or the font changes, since layouts ask
    // for the size hints many times and every paint lays the content out again.
    const Layout& naturalLayout() const;

    Content content_;
    mutable std::optional<Layout> natural_;
};

}  // namespace outlayer

#pragma once

#include "Outlayer/detail/DetailText.h"

#include <QWidget>

#include <string_view>

class QVBoxLayout;

namespace outlayer {

// The detail page's card: its content in a column 12 points in from every edge, over a faint rounded
// rectangle (radius 10) with a faint hairline border, the full width offered.
class SectionCard : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = 12;
    static constexpr double cornerRadius = 10;
    static constexpr double fillOpacity = 0.05;
    static constexpr double strokeOpacity = 0.08;
    static constexpr double strokeWidth = 0.5;

    // `spacing` between the column's children.
    explicit SectionCard(int spacing, QWidget* parent = nullptr);

    QVBoxLayout& column() const { return *column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// A card's caption ("MTD", "FORECAST"): the text as given, caption 2, semibold, secondary.
DetailText* sectionLabel(std::string_view text, QWidget* parent = nullptr);

}  // namespace outlayer

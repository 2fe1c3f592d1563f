/*
 * Draws the runway card in a SectionCard: the section label, then a row of two equally stretched
 * columns. The left column holds each burn line and the burn caption; the right holds the runway
 * value and its caption. Both figure kinds share figureStyle and both captions share captionStyle.
 */
#include "Outlayer/detail/RunwayCardView.h"

#include "Outlayer/detail/DetailText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace outlayer {
namespace {

DetailText::Style figureStyle(bool muted) {
    // The 17-pixel figures may shrink to 80% before DetailText cuts them. Even digits keep
    // changing amounts the same width.
    return {.weight = FontWeight::semibold, .pixelSize = 17.0,
            .foreground = muted ? Foreground::secondary : Foreground::primary, .minimumScale = 0.8, .evenDigits = true};
}

const DetailText::Style captionStyle{.role = FontRole::caption2, .weight = FontWeight::medium,
                                     .foreground = Foreground::secondary};

QVBoxLayout* addColumn(QHBoxLayout& row) {
    auto* result = new QVBoxLayout;
    result->setSpacing(2);
    // Top alignment keeps the runway column level with the first burn line when there are several
    // burn lines.
    result->setAlignment(Qt::AlignTop);
    // Stretch 1 on both columns splits the row's width evenly between burn and runway.
    row.addLayout(result, 1);
    return result;
}

}  // namespace

RunwayCardView::RunwayCardView(const RunwayCardValues& values, QWidget* parent) : SectionCard(8, parent) {
    this->column().addWidget(sectionLabel(RunwayCardValues::sectionLabel));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    QVBoxLayout* burn = addColumn(*row);
    for (const RunwayCardValues::BurnLine& line : values.burnLines) {
        burn->addWidget(new DetailText(line.text, figureStyle(line.muted)));
    }
    burn->addWidget(new DetailText(values.burnCaption, captionStyle));
    QVBoxLayout* runway = addColumn(*row);
    runway->addWidget(new DetailText(values.runway.value, figureStyle(values.runway.muted)));
    runway->addWidget(new DetailText(values.runway.caption, captionStyle));
    this->column().addLayout(row);
}

}  // namespace outlayer

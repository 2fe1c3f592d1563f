/*
 * Builds the breakdown section's widgets once, in the constructor, from a
 * ServiceBreakdownSectionValues made from the inputs. A header row holds the capitalised label
 * and, only when some currency can show a graph, a switch button. One widget follows per currency
 * block. A block is either an arc gauge with the month-to-date amount and optional forecast and
 * burn lines in its centre and a legend of rows below, or a list of credit groups followed by
 * surface blocks. The switch never changes the section itself: it emits `showGraphChanged` with
 * the opposite of the preference the section was built with, and the owner rebuilds. Widgets are
 * created without parents and passed to layouts, whose containers take ownership.
 */
#include "Outlayer/detail/ServiceBreakdownSection.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/detail/DetailText.h"
#include "Outlayer/detail/GroupBlockView.h"
#include "Outlayer/widgets/ArcGauge.h"
#include "Outlayer/widgets/HeroAmount.h"
#include "Outlayer/widgets/HueSlotPalette.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdint>

namespace outlayer {
namespace {

// Both centre captions of the gauge, forecast and burn, pass this as their `minimumScale`, so they
// share the same limit.
constexpr double gaugeLabelShrink = 0.6;
// Also the fixed size of an unfilled swatch, so a usage-only row keeps an empty 8×8 slot and its
// name lines up with the coloured rows' names.
constexpr int swatchSize = 8;
// Multiplies the foreground's own alpha rather than replacing it: a fully opaque primary colour
// (alpha 1.0) paints the rule at 0.18.
constexpr double ruleOpacity = 0.18;

const DetailText::Style codeStyle{.role = FontRole::caption2, .weight = FontWeight::semibold,
                                  .foreground = Foreground::secondary};

// Gauge marks and legend swatches both take their colour from here. Index i therefore gives the
// same colour to the i-th arc and the i-th legend line.
QColor markColor(std::size_t paletteIndex) {
    return HueSlotPalette::paletteColor(static_cast<std::int64_t>(paletteIndex));
}

// A fixed little shape of the legend: the swatch circle (none for a usage-only row) or the rule.
class LegendShape final : public QWidget {
public:
    enum class Kind { swatch, rule };

    LegendShape(Kind kind, std::optional<QColor> fill) : kind_(kind), fill_(fill) {
        if (kind_ == Kind::swatch) {
            setFixedSize(swatchSize, swatchSize);
        } else {
            // The rule is a 1-pixel-wide, 10-pixel-high separator between the amount and the share
            // columns.
            setFixedSize(1, 10);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (kind_ == Kind::rule) {
            QColor color = foregroundColor(Foreground::primary, palette());
            // Scales the theme colour's existing alpha, so a translucent theme foreground stays
            // proportionally fainter.
            color.setAlphaF(color.alphaF() * static_cast<float>(ruleOpacity));
            painter.fillRect(rect(), color);
        } else if (fill_) {
            painter.setBrush(*fill_);
            painter.drawEllipse(QRectF(rect()));
        }
    }

private:
    Kind kind_;
    std::optional<QColor> fill_;
};

// One legend row, left to right: swatch, name (takes the spare width), optional usage text,
// amount, rule, share. The amount's minimum width and the share's fixed width keep those columns
// aligned from row to row.
QWidget* legendLine(const ServiceBreakdownSectionValues::LegendLine& line) {
    auto* container = new QWidget;
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    std::optional<QColor> swatch;
    if (line.paletteIndex) {
        swatch = markColor(*line.paletteIndex);
    }
    row->addWidget(new LegendShape(LegendShape::Kind::swatch, swatch));
    auto* name = new DetailText(line.displayName, {.role = FontRole::caption});
    // An Ignored horizontal policy lets a long name shrink below its text width instead of pushing
    // the amount and share columns out of line.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(name, 1);
    row->addSpacing(8);
    if (line.usageDisplay) {
        row->addWidget(new DetailText(*line.usageDisplay,
                                      {.role = FontRole::caption, .foreground = Foreground::secondary, .monospaced = true}));
    }
    auto* amount = new DetailText(line.amountText, {.role = FontRole::caption, .monospaced = true, .alignment = Qt::AlignRight});
    amount->setMinimumWidth(58);
    row->addWidget(amount);
    row->addWidget(new LegendShape(LegendShape::Kind::rule, std::nullopt));
    auto* share = new DetailText(line.shareText, {.role = FontRole::caption, .foreground = Foreground::secondary,
                                                  .monospaced = true, .alignment = Qt::AlignRight});
    share->setFixedWidth(44);
    row->addWidget(share);
    // Read out as one element.
    container->setAccessibleName(PlainText::fromUtf8(line.displayName + " " + line.amountText + " " + line.shareText));
    return container;
}

}  // namespace

// Widgets are created here, so construction must happen on the main thread. The values are
// computed once and never refreshed.
ServiceBreakdownSection::ServiceBreakdownSection(ServiceBreakdownSectionValues::Inputs inputs, QWidget* parent)
    : QWidget(parent), values_(std::move(inputs)) {
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(new DetailText(values_.header(), codeStyle));
    header->addStretch(1);
    // `toggle()` is empty unless `hasGraph` finds a currency with two or more priced rows, so
    // `toggle_` stays null otherwise.
    if (const auto toggle = values_.toggle()) {
        toggle_ = new SymbolButton(toggle->symbol, PlainText::fromUtf8(toggle->help));
        // Captured at construction: every click emits the same value until the owner rebuilds the
        // section with the new preference.
        const bool next = !values_.inputs().showGraph;
        connect(toggle_, &SymbolButton::clicked, this, [this, next] { emit showGraphChanged(next); });
        header->addWidget(toggle_);
    }
    column->addLayout(header);

    // Blocks arrive in `currencies()` order, primary currency first.
    for (const ServiceBreakdownSectionValues::CurrencyBlock& block : values_.blocks()) {
        column->addWidget(makeBlock(block));
    }
}

// `blocks()` sets exactly one of `graph` or `list`. The graph is checked first.
QWidget* ServiceBreakdownSection::makeBlock(const ServiceBreakdownSectionValues::CurrencyBlock& block) {
    auto* container = new QWidget;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (block.codeHeader) {
        column->addWidget(new DetailText(*block.codeHeader, codeStyle));
    }
    if (block.graph) {
        column->addWidget(makeGraph(block.currency, *block.graph));
    } else if (block.list) {
        column->addWidget(makeList(*block.list));
    }
    return container;
}

QWidget* ServiceBreakdownSection::makeGraph(const std::string& currency,
                                            const ServiceBreakdownSectionValues::GraphBlock& graph) {
    auto* container = new QWidget;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The four vectors are filled in step: mark i's id, value, colour-domain key and colour share
    // one position. Each id is therefore mapped to palette colour i.
    ArcGauge::Content content;
    for (const ServiceBreakdownSectionValues::Mark& mark : graph.marks) {
        content.markIDs.push_back(mark.id);
        content.values.push_back(mark.value);
        content.colors.domain.push_back(mark.id);
        content.colors.range.push_back(markColor(mark.paletteIndex));
    }
    content.bandRatio = 0.2;
    content.seamPoints = 3;
    auto* gauge = new ArcGauge(std::move(content));
    // Height follows width, so the gauge grows taller as the detail page widens.
    QSizePolicy gaugePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    gaugePolicy.setHeightForWidth(true);
    gauge->setSizePolicy(gaugePolicy);

    auto* centre = new QWidget;
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 0, 0, 0);
    centreColumn->setSpacing(1);
    centreColumn->setAlignment(Qt::AlignHCenter);
    centreColumn->addWidget(new HeroAmount({.value = graph.heroAmount, .size = 30, .currency = currency,
                                            .locale = values_.inputs().locale}));
    if (graph.forecastLine) {
        centreColumn->addWidget(new DetailText(*graph.forecastLine,
                                               {.role = FontRole::caption, .foreground = Foreground::secondary,
                                                .minimumScale = gaugeLabelShrink, .alignment = Qt::AlignHCenter}));
    }
    if (graph.burnLine) {
        // The 3-pixel gap appears only above a burn line, not when the forecast line stands alone.
        centreColumn->addSpacing(3);
        centreColumn->addWidget(new DetailText(*graph.burnLine,
                                               {.role = FontRole::caption2, .foreground = Foreground::secondary,
                                                .minimumScale = gaugeLabelShrink, .alignment = Qt::AlignHCenter}));
    }
    // The centre column is handed to the gauge as its label instead of being added to this layout.
    gauge->setLabel(centre);
    column->addWidget(gauge);

    auto* legend = new QVBoxLayout;
    legend->setSpacing(10);
    // Legend order comes from the values: priced rows largest first, then usage-only rows.
    for (const ServiceBreakdownSectionValues::LegendLine& line : graph.legend) {
        legend->addWidget(legendLine(line));
    }
    column->addLayout(legend);
    return container;
}

// Credit groups always come before the surface blocks. Each surface stacks its optional
// capitalised header above its own groups.
QWidget* ServiceBreakdownSection::makeList(const ServiceBreakdownSectionValues::ListBlock& list) {
    auto* container = new QWidget;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const std::string& locale = values_.inputs().locale;
    for (const BreakdownGroup& group : list.creditGroups) {
        column->addWidget(new GroupBlockView(group, locale));
    }
    for (const ServiceBreakdownSectionValues::SurfaceBlock& surface : list.surfaces) {
        auto* block = new QWidget;
        auto* stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        if (surface.header) {
            stack->addWidget(new DetailText(*surface.header, {.role = FontRole::caption2, .foreground = Foreground::secondary}));
        }
        for (const BreakdownGroup& group : surface.groups) {
            stack->addWidget(new GroupBlockView(group, locale));
        }
        column->addWidget(block);
    }
    return container;
}

}  // namespace outlayer

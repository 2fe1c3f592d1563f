#include "Outlayer/detail/ForecastCardView.h"

#include "Outlayer/detail/DetailText.h"
#include "Outlayer/detail/ForecastBarView.h"
#include "Outlayer/widgets/HeroAmount.h"
#include "Outlayer/widgets/SystemSymbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace outlayer {
namespace {

constexpr int changeIconSize = 9;

// A symbol in the secondary colour of the palette it is drawn with.
class SecondarySymbol final : public QWidget {
public:
    explicit SecondarySymbol(std::string name) : name_(std::move(name)) {
        setFixedSize(changeIconSize, changeIconSize);
        setAccessibleName(QString::fromStdString(name_));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbols::paint(painter, QRectF(rect()), name_, foregroundColor(Foreground::secondary, palette()));
    }

private:
    std::string name_;
};

// The change against last month: the arrow, then the title.
QWidget* changeLabel(const ForecastCardValues::ChangeLabel& change) {
    auto* container = new QWidget;
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(new SecondarySymbol(change.symbol), 0, Qt::AlignVCenter);
    row->addWidget(new DetailText(change.title, {.role = FontRole::caption2, .foreground = Foreground::secondary}));
    return container;
}

}  // namespace

ForecastCardView::ForecastCardView(const ForecastCardValues& values, const std::string& locale, QWidget* parent)
    : SectionCard(10, parent) {
    column().addWidget(sectionLabel(ForecastCardValues::sectionLabel));
    for (const ForecastCardValues::Block& block : values.blocks) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(6);
        auto* top = new QHBoxLayout;
        top->addWidget(new HeroAmount({.value = block.forecast, .size = 22, .currency = block.currency, .locale = locale}),
                       0, Qt::AlignBottom);
        if (block.codeText) {
            top->addWidget(new DetailText(*block.codeText, {.role = FontRole::caption2, .foreground = Foreground::secondary}),
                           0, Qt::AlignBottom);
        }
        top->addStretch(1);
        if (block.change) {
            top->addWidget(changeLabel(*block.change), 0, Qt::AlignBottom);
        }
        stack->addLayout(top);
        stack->addWidget(new ForecastBarView(block.bar));
        stack->addWidget(new DetailText(block.usedText, {.role = FontRole::caption, .foreground = Foreground::secondary}));
        column().addLayout(stack);
    }
}

}  // namespace outlayer

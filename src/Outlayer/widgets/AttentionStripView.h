#pragma once

#include "Outlayer/widgets/FullMessageReveal.h"

#include "OutlayerKit/wire/ProviderInfo.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <QWidget>

#include <utility>
#include <vector>

class QScrollArea;

namespace outlayer {

// The provider cards that need the user's attention, under a donut: per card its health symbol, its
// name and the health text, each cut to one line. The list scrolls inside an area as tall as its
// content up to 96 units. Clicking a card shows its name and whole health text in a popover, one
// card at a time.
class AttentionStripView final : public QWidget {
    Q_OBJECT

public:
    using Card = std::pair<ProviderInfo, SegmentHealth>;

    static constexpr double kMaximumHeight = 96;
    static constexpr double kInitialContentHeight = 22;

    explicit AttentionStripView(std::vector<Card> cards, QWidget* parent = nullptr);

    // The scroll area's height for a content height.
    static double areaHeight(double contentHeight) noexcept;

    double stripContentHeight() const { return stripContentHeight_; }
    QScrollArea& scrollArea() const { return *scrollArea_; }
    RevealSelection& expandedCardKey() { return expandedCardKey_; }
    // The line of a card, by card key; none when it is not listed.
    QWidget* lineFor(const std::string& cardKey) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measure();

    std::vector<Card> cards_;
    double stripContentHeight_ = kInitialContentHeight;
    RevealSelection expandedCardKey_;
    QScrollArea* scrollArea_;
    QWidget* content_;
};

}  // namespace outlayer

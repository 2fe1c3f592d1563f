#pragma once

// Qt first: moc cannot read the standard concepts header before Qt's configuration is in.
#include <QWidget>

#include "OutlayerKit/wire/SpendLimit.h"

#include <string>

namespace outlayer {

class StyledLabel;

// A thin bar of how much of one card's spend limit is used, with its caption ("of $500.00 limit ·
// 85% near") in the level's tint and, when some spend is not counted, a line naming it.
class SpendLimitBarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarHeight = 3;

    SpendLimitBarView(SpendLimit limit, std::string locale, QWidget* parent = nullptr);

    // The filled width of a bar `width` wide: the percent clamped to 0…100 of it.
    static double fillWidth(std::int64_t percent, double width) noexcept;

    const StyledLabel& caption() const { return *caption_; }
    // None when nothing goes uncounted.
    const StyledLabel* notCounted() const { return notCounted_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpendLimit limit_;
    std::string locale_;
    StyledLabel* caption_;
    StyledLabel* notCounted_ = nullptr;
};

}  // namespace outlayer

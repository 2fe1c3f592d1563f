#pragma once

#include "Outlayer/popover/SpendingDonutValues.h"

#include "OutlayerKit/dashboard/DonutLabelLayout.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QGraphicsOpacityEffect;
class QMenu;
class QVBoxLayout;

namespace outlayer {

class StyledLabel;
class SymbolView;

// One side label of the spending donut: the service's name with its health symbol, its amount and
// share, its spend-limit state and its balance, in a column aligned toward the ring. It behaves like
// its slice: the pointer over it highlights the slice, a click opens the service (or the folded
// group's drill-down), a right click offers the card's refresh. Its leader line is drawn by the donut.
class DonutSideLabel final : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        // The pointer entered or left the label (hover's label part).
        std::function<void(const std::string& id)> hoverBegan;
        std::function<void(const std::string& id)> hoverEnded;
        std::function<void(const std::string& id)> clicked;
        // The menu for the label's slice; nullptr for none.
        std::function<std::unique_ptr<QMenu>(const std::string& id, QWidget& owner)> contextMenu;
    };

    DonutSideLabel(std::string id, Callbacks callbacks, QWidget* parent = nullptr);
    // Its going away ends a hover it holds, like the pointer leaving it.
    ~DonutSideLabel() override;

    const std::string& id() const { return id_; }
    DonutLabelLayout::Side side() const { return side_; }
    const SpendingDonutValues::LabelRows& rows() const { return rows_; }
    bool isDimmed() const { return dimmed_; }

    void setRows(const SpendingDonutValues::LabelRows& rows);
    // Aligns the column to the ring: leading on the right side, trailing on the left.
    void setSide(DonutLabelLayout::Side side);
    void setDimmed(bool dimmed);
    // Frames the label to `width` and fits its lines to it: the font steps down before the name is
    // cut, and a figure never is.
    void setBoxWidth(int width);

    // The row texts as shown, top to bottom.
    QStringList rowTexts() const;
    // The font size the rows take, in points.
    double fontSize() const { return fontSize_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildRows();
    void fitRows();

    std::string id_;
    Callbacks callbacks_;
    DonutLabelLayout::Side side_ = DonutLabelLayout::Side::right;
    SpendingDonutValues::LabelRows rows_;
    bool dimmed_ = false;
    bool hovered_ = false;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    StyledLabel* name_ = nullptr;
    bool hasSymbol_ = false;
    std::vector<StyledLabel*> figures_;
    int boxWidth_ = -1;
    double fontSize_ = 0;
    QGraphicsOpacityEffect* dimming_ = nullptr;
};

}  // namespace outlayer

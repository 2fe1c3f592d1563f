#pragma once

#include "Outlayer/popover/LabelSizeKey.h"
#include "Outlayer/popover/SpendingDonutValues.h"

#include "OutlayerKit/dashboard/DonutAreaGeometry.h"
#include "OutlayerUI/health/DonutHoverSource.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QVBoxLayout;

namespace outlayer {

class DonutRing;
class DonutSideLabel;
class HeroAmount;
class LimitArcsView;
class StyledLabel;

// One currency's month-to-date spending as a donut: a slice per service (or per folded group of the
// smallest), a label beside the ring for every slice whose label fits, joined to it by a leader line,
// the spend-limit arcs, and a centre block with the ring's total or, while the pointer rests on a
// slice or its label, that slice's name, amount and share. A click opens the service or the folded
// group's drill-down; a right click on a provider's slice or label offers the refresh of its card.
// On the root ring the attention and limit strips may follow under the ring.
//
// Everything shown is worked out by SpendingDonutValues and DonutAreaGeometry; this widget places
// child widgets and maps those numbers to painting.
class SpendingDonutView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const ServiceItem&)> onActivate;
        std::function<void()> onDrillIntoOther;
        std::function<void(const ServiceItem&)> onRefreshCard;
    };

    SpendingDonutView(SpendingDonutValues::Inputs inputs, Actions actions, QWidget* parent = nullptr);
    ~SpendingDonutView() override;

    // New inputs: the fold, the colours, the labels and the centre follow at once; hover and the
    // measured label sizes stay.
    void setInputs(SpendingDonutValues::Inputs inputs);

    const SpendingDonutValues& values() const { return *values_; }
    const DonutHoverSource& hover() const { return hover_; }
    const LabelSizeKey::Value& labelSizes() const { return labelSizes_; }
    // The ring area's parts for its current size.
    DonutAreaGeometry areaGeometry() const;
    const DonutLabelLayout& labelLayout() const { return labelLayout_; }

    // The ring area: it takes the pointer for the slices; the ring, arcs, labels and centre lie on it.
    QWidget& ringArea() const { return *ringArea_; }
    DonutRing& ring() const { return *ring_; }
    LimitArcsView& limitArcs() const { return *limitArcs_; }
    QWidget& centreBlock() const { return *centre_; }
    // What the centre's fonts are stepped down to so the block fits the ring's hole: 1 when it fits
    // at their natural sizes.
    double centreScale() const { return centreScale_; }
    // The side labels on screen, in placement order.
    std::vector<DonutSideLabel*> sideLabels() const;
    DonutSideLabel* sideLabel(const std::string& id) const;
    // The strips under the ring, when shown.
    QWidget* attentionStrip() const { return attentionStrip_; }
    QWidget* limitStrip() const { return limitStrip_; }

    // The context menu of a group: the card refresh entry of a provider's slice; nullptr otherwise.
    std::unique_ptr<QMenu> makeContextMenu(const DonutFold::Group* group, QWidget& owner) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildStrips();
    void layoutArea();
    void syncLabels();
    void applyHover();
    void rebuildCentre();
    void placeCentre(const DonutAreaGeometry& area, double scale);
    // How far from the centre the centre's texts may reach.
    double centreRadius(const DonutAreaGeometry& area) const;
    bool centreFitsHole(const DonutAreaGeometry& area) const;
    void setRingHover(std::optional<std::string> id);
    void setLabelHover(const std::optional<std::string>& id);
    void endLabelHover(const std::string& id);
    void activate(const DonutFold::Group* group);
    void activateSegment(const std::string& id);
    std::unique_ptr<QMenu> segmentMenu(const std::string& id, QWidget& owner) const;
    std::optional<std::string> sliceAt(QPointF point) const;
    void paintLeaders(QWidget& area);

    std::unique_ptr<SpendingDonutValues> values_;
    Actions actions_;
    DonutHoverSource hover_;
    LabelSizeKey::Value labelSizes_;
    DonutLabelLayout labelLayout_;
    std::optional<std::string> centreShows_;
    bool centreBuilt_ = false;
    // The centre's texts and amount at their natural sizes; the block steps them down together when
    // it does not fit the ring's hole.
    std::vector<std::pair<StyledLabel*, QFont>> centreTexts_;
    HeroAmount* centreAmount_ = nullptr;
    double centreAmountSize_ = 0;
    double centreScale_ = 1;

    QVBoxLayout* column_;
    QWidget* ringArea_;
    DonutRing* ring_;
    LimitArcsView* limitArcs_;
    QWidget* centre_;
    std::map<std::string, DonutSideLabel*> labels_;
    QWidget* attentionStrip_ = nullptr;
    QWidget* limitStrip_ = nullptr;
};

}  // namespace outlayer

/*
 * Shows the spending donut from a SpendingDonutValues object: a ring area holding the ring, the
 * limit arcs, one side label per placed segment and a centre block, with the attention and limit
 * strips stacked below. Mouse and paint events of the ring area run through eventFilter, which
 * turns pointer positions into slice ids kept in hover_. Each hover change goes through
 * applyHover, which recolours the ring, updates the arcs, dims labels and rebuilds or refits the
 * centre. A resize goes through layoutArea, which places the ring and reruns syncLabels before
 * applying the hover; setInputs replaces the values object and runs these again.
 */
#include "Outlayer/popover/SpendingDonutView.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/popover/DonutSideLabel.h"
#include "Outlayer/widgets/Appearance.h"
#include "Outlayer/widgets/AttentionStripView.h"
#include "Outlayer/widgets/DonutRing.h"
#include "Outlayer/widgets/Foreground.h"
#include "Outlayer/widgets/HeroAmount.h"
#include "Outlayer/widgets/HueSlotPalette.h"
#include "Outlayer/widgets/LimitArcsView.h"
#include "Outlayer/widgets/LimitStripView.h"
#include "Outlayer/widgets/RefreshCardMenuItem.h"
#include "Outlayer/widgets/ScreenFit.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include "OutlayerKit/dashboard/DonutLabelFit.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace outlayer {
namespace {

// Stroke width of the spend-limit arcs and the gap they keep, both handed to LimitArcsView.
constexpr double kLimitArcLineWidth = 3;
constexpr double kLimitArcGap = 3;
// Leader lines are drawn at this share of the secondary colour's alpha.
constexpr double kLeaderOpacity = 0.35;
constexpr int kHoveredCentreSpacing = 2;
constexpr int kDefaultCentreSpacing = 3;
// Natural sizes of the centre amount while a slice is hovered and while nothing is, before any
// scaling.
constexpr double kHoveredAmountSize = 26;
constexpr double kTotalAmountSize = 30;
constexpr int kNoteSymbolSize = 10;
// How far one step takes the centre's fonts down, as a share of their natural sizes.
constexpr double kCentreScaleStep = 0.05;
// Labels are measured again until their sizes settle; real heights settle in one more pass.
constexpr int kMeasurePasses = 3;

// Makes the centre's amount widget in the ring's currency and the inputs' locale.
HeroAmount* heroAmount(double value, double size, const SpendingDonutValues::Inputs& inputs, QWidget* parent) {
    return new HeroAmount(HeroAmount::Content{value, size, inputs.currencyRing.currency, inputs.locale}, parent);
}

// A centre text without a line limit: it wraps, centred, inside the block's width instead of running
// past the block's edge.
StyledLabel* centreText(const std::string& text, FontRole role, TextColor color, QWidget* parent) {
    auto* label = new StyledLabel(text, role, std::nullopt, color, StyledLabel::Lines::wrap, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

}  // namespace

SpendingDonutView::SpendingDonutView(SpendingDonutValues::Inputs inputs, Actions actions, QWidget* parent)
    : QWidget(parent), values_(std::make_unique<SpendingDonutValues>(std::move(inputs))), actions_(std::move(actions)) {
    assertMainThread();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    // ringArea_ takes all spare height; mouse tracking makes MouseMove arrive without a button
    // held, and this view's eventFilter handles the area's events.
    ringArea_ = new QWidget(this);
    ringArea_->setObjectName(QStringLiteral("ringArea"));
    ringArea_->setMouseTracking(true);
    ringArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ringArea_->installEventFilter(this);
    column_->addWidget(ringArea_, 1);

    // Bottom to top: the ring, the limit arcs, the labels, the centre block.
    ring_ = new DonutRing(ringArea_);
    limitArcs_ = new LimitArcsView(ringArea_);
    centre_ = new QWidget(ringArea_);
    // The centre lets mouse events pass through to the ring area, so hovering the hole still
    // reaches eventFilter.
    centre_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centreColumn = new QVBoxLayout(centre_);
    centreColumn->setContentsMargins(0, 0, 0, 0);

    // The strips are added after ringArea_ in the column, so they sit below the ring.
    rebuildStrips();
    applyHover();
}

SpendingDonutView::~SpendingDonutView() {
    // The labels end their hovers as they go, while the donut is still whole.
    std::map<std::string, DonutSideLabel*> labels = std::move(labels_);
    // labels_ is emptied before any delete, so an applyHover that a dying label triggers iterates
    // no label being destroyed.
    labels_.clear();
    for (auto& entry : labels) {
        delete entry.second;
    }
}

void SpendingDonutView::setInputs(SpendingDonutValues::Inputs inputs) {
    assertMainThread();
    values_ = std::make_unique<SpendingDonutValues>(std::move(inputs));
    // Forces rebuildCentre to rebuild even when the hovered id is unchanged, since the new values
    // can give different texts.
    centreBuilt_ = false;
    // Strips first, then labels synced to the new segments, then the hover applied to them.
    rebuildStrips();
    layoutArea();
    applyHover();
}

DonutAreaGeometry SpendingDonutView::areaGeometry() const {
    return DonutAreaGeometry::make(ringArea_->width(), ringArea_->height());
}

std::vector<DonutSideLabel*> SpendingDonutView::sideLabels() const {
    std::vector<DonutSideLabel*> labels;
    for (const DonutLabelLayout::Placement& placement : labelLayout_.placements) {
        if (DonutSideLabel* label = sideLabel(placement.id)) {
            labels.push_back(label);
        }
    }
    return labels;
}

DonutSideLabel* SpendingDonutView::sideLabel(const std::string& id) const {
    const auto found = labels_.find(id);
    return found == labels_.end() ? nullptr : found->second;
}

void SpendingDonutView::rebuildStrips() {
    delete attentionStrip_;
    attentionStrip_ = nullptr;
    delete limitStrip_;
    limitStrip_ = nullptr;
    if (values_->showsAttentionStrip()) {
        attentionStrip_ = new AttentionStripView(values_->attentionCards(), this);
        column_->addWidget(attentionStrip_);
    }
    if (values_->showsLimitStrip()) {
        limitStrip_ = new LimitStripView(*values_->inputs().limitCards, values_->inputs().items, this);
        column_->addWidget(limitStrip_);
    }
}

void SpendingDonutView::layoutArea() {
    const DonutAreaGeometry area = areaGeometry();
    const DonutAreaGeometry::Constants& constants = area.constants;
    // For example an area 400 wide with a label band of 100 leaves a ring 200 wide; the max keeps
    // a narrow area from giving a negative size.
    const double ringWidth = std::max(0.0, area.width - 2 * constants.labelBandWidth);
    const double ringHeight = std::max(0.0, area.height - 2 * constants.verticalInset);
    ring_->setGeometry(QRectF(constants.labelBandWidth, constants.verticalInset, ringWidth, ringHeight).toRect());
    // The arcs cover the whole area because their centre and radius are given in area coordinates.
    limitArcs_->setGeometry(ringArea_->rect());
    // Labels are synced before the hover is applied so new labels get their dimmed state.
    syncLabels();
    applyHover();
}

void SpendingDonutView::syncLabels() {
    const DonutAreaGeometry area = areaGeometry();
    const double boxWidth = area.labelBoxWidth();
    // Each pass lays out with the sizes known so far, updates the labels, measures them and stops
    // once no size changed; after kMeasurePasses passes the last layout stands.
    for (int pass = 0; pass < kMeasurePasses; ++pass) {
        labelLayout_ = area.layoutLabels(values_->labelRequests(labelSizes_, area.constants));
        std::map<std::string, DonutSideLabel*> kept;
        for (const DonutLabelLayout::Placement& placement : labelLayout_.placements) {
            const Segment* seg = values_->segment(placement.id);
            // A placement without a segment, or a second placement with the same id, gets no
            // label.
            if (seg == nullptr || kept.contains(placement.id)) {
                continue;
            }
            DonutSideLabel* label = sideLabel(placement.id);
            if (label == nullptr) {
                // The callbacks hold a QPointer, so a callback that runs after the view is gone
                // does nothing.
                const QPointer<SpendingDonutView> self(this);
                DonutSideLabel::Callbacks callbacks{
                    [self](const std::string& id) {
                        if (SpendingDonutView* view = self.data()) {
                            view->setLabelHover(id);
                        }
                    },
                    [self](const std::string& id) {
                        if (SpendingDonutView* view = self.data()) {
                            view->endLabelHover(id);
                        }
                    },
                    [self](const std::string& id) {
                        if (SpendingDonutView* view = self.data()) {
                            view->activateSegment(id);
                        }
                    },
                    [self](const std::string& id, QWidget& owner) -> std::unique_ptr<QMenu> {
                        SpendingDonutView* view = self.data();
                        return view == nullptr ? nullptr : view->segmentMenu(id, owner);
                    },
                };
                // A child added to a shown parent stays hidden until shown, so each new label is
                // shown at once.
                label = new DonutSideLabel(placement.id, std::move(callbacks), ringArea_);
                label->show();
            }
            label->setRows(values_->labelRows(*seg));
            label->setSide(placement.side);
            label->setBoxWidth(static_cast<int>(std::floor(boxWidth)));
            kept.emplace(placement.id, label);
        }
        // Labels whose placement is gone disappear, ending a hover they hold.
        std::map<std::string, DonutSideLabel*> gone;
        for (auto& entry : labels_) {
            if (!kept.contains(entry.first)) {
                gone.insert(entry);
            }
        }
        // labels_ is replaced before the gone labels are deleted, so hover callbacks they fire
        // while being deleted see only the kept labels.
        labels_ = std::move(kept);
        for (auto& entry : gone) {
            delete entry.second;
        }
        // Measure: the framed size of each box; the next layout uses the real heights.
        bool changed = false;
        for (const auto& [id, label] : labels_) {
            // A label with no height for its width falls back to its size hint's height; the width
            // is always boxWidth.
            const QSizeF size(boxWidth, label->heightForWidth(label->width()) > 0 ? label->heightForWidth(label->width())
                                                                                   : label->sizeHint().height());
            const auto known = labelSizes_.find(id);
            // A new label, or any label whose size differs from the known one, calls for another
            // pass.
            if (known == labelSizes_.end() || known->second != size) {
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
        LabelSizeKey::Value report;
        for (const auto& [id, label] : labels_) {
            const int height = label->heightForWidth(label->width());
            report.insert_or_assign(id, QSizeF(boxWidth, height > 0 ? height : label->sizeHint().height()));
        }
        // This pass's sizes are folded into labelSizes_, which the next layout reads.
        LabelSizeKey::reduce(labelSizes_, report);
    }
    // Placing uses the final layout: a label is centred on its box's centre line, so a centre at
    // 100 and a height of 40 put its top at 80.
    for (const DonutLabelLayout::Placement& placement : labelLayout_.placements) {
        DonutSideLabel* label = sideLabel(placement.id);
        if (label == nullptr) {
            continue;
        }
        const DonutAreaGeometry::Box box = area.labelBox(placement);
        const auto known = labelSizes_.find(placement.id);
        const double height = known == labelSizes_.end() ? area.constants.estimatedLabelHeight : known->second.height();
        label->setGeometry(QRectF(box.left, box.centerY - height / 2, box.width, height).toRect());
        // Laid out now rather than from the event loop, so a donut drawn before it is shown is whole.
        label->layout()->activate();
        // Labels go above the ring and arcs; the centre is raised after them so it stays on top.
        label->raise();
    }
    centre_->raise();
    ringArea_->update();
}

void SpendingDonutView::applyHover() {
    const std::optional<std::string> hovered = SpendingDonutValues::hoveredID(hover_);
    const Appearance appearance = appearanceOf(*this);
    DonutRing::Content ring;
    // markIDs and values follow segment order, while the colour domain is the sorted id list with
    // its range filled index by index.
    for (const Segment& seg : values_->segments()) {
        ring.markIDs.push_back(seg.id);
        ring.values.push_back(seg.group.amount);
    }
    ring.colors.domain = values_->sortedGroupIDs();
    for (const SpendingDonutValues::SliceColor& slice : values_->sliceColors(hover_)) {
        QColor color = slice.neutral ? HueSlotPalette::neutralColor(appearance) : HueSlotPalette::paletteColor(slice.slot);
        // A slice's opacity becomes the colour's alpha, for example 0.2 for a dimmed slice.
        color.setAlphaF(static_cast<float>(slice.opacity));
        ring.colors.range.push_back(color);
    }
    ring_->setContent(std::move(ring));

    const DonutAreaGeometry area = areaGeometry();
    limitArcs_->setContent(LimitArcsView::Content{values_->segments(), QPointF(area.centerX, area.centerY),
                                                  area.innerRadius, hovered, kLimitArcLineWidth, kLimitArcGap});
    for (const auto& [id, label] : labels_) {
        // A label dims only while some other id is hovered.
        label->setDimmed(hovered && *hovered != id);
    }
    rebuildCentre();
    ringArea_->update();
}

void SpendingDonutView::rebuildCentre() {
    const DonutFold::Group* group = values_->hoveredGroup(hover_);
    const std::optional<std::string> shows = group ? std::optional<std::string>(group->id) : std::nullopt;
    // The centre's widgets are rebuilt only when the hovered group changes or after setInputs;
    // otherwise only the fit below runs again.
    if (!centreBuilt_ || shows != centreShows_) {
        centreShows_ = shows;
        centreBuilt_ = true;
        auto* column = static_cast<QVBoxLayout*>(centre_->layout());
        // Every item is taken out and its widget deleted; a nested layout such as the note row is
        // emptied the same way before its item goes.
        while (QLayoutItem* item = column->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                delete widget;
            } else if (QLayout* inner = item->layout()) {
                while (QLayoutItem* innerItem = inner->takeAt(0)) {
                    delete innerItem->widget();
                    delete innerItem;
                }
            }
            delete item;
        }
        // The stored fonts and amount pointer belonged to the deleted widgets and are reset before
        // new ones are made.
        centreTexts_.clear();
        centreAmount_ = nullptr;
        const SpendingDonutValues::Inputs& inputs = values_->inputs();
        if (group != nullptr) {
            const SpendingDonutValues::HoveredCentre hoveredCentre = values_->hoveredCentre(*group);
            column->setSpacing(kHoveredCentreSpacing);
            column->addWidget(new StyledLabel(hoveredCentre.name, FontRole::caption, FontWeight::semibold,
                                              Foreground::primary, StyledLabel::Lines::oneLineTruncated, centre_),
                              0, Qt::AlignHCenter);
            centreAmount_ = heroAmount(hoveredCentre.amount, kHoveredAmountSize, inputs, centre_);
            column->addWidget(centreAmount_, 0, Qt::AlignHCenter);
            if (hoveredCentre.share) {
                column->addWidget(centreText(*hoveredCentre.share, FontRole::caption, Foreground::secondary, centre_));
            }
            if (hoveredCentre.memberCount) {
                column->addWidget(centreText(*hoveredCentre.memberCount, FontRole::caption2, Foreground::tertiary, centre_));
            }
        } else {
            const SpendingDonutValues::DefaultCentre defaultCentre = values_->defaultCentre();
            column->setSpacing(kDefaultCentreSpacing);
            column->addWidget(new StyledLabel(defaultCentre.caption, FontRole::caption2, FontWeight::semibold,
                                              Foreground::secondary, StyledLabel::Lines::oneLineTruncated, centre_),
                              0, Qt::AlignHCenter);
            centreAmount_ = heroAmount(defaultCentre.total, kTotalAmountSize, inputs, centre_);
            column->addWidget(centreAmount_, 0, Qt::AlignHCenter);
            if (inputs.isRootRing) {
                // The root ring leaves 3 extra pixels between the amount and the note or balance
                // below it.
                column->addSpacing(3);
            }
            if (defaultCentre.note) {
                auto* note = new QHBoxLayout;
                note->setSpacing(3);
                if (defaultCentre.note->symbol) {
                    note->addWidget(new SymbolView(*defaultCentre.note->symbol, defaultCentre.note->color, kNoteSymbolSize, centre_));
                }
                // A note with a symbol colours its text like the symbol; a note without one uses
                // the secondary foreground.
                const TextColor noteColor = defaultCentre.note->symbol ? TextColor(defaultCentre.note->color)
                                                                       : TextColor(Foreground::secondary);
                note->addWidget(centreText(defaultCentre.note->text, FontRole::caption2, noteColor, centre_));
                column->addLayout(note);
                column->setAlignment(note, Qt::AlignHCenter);
            }
            if (defaultCentre.balanceLeft) {
                column->addWidget(centreText(*defaultCentre.balanceLeft, FontRole::caption2, Foreground::tertiary, centre_));
            }
        }
        // Each text's font is stored as built, so every later scale starts from the natural size
        // and not from one already stepped down.
        for (StyledLabel* text : centre_->findChildren<StyledLabel*>(Qt::FindDirectChildrenOnly)) {
            centreTexts_.emplace_back(text, text->font());
        }
        // The amount's natural size is kept the same way for placeCentre.
        centreAmountSize_ = centreAmount_->content().size;
    }
    // A layout shows widgets added to a shown parent only later, from the event loop.
    for (QWidget* child : centre_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->show();
    }
    // A small ring or a large desktop font: the block's fonts step down together, as little as
    // needed and no further than the side labels may, until its texts lie inside the hole.
    const DonutAreaGeometry area = areaGeometry();
    // Step 0 tries full size, step 1 0.95, step 3 0.85 and so on; the loop ends at the first scale
    // that fits or at DonutLabelFit::smallestShare, where the block stays even if it overflows.
    for (int steps = 0;; ++steps) {
        const double scale = std::max(DonutLabelFit::smallestShare, 1 - steps * kCentreScaleStep);
        placeCentre(area, scale);
        if (scale <= DonutLabelFit::smallestShare || centreFitsHole(area)) {
            break;
        }
    }
    // With no width for a centre block the block is hidden.
    centre_->setVisible(area.centerBlockWidth() > 0);
    centre_->raise();
}

void SpendingDonutView::placeCentre(const DonutAreaGeometry& area, double scale) {
    centreScale_ = scale;
    for (auto& [label, natural] : centreTexts_) {
        // A font set in pixels has no point size, so its point size is taken from QFontInfo.
        const double points = natural.pointSizeF() > 0 ? natural.pointSizeF() : QFontInfo(natural).pointSizeF();
        QFont font = natural;
        // At full scale the natural size is restored; below it each text shrinks but not under
        // DonutLabelFit's minimum for its size.
        font.setPointSizeF(scale < 1 ? std::max(DonutLabelFit::minimumSize(points), points * scale) : points);
        label->setFont(font);
        // Any cut from an earlier step is lifted so the chord test below starts from the full
        // width.
        label->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    const double width = area.centerBlockWidth();
    if (centreAmount_ != nullptr) {
        HeroAmount::Content content = centreAmount_->content();
        content.size = centreAmountSize_ * scale;
        centreAmount_->setContent(content);
        // Stepping down, the amount takes the size at which it fits the block's width rather than
        // being drawn smaller in a box of its larger size, so the rows below move up into the hole.
        const double natural = centreAmount_->sizeHint().width();
        if (scale < 1 && natural > width) {
            // For example at size 30 with a natural width of 120 in a block 90 wide the size
            // becomes 22.5, but never less than HeroAmount::minimumScale of the scaled size.
            content.size = std::max(content.size * HeroAmount::minimumScale, content.size * width / natural);
            centreAmount_->setContent(content);
        }
    }
    // Texts wrap inside the block's width, so its height follows that width.
    QLayout* column = centre_->layout();
    // With height-for-width the wrapped height at the block's width is used; otherwise the size
    // hint's height.
    const int wrapped = column->hasHeightForWidth() ? column->totalHeightForWidth(static_cast<int>(width)) : -1;
    const double height = wrapped >= 0 ? wrapped : centre_->sizeHint().height();
    centre_->setGeometry(QRectF(area.centerX - width / 2, area.centerY - height / 2, width, height).toRect());
    // Activating now positions the texts, so drawnLines and mapTo below see their new places.
    column->activate();
    // A name is cut where the hole narrows at its row, so the rows above and below the amount keep
    // to the hole without the amount giving up any digit.
    const double radius = centreRadius(area);
    for (const auto& text : centreTexts_) {
        StyledLabel* label = text.first;
        if (label->lines() != StyledLabel::Lines::oneLineTruncated) {
            continue;
        }
        const QRectF line = label->drawnLines().front();
        const double top = line.top() + label->mapTo(ringArea_, QPoint(0, 0)).y();
        // reach is the line edge farthest from the centre vertically; a radius of 50 and a reach
        // of 30 give a chord of 2·sqrt(2500 − 900) = 80, and a line reaching past the radius gets
        // 0.
        const double reach = std::max(std::abs(top - area.centerY), std::abs(top + line.height() - area.centerY));
        const double chord = reach < radius ? 2 * std::sqrt(radius * radius - reach * reach) : 0;
        if (chord < label->width()) {
            label->setMaximumWidth(static_cast<int>(std::floor(chord)));
        }
    }
    // Activated again so the cut widths take effect before the fit is tested.
    column->activate();
}

double SpendingDonutView::centreRadius(const DonutAreaGeometry& area) const {
    // The spend-limit arcs run along the hole's edge; the texts keep clear of them too.
    const LimitArcsView::Content& arcs = limitArcs_->content();
    if (LimitArcsView::arcs(arcs).empty()) {
        return area.innerRadius;
    }
    // With arcs present the texts keep inside the arcs' inner edge: an arc radius of 60 with a
    // line width of 3 gives 58.5.
    return LimitArcsView::arcRadius(arcs) - arcs.lineWidth / 2;
}

bool SpendingDonutView::centreFitsHole(const DonutAreaGeometry& area) const {
    const double radius = centreRadius(area);
    // A rectangle counts as inside only when all four corners, mapped to ringArea_ coordinates,
    // lie within the radius of the centre.
    const auto inside = [&](QRectF drawn, const QWidget& widget) {
        drawn.translate(widget.mapTo(ringArea_, QPoint(0, 0)));
        for (const QPointF corner : {drawn.topLeft(), drawn.topRight(), drawn.bottomLeft(), drawn.bottomRight()}) {
            if (std::hypot(corner.x() - area.centerX, corner.y() - area.centerY) > radius) {
                return false;
            }
        }
        return true;
    };
    for (const auto& text : centreTexts_) {
        for (const QRectF& line : text.first->drawnLines()) {
            if (!inside(line, *text.first)) {
                return false;
            }
        }
    }
    if (centreAmount_ != nullptr) {
        const HeroAmount::Layout amount = centreAmount_->layout(QSizeF(centreAmount_->size()));
        // An amount that cannot be drawn whole at its size fails the fit as well.
        if (!amount.whole || !inside(amount.drawnRect(), *centreAmount_)) {
            return false;
        }
    }
    return true;
}

void SpendingDonutView::setRingHover(std::optional<std::string> id) {
    // An unchanged id skips applyHover, so moves within one slice rebuild nothing.
    if (hover_.ring == id) {
        return;
    }
    hover_.ring = std::move(id);
    applyHover();
}

void SpendingDonutView::setLabelHover(const std::optional<std::string>& id) {
    assertMainThread();
    if (hover_.label == id) {
        return;
    }
    hover_.label = id;
    applyHover();
}

void SpendingDonutView::endLabelHover(const std::string& id) {
    assertMainThread();
    const DonutHoverSource before = hover_;
    // applyHover runs only if ending this label's hover changed hover_.
    hover_.endLabelHover(id);
    if (hover_ != before) {
        applyHover();
    }
}

void SpendingDonutView::activateSegment(const std::string& id) {
    const Segment* seg = values_->segment(id);
    // An id with no segment passes null and activates nothing.
    activate(seg == nullptr ? nullptr : &seg->group);
}

std::unique_ptr<QMenu> SpendingDonutView::segmentMenu(const std::string& id, QWidget& owner) const {
    const Segment* seg = values_->segment(id);
    return makeContextMenu(seg == nullptr ? nullptr : &seg->group, owner);
}

void SpendingDonutView::activate(const DonutFold::Group* group) {
    assertMainThread();
    const SpendingDonutValues::Activation activation = SpendingDonutValues::activation(group);
    switch (activation.kind) {
        case SpendingDonutValues::Activation::Kind::nothing: return;
        case SpendingDonutValues::Activation::Kind::drillIntoOther:
            // A missing callback makes the activation do nothing.
            if (actions_.onDrillIntoOther) {
                actions_.onDrillIntoOther();
            }
            return;
        case SpendingDonutValues::Activation::Kind::open:
            if (actions_.onActivate) {
                actions_.onActivate(*activation.item);
            }
            return;
    }
}

std::unique_ptr<QMenu> SpendingDonutView::makeContextMenu(const DonutFold::Group* group, QWidget& owner) const {
    assertMainThread();
    const std::optional<ServiceItem> item = SpendingDonutValues::refreshItem(group);
    if (!item) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(&owner);
    // The disabled state comes from the inputs as they were when the values were built.
    menu->addAction(new RefreshCardMenuItem(*item, values_->inputs().refreshDisabled, actions_.onRefreshCard, menu.get()));
    return menu;
}

std::optional<std::string> SpendingDonutView::sliceAt(QPointF point) const {
    const DonutAreaGeometry area = areaGeometry();
    // The point is taken relative to the area's centre and tested with the ring's outer radius.
    return values_->geometry().sliceID(point.x() - area.centerX, point.y() - area.centerY, area.outerRadius);
}

void SpendingDonutView::paintLeaders(QWidget& area) {
    const DonutAreaGeometry geometry = areaGeometry();
    const std::optional<std::string> hovered = SpendingDonutValues::hoveredID(hover_);
    QPainter painter(&area);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = foregroundColor(Foreground::secondary, palette());
    // Leaders use 0.35 of the secondary colour's alpha; a dimmed leader is multiplied again by
    // dimmedLabelOpacity, so an alpha of 1 gives 0.35 and then 0.1225.
    const double baseAlpha = static_cast<double>(color.alphaF()) * kLeaderOpacity;
    QPen pen(color, 1);
    pen.setMiterLimit(10);
    for (const DonutLabelLayout::Placement& placement : labelLayout_.placements) {
        if (values_->segment(placement.id) == nullptr) {
            continue;
        }
        const bool dimmed = hovered && *hovered != placement.id;
        color.setAlphaF(static_cast<float>(baseAlpha * (dimmed ? SpendingDonutValues::dimmedLabelOpacity : 1.0)));
        pen.setColor(color);
        painter.setPen(pen);
        // Each leader is a path through the three points the geometry gives for its placement.
        const auto points = geometry.leader(placement);
        QPainterPath path(QPointF(points[0].x, points[0].y));
        path.lineTo(points[1].x, points[1].y);
        path.lineTo(points[2].x, points[2].y);
        painter.drawPath(path);
    }
}

bool SpendingDonutView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ringArea_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Resize: layoutArea(); break;
        // Returning true ends the area's paint event here; the leaders are drawn on the area
        // itself, under its child widgets.
        case QEvent::Paint: paintLeaders(*ringArea_); return true;
        case QEvent::MouseMove: setRingHover(sliceAt(static_cast<QMouseEvent*>(event)->position())); break;
        case QEvent::Leave: setRingHover(std::nullopt); break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The hover is set from the release point first, so a click without an earlier
                // move still activates the slice under it.
                setRingHover(sliceAt(mouse->position()));
                activate(values_->hoveredGroup(hover_));
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            auto* context = static_cast<QContextMenuEvent*>(event);
            // The slice under the right click is hovered first, so the menu is built for that
            // slice.
            setRingHover(sliceAt(context->pos()));
            ScreenFit::popUp(makeContextMenu(values_->hoveredGroup(hover_), *ringArea_), context->globalPos());
            return true;
        }
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void SpendingDonutView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The folded group's neutral colour follows the appearance.
    if (event->type() == QEvent::PaletteChange && values_) {
        applyHover();
    }
}

}  // namespace outlayer

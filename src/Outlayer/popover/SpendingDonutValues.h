#pragma once

#include "Outlayer/popover/CurrencyRing.h"
#include "Outlayer/popover/LabelSizeKey.h"
#include "Outlayer/popover/Segment.h"

#include "OutlayerKit/dashboard/DonutAreaGeometry.h"
#include "OutlayerKit/dashboard/DonutFold.h"
#include "OutlayerKit/dashboard/DonutGeometry.h"
#include "OutlayerKit/dashboard/DonutLabelLayout.h"
#include "Outlayer/popover/HueSlotsInQt.h"
#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/refresh/RunIssue.h"
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/wire/MtdSummary.h"
#include "OutlayerUI/health/DonutHealthLine.h"
#include "OutlayerUI/health/DonutHoverSource.h"
#include "OutlayerUI/health/SegmentHealth.h"
#include "OutlayerUI/style/NamedColor.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace outlayer {

// Everything the spending donut shows, worked out from its inputs without a widget: the slices and
// their decorations, the slice colours, what the pointer's position means, the centre block's texts
// and the side labels' requests and rows. The widget maps these to painting and child widgets.
class SpendingDonutValues {
public:
    // What the caller gives the donut (its actions aside).
    struct Inputs {
        std::vector<ServiceItem> items;
        CurrencyRing currencyRing;
        std::string locale = "en-US";
        // The strips under the ring may show (root ring only).
        bool showsAttentionStrip = false;
        SegmentHealth::ProvidersByKey providersByKey;
        RunIssue::Map runIssues;
        SegmentHealth::UnservableCards unservableCards;
        std::optional<KeychainFailureKind> keychainFailure;
        std::optional<std::vector<StaleCard>> staleCards;
        std::optional<std::vector<LimitCard>> limitCards;
        HueSlots hueSlots;
        // True on the list page: the ring folds its smallest services and shows the health line.
        bool isRootRing = true;
        std::string centerCaption;
        bool refreshDisabled = false;
    };

    using AttentionCard = std::pair<ProviderInfo, SegmentHealth>;

    // A slice's colour: its hue slot's palette colour, or the neutral colour of the folded group; at
    // `opacity` (dimmed while another slice is hovered).
    struct SliceColor {
        bool neutral = false;
        std::int64_t slot = 0;
        double opacity = 1;
        friend bool operator==(const SliceColor&, const SliceColor&) = default;
    };

    // What a click on a slice or a label does.
    struct Activation {
        enum class Kind { nothing, drillIntoOther, open };
        Kind kind = Kind::nothing;
        // The service to open.
        std::optional<ServiceItem> item;
        friend bool operator==(const Activation&, const Activation&) = default;
    };

    // The centre block while a slice is hovered.
    struct HoveredCentre {
        std::string name;
        double amount = 0;
        std::optional<std::string> share;
        // "4 services", for the folded group.
        std::optional<std::string> memberCount;
        friend bool operator==(const HoveredCentre&, const HoveredCentre&) = default;
    };

    // The note under the total: a forecast text, or the health line's label with its symbol and tint.
    struct Note {
        std::string text;
        std::optional<std::string> symbol;
        NamedColor color = NamedColor::secondary;
        friend bool operator==(const Note&, const Note&) = default;
    };

    // The centre block while nothing is hovered.
    struct DefaultCentre {
        std::string caption;
        double total = 0;
        // The root ring only.
        std::optional<Note> note;
        std::optional<std::string> balanceLeft;
        friend bool operator==(const DefaultCentre&, const DefaultCentre&) = default;
    };

    // The rows of one side label.
    struct LabelRows {
        std::string name;
        // The health's symbol and tint; none without a health or with an empty symbol.
        std::optional<std::string> symbol;
        NamedColor symbolTint = NamedColor::clear;
        std::string symbolLabel;
        // "$12.50 (25%)".
        std::string amount;
        std::optional<std::string> limit;
        NamedColor limitColor = NamedColor::secondary;
        std::optional<std::string> balanceLeft;
        // Only for a health that needs attention.
        std::string tooltip;
        friend bool operator==(const LabelRows&, const LabelRows&) = default;
    };

    static constexpr std::int64_t paletteSize = 14;
    static constexpr double dimmedSliceOpacity = 0.2;
    static constexpr double dimmedLabelOpacity = 0.35;

    explicit SpendingDonutValues(Inputs inputs);

    const Inputs& inputs() const { return inputs_; }
    const std::vector<DonutFold::Group>& groups() const { return groups_; }
    double groupTotal() const { return groupTotal_; }
    const DonutGeometry& geometry() const { return geometry_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // The first segment with the id.
    const Segment* segment(const std::string& id) const;
    // The group ids in ascending text order: the ring's colour domain.
    const std::vector<std::string>& sortedGroupIDs() const { return sortedGroupIDs_; }
    // Enabled cards that need attention, by card name then card key; the root ring only.
    const std::vector<AttentionCard>& attentionCards() const { return attentionCards_; }
    const DonutHealthLine& healthLine() const { return healthLine_; }

    // The slice under the pointer wins over a hovered label.
    static std::optional<std::string> hoveredID(const DonutHoverSource& hover);
    const DonutFold::Group* hoveredGroup(const DonutHoverSource& hover) const;
    // One colour per entry of `sortedGroupIDs`.
    std::vector<SliceColor> sliceColors(const DonutHoverSource& hover) const;

    static Activation activation(const DonutFold::Group* group);
    // The service whose card the context menu offers to refresh; none for the folded group, a
    // subscription or no group.
    static std::optional<ServiceItem> refreshItem(const DonutFold::Group* group);

    HoveredCentre hoveredCentre(const DonutFold::Group& group) const;
    DefaultCentre defaultCentre() const;

    // The attention strip and the limit strip under the ring.
    bool showsAttentionStrip() const;
    bool showsLimitStrip() const;

    // One request per segment, measured heights where known.
    std::vector<DonutLabelLayout::Request> labelRequests(const LabelSizeKey::Value& labelSizes,
                                                         const DonutAreaGeometry::Constants& constants) const;
    LabelRows labelRows(const Segment& segment) const;

private:
    std::optional<SegmentHealth> segmentHealth(const DonutFold::Group& group) const;
    std::optional<SpendLimit> segmentLimit(const DonutFold::Group& group) const;

    Inputs inputs_;
    std::vector<DonutFold::Group> groups_;
    double groupTotal_ = 0;
    DonutGeometry geometry_;
    std::vector<Segment> segments_;
    std::vector<std::string> sortedGroupIDs_;
    std::vector<AttentionCard> attentionCards_;
    DonutHealthLine healthLine_ = DonutHealthLine::silent();
};

}  // namespace outlayer

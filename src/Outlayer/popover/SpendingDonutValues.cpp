/*
 * Works out, without widgets, what the spending donut shows from one Inputs value. The constructor
 * does all the work up front: it folds the items into groups, sums them, builds the slice geometry
 * and pairs each group with its slice into segments that carry a health and a spend limit. On the
 * root ring it also collects the enabled cards needing attention and resolves the health line. The
 * other methods are read-only lookups that the view calls on hover, click, layout and label
 * filling, keyed by group or segment id.
 */
#include "Outlayer/popover/SpendingDonutValues.h"

#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/money/PercentLabel.h"
#include "OutlayerUI/notices/BalanceLabel.h"
#include "OutlayerUI/notices/ForecastLabel.h"
#include "OutlayerUI/notices/SpendLimitText.h"

#include <algorithm>
#include <limits>

namespace outlayer {
namespace {

// The ratio 180 over pi, turning a segment's midpoint angle from radians into the degrees the
// label layout takes.
constexpr double radiansToDegrees = 57.29577951308232;

}  // namespace

// The geometry starts empty and is replaced once the groups are known.
SpendingDonutValues::SpendingDonutValues(Inputs inputs)
    : inputs_(std::move(inputs)), geometry_({}, 0.62) {
    const std::string& currency = inputs_.currencyRing.currency;
    // The drill-down shows every member: it never folds again.
    groups_ = inputs_.isRootRing ? DonutFold::fold(inputs_.items, currency, DonutFold::maxSlices, DonutFold::minFraction)
                                 : DonutFold::fold(inputs_.items, currency, std::numeric_limits<int>::max(), 0);
    // Each group's id and amount, in group order, feed the geometry; sortedGroupIDs_ gets the same
    // ids and is sorted afterwards.
    std::vector<std::pair<std::string, double>> amounts;
    amounts.reserve(groups_.size());
    for (const DonutFold::Group& group : groups_) {
        groupTotal_ += group.amount;
        amounts.emplace_back(group.id, group.amount);
        sortedGroupIDs_.push_back(group.id);
    }
    geometry_ = DonutGeometry(amounts, DonutAreaGeometry::Constants{}.innerRatio);
    std::sort(sortedGroupIDs_.begin(), sortedGroupIDs_.end());

    // Segment i pairs group i with slice i; taking the smaller count keeps both indexes in range.
    const std::size_t count = std::min(groups_.size(), geometry_.slices.size());
    segments_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        segments_.push_back(Segment::make(groups_[i], geometry_.slices[i], segmentHealth(groups_[i]), segmentLimit(groups_[i])));
    }

    // A drill-down ring collects no attention cards and leaves healthLine_ silent.
    if (!inputs_.isRootRing) {
        return;
    }
    bool anyReauth = false;
    for (const auto& [cardKey, provider] : inputs_.providersByKey) {
        // Disabled cards never count toward attention.
        if (!provider.enabled) {
            continue;
        }
        // A card's run issue is looked up by its card key; a card without one passes no issue.
        const auto issue = inputs_.runIssues.find(provider.cardKey());
        SegmentHealth health = SegmentHealth::fromProviderWithIssue(
            provider, issue == inputs_.runIssues.end() ? std::nullopt : std::optional<RunIssue>(issue->second), {});
        if (health.needsAttention()) {
            // anyReauth records whether any kept card needs reauthentication, which the health
            // line receives.
            anyReauth = anyReauth || health.level == CardHealth::reauth;
            attentionCards_.emplace_back(provider, std::move(health));
        }
    }
    // Cards are ordered by card name; ties fall back to the card key.
    std::stable_sort(attentionCards_.begin(), attentionCards_.end(), [](const AttentionCard& a, const AttentionCard& b) {
        const std::string nameA = SegmentHealth::cardName(a.first);
        const std::string nameB = SegmentHealth::cardName(b.first);
        if (nameA != nameB) {
            return nameA < nameB;
        }
        return a.first.cardKey() < b.first.cardKey();
    });
    // The health line gets every provider, enabled or not, when working out the excluded card
    // keys.
    std::vector<ProviderInfo> providers;
    providers.reserve(inputs_.providersByKey.size());
    for (const auto& entry : inputs_.providersByKey) {
        providers.push_back(entry.second);
    }
    healthLine_ = DonutHealthLine::resolve(
        static_cast<std::int64_t>(attentionCards_.size()), anyReauth, inputs_.keychainFailure,
        DonutHealthLine::excludedCardKeys(inputs_.staleCards, providers, inputs_.unservableCards));
}

std::optional<SegmentHealth> SpendingDonutValues::segmentHealth(const DonutFold::Group& group) const {
    // The folded group's health is worked out from all its members; a single-service group takes
    // its one member's.
    if (group.isOther()) {
        return SegmentHealth::fromMembers(group.members, inputs_.providersByKey, inputs_.runIssues);
    }
    if (group.members.empty()) {
        return std::nullopt;
    }
    return SegmentHealth::fromItem(group.members.front(), inputs_.providersByKey, inputs_.runIssues,
                                   inputs_.unservableCards);
}

std::optional<SpendLimit> SpendingDonutValues::segmentLimit(const DonutFold::Group& group) const {
    // Only a single provider group can carry a limit; the folded group and subscriptions get none.
    if (group.isOther() || group.members.empty() || !group.members.front().isProvider()) {
        return std::nullopt;
    }
    const auto provider = inputs_.providersByKey.find(group.members.front().id);
    // A limit in another currency than the ring's is dropped, for example a USD limit on a EUR
    // ring.
    if (provider == inputs_.providersByKey.end() || !provider->second.spendLimit ||
        provider->second.spendLimit->currency != inputs_.currencyRing.currency) {
        return std::nullopt;
    }
    return provider->second.spendLimit;
}

const Segment* SpendingDonutValues::segment(const std::string& id) const {
    // Linear search; the pointer returned points into segments_ and stays valid while this object
    // lives.
    const auto found = std::find_if(segments_.begin(), segments_.end(), [&](const Segment& s) { return s.id == id; });
    return found == segments_.end() ? nullptr : &*found;
}

std::optional<std::string> SpendingDonutValues::hoveredID(const DonutHoverSource& hover) {
    // With ring "a" and label "b" both hovered the id is "a".
    return hover.ring ? hover.ring : hover.label;
}

const DonutFold::Group* SpendingDonutValues::hoveredGroup(const DonutHoverSource& hover) const {
    const std::optional<std::string> id = hoveredID(hover);
    if (!id) {
        return nullptr;
    }
    // An id that names no group gives null.
    const auto found = std::find_if(groups_.begin(), groups_.end(), [&](const DonutFold::Group& g) { return g.id == *id; });
    return found == groups_.end() ? nullptr : &*found;
}

std::vector<SpendingDonutValues::SliceColor> SpendingDonutValues::sliceColors(const DonutHoverSource& hover) const {
    const std::optional<std::string> hovered = hoveredID(hover);
    std::vector<SliceColor> colors;
    colors.reserve(sortedGroupIDs_.size());
    // Colours follow sortedGroupIDs_, not segment order, so they match the colour domain the view
    // gives the ring.
    for (const std::string& id : sortedGroupIDs_) {
        SliceColor color;
        color.neutral = id == DonutFold::otherID;
        if (!color.neutral) {
            // An id without a hue slot falls back to slot 0.
            color.slot = inputs_.hueSlots.slot(id).value_or(0);
        }
        // With nothing hovered every slice keeps opacity 1; otherwise every slice but the hovered
        // one drops to dimmedSliceOpacity.
        if (hovered && *hovered != id) {
            color.opacity = dimmedSliceOpacity;
        }
        colors.push_back(color);
    }
    return colors;
}

SpendingDonutValues::Activation SpendingDonutValues::activation(const DonutFold::Group* group) {
    if (group == nullptr) {
        return {};
    }
    if (group->isOther()) {
        return {Activation::Kind::drillIntoOther, std::nullopt};
    }
    // A non-folded group without members has nothing to open.
    if (group->members.empty()) {
        return {};
    }
    return {Activation::Kind::open, group->members.front()};
}

std::optional<ServiceItem> SpendingDonutValues::refreshItem(const DonutFold::Group* group) {
    if (group == nullptr || group->isOther() || group->members.empty() || !group->members.front().isProvider()) {
        return std::nullopt;
    }
    return group->members.front();
}

SpendingDonutValues::HoveredCentre SpendingDonutValues::hoveredCentre(const DonutFold::Group& group) const {
    HoveredCentre centre{group.displayName, group.amount, std::nullopt, std::nullopt};
    // The share is skipped when the total is zero, avoiding a division by zero; otherwise 25 of
    // 100 gives the percent text for 0.25.
    if (groupTotal_ > 0) {
        centre.share = PercentLabel::text(group.amount / groupTotal_);
    }
    if (group.isOther()) {
        // For example a folded group of 4 members reads "4 services".
        centre.memberCount = std::to_string(group.members.size()) + " services";
    }
    return centre;
}

SpendingDonutValues::DefaultCentre SpendingDonutValues::defaultCentre() const {
    const CurrencyRing& ring = inputs_.currencyRing;
    DefaultCentre centre{inputs_.centerCaption, ring.total, std::nullopt, std::nullopt};
    // A drill-down centre shows only its caption and total.
    if (!inputs_.isRootRing) {
        return centre;
    }
    const std::optional<std::string> forecast = ForecastLabel::text(ring.forecast, ring.currency, inputs_.locale);
    // The forecast shows only while the health line is up to date and a forecast text exists;
    // otherwise the line's own text shows unless the line is silent.
    if (healthLine_.lineCase() == DonutHealthLine::Case::upToDate && forecast) {
        centre.note = Note{*forecast, std::nullopt, NamedColor::secondary};
    } else if (const std::optional<std::string> text = healthLine_.text();
               text && healthLine_.lineCase() != DonutHealthLine::Case::silent) {
        const auto symbol = healthLine_.symbol();
        centre.note = Note{*text, symbol ? std::optional<std::string>(*symbol) : std::nullopt, healthLine_.tint()};
    }
    if (ring.balance) {
        // The remaining balance is formatted in whole units with " left" appended.
        centre.balanceLeft = Formatters::wholeMoney(*ring.balance, ring.currency, inputs_.locale) + " left";
    }
    return centre;
}

bool SpendingDonutValues::showsAttentionStrip() const {
    return inputs_.isRootRing && inputs_.showsAttentionStrip && !attentionCards_.empty();
}

bool SpendingDonutValues::showsLimitStrip() const {
    // The limit strip shares the showsAttentionStrip switch and also needs at least one limit
    // card.
    return inputs_.isRootRing && inputs_.showsAttentionStrip && inputs_.limitCards && !inputs_.limitCards->empty();
}

std::vector<DonutLabelLayout::Request> SpendingDonutValues::labelRequests(
    const LabelSizeKey::Value& labelSizes, const DonutAreaGeometry::Constants& constants) const {
    std::vector<DonutLabelLayout::Request> requests;
    requests.reserve(segments_.size());
    for (const Segment& seg : segments_) {
        DonutLabelLayout::Request request;
        request.id = seg.id;
        // For example a midpoint of 0.7854 radians becomes 45 degrees.
        request.midDegrees = seg.mid * radiansToDegrees;
        const auto measured = labelSizes.find(seg.id);
        // Until a label has been measured the layout uses the estimated height.
        request.height = measured == labelSizes.end() ? constants.estimatedLabelHeight : measured->second.height();
        // A larger amount gives a higher placement priority.
        request.priority = seg.group.amount;
        // Attention is checked first, so a segment with both an attention health and a limit past
        // ok is protected as attention.
        if (seg.health && seg.health->needsAttention()) {
            request.protection = DonutLabelLayout::Protection::attention;
        } else if (seg.limit && seg.limit->level != SpendLevel::ok) {
            request.protection = DonutLabelLayout::Protection::limit;
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

SpendingDonutValues::LabelRows SpendingDonutValues::labelRows(const Segment& seg) const {
    const std::string& currency = inputs_.currencyRing.currency;
    LabelRows rows;
    rows.name = seg.group.displayName;
    if (seg.health) {
        // An empty symbol leaves the symbol rows unset even when the segment has a health.
        if (!seg.health->symbol.empty()) {
            rows.symbol = seg.health->symbol;
            rows.symbolTint = seg.health->tint;
            rows.symbolLabel = seg.health->tooltip();
        }
        if (seg.health->needsAttention()) {
            rows.tooltip = seg.health->tooltip();
        }
    }
    rows.amount = Formatters::money(seg.group.amount, currency, inputs_.locale) + " (" + PercentLabel::text(seg.fraction) + ")";
    if (seg.limit) {
        rows.limit = SpendLimitText::cardSummary(*seg.limit);
        rows.limitColor = SpendLimitText::tint(seg.limit->level);
    }
    // The folded group shows no balance; a group without members passes no balance to the label
    // text.
    if (!seg.group.isOther()) {
        rows.balanceLeft = BalanceLabel::leftText(
            seg.group.members.empty() ? std::nullopt : seg.group.members.front().balance, currency, inputs_.locale);
    }
    return rows;
}

}  // namespace outlayer

/*
 * Exercises SpendingDonutValues, the model behind the spending donut, by building Inputs from a
 * few helper-made services and cards and reading back what it derives. Each test constructs one
 * Values from Inputs and then queries it: groups and segments for the ring, slice colours and
 * hover, click and menu targets, the centre text and its health note, attention cards, and label
 * requests and rows. The inputs helper keeps the ring total equal to the sum of the services' USD
 * totals, so the percentages and angles expected below follow from the listed amounts.
 */
#include "Outlayer/popover/SpendingDonutValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Values = SpendingDonutValues;

// Builds a provider service whose id and provider id are the same string and whose only total is
// in USD; an empty name falls back to the id for display.
ServiceItem providerItem(const std::string& id, double usd, const std::string& name = {}) {
    ServiceItem item;
    item.id = id;
    item.providerID = id;
    item.kind = ServiceItemKind::provider;
    item.displayName = name.empty() ? id : name;
    item.totals = {{"USD", usd}};
    return item;
}

// Reuses the provider builder and changes only the kind, so a subscription gets the same id,
// totals and name rules.
ServiceItem subscriptionItem(const std::string& id, double usd) {
    ServiceItem item = providerItem(id, usd);
    item.kind = ServiceItemKind::subscription;
    return item;
}

// An enabled card with a fixed last fetch time; its status defaults to success, so a card needs
// attention only when a test passes another status.
ProviderInfo card(const std::string& id, const std::string& status = "success") {
    ProviderInfo info;
    info.id = id;
    info.displayName = id;
    info.enabled = true;
    info.lastStatus = status;
    info.lastFetchedAt = "2024-05-01T10:00:00Z";
    return info;
}

// The amount stays 100; the currency, level and percent are what the tests vary to decide
// protection, colour and the limit text.
SpendLimit limit(const std::string& currency, SpendLevel level, std::int64_t percent) {
    SpendLimit spend;
    spend.amount = 100;
    spend.currency = currency;
    spend.percent = percent;
    spend.level = level;
    return spend;
}

// Only USD totals are summed, so the ring total is the sum of the given amounts. `root` picks the
// folding root ring. The attention strip is asked for by default, so when a test sees none, as on
// a drill-down, the model turned it off.
Values::Inputs inputs(std::vector<ServiceItem> items, bool root = true) {
    Values::Inputs in;
    in.items = std::move(items);
    double total = 0;
    for (const ServiceItem& item : in.items) {
        total += item.total("USD");
    }
    in.currencyRing = CurrencyRing{"USD", total, std::nullopt, std::nullopt};
    in.isRootRing = root;
    in.showsAttentionStrip = true;
    in.centerCaption = "Total Spending";
    return in;
}

// Nine services: the two smallest fall under 3 % and fold on the root ring.
std::vector<ServiceItem> nineServices() {
    std::vector<ServiceItem> items;
    // The amounts total 942; the root ring keeps six of them and puts three into "Other".
    const double amounts[] = {300, 200, 150, 100, 80, 60, 50, 1, 1};
    for (int i = 0; i < 9; ++i) {
        items.push_back(providerItem("p" + std::to_string(i), amounts[i]));
    }
    return items;
}

TEST(SpendingDonutValues, RootRingFoldsAndTheDrillDownNeverDoes) {
    // Six kept services plus "Other" make seven groups. "Other" is last in groups() but first in
    // sortedGroupIDs(), and the group total is still the full 942.
    const Values root(inputs(nineServices()));
    ASSERT_EQ(root.groups().size(), 7u);
    EXPECT_TRUE(root.groups().back().isOther());
    EXPECT_EQ(root.groups().back().members.size(), 3u);
    EXPECT_DOUBLE_EQ(root.groupTotal(), 942);
    ASSERT_EQ(root.segments().size(), 7u);
    EXPECT_EQ(root.sortedGroupIDs().front(), "__other__");
    // Segments follow the slices: each starts where the last ended.
    for (std::size_t i = 1; i < root.segments().size(); ++i) {
        EXPECT_DOUBLE_EQ(root.segments()[i].startDegrees, root.segments()[i - 1].endDegrees);
    }

    // The same services with root off are not folded, so all nine stay as their own groups.
    const Values drill(inputs(nineServices(), false));
    EXPECT_EQ(drill.groups().size(), 9u);
    EXPECT_TRUE(std::none_of(drill.groups().begin(), drill.groups().end(), [](const auto& g) { return g.isOther(); }));
    // No attention cards, no health line, no strips below a drill-down.
    EXPECT_FALSE(drill.showsAttentionStrip());
    EXPECT_FALSE(drill.defaultCentre().note);

    // A single service: one slice whose middle points straight down.
    const Values single(inputs({providerItem("a", 5)}));
    ASSERT_EQ(single.segments().size(), 1u);
    // mid is compared with π/2, so it is in radians, unlike the start and end angles, which are in
    // degrees.
    EXPECT_NEAR(single.segments()[0].mid, std::numbers::pi / 2, 1e-12);
    // Nothing with spending in the currency: no slices, but the centre still shows.
    const Values empty(inputs({providerItem("a", 0)}));
    EXPECT_TRUE(empty.segments().empty());
    EXPECT_EQ(empty.defaultCentre().caption, "Total Spending");
}

TEST(SpendingDonutValues, SliceColoursFollowIdsSlotsAndHover) {
    Values::Inputs in = inputs(nineServices());
    // Slots are stored only for p0 and p1; they read back below as slots 0 and 1.
    in.hueSlots = HueSlots{}.assign({"provider:p0"}, 14).assign({"provider:p1"}, 0);
    const Values values(in);
    const auto& ids = values.sortedGroupIDs();
    // The position of an id in sortedGroupIDs, which is also the position of its colour in the
    // sliceColors result.
    const auto index = [&](const std::string& id) {
        return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    };
    // With an empty hover source every opacity is 1. "Other" is the one entry whose first flag is
    // true, and its slot is 0.
    const auto plain = values.sliceColors({});
    EXPECT_EQ(plain[index("__other__")], (Values::SliceColor{true, 0, 1}));
    EXPECT_EQ(plain[index("provider:p0")], (Values::SliceColor{false, 0, 1}));
    EXPECT_EQ(plain[index("provider:p1")], (Values::SliceColor{false, 1, 1}));
    // No stored slot: slot 0, like p0.
    EXPECT_EQ(plain[index("provider:p2")], (Values::SliceColor{false, 0, 1}));

    // The slice under the pointer wins over a hovered label; every other slice dims, "Other" too.
    const DonutHoverSource both{std::string("provider:p1"), std::string("provider:p0")};
    // The source's first field is the ring hit and the second the hovered label; labelOnly below
    // shows that the label field is used when the ring field is empty.
    EXPECT_EQ(Values::hoveredID(both), "provider:p1");
    ASSERT_NE(values.hoveredGroup(both), nullptr);
    EXPECT_EQ(values.hoveredGroup(both)->id, "provider:p1");
    const auto dimmed = values.sliceColors(both);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The id is streamed into the failure message so a wrong opacity names its slice.
        EXPECT_DOUBLE_EQ(dimmed[i].opacity, ids[i] == "provider:p1" ? 1 : Values::dimmedSliceOpacity) << ids[i];
    }
    const DonutHoverSource labelOnly{std::nullopt, std::string("__other__")};
    EXPECT_TRUE(values.hoveredGroup(labelOnly)->isOther());
    // A ring id that matches no group gives null, so callers must check the pointer before using
    // it.
    EXPECT_EQ(values.hoveredGroup(DonutHoverSource{std::string("gone"), std::nullopt}), nullptr);
}

TEST(SpendingDonutValues, ClicksAndMenusByKindOfSlice) {
    // Index 0 is the provider (50) and index 1 the subscription (30).
    const Values values(inputs({providerItem("a", 50), subscriptionItem("s", 30)}));
    const DonutFold::Group& provider = values.groups()[0];
    const DonutFold::Group& subscription = values.groups()[1];
    // Both kinds open their own item on click, but only a provider offers a refresh. A null group
    // gives nothing to do and nothing to refresh.
    EXPECT_EQ(Values::activation(&provider).kind, Values::Activation::Kind::open);
    EXPECT_EQ(Values::activation(&provider).item->id, "a");
    EXPECT_EQ(Values::refreshItem(&provider)->id, "a");
    EXPECT_EQ(Values::activation(&subscription).item->id, "s");
    EXPECT_FALSE(Values::refreshItem(&subscription));
    EXPECT_EQ(Values::activation(nullptr).kind, Values::Activation::Kind::nothing);
    EXPECT_FALSE(Values::refreshItem(nullptr));
    // A hand-built "Other" group drills in on click whatever its members are, and it never offers
    // a refresh.
    const DonutFold::Group other{"__other__", "Other", 3, {providerItem("x", 1), providerItem("y", 2)}};
    EXPECT_EQ(Values::activation(&other).kind, Values::Activation::Kind::drillIntoOther);
    EXPECT_FALSE(Values::refreshItem(&other));
    const DonutFold::Group memberless{"provider:z", "z", 1, {}};
    // A group that is not "Other" but has no members has no item to open, so its activation is
    // nothing.
    EXPECT_EQ(Values::activation(&memberless).kind, Values::Activation::Kind::nothing);
}

TEST(SpendingDonutValues, CentreNoteFollowsTheHealthLine) {
    struct Case {
        const char* what;
        std::vector<std::string> statuses;
        bool keychainFailure;
        std::optional<double> forecast;
        std::optional<std::string> text;
        NamedColor color;
    };
    // Each case lists statuses for cards c0, c1…, whether the keychain failed, the ring forecast,
    // and the expected note. A reauth_required card makes the colour red where a failed one alone
    // gives orange. A keychain failure removes the note even with a forecast. With all cards well,
    // a forecast replaces "Up to date".
    const std::vector<Case> cases{
        {"one failing card", {"failed", "success"}, false, 900.0, "1 needs attention", NamedColor::orange},
        {"a card to sign in again", {"failed", "reauth_required"}, false, std::nullopt, "2 need attention", NamedColor::red},
        {"keyring unreadable", {"success"}, true, 900.0, std::nullopt, NamedColor::secondary},
        {"all well with a forecast", {"success"}, false, 900.0, "$900 forecast", NamedColor::secondary},
        {"all well without a forecast", {"success"}, false, std::nullopt, "Up to date", NamedColor::green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values::Inputs in = inputs({providerItem("c0", 40)});
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            // Only c0 has a service, yet the second case counts two, so the number in the note
            // comes from the cards and not from the services.
            const ProviderInfo info = card("c" + std::to_string(i), c.statuses[i]);
            in.providersByKey.emplace(info.cardKey(), info);
        }
        if (c.keychainFailure) {
            in.keychainFailure = KeychainFailureKind::lockedScreen;
        }
        in.currencyRing.forecast = c.forecast;
        const Values values(in);
        const auto note = values.defaultCentre().note;
        ASSERT_EQ(note.has_value(), c.text.has_value());
        if (note) {
            EXPECT_EQ(note->text, *c.text);
            EXPECT_EQ(note->color, c.color);
        }
    }
}

TEST(SpendingDonutValues, AttentionCardsAreEnabledCardsNeedingAttentionByName) {
    Values::Inputs in = inputs({providerItem("a", 10)});
    // zed and alpha need attention. off is failed but disabled and fine succeeded, so neither of
    // them counts.
    ProviderInfo zed = card("zed", "failed");
    ProviderInfo alpha = card("alpha", "reauth_required");
    ProviderInfo off = card("off", "failed");
    off.enabled = false;
    ProviderInfo fine = card("fine");
    for (const ProviderInfo& info : {zed, alpha, off, fine}) {
        in.providersByKey.emplace(info.cardKey(), info);
    }
    const Values values(in);
    ASSERT_EQ(values.attentionCards().size(), 2u);
    // The cards are ordered by name: alpha comes before zed although it was added after it.
    EXPECT_EQ(values.attentionCards()[0].first.id, "alpha");
    EXPECT_EQ(values.attentionCards()[1].first.id, "zed");
    EXPECT_TRUE(values.showsAttentionStrip());
    in.showsAttentionStrip = false;
    // A fresh Values from the changed inputs: the input flag hides the strip even while attention
    // cards exist.
    EXPECT_FALSE(Values(in).showsAttentionStrip());
}

TEST(SpendingDonutValues, LabelRequestsCarryProtectionPriorityAndMeasuredHeight) {
    // The total is 95, so warn's 50 is 52.6 % and shows as 53 %. Requests come back in segment
    // order: warn, sick, eur, ok.
    Values::Inputs in = inputs({providerItem("warn", 50), providerItem("sick", 20), providerItem("eur", 15),
                                providerItem("ok", 10)});
    ProviderInfo warn = card("warn");
    warn.spendLimit = limit("USD", SpendLevel::warning, 85);
    ProviderInfo sick = card("sick", "failed");
    sick.spendLimit = limit("USD", SpendLevel::critical, 120);
    ProviderInfo eur = card("eur");
    eur.spendLimit = limit("EUR", SpendLevel::critical, 150);
    ProviderInfo ok = card("ok");
    ok.spendLimit = limit("USD", SpendLevel::ok, 10);
    for (const ProviderInfo& info : {warn, sick, eur, ok}) {
        in.providersByKey.emplace(info.cardKey(), info);
    }
    const Values values(in);
    // Only sick has a measured label size; the others fall back to a default height.
    const LabelSizeKey::Value sizes{{"provider:sick", QSizeF(106, 40)}};
    const auto requests = values.labelRequests(sizes, {});
    ASSERT_EQ(requests.size(), 4u);
    using P = DonutLabelLayout::Protection;
    EXPECT_EQ(requests[0].protection, P::limit);
    // sick has both a critical USD limit and a failed card, and its request carries attention
    // rather than limit.
    EXPECT_EQ(requests[1].protection, P::attention);
    // A limit in another currency is no limit on this ring; an ok limit protects nothing.
    EXPECT_EQ(requests[2].protection, P::none);
    EXPECT_FALSE(values.segments()[2].limit);
    EXPECT_EQ(requests[3].protection, P::none);
    EXPECT_DOUBLE_EQ(requests[1].height, 40);
    // The measured 40 is used for sick, while the unmeasured warn gets the default 26.
    EXPECT_DOUBLE_EQ(requests[0].height, 26);
    // Here warn's priority equals its USD amount of 50.
    EXPECT_DOUBLE_EQ(requests[0].priority, 50);
    // The first segment starts at 0, so its middle is half its end angle. Request angles sit 90°
    // below the segment's clock angles, which puts the top of the ring at -90.
    EXPECT_NEAR(requests[0].midDegrees, (values.segments()[0].endDegrees / 2) - 90, 1e-9);

    const auto warnRows = values.labelRows(values.segments()[0]);
    EXPECT_EQ(warnRows.amount, "$50.00 (53%)");
    // A warning level reads "near limit" in orange and a critical one "over limit" in red, each
    // followed by the limit's percent.
    EXPECT_EQ(warnRows.limit, "near limit · 85%");
    EXPECT_EQ(warnRows.limitColor, NamedColor::orange);
    EXPECT_TRUE(warnRows.tooltip.empty());
    const auto sickRows = values.labelRows(values.segments()[1]);
    EXPECT_EQ(sickRows.limit, "over limit · 120%");
    EXPECT_EQ(sickRows.limitColor, NamedColor::red);
    // sick's failed card gives it a tooltip and a status symbol, while warn's successful card
    // leaves the tooltip empty.
    EXPECT_FALSE(sickRows.tooltip.empty());
    EXPECT_TRUE(sickRows.symbol);
}

TEST(SpendingDonutValues, LabelAndCentreTextsOfSubscriptionsOtherAndBalances) {
    std::vector<ServiceItem> items = nineServices();
    // p0 gets a balance of 42.50 with a lowercase currency code, which still formats with a dollar
    // sign.
    items[0].balance = ProviderBalance{};
    items[0].balance->balanceAmount = 42.5;
    items[0].balance->currency = "usd";
    // The subscription adds 90 on top of the 942 from nineServices.
    items.push_back(subscriptionItem("sub", 90));
    Values::Inputs in = inputs(items);
    in.currencyRing.balance = 1234.56;
    const Values values(in);

    const Segment* sub = values.segment("subscription:sub");
    ASSERT_NE(sub, nullptr);
    const auto subRows = values.labelRows(*sub);
    // Unknown health: no symbol, no tooltip; no limit; no balance.
    EXPECT_FALSE(subRows.symbol);
    EXPECT_TRUE(subRows.tooltip.empty());
    EXPECT_FALSE(subRows.limit);
    EXPECT_FALSE(subRows.balanceLeft);
    EXPECT_EQ(values.labelRows(*values.segment("provider:p0")).balanceLeft, "$42.50 left");
    const Segment* other = values.segment("__other__");
    ASSERT_NE(other, nullptr);
    // "Other" never shows a balance line.
    EXPECT_FALSE(values.labelRows(*other).balanceLeft);

    const auto otherCentre = values.hoveredCentre(other->group);
    EXPECT_EQ(otherCentre.name, "Other");
    // The member count states how many services "Other" holds; a single service like the
    // subscription has none.
    EXPECT_EQ(otherCentre.memberCount, std::to_string(other->group.members.size()) + " services");
    EXPECT_FALSE(values.hoveredCentre(sub->group).memberCount);
    // The centre groups thousands and drops the cents without rounding up: 1234.56 shows as
    // "$1,234 left", unlike the label's two decimals.
    EXPECT_EQ(values.defaultCentre().balanceLeft, "$1,234 left");
}

}  // namespace
}  // namespace outlayer

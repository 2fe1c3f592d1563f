/*
 * Drives the Qt SpendingDonutView widget over inputs built like those of the values tests,
 * rendering it in light and dark looks and sending it mouse and enter events. The view takes
 * Inputs and an Actions bundle and, once sized and shown, lays out its ring area, ring, centre
 * block and side labels. It reports clicks and menu choices back through callbacks that a Recorder
 * captures. Tests read geometry from areaGeometry and pixels from the rendered image, and use
 * setInputs to check what the view rebuilds and what it keeps, such as measured label sizes.
 */
#include "Outlayer/popover/DonutSideLabel.h"
#include "Outlayer/popover/SpendingDonutView.h"
#include "Outlayer/widgets/Angles.h"
#include "Outlayer/widgets/DonutRing.h"
#include "Outlayer/widgets/HueSlotPalette.h"
#include "Outlayer/widgets/LimitArcsView.h"
#include "Outlayer/widgets/StyledLabel.h"

#include "WidgetRendering.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using testing::Look;

// Like the values tests' builder, but with a "Service <id>" display name and an optional kind.
ServiceItem item(const std::string& id, double usd, ServiceItemKind kind = ServiceItemKind::provider) {
    ServiceItem service;
    service.id = id;
    service.providerID = id;
    service.kind = kind;
    service.displayName = "Service " + id;
    service.totals = {{"USD", usd}};
    return service;
}

// Besides summing the USD totals into the ring, gives every service a hue slot keyed by its route
// key, so a test can look up a slice's colour from its slot.
SpendingDonutValues::Inputs inputsOf(std::vector<ServiceItem> items, bool root = true) {
    SpendingDonutValues::Inputs in;
    in.items = std::move(items);
    double total = 0;
    for (const ServiceItem& service : in.items) {
        total += service.total("USD");
    }
    in.currencyRing = CurrencyRing{"USD", total, std::nullopt, std::nullopt};
    in.isRootRing = root;
    in.showsAttentionStrip = true;
    in.centerCaption = "Total Spending";
    std::vector<std::string> keys;
    for (const ServiceItem& service : in.items) {
        keys.push_back(service.routeKey());
    }
    in.hueSlots = HueSlots{}.assign(keys, SpendingDonutValues::paletteSize);
    return in;
}

// The donut drawn at `size`, shown first: a widget that is drawn before it was ever shown gets its
// resize only while it is drawn, with updates off, and labels placed then would stay undrawn.
QImage renderDonut(SpendingDonutView& donut, QSize size, Look look) {
    donut.setPalette(testing::paletteFor(look));
    donut.resize(size);
    // Away from the pointer, which would otherwise hover whatever lies under it.
    donut.move(3000, 3000);
    donut.show();
    // Lets the show and resize events run so the labels are placed before the image is taken.
    QApplication::processEvents();
    return testing::render(donut, size, look);
}

// Records what the donut asks its page to do.
struct Recorder {
    std::vector<std::string> opened;
    int drills = 0;
    std::vector<std::string> refreshed;

    // The three callbacks record, in order, opened route keys, drill-ins into "Other" and
    // refreshed route keys.
    SpendingDonutView::Actions actions() {
        return {[this](const ServiceItem& s) { opened.push_back(s.routeKey()); }, [this] { ++drills; },
                [this](const ServiceItem& s) { refreshed.push_back(s.routeKey()); }};
    }
};

// Nine services: on the root ring the three smallest fold into "Other".
std::vector<ServiceItem> nine() {
    std::vector<ServiceItem> items;
    // The amounts total 942, as in the values tests.
    const double amounts[] = {300, 200, 150, 100, 80, 60, 50, 1, 1};
    for (int i = 0; i < 9; ++i) {
        items.push_back(item("p" + std::to_string(i), amounts[i]));
    }
    // p5 (60) becomes a subscription, which gives the context menu test a "subscription:p5" slice.
    items[5].kind = ServiceItemKind::subscription;
    return items;
}

void sendMove(QWidget& widget, QPointF point) {
    // No button is held, so this is a plain hover move.
    QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

void sendClick(QWidget& widget, QPointF point) {
    // Only the release is sent, and the view acts on it without a preceding press.
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

QPointF inBand(const DonutAreaGeometry& area, double clockDegrees) {
    // Halfway between the inner and outer radius, so the point lies inside the slice band at that
    // clock angle.
    return Angles::pointOnCircle({area.centerX, area.centerY}, (area.outerRadius + area.innerRadius) / 2, clockDegrees);
}

TEST(SpendingDonutView, PopoverSizedDonutHasTheRingTheLabelsAndTheCentre) {
    for (const Look look : {Look::light, Look::dark}) {
        SCOPED_TRACE(testing::lookName(look));
        Recorder recorder;
        SpendingDonutValues::Inputs in = inputsOf(nine());
        // An enabled, failed card for p1 makes the view show its attention strip.
        ProviderInfo failing;
        failing.id = "p1";
        failing.displayName = "Service p1";
        failing.enabled = true;
        failing.lastStatus = "failed";
        in.providersByKey.emplace("p1", failing);
        SpendingDonutView donut(in, recorder.actions());
        const QImage image = renderDonut(donut, {440, 250}, look);
        // The image is saved under a separate name for each look.
        testing::keepPng(image, QStringLiteral("SpendingDonutView-%1").arg(QString::fromLatin1(testing::lookName(look))));
        const DonutAreaGeometry area = donut.areaGeometry();
        // Without the strips... the failing card brings the attention strip, so the ring area is lower.
        ASSERT_NE(donut.attentionStrip(), nullptr);
        EXPECT_EQ(area.width, 440);
        // The ring is centred horizontally in the 440-wide donut and vertically on the area's
        // centre, within a pixel.
        EXPECT_NEAR(QRectF(donut.ring().geometry()).center().x(), 220, 1);
        EXPECT_NEAR(QRectF(donut.ring().geometry()).center().y(), area.centerY, 1);

        // The largest slice (p0, 300 of 942) starts at the top; its colour is its slot's.
        const QColor p0 = HueSlotPalette::paletteColor(*in.hueSlots.slot("provider:p0"));
        // p0's middle lies at half of 300/942 of a turn, about 57.3° clockwise. The pixel there
        // must match its slot colour within a tolerance of 6.
        const QPointF p0Middle = inBand(area, 0.5 * 300 / 942 * 360);
        EXPECT_TRUE(testing::sameColor(testing::pixelAt(image, p0Middle), p0, 6));
        // "Other" is neutral.
        const Segment* other = donut.values().segment("__other__");
        ASSERT_NE(other, nullptr);
        // The middle of the "Other" slice, taken from its own start and end angles.
        const QPointF otherMiddle = inBand(area, (other->startDegrees + other->endDegrees) / 2);
        const Appearance appearance = look == Look::dark ? Appearance::dark : Appearance::light;
        EXPECT_TRUE(testing::sameColor(testing::pixelAt(image, otherMiddle), HueSlotPalette::neutralColor(appearance), 6));
        // Every placed label sits beside the ring, inside its column.
        EXPECT_FALSE(donut.sideLabels().empty());
        for (DonutSideLabel* label : donut.sideLabels()) {
            const QRect box = label->geometry();
            if (label->side() == DonutLabelLayout::Side::right) {
                // Right-side labels start at least 12 px past the ring's outer edge and left-side
                // ones end 12 px before it, with a pixel allowed for rounding. Every label also
                // keeps 3 px from the top and the bottom.
                EXPECT_GE(box.left(), static_cast<int>(area.centerX + area.outerRadius + 12) - 1);
            } else {
                EXPECT_LE(box.right(), static_cast<int>(area.centerX - area.outerRadius - 12) + 1);
            }
            EXPECT_GE(box.top(), 3);
            EXPECT_LE(box.bottom(), static_cast<int>(area.height - 3));
        }
        // The labels were measured and their sizes kept.
        EXPECT_EQ(donut.labelSizes().size(), donut.sideLabels().size());
    }
}

TEST(SpendingDonutView, A440By250RingAreaHasRadius102) {
    Recorder recorder;
    SpendingDonutView donut(inputsOf({item("a", 10), item("b", 10)}), recorder.actions());
    donut.resize(440, 250);
    donut.show();
    ASSERT_EQ(donut.ringArea().size(), QSize(440, 250));
    const DonutAreaGeometry area = donut.areaGeometry();
    EXPECT_DOUBLE_EQ(area.outerRadius, 102);
    EXPECT_NEAR(donut.centreBlock().width(), 107.508, 1);
    // The ring widget is twice the radius wide, 204.
    EXPECT_EQ(donut.ring().size(), QSize(204, 222));
    // Two equal slices: the first (middle pointing right) labelled on the right, the second on the left.
    ASSERT_EQ(donut.sideLabels().size(), 2u);
    // Two equal slices split the ring at 180°, so a's middle lies at 90° and b's at 270°.
    EXPECT_EQ(donut.sideLabel("provider:a")->side(), DonutLabelLayout::Side::right);
    EXPECT_EQ(donut.sideLabel("provider:b")->side(), DonutLabelLayout::Side::left);
    EXPECT_EQ(donut.sideLabel("provider:a")->width(), 106);
}

TEST(SpendingDonutView, HoverDimsTheOthersAndClicksOpenOrDrillIn) {
    Recorder recorder;
    SpendingDonutView donut(inputsOf(nine()), recorder.actions());
    donut.resize(440, 250);
    donut.show();
    const DonutAreaGeometry area = donut.areaGeometry();
    QWidget& ringArea = donut.ringArea();

    const Segment& first = donut.values().segments().front();
    // A move into the first slice's band sets the ring hover, and the limit arcs follow the same
    // id.
    sendMove(ringArea, inBand(area, (first.startDegrees + first.endDegrees) / 2));
    EXPECT_EQ(donut.hover().ring, first.id);
    EXPECT_EQ(donut.limitArcs().content().hoveredID, first.id);
    for (DonutSideLabel* label : donut.sideLabels()) {
        // Every label except the hovered slice's own is dimmed.
        EXPECT_EQ(label->isDimmed(), label->id() != first.id) << label->id();
    }
    sendClick(ringArea, inBand(area, (first.startDegrees + first.endDegrees) / 2));
    // A click on a provider slice opens it by its route key.
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"provider:p0"});

    // The hole and the corners hover nothing, and a click there does nothing.
    sendMove(ringArea, {area.centerX, area.centerY});
    EXPECT_FALSE(donut.hover().ring);
    sendClick(ringArea, {area.centerX, area.centerY});
    // (2, 2) is a corner outside the outer radius.
    sendClick(ringArea, {2, 2});
    EXPECT_EQ(recorder.opened.size(), 1u);

    const Segment* other = donut.values().segment("__other__");
    ASSERT_NE(other, nullptr);
    // A click on "Other" drills in instead of opening a service.
    sendClick(ringArea, inBand(area, (other->startDegrees + other->endDegrees) / 2));
    EXPECT_EQ(recorder.drills, 1);

    // Leaving the ring area clears the ring part.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&ringArea, &leave);
    EXPECT_FALSE(donut.hover().ring);
}

TEST(SpendingDonutView, ContextMenuOffersTheCardRefreshOnlyForProviders) {
    Recorder recorder;
    SpendingDonutValues::Inputs in = inputsOf(nine());
    SpendingDonutView donut(in, recorder.actions());
    // The group is looked up on every call, so after setInputs it comes from the rebuilt values.
    const auto group = [&](const std::string& id) { return &donut.values().segment(id)->group; };
    QWidget owner;
    std::unique_ptr<QMenu> menu = donut.makeContextMenu(group("provider:p0"), owner);
    ASSERT_NE(menu, nullptr);
    // A provider gets a single refresh action, and triggering it sends the provider's route key to
    // the refresh callback.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(recorder.refreshed, std::vector<std::string>{"provider:p0"});
    // A subscription, "Other" and no group at all get no menu.
    EXPECT_EQ(donut.makeContextMenu(group("subscription:p5"), owner), nullptr);
    EXPECT_EQ(donut.makeContextMenu(group("__other__"), owner), nullptr);
    EXPECT_EQ(donut.makeContextMenu(nullptr, owner), nullptr);

    in.refreshDisabled = true;
    donut.setInputs(in);
    menu = donut.makeContextMenu(group("provider:p0"), owner);
    ASSERT_NE(menu, nullptr);
    // With refresh disabled, the provider's menu still exists but its action is disabled.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}

TEST(SpendingDonutView, LabelHoverShowsItsGroupAndEndsWhenTheLabelGoes) {
    Recorder recorder;
    SpendingDonutValues::Inputs in = inputsOf({item("a", 60), item("b", 40)});
    SpendingDonutView donut(in, recorder.actions());
    donut.resize(440, 250);
    donut.show();
    DonutSideLabel* label = donut.sideLabel("provider:b");
    ASSERT_NE(label, nullptr);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // The enter event goes straight to the label and makes it the hovered label, so the other
    // label dims.
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(donut.hover().label, "provider:b");
    EXPECT_TRUE(donut.sideLabel("provider:a")->isDimmed());
    EXPECT_FALSE(label->isDimmed());
    // A click on the label opens its service.
    sendClick(*label, {1, 1});
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"provider:b"});

    // "b" leaves the dashboard: its label goes and takes its hover with it.
    in = inputsOf({item("a", 60)});
    // Rebuilding without b removes its label and clears the label hover that pointed at it, which
    // undims a.
    donut.setInputs(in);
    EXPECT_EQ(donut.sideLabel("provider:b"), nullptr);
    EXPECT_FALSE(donut.hover().label);
    EXPECT_FALSE(donut.sideLabel("provider:a")->isDimmed());
    // A measured size stays after its slice is gone.
    EXPECT_TRUE(donut.labelSizes().contains("provider:b"));
}

TEST(SpendingDonutView, DrillDownKeepsEveryMemberAndShowsNoStrips) {
    Recorder recorder;
    SpendingDonutValues::Inputs in = inputsOf(nine(), false);
    // Root off makes a drill-down ring, captioned "Other".
    in.centerCaption = "Other";
    // A warning limit card is given, yet the drill-down shows no limit strip.
    in.limitCards = std::vector<LimitCard>{LimitCard{"p0", "", "Service p0", SpendLevel::warning, 85}};
    SpendingDonutView donut(in, recorder.actions());
    for (const Look look : {Look::light, Look::dark}) {
        // Drawn taller than in the popover test, 380 px, in both looks.
        const QImage image = renderDonut(donut, {440, 380}, look);
        testing::keepPng(image, QStringLiteral("SpendingDonutView-drill-%1").arg(QString::fromLatin1(testing::lookName(look))));
    }
    // All nine services keep their own segments.
    EXPECT_EQ(donut.values().segments().size(), 9u);
    EXPECT_EQ(donut.attentionStrip(), nullptr);
    EXPECT_EQ(donut.limitStrip(), nullptr);
}

}  // namespace
}  // namespace outlayer

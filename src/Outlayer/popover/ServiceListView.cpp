/*
 * The popover's main page lays out a header band, a body and a footer band in one column, and
 * rebuilds them when the app state signals a change. rebuild compares a Shown copy of its inputs
 * with the last one: equal inputs only recheck the path. Otherwise it derives ServiceListValues,
 * stores the colour slots when the set of route keys changed, and rebuilds the header and the
 * body. The body is an empty notice, the kept list content, one donut, or a scroll area of donuts.
 * For the scroll area, heightReport_ tells the popover root its height, and pathChanged and the
 * band event filter keep that report current. Showing the page starts a dashboard sync, which
 * hiding or destruction cancels.
 */
#include "Outlayer/popover/ServiceListView.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/detail/ServiceDetailView.h"
#include "Outlayer/popover/OtherDonutView.h"
#include "Outlayer/popover/PopoverContentHeight.h"
#include "Outlayer/popover/PopoverPath.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/ServiceListContent.h"
#include "Outlayer/popover/ServiceListFooter.h"
#include "Outlayer/popover/SpendingDonutView.h"
#include "Outlayer/popover/ViewPreferences.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/StyledLabel.h"

#include "OutlayerKit/money/Formatters.h"
#include "OutlayerUI/notices/WindowCompleteness.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>

namespace outlayer {
namespace {

// Fixed height of each donut when several currencies are stacked in the scroll area; a single
// donut takes the body's height instead.
constexpr int kMultiRingHeight = 250;
constexpr int kRingSpacing = 4;

// Removes every item, recursing into nested layouts, and deletes each widget at once rather than
// with deleteLater.
void clearLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            clearLayout(*inner);
        }
        delete item->widget();
        delete item;
    }
}

// A one-line caption in monospaced design, so its digits keep an even width.
StyledLabel* figure(const std::string& text, Foreground color, QWidget* parent) {
    auto* label = new StyledLabel(text, FontRole::caption2, std::nullopt, color, StyledLabel::Lines::oneLine, parent);
    label->useMonospacedDesign();
    return label;
}

}  // namespace

// showList_ starts from the stored preference, so the first body built already matches the last
// choice.
ServiceListView::ServiceListView(PopoverRootView& root, Actions actions, QWidget* parent)
    : QWidget(parent),
      root_(root),
      appState_(root.appState()),
      path_(root.path()),
      actions_(std::move(actions)),
      showList_(ViewPreferences(*appState_.settingsStore().defaults()).dashboardShowList()) {
    assertMainThread();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    headerBand_ = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(headerBand_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    header_ = new QWidget(headerBand_);
    new QVBoxLayout(header_);
    headerColumn->addWidget(header_);
    headerColumn->addWidget(new Divider(headerBand_));
    column_->addWidget(headerBand_);

    footerBand_ = new QWidget(this);
    auto* footerColumn = new QVBoxLayout(footerBand_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(new Divider(footerBand_));
    // The footer's toggle and the Other destination hold only this QPointer. A call that arrives
    // after the page is destroyed finds null and does nothing.
    const QPointer<ServiceListView> self(this);
    footer_ = new ServiceListFooter(appState_,
                                    ServiceListFooter::Actions{
                                        [self] {
                                            if (ServiceListView* page = self.data()) {
                                                page->toggleList();
                                            }
                                        },
                                        root_.openSettings(),
                                        actions_.refreshAll,
                                    },
                                    footerBand_);
    footer_->setContentsMargins(kDefaultPadding, 8, kDefaultPadding, 8);
    footerColumn->addWidget(footer_);
    column_->addWidget(footerBand_);
    // The bands change height by themselves (a note, a status line): the popover follows them.
    headerBand_->installEventFilter(this);
    footerBand_->installEventFilter(this);

    // Returns no page when this view no longer exists, instead of touching a destroyed object.
    root_.setDestination(PopoverRoute::Kind::other, [self](const PopoverRoute& route, PopoverRootView&) -> std::unique_ptr<QWidget> {
        ServiceListView* page = self.data();
        return page == nullptr ? nullptr : page->otherPage(route.text());
    });
    root_.setDestination(PopoverRoute::Kind::service, &ServiceDetailView::destination);

    // Every one of these signals goes through rebuild, which compares Shown first, so a signal
    // that changes none of the inputs costs only a path check.
    connect(&appState_, &AppState::snapshotChanged, this, &ServiceListView::rebuild);
    connect(&appState_, &AppState::runIssuesChanged, this, &ServiceListView::rebuild);
    connect(&appState_, &AppState::configStateChanged, this, &ServiceListView::rebuild);
    connect(&appState_, &AppState::isRefreshingChanged, this, &ServiceListView::rebuild);
    connect(&path_, &PopoverPath::changed, this, &ServiceListView::pathChanged);
    // The first build records the route keys without storing slots; they are first written in
    // showEvent, and later whenever the key set changes.
    const ServiceListValues initial = values();
    routeKeys_ = initial.routeKeys();
    // Recording shown_ here makes the first rebuild with unchanged inputs build nothing.
    shown_ = shownNow();
    rebuildHeader(initial);
    rebuildBody(initial);
}

// Stops the token held by a sync that may still be running, so it can end early.
ServiceListView::~ServiceListView() { appearance_.request_stop(); }

ServiceListValues ServiceListView::values() const {
    return ServiceListValues(appState_.snapshot(), ViewPreferences(*appState_.settingsStore().defaults()).segmentHueSlots());
}

std::vector<SpendingDonutView*> ServiceListView::donuts() const {
    std::vector<SpendingDonutView*> donuts;
    if (body_ != nullptr) {
        // findChildren finds the donuts stacked inside the scroll area; the qobject_cast below
        // catches the single-ring case, where the donut is the body itself.
        for (SpendingDonutView* donut : body_->findChildren<SpendingDonutView*>()) {
            donuts.push_back(donut);
        }
        if (auto* single = qobject_cast<SpendingDonutView*>(body_)) {
            donuts.push_back(single);
        }
    }
    return donuts;
}

QStringList ServiceListView::headerTexts() const {
    QStringList texts;
    for (const StyledLabel* label : header_->findChildren<StyledLabel*>()) {
        texts.append(label->text());
    }
    return texts;
}

// showList_ is part of Shown, so a list/graph switch counts as a change of inputs.
ServiceListView::Shown ServiceListView::shownNow() const {
    const DashboardSnapshot& snapshot = appState_.snapshot();
    return Shown{snapshot.summary,
                 snapshot.breakdown,
                 snapshot.providers,
                 snapshot.preferences,
                 appState_.runIssues(),
                 appState_.configState().keychainFailure(),
                 appState_.canRefresh(),
                 appState_.settingsStore().unservableCards(),
                 showList_};
}

void ServiceListView::rebuild() {
    assertMainThread();
    Shown shown = shownNow();
    // Same inputs: nothing is rebuilt. The path is still checked, because a route may have been
    // added since.
    if (shown_ == shown) {
        pathChanged();
        return;
    }
    shown_ = std::move(shown);
    const ServiceListValues current = values();
    std::vector<std::string> keys = current.routeKeys();
    // Slots are written only when the route keys differ from the last ones, e.g. when a service
    // was added or removed.
    if (keys != routeKeys_) {
        routeKeys_ = std::move(keys);
        persistHueSlots(current);
    }
    rebuildHeader(current);
    rebuildBody(current);
    pathChanged();
}

// The values are not used here; the header reads the snapshot directly.
void ServiceListView::rebuildHeader(const ServiceListValues& /*values*/) {
    const DashboardSnapshot& snapshot = appState_.snapshot();
    auto* column = static_cast<QVBoxLayout*>(header_->layout());
    clearLayout(*column);
    column->setContentsMargins(kDefaultPadding, 14, kDefaultPadding, 10);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(new StyledLabel(QStringLiteral("MONTH-TO-DATE"), FontRole::caption2, FontWeight::semibold,
                                    Foreground::secondary, StyledLabel::Lines::oneLine, header_),
                    0, Qt::AlignBaseline);
    // The month title comes from the clock at build time, not from the snapshot.
    line->addWidget(figure(Formatters::monthTitle(std::chrono::system_clock::now(), 0), Foreground::secondary, header_), 0,
                    Qt::AlignBaseline);
    if (snapshot.summary) {
        const std::int64_t days = snapshot.summary->daysRemaining;
        // Example: daysRemaining 1 gives "(1 day remaining)"; 0 or 5 gives "(0 days remaining)" or
        // "(5 days remaining)".
        line->addWidget(figure("(" + std::to_string(days) + " " + (days == 1 ? "day" : "days") + " remaining)",
                               Foreground::tertiary, header_),
                        0, Qt::AlignBaseline);
    }
    line->addStretch(1);
    column->addLayout(line);
    if (const auto note = WindowCompleteness::totalNote(snapshot.summary ? snapshot.summary->incompleteCardCount : std::nullopt)) {
        column->addWidget(new StyledLabel(*note, FontRole::caption2, std::nullopt, Foreground::tertiary,
                                          StyledLabel::Lines::wrap, header_));
    }
    // Widgets added to a parent that is already visible stay hidden until shown, so every direct
    // child of the rebuilt header is shown explicitly.
    for (QWidget* child : header_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->show();
    }
}

void ServiceListView::rebuildBody(const ServiceListValues& values) {
    if (body_ != nullptr) {
        // The old body lingers until its deferred deletion: its report must stop counting now, and
        // stopping tells the popover's root, which takes in the new body's report (or none).
        if (heightReport_ != nullptr) {
            heightReport_->setActive(false);
        }
        // Taken out before the new body is inserted, so that index 1 again falls between the
        // header band and the footer band.
        column_->removeWidget(body_);
        body_->hide();
        // Later: a click inside the old body may be the caller. The list stays for the next switch to
        // it: it follows the state by itself and its rows are costly to make.
        if (body_ != listContent_) {
            body_->deleteLater();
        }
        body_ = nullptr;
        heightReport_ = nullptr;
    }
    footer_->setShowList(showList_);
    footer_->setHasItems(!values.items().empty());
    const QPointer<ServiceListView> self(this);
    if (values.items().empty()) {
        auto* empty = new QWidget(this);
        auto* column = new QVBoxLayout(empty);
        column->addStretch(1);
        column->addWidget(new StyledLabel(QStringLiteral("No services connected yet"), FontRole::callout, std::nullopt,
                                          Foreground::secondary, StyledLabel::Lines::wrap, empty),
                          0, Qt::AlignHCenter);
        column->addStretch(1);
        body_ = empty;
    } else if (showList_) {
        // The list content is made once, on the first switch to the list, and reused afterwards;
        // it is parented to this page and never deleted here.
        if (listContent_ == nullptr) {
            listContent_ = new ServiceListContent(appState_, path_, actions_.refreshCard, this);
        }
        body_ = listContent_;
    } else {
        const DashboardSnapshot& snapshot = appState_.snapshot();
        const std::vector<CurrencyRing>& rings = values.currencyRings();
        const auto donut = [&](const CurrencyRing& ring, bool showsAttentionStrip, QWidget* parent) {
            SpendingDonutValues::Inputs inputs;
            inputs.items = values.items();
            inputs.currencyRing = ring;
            inputs.locale = snapshot.displayLocale();
            inputs.showsAttentionStrip = showsAttentionStrip;
            inputs.providersByKey = values.providersByKey();
            inputs.runIssues = appState_.runIssues();
            inputs.unservableCards = appState_.settingsStore().unservableCards();
            inputs.keychainFailure = appState_.configState().keychainFailure();
            if (snapshot.summary) {
                inputs.staleCards = snapshot.summary->staleCards;
                inputs.limitCards = snapshot.summary->limitCards;
            }
            inputs.hueSlots = values.hueSlots();
            inputs.isRootRing = true;
            // Example: a single USD ring reads "Total Spending" in its centre; with USD and EUR
            // rings, each centre shows its own code.
            inputs.centerCaption = rings.size() == 1 ? std::string("Total Spending") : ring.currency;
            inputs.refreshDisabled = !appState_.canRefresh();
            const std::string currency = ring.currency;
            SpendingDonutView::Actions donutActions{
                [self](const ServiceItem& item) {
                    if (ServiceListView* page = self.data()) {
                        page->path_.append(PopoverRoute::service(item.routeKey()));
                    }
                },
                [self, currency] {
                    if (ServiceListView* page = self.data()) {
                        page->path_.append(PopoverRoute::other(currency));
                    }
                },
                actions_.refreshCard,
            };
            return new SpendingDonutView(std::move(inputs), std::move(donutActions), parent);
        };
        // One ring: the donut itself is the body and shows the attention strip. Several rings:
        // only the ring whose currency matches the last ring's shows the strip.
        if (rings.size() == 1) {
            body_ = donut(rings.front(), true, this);
        } else {
            auto* scroll = new QScrollArea(this);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Shown when the donuts are taller than the popover may be, not beside donuts that fit.
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            scroll->setWidgetResizable(true);
            auto* stack = new QWidget;
            auto* column = new QVBoxLayout(stack);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(kRingSpacing);
            for (const CurrencyRing& ring : rings) {
                SpendingDonutView* view = donut(ring, ring.currency == rings.back().currency, stack);
                view->setFixedHeight(kMultiRingHeight);
                column->addWidget(view);
            }
            scroll->setWidget(stack);
            // Only this stacked case reports a height. The report counts only while the path is
            // empty (the page at the popover's root), with the two bands added as extra height.
            heightReport_ = reportPopoverContentHeight(*stack, path_.isEmpty(), chromeHeight());
            body_ = scroll;
        }
    }
    // Index 1 is the slot between the header band (0) and the footer band; stretch 1 gives the
    // body the spare height.
    column_->insertWidget(1, body_, 1);
    body_->show();
}

double ServiceListView::chromeHeight() const {
    // At the popover's width: a band whose text wraps has a size hint for whatever width Qt picks,
    // not the height it takes in the page.
    const auto height = [](const QWidget& band) {
        // heightForWidth returns -1 when the band has no such answer, and then the plain size hint
        // is used.
        const int wrapped = band.hasHeightForWidth() ? band.heightForWidth(static_cast<int>(PopoverContentHeight::width)) : -1;
        return wrapped >= 0 ? wrapped : band.sizeHint().height();
    };
    return height(*headerBand_) + height(*footerBand_);
}

bool ServiceListView::eventFilter(QObject* watched, QEvent* event) {
    // On the band's layout request, before the page lays its bands out again: a report made while
    // the page is being laid out would resize the page under its own layout.
    if ((watched == headerBand_ || watched == footerBand_) && heightReport_ != nullptr &&
        event->type() == QEvent::LayoutRequest) {
        // Without this, a note or status line that changes a band's height would leave the
        // reported chrome height stale.
        heightReport_->setExtra(chromeHeight());
    }
    return QWidget::eventFilter(watched, event);
}

void ServiceListView::persistHueSlots(const ServiceListValues& values) {
    if (const std::optional<std::string> json = values.hueSlotsToStore()) {
        // Writes only when the values report a change; equal slots or an encoding failure store
        // nothing.
        ViewPreferences(*appState_.settingsStore().defaults()).setSegmentHueSlots(*json);
    }
}

void ServiceListView::pathChanged() {
    assertMainThread();
    if (heightReport_ != nullptr) {
        heightReport_->setExtra(chromeHeight());
        // Once a page is pushed, the donuts are no longer on top, so their height stops driving
        // the popover.
        heightReport_->setActive(path_.isEmpty());
    }
    // Only an Other page can be left empty by a new dashboard; a path without one needs no check.
    const std::vector<PopoverRoute>& routes = path_.routes();
    // Skipping the check here also ends the cycle after pruning: setRoutes leaves no Other routes,
    // so the changed signal it triggers returns at this point.
    if (std::none_of(routes.begin(), routes.end(), [](const PopoverRoute& route) { return route.isOther(); })) {
        return;
    }
    // The values are derived again here, so the check follows the dashboard as it is now.
    if (const auto pruned = values().prunedPath(routes)) {
        path_.setRoutes(*pruned);
    }
}

// Only the body is rebuilt, since the header does not depend on the switch. shown_ is updated
// first, so the next equal-state rebuild builds nothing.
void ServiceListView::toggleList() {
    assertMainThread();
    showList_ = !showList_;
    ViewPreferences(*appState_.settingsStore().defaults()).setDashboardShowList(showList_);
    shown_ = shownNow();
    rebuildBody(values());
}

std::unique_ptr<QWidget> ServiceListView::otherPage(const std::string& currency) {
    assertMainThread();
    // Computed at the time the route is opened, so the members match the current dashboard.
    const ServiceListValues current = values();
    return std::make_unique<OtherDonutView>(appState_, path_, currency, current.otherMembers(currency),
                                            current.providersByKey(), current.hueSlots(), actions_.refreshCard);
}

void ServiceListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each appearance stores the slots if they differ from the stored ones, including the first
    // one after construction.
    persistHueSlots(values());
    appearance_.request_stop();
    // The old source is stopped first, then replaced, so the new task gets a token that is not
    // already stopped.
    appearance_ = std::stop_source();
    // Reloads the dashboard; a later load supersedes it inside the state.
    [](QPointer<AppState> state, std::stop_token cancel) -> QCoro::Task<> {
        if (AppState* target = state.data()) {
            co_await target->syncDisplay(cancel);
        }
    }(QPointer<AppState>(&appState_), appearance_.get_token());
}

void ServiceListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding cancels a sync still in progress; the next show starts a fresh one.
    appearance_.request_stop();
}

}  // namespace outlayer

/*
 * Shows one service's popover page and keeps it in step with the app state. The constructor
 * connects five state signals to rebuild(). rebuild() recomputes ServiceDetailValues from the
 * item, the snapshot and the page's own load state, then swaps in a freshly built content widget.
 * Showing the page starts a numbered scoped-summary load; hiding or destroying it bumps the number
 * and requests a stop, so a late result is dropped. The Refresh button runs a separate coroutine
 * that holds the page weakly and reloads the summary only while displayedKey_ still matches.
 * destination() turns a service route into a page.
 */
#include "Outlayer/detail/ServiceDetailView.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/detail/DetailText.h"
#include "Outlayer/detail/ForecastCardView.h"
#include "Outlayer/detail/RunwayCardView.h"
#include "Outlayer/detail/SectionCard.h"
#include "Outlayer/detail/UpdateActionButton.h"
#include "Outlayer/popover/PopoverContentHeight.h"
#include "Outlayer/popover/PopoverRootView.h"
#include "Outlayer/popover/PopoverRoute.h"
#include "Outlayer/detail/ServiceBreakdownSection.h"
#include "Outlayer/widgets/BackButton.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/HeroAmount.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/ProgressSpinner.h"
#include "Outlayer/widgets/SymbolButton.h"
#include "OutlayerKit/dashboard/ServiceItems.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace outlayer {
namespace {

// The inset of the content column on every edge.
constexpr int contentInset = kDefaultPadding;

// The refresh of one card through the state object, for as long as the state lives.
QCoro::Task<> refreshCardOf(QPointer<AppState> appState, ServiceItem item) {
    // If the state object is already destroyed, the task ends at once and refreshes nothing.
    if (AppState* state = appState.data()) {
        auto refreshing = state->refreshCard(std::move(item));
        co_await std::move(refreshing);
    }
}

// Builds a margin-free horizontal row. The default spacing of -1 keeps the layout's own gap, so
// row() and row(6) differ only in the gap between widgets.
QHBoxLayout* row(int spacing = -1) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) {
        layout->setSpacing(spacing);
    }
    return layout;
}

}  // namespace

ServiceDetailView::ServiceDetailView(ServiceItem item, AppState& appState, std::string backLabel, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      appState_(&appState),
      backLabel_(std::move(backLabel)),
      cardRefresh_([state = QPointer<AppState>(&appState)](ServiceItem refreshed) {
          // The default refresh holds the state through a QPointer, so a refresh that runs after
          // the AppState is gone finds it null and does nothing.
          return refreshCardOf(state, std::move(refreshed));
      }),
      clock_([] { return std::chrono::system_clock::now(); }) {
    assertMainThread();
    setWindowTitle(PlainText::fromUtf8(item_.displayName));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    // The content is stretched to the viewport width and the horizontal bar is off, so the column
    // wraps to the popover's width instead of scrolling sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll_);

    // What the page shows follows these fields of the state.
    for (const auto changed : {&AppState::snapshotChanged, &AppState::isRefreshingChanged,
                               &AppState::configStateChanged, &AppState::pendingUpdateVersionChanged,
                               &AppState::updateChannelChanged}) {
        // Each of these signals triggers a full rebuild, so a burst of state changes rebuilds once
        // per signal.
        connect(&appState, changed, this, &ServiceDetailView::rebuild);
    }
    // The first drawing has no scoped summary and isLoading_ false; the load starts only when the
    // page is first shown.
    rebuild();
}

// Bumping the run number and requesting a stop means an in-flight load ends early; its result is
// then dropped through the null QPointer.
ServiceDetailView::~ServiceDetailView() { cancelLoad(); }

std::unique_ptr<QWidget> ServiceDetailView::destination(const PopoverRoute& route, PopoverRootView& root) {
    AppState& appState = root.appState();
    const DashboardSnapshot& snapshot = appState.snapshot();
    // The service list is rebuilt from the current snapshot on every call, so a service that has
    // left the snapshot gets no page.
    const std::vector<ServiceItem> items =
        ServiceItems::build(snapshot.providers, snapshot.breakdown, snapshot.primaryCurrency());
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const ServiceItem& item) { return item.routeKey() == route.text(); });
    // A route that is not a service yields no page even if its text matched some key.
    if (!route.isService() || found == items.end()) {
        return nullptr;
    }
    // The back button names the page below this route's own place in the path.
    const std::vector<PopoverRoute>& routes = root.path().routes();
    // Searches from the end, so the last occurrence of the route counts. base() points just past
    // it. Example: path [A, S, B] with route S gives [A, S]; [A, S, B, S] gives all four. A route
    // missing from the path takes the whole path.
    const auto place = std::find(routes.rbegin(), routes.rend(), route);
    const std::vector<PopoverRoute> upToHere(routes.begin(), place == routes.rend() ? routes.end() : place.base());
    auto page = std::make_unique<ServiceDetailView>(*found, appState, detailBackLabel(upToHere, route.text()));
    QPointer<PopoverRootView> owner(&root);
    // Removes the path's last route, whichever it is. The QPointer makes a signal that arrives
    // after the root is gone harmless.
    connect(page.get(), &ServiceDetailView::dismissRequested, &root, [owner] {
        if (owner) {
            owner->path().removeLast();
        }
    });
    // Lets the root recompute the popover height whenever this page's content height report
    // changes.
    connect(page.get(), &ServiceDetailView::contentReportChanged, &root, &PopoverRootView::contentReportsChanged);
    return page;
}

void ServiceDetailView::setItem(ServiceItem item) {
    assertMainThread();
    // Computed before the move, because item is moved from on the next line.
    const bool newKey = item.routeKey() != item_.routeKey();
    item_ = std::move(item);
    setWindowTitle(PlainText::fromUtf8(item_.displayName));
    // Only a visible page with a new key restarts the load; that run resets the summary and key
    // and rebuilds by itself. A hidden page just rebuilds and loads the new item on its next show.
    if (newKey && isVisible()) {
        cancelLoad();
        startLoad();
        return;
    }
    rebuild();
}

bool ServiceDetailView::showGraph() const {
    // False when the state object is gone. The setting is shared by every service page.
    return appState_ && appState_->settingsStore().defaults()->boolean(showGraphKey);
}

void ServiceDetailView::setShowGraph(bool showGraph) {
    assertMainThread();
    if (!appState_) {
        return;
    }
    appState_->settingsStore().defaults()->setBoolean(showGraphKey, showGraph);
    rebuild();
}

void ServiceDetailView::setCardRefresh(CardRefresh refresh) {
    cardRefresh_ = std::move(refresh);
    // Rebuilding makes the Refresh button's enabled state follow the new function.
    rebuild();
}

void ServiceDetailView::setClock(Clock clock) {
    clock_ = std::move(clock);
    // Rebuilding redraws the age and month texts with the new clock.
    rebuild();
}

void ServiceDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keeps a repeated show event from starting a second run beside an active one.
    if (!loadActive_) {
        startLoad();
    }
}

void ServiceDetailView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A cancelled run is not resumed; the next show starts a fresh run.
    cancelLoad();
}

void ServiceDetailView::startLoad() {
    loadActive_ = true;
    // A fresh stop source is needed because the previous one may already have had a stop
    // requested, and that cannot be undone.
    loadStop_ = std::stop_source();
    // Unkept: the run ends by itself, and checks the page after every wait.
    loadScopedSummary(QPointer<ServiceDetailView>(this), appState_, item_, ++loadRun_, loadStop_.get_token());
}

void ServiceDetailView::cancelLoad() {
    if (!loadActive_) {
        return;
    }
    loadActive_ = false;
    // Both steps are needed: the stop lets the summary load end early, and the stale run number
    // makes the coroutine drop any result that still arrives.
    ++loadRun_;
    loadStop_.request_stop();
}

QCoro::Task<> ServiceDetailView::loadScopedSummary(QPointer<ServiceDetailView> page, QPointer<AppState> appState,
                                                   ServiceItem item, std::uint64_t run, std::stop_token cancel) {
    ServiceDetailView* self = page.data();
    if (self == nullptr) {
        co_return;
    }
    // The page resets before any wait, so the old service's summary is never drawn under the new
    // key. displayedKey_ is what refreshThenReload compares against.
    self->scopedSummary_.reset();
    self->isLoading_ = false;
    self->displayedKey_ = item.routeKey();
    AppState* state = appState.data();
    // A subscription, or a missing state object, ends the run after one rebuild with no summary.
    if (!item.isProvider() || state == nullptr) {
        // Subscriptions never load a scoped summary.
        self->loadActive_ = false;
        self->rebuild();
        co_return;
    }
    self->isLoading_ = true;
    // Draws the loading state before the wait begins.
    self->rebuild();
    auto load = state->loadProviderSummary(item.providerID, item.instanceKey, cancel);
    std::optional<MtdSummary> summary = co_await std::move(load);
    // The page may be gone, or this run cancelled: then the result is dropped untouched and the next
    // run resets the state.
    self = page.data();
    if (self == nullptr || self->loadRun_ != run) {
        co_return;
    }
    // An empty result leaves the summary empty, since it was reset at the start, but still clears
    // both loading flags.
    if (summary) {
        self->scopedSummary_ = std::move(summary);
    }
    self->isLoading_ = false;
    self->loadActive_ = false;
    self->rebuild();
}

void ServiceDetailView::refreshAndReload() {
    assertMainThread();
    // With no refresh function the action does nothing; buildContent disables the button in that
    // case too.
    if (!cardRefresh_) {
        return;
    }
    // Unkept and never cancelled by leaving the page.
    refreshThenReload(QPointer<ServiceDetailView>(this), appState_, item_, cardRefresh_);
}

QCoro::Task<> ServiceDetailView::refreshThenReload(QPointer<ServiceDetailView> page, QPointer<AppState> appState,
                                                   ServiceItem item, CardRefresh refresh) {
    // The key is taken at the moment of the press; later changes to the page's item don't affect
    // it.
    const std::string key = item.routeKey();
    auto refreshing = refresh(item);
    co_await std::move(refreshing);
    // Only while the page still shows this service; the page may be gone by now.
    const auto stillShown = [&page, &key] {
        const ServiceDetailView* self = page.data();
        return self != nullptr && self->displayedKey_ == key;
    };
    AppState* state = appState.data();
    if (state == nullptr || !stillShown()) {
        co_return;
    }
    // This load gets no stop token, so hiding the page does not cut it short.
    auto load = state->loadProviderSummary(item.providerID, item.instanceKey);
    std::optional<MtdSummary> summary = co_await std::move(load);
    ServiceDetailView* self = page.data();
    // Checked again after the second wait, because the page may have been destroyed or switched
    // services meanwhile.
    if (!stillShown() || self == nullptr) {
        co_return;
    }
    // A missing result keeps the summary held before; the loading flag is not this action's.
    if (summary) {
        self->scopedSummary_ = std::move(summary);
        self->rebuild();
    }
}

// Uses the viewport width once the page is laid out, otherwise the content's preferred width. Then
// it uses the height for that width, or the size hint's height when there is no positive
// height-for-width.
int ServiceDetailView::contentHeight() const {
    if (content_ == nullptr) {
        return 0;
    }
    const int width = scroll_->viewport()->width() > 0 ? scroll_->viewport()->width() : content_->sizeHint().width();
    const int forWidth = content_->hasHeightForWidth() ? content_->heightForWidth(width) : -1;
    return forWidth > 0 ? forWidth : content_->sizeHint().height();
}

void ServiceDetailView::rebuild() {
    assertMainThread();
    // Once the state object is gone, the last drawing stays as it is.
    if (!appState_) {
        return;
    }
    ServiceDetailValues::Inputs inputs{
        .scopedSummary = scopedSummary_,
        .isLoading = isLoading_,
        .isRefreshing = appState_->isRefreshing(),
        .showGraph = showGraph(),
        .clientLagCards = appState_->settingsStore().unservableCards(),
        .now = clock_(),
    };
    values_ = ServiceDetailValues::of(item_, appState_->snapshot(), inputs);

    // The old content may be the sender of the signal that led here (the graph switch): it goes once
    // control is back in the event loop.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget does not delete the widget, so it is hidden at once to take it off screen.
        old->hide();
        old->deleteLater();
    }
    // Cleared first because buildContent sets only the parts it draws; parts not drawn stay null,
    // as the accessors promise.
    refreshButton_ = nullptr;
    mtdSpinner_ = nullptr;
    forecastCard_ = nullptr;
    runwayCard_ = nullptr;
    breakdownSection_ = nullptr;
    content_ = buildContent();
    scroll_->setWidget(content_);

    // Each new content gets its own height report. Emitting once tells the popover about the
    // replacement even if the new report never changes.
    ContentHeightReport* report = reportPopoverContentHeight(*content_);
    connect(report, &ContentHeightReport::changed, this, &ServiceDetailView::contentReportChanged);
    emit contentReportChanged();
}

QWidget* ServiceDetailView::buildContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignTop);

    // Back row.
    auto* back = row();
    QPointer<ServiceDetailView> self(this);
    // Reaches the page through a weak pointer, so a callback that fires after the page is gone
    // does nothing.
    back->addWidget(new BackButton(PlainText::fromUtf8(backLabel_), [self] {
        if (self) {
            emit self->dismissRequested();
        }
    }));
    back->addStretch(1);
    if (values_.updatedText) {
        back->addWidget(new DetailText(*values_.updatedText, {.role = FontRole::caption2, .foreground = Foreground::tertiary}));
    }
    column->addLayout(back);

    // Title row.
    auto* title = row();
    title->addWidget(new DetailText(values_.titleText, {.role = FontRole::caption2, .weight = FontWeight::semibold,
                                                        .foreground = Foreground::secondary, .tracking = 0.4}));
    if (values_.showsRefreshButton) {
        title->addStretch(1);
        // While any refresh runs the symbol gives way to a spinner.
        refreshButton_ = new SymbolButton("arrow.clockwise", PlainText::fromUtf8(values_.refreshHelp));
        // The busy state follows the app-wide refresh flag rather than this page's own action. The
        // button is enabled only when a refresh may start and a refresh function is set.
        refreshButton_->setBusy(appState_->isRefreshing());
        refreshButton_->setEnabled(appState_->canRefresh() && cardRefresh_);
        connect(refreshButton_, &SymbolButton::clicked, this, &ServiceDetailView::refreshAndReload);
        title->addWidget(refreshButton_);
    }
    column->addLayout(title);

    if (values_.showsMtdCard) {
        auto* card = new SectionCard(6);
        card->column().addWidget(sectionLabel(ServiceDetailValues::mtdSectionLabel));
        // While loading, the spinner replaces every amount row.
        if (values_.showsMtdSpinner) {
            auto* spinner = new ProgressSpinner;
            mtdSpinner_ = spinner;
            card->column().addSpacing(4);
            card->column().addWidget(spinner);
            card->column().addSpacing(4);
        } else {
            // One row per currency amount; with an empty list only the caption below is drawn.
            for (const ServiceDetailValues::MtdRow& mtd : values_.mtdRows) {
                auto* line = row(6);
                line->addWidget(new HeroAmount({.value = mtd.amount, .size = 40, .currency = mtd.currency,
                                                .locale = values_.displayLocale}),
                                0, Qt::AlignBottom);
                if (mtd.codeText) {
                    line->addWidget(new DetailText(*mtd.codeText, {.role = FontRole::caption, .foreground = Foreground::secondary}),
                                    0, Qt::AlignBottom);
                }
                line->addStretch(1);
                card->column().addLayout(line);
            }
            card->column().addWidget(
                new DetailText(std::string_view(ServiceDetailValues::spentThisMonth), {.role = FontRole::caption, .foreground = Foreground::secondary}));
            if (values_.spendNote) {
                card->column().addWidget(new DetailText(
                    *values_.spendNote, {.role = FontRole::caption2, .foreground = Foreground::tertiary, .wraps = true}));
                // The update button appears only under a client-outdated note, and only when the
                // factory returns one.
                if (values_.spendNoteIsClientOutdated) {
                    if (QPushButton* update =
                            makeUpdateActionButton(appState_->updateChannel(), appState_->pendingUpdateVersion())) {
                        card->column().addWidget(update, 0, Qt::AlignLeft);
                    }
                }
            }
        }
        column->addWidget(card);
    }

    // Both cards need a scoped summary. While it is loading, after an empty result, or for a
    // subscription, they are left out even if values_ ask for them.
    if (values_.showsForecastAndRunway && scopedSummary_) {
        forecastCard_ = new ForecastCardView(
            ForecastCardValues::of(*scopedSummary_, values_.mtdTotals, values_.primaryCurrency, clock_()),
            values_.displayLocale);
        column->addWidget(forecastCard_);
        runwayCard_ = new RunwayCardView(
            RunwayCardValues::of(*scopedSummary_, values_.primaryCurrency, values_.displayLocale, values_.runwayTexts));
        column->addWidget(runwayCard_);
    }

    if (values_.showsBreakdown && values_.breakdownInputs) {
        if (values_.showsDivider) {
            column->addWidget(new Divider);
        }
        breakdownSection_ = new ServiceBreakdownSection(*values_.breakdownInputs);
        // A switch of the graph setting goes through setShowGraph, which rebuilds and replaces
        // this section while its signal is still being delivered; that is why rebuild defers
        // deletion.
        connect(breakdownSection_, &ServiceBreakdownSection::showGraphChanged, this, &ServiceDetailView::setShowGraph);
        column->addWidget(breakdownSection_);
    }
    return content;
}

}  // namespace outlayer

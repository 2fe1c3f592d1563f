/*
 * Builds the popover's single widget: a stacked widget whose index 0 holds the root page and whose
 * later entries hold one page per route of the path. AppState's config and snapshot signals drive
 * syncRoot, which rebuilds the root page only when the root choice changes and then calls
 * syncRoutePages. The path's changed signal drives syncRoutePages alone. That method keeps the
 * longest prefix of built pages that still match the routes, discards the rest and builds the
 * missing ones. showTop then raises the last live page and recomputes the height from that page's
 * ContentHeightReport children.
 */
#include "Outlayer/popover/PopoverRootView.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/popover/KeychainUnavailableView.h"
#include "Outlayer/popover/SetupPromptView.h"
#include "Outlayer/widgets/BackButton.h"
#include "Outlayer/widgets/PlainText.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace outlayer {
namespace {

using RootCase = ConfigStateResolver::PopoverRoot::Case;

}  // namespace

PopoverRootView::PopoverRootView(AppState& appState, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), appState_(appState), openSettings_(std::move(openSettings)) {
    assertMainThread();
    // Starts at the height floor; contentReportsChanged resizes once a page reports.
    setFixedSize(kWidth, height_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    connect(&appState_, &AppState::configStateChanged, this, &PopoverRootView::syncRoot);
    connect(&appState_, &AppState::snapshotChanged, this, &PopoverRootView::syncRoot);
    // A path change leaves the root page alone and only rebuilds the pages above it.
    connect(&path_, &PopoverPath::changed, this, &PopoverRootView::syncRoutePages);
    // shownChoice_ is still empty here, so this first call always builds a root page.
    syncRoot();
}

PopoverRootView::~PopoverRootView() = default;

void PopoverRootView::setServiceListPage(RootPageFactory factory) {
    assertMainThread();
    serviceListPage_ = std::move(factory);
    if (shownChoice_ && shownChoice_->rootCase() == RootCase::serviceList) {
        // Built again with the new factory.
        shownChoice_.reset();
        syncRoot();
    }
}

void PopoverRootView::setDestination(PopoverRoute::Kind kind, DestinationFactory factory) {
    // Any kind other than `other` registers the service destination.
    assertMainThread();
    (kind == PopoverRoute::Kind::other ? otherDestination_ : serviceDestination_) = std::move(factory);
}

ConfigStateResolver::PopoverRoot PopoverRootView::rootChoice() const {
    assertMainThread();
    // Until the keyring has first answered, the missing key is not known to be missing: the saved
    // figures stand, as they do when the keyring cannot be read.
    if (!appState_.configurationKnown() && appState_.snapshot().hasContent()) {
        return ConfigStateResolver::PopoverRoot::serviceList();
    }
    // Otherwise the resolver decides from the configuration state and whether the cached snapshot
    // has content.
    return ConfigStateResolver::popoverRoot(appState_.configState(), appState_.snapshot().hasContent());
}

QWidget* PopoverRootView::currentPage() const {
    assertMainThread();
    // Searches from the top route down for a page still alive. A QPointer goes null once its
    // widget is deleted, so a destroyed page is skipped and the one below it is shown.
    for (auto page = routePages_.rbegin(); page != routePages_.rend(); ++page) {
        if (page->page) {
            return page->page;
        }
    }
    return rootPage_;
}

int PopoverRootView::popoverHeight() const { return height_; }

QSize PopoverRootView::sizeHint() const { return QSize(kWidth, height_); }

void PopoverRootView::syncRoot() {
    assertMainThread();
    const ConfigStateResolver::PopoverRoot choice = rootChoice();
    if (shownChoice_ != choice) {
        // On the first call rootPage_ is null and discard returns at once.
        discard(rootPage_);
        std::unique_ptr<QWidget> page = makeRootPage(choice);
        rootPage_ = page.release();
        // Index 0 keeps the root below every route page, since route pages are only ever appended.
        stack_->insertWidget(0, rootPage_);
        shownChoice_ = choice;
    }
    // Route pages follow the root. Leaving the service list drops them all, because syncRoutePages
    // treats the routes as empty unless the list is at the root.
    syncRoutePages();
}

void PopoverRootView::syncRoutePages() {
    assertMainThread();
    // Routes have pages only under the service list, which registers their destinations.
    const bool listAtRoot = shownChoice_ && shownChoice_->rootCase() == RootCase::serviceList;
    const std::vector<PopoverRoute> routes = listAtRoot ? path_.routes() : std::vector<PopoverRoute>{};
    std::size_t kept = 0;
    // Keeps the longest prefix whose pages are alive and whose routes are unchanged. Example:
    // pages for [other(USD), service(a)] against routes [other(USD), service(b)] keep 1, discard
    // the page of a, then build the page of b at index 1.
    while (kept < routePages_.size() && kept < routes.size() && routePages_[kept].page &&
           routePages_[kept].route == routes[kept]) {
        ++kept;
    }
    for (std::size_t index = kept; index < routePages_.size(); ++index) {
        discard(routePages_[index].page);
    }
    // The entries are erased only after their pages were discarded, so no page is left on the
    // stack without an entry.
    routePages_.erase(routePages_.begin() + static_cast<std::ptrdiff_t>(kept), routePages_.end());
    for (std::size_t index = kept; index < routes.size(); ++index) {
        // Pushed before the page is made, because makeRoutePage reads the route from
        // routePages_[index].
        routePages_.push_back(RoutePage{routes[index], nullptr});
        std::unique_ptr<QWidget> page = makeRoutePage(index);
        routePages_.back().page = page.get();
        // The stack takes over the widget, and the QPointer in the entry follows its lifetime.
        stack_->addWidget(page.release());
    }
    showTop();
}

void PopoverRootView::showTop() {
    if (QWidget* page = currentPage()) {
        stack_->setCurrentWidget(page);
    }
    // The height is recomputed on every change of the top page, since each page reports its own
    // content height.
    contentReportsChanged();
}

void PopoverRootView::contentReportsChanged() {
    assertMainThread();
    // Starts from the default and folds in each report found anywhere under the page on screen.
    PopoverContentHeight::Value gathered = PopoverContentHeight::defaultValue();
    if (QWidget* page = currentPage()) {
        for (const ContentHeightReport* report : page->findChildren<ContentHeightReport*>()) {
            PopoverContentHeight::reduce(gathered, report->value());
        }
    }
    contentHeight_ = gathered;
    // Rounded to whole pixels, so a change that rounds to the same height neither resizes nor
    // signals. Example: 431.4 after 431.2 both give 431.
    const int height = static_cast<int>(
        std::lround(PopoverContentHeight::popoverHeight(contentHeight_, PopoverContentHeight::mainScreenVisibleHeight())));
    if (height != height_) {
        height_ = height;
        setFixedHeight(height_);
        emit popoverHeightChanged(height_);
    }
}

std::unique_ptr<QWidget> PopoverRootView::makeRootPage(const ConfigStateResolver::PopoverRoot& choice) {
    // The setup prompt and the keyring notice return at once; the service list falls through to
    // its factory.
    switch (choice.rootCase()) {
        case RootCase::setupPrompt: return std::make_unique<SetupPromptView>(openSettings_);
        case RootCase::keychainPrompt:
            return std::make_unique<KeychainUnavailableView>(
                choice.keychainFailure().value_or(KeychainFailureKind::unexpected), openSettings_);
        case RootCase::serviceList: break;
    }
    std::unique_ptr<QWidget> page = serviceListPage_ ? serviceListPage_(*this) : nullptr;
    // Until the host plugs the list in, an empty page holds its place.
    return page ? std::move(page) : std::make_unique<QWidget>();
}

std::unique_ptr<QWidget> PopoverRootView::makeRoutePage(std::size_t index) {
    const PopoverRoute& route = routePages_[index].route;
    // `other` routes use the other destination; service routes use the service destination.
    const DestinationFactory& factory = route.isOther() ? otherDestination_ : serviceDestination_;
    // A missing factory and a factory that returns nullptr both fall back to the back-only page
    // below.
    if (std::unique_ptr<QWidget> page = factory ? factory(route, *this) : nullptr) {
        return page;
    }
    // Nothing to show under this route any more: a page with only the way back.
    std::vector<PopoverRoute> upToHere(path_.routes().begin(),
                                       path_.routes().begin() + static_cast<std::ptrdiff_t>(index + 1));
    // The path up to and including this route lets detailBackLabel see whether an `other` route
    // sits right above it. An `other` route's own page always goes back to All services.
    const std::string backLabel = route.isService() ? detailBackLabel(upToHere, route.text()) : "All services";
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(12, 10, 12, 10);
    // Popping the route changes the path, and syncRoutePages then discards this very page.
    layout->addWidget(new BackButton(PlainText::fromUtf8(backLabel), [this] { path_.removeLast(); }), 0,
                      Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    return page;
}

void PopoverRootView::discard(QWidget* page) {
    if (page == nullptr) {
        return;
    }
    // Removed from the stack and hidden at once, so it is never raised again before it is deleted.
    stack_->removeWidget(page);
    page->hide();
    // Later: the page's own back button may be the caller.
    page->deleteLater();
}

}  // namespace outlayer

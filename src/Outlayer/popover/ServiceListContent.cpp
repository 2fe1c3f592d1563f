/*
 * Builds the service list page body: a summary strip, a divider and a scroll area whose inner
 * column holds headers and rows above a trailing stretch. Snapshot and run-issue changes call
 * rebuild. rebuild derives one Content and one optional header title per item. When both equal
 * what is shown, it only refreshes the health tips. Otherwise it reuses rows by route key and
 * headers by title, creates only what is missing, reorders the column through arrange, and hides
 * and deletes the leftovers later.
 */
#include "Outlayer/popover/ServiceListContent.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/popover/PopoverPath.h"
#include "Outlayer/popover/ServiceGroupHeader.h"
#include "Outlayer/popover/ServiceRow.h"
#include "Outlayer/popover/SummaryStripView.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/PlainText.h"

#include "OutlayerKit/dashboard/ServiceItems.h"
#include "OutlayerKit/money/DashboardDerived.h"
#include "OutlayerUI/notices/SummaryStrip.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace outlayer {
namespace {

// One of the widgets kept under `key`, in the order they were shown; nullptr when none is left.
template <typename Key, typename Widget>
Widget* takeSpare(std::map<Key, std::vector<Widget*>>& spare, const Key& key) {
    const auto found = spare.find(key);
    if (found == spare.end() || found->second.empty()) {
        return nullptr;
    }
    // Taking from the back gives the earliest shown widget, because rebuild fills each list while
    // walking the widgets in reverse.
    Widget* taken = found->second.back();
    found->second.pop_back();
    return taken;
}

}  // namespace

ServiceListContent::ServiceListContent(AppState& appState, PopoverPath& path,
                                       std::function<void(const ServiceItem&)> onRefreshCard, QWidget* parent)
    : QWidget(parent), appState_(appState), path_(path), onRefreshCard_(std::move(onRefreshCard)) {
    assertMainThread();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_ = new SummaryStripView(this);
    column->addWidget(strip_);
    column->addWidget(new Divider(this));
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setWidgetResizable(true);
    // The viewport and list stay transparent so the popover's background shows through.
    scrollArea_->viewport()->setAutoFillBackground(false);
    column->addWidget(scrollArea_, 1);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(list_);
    column_->setContentsMargins(0, 2, 0, 2);
    column_->setSpacing(0);
    // The trailing stretch keeps a short list packed at the top; arrange always puts it back last.
    column_->addStretch(1);
    scrollArea_->setWidget(list_);

    connect(&appState_, &AppState::snapshotChanged, this, &ServiceListContent::rebuild);
    connect(&appState_, &AppState::runIssuesChanged, this, &ServiceListContent::rebuild);
    // Builds the first list from the current snapshot before any change arrives.
    rebuild();
}

SegmentHealth::ProvidersByKey ServiceListContent::providersByKey(const std::vector<ProviderInfo>& providers) {
    SegmentHealth::ProvidersByKey byKey;
    for (const ProviderInfo& provider : providers) {
        // insert_or_assign makes the later provider win over an earlier one with the same card
        // key.
        byKey.insert_or_assign(provider.cardKey(), provider);
    }
    return byKey;
}

std::vector<QString> ServiceListContent::headerTitles() const {
    std::vector<QString> titles;
    for (const ServiceGroupHeader* header : headers_) {
        // Each header's accessible name is its title, so this reads the titles back in display
        // order.
        titles.push_back(header->accessibleName());
    }
    return titles;
}

void ServiceListContent::rebuild() {
    assertMainThread();
    const DashboardSnapshot& snapshot = appState_.snapshot();
    const std::optional<std::string> preferred = snapshot.primaryCurrency();
    const std::string locale = snapshot.displayLocale();
    const std::vector<ServiceItem> items = ServiceItems::build(snapshot.providers, snapshot.breakdown, preferred);
    const SegmentHealth::ProvidersByKey byKey = providersByKey(snapshot.providers);
    const SegmentHealth::UnservableCards unservable = appState_.settingsStore().unservableCards();

    const std::optional<MtdSummary>& summary = snapshot.summary;
    // The strip is set before the comparison below, so it follows every snapshot even when the
    // rows stay as they are.
    strip_->setItems(SummaryStrip::items(summary ? summary->mtd : CurrencyMap{},
                                         summary ? std::optional(summary->forecast) : std::nullopt,
                                         DashboardDerived::balanceTotals(snapshot.providers, std::nullopt, std::nullopt, false),
                                         preferred, locale));

    std::vector<ServiceRow::Content> contents;
    contents.reserve(items.size());
    for (const ServiceItem& item : items) {
        std::optional<SpendLimit> limit;
        // Only provider items with a matching card get a spend limit; every other row gets none.
        if (item.isProvider()) {
            if (const auto card = byKey.find(item.id); card != byKey.end()) {
                limit = card->second.spendLimit;
            }
        }
        contents.push_back(ServiceRow::Content{
            item, SegmentHealth::fromItem(item, byKey, appState_.runIssues(), unservable), preferred, locale, limit});
    }
    // The loop below reads titles[index] for each content, so the list holds one entry per item,
    // with a title only where a header goes.
    std::vector<std::optional<std::string>> titles = ServiceItems::currencyGroups(items, preferred);
    if (contents == shownContents_ && titles == shownTitles_) {
        // Nothing the rows show has changed but the time their health tips count from.
        for (ServiceRow* row : rows_) {
            row->refreshHealthTip();
        }
        return;
    }

    // The rows and headers there are, for the new order to take from; two items may share a route key.
    std::map<std::string, std::vector<ServiceRow*>> spareRows;
    // Pushed in reverse so that takeSpare, which pops from the back, returns rows in their shown
    // order. Example: two rows with key k shown as r1 then r2 give [r2, r1], and the first item
    // with key k takes r1.
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        spareRows[(*row)->content().item.routeKey()].push_back(*row);
    }
    std::map<QString, std::vector<ServiceGroupHeader*>> spareHeaders;
    for (auto header = headers_.rbegin(); header != headers_.rend(); ++header) {
        spareHeaders[(*header)->accessibleName()].push_back(*header);
    }
    std::vector<ServiceRow*> rows;
    std::vector<ServiceGroupHeader*> headers;
    std::vector<QWidget*> order;
    for (std::size_t index = 0; index < contents.size(); ++index) {
        if (titles[index]) {
            const QString title = PlainText::fromUtf8(*titles[index]);
            ServiceGroupHeader* header = takeSpare(spareHeaders, title);
            if (header == nullptr) {
                header = new ServiceGroupHeader(title, list_);
            }
            headers.push_back(header);
            order.push_back(header);
        }
        // A reused row is updated in place; a new route key makes a new row.
        ServiceRow* row = takeSpare(spareRows, contents[index].item.routeKey());
        if (row != nullptr) {
            row->setContent(contents[index]);
        } else {
            row = makeRow(contents[index]);
        }
        rows.push_back(row);
        order.push_back(row);
    }
    // Placed in the column before the leftovers are deleted, so the layout never holds a widget
    // about to go.
    arrange(order);
    // What is left has gone from the dashboard. Later: a row's own click or menu may be the caller.
    const auto discard = [](QWidget* widget) {
        widget->hide();
        widget->deleteLater();
    };
    for (auto& [key, spare] : spareRows) {
        std::for_each(spare.begin(), spare.end(), discard);
    }
    for (auto& [title, spare] : spareHeaders) {
        std::for_each(spare.begin(), spare.end(), discard);
    }
    // Committed last, so the next rebuild compares against and reuses exactly what is now shown.
    rows_ = std::move(rows);
    headers_ = std::move(headers);
    shownContents_ = std::move(contents);
    shownTitles_ = std::move(titles);
}

ServiceRow* ServiceListContent::makeRow(ServiceRow::Content content) {
    // The guarded pointer makes a row callback that runs after this list is destroyed do nothing.
    // The refresh query then reports that refreshing is disabled.
    const QPointer<ServiceListContent> self(this);
    ServiceRow::Actions actions{
        [self](const ServiceItem& opened) {
            if (ServiceListContent* owner = self.data()) {
                // The new route changes the path, and the root view builds the service's detail
                // page from it.
                owner->path_.append(PopoverRoute::service(opened.routeKey()));
            }
        },
        onRefreshCard_,
        [self] {
            const ServiceListContent* owner = self.data();
            return owner == nullptr || !owner->appState_.canRefresh();
        },
    };
    return new ServiceRow(std::move(content), std::move(actions), list_);
}

void ServiceListContent::arrange(const std::vector<QWidget*>& order) {
    // The layout holds the widgets in order and the stretch last.
    bool same = column_->count() == static_cast<int>(order.size()) + 1;
    for (std::size_t index = 0; same && index < order.size(); ++index) {
        // Compares widget by widget; any difference in order or membership rebuilds the whole
        // column.
        same = column_->itemAt(static_cast<int>(index))->widget() == order[index];
    }
    if (same) {
        return;
    }
    // Emptied and filled again in one go: the list is laid out once, from the event loop.
    while (QLayoutItem* item = column_->takeAt(0)) {
        // Deleting a layout item frees only the item, not its widget; the trailing stretch is
        // freed this way too.
        delete item;
    }
    // A child added to a shown list shows only from the event loop otherwise. A hidden list shows its
    // new children itself when it is shown, and showing each one now would lay it out twice.
    const bool shown = list_->isVisible();
    for (QWidget* widget : order) {
        column_->addWidget(widget);
        if (shown) {
            widget->show();
        }
    }
    column_->addStretch(1);
}

}  // namespace outlayer

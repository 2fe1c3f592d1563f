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

namespace outlayer {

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
    scrollArea_->viewport()->setAutoFillBackground(false);
    column->addWidget(scrollArea_, 1);

    connect(&appState_, &AppState::snapshotChanged, this, &ServiceListContent::rebuild);
    connect(&appState_, &AppState::runIssuesChanged, this, &ServiceListContent::rebuild);
    rebuild();
}

SegmentHealth::ProvidersByKey ServiceListContent::providersByKey(const std::vector<ProviderInfo>& providers) {
    SegmentHealth::ProvidersByKey byKey;
    for (const ProviderInfo& provider : providers) {
        byKey.insert_or_assign(provider.cardKey(), provider);
    }
    return byKey;
}

std::vector<ServiceRow*> ServiceListContent::rows() const {
    std::vector<ServiceRow*> rows;
    if (list_ != nullptr) {
        for (ServiceRow* row : list_->findChildren<ServiceRow*>(Qt::FindDirectChildrenOnly)) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<QString> ServiceListContent::headerTitles() const {
    std::vector<QString> titles;
    if (list_ != nullptr) {
        for (const ServiceGroupHeader* header : list_->findChildren<ServiceGroupHeader*>(Qt::FindDirectChildrenOnly)) {
            titles.push_back(header->accessibleName());
        }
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
    strip_->setItems(SummaryStrip::items(summary ? summary->mtd : CurrencyMap{},
                                         summary ? std::optional(summary->forecast) : std::nullopt,
                                         DashboardDerived::balanceTotals(snapshot.providers, std::nullopt, std::nullopt, false),
                                         preferred, locale));

    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    const std::vector<std::optional<std::string>> titles = ServiceItems::currencyGroups(items, preferred);
    const QPointer<ServiceListContent> self(this);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const ServiceItem& item = items[index];
        if (titles[index]) {
            column->addWidget(new ServiceGroupHeader(PlainText::fromUtf8(*titles[index]), list));
        }
        std::optional<SpendLimit> limit;
        if (item.isProvider()) {
            if (const auto card = byKey.find(item.id); card != byKey.end()) {
                limit = card->second.spendLimit;
            }
        }
        ServiceRow::Content content{
            item, SegmentHealth::fromItem(item, byKey, appState_.runIssues(), unservable), preferred, locale, limit};
        ServiceRow::Actions actions{
            [self](const ServiceItem& opened) {
                if (ServiceListContent* owner = self.data()) {
                    owner->path_.append(PopoverRoute::service(opened.routeKey()));
                }
            },
            onRefreshCard_,
            [self] {
                const ServiceListContent* owner = self.data();
                return owner == nullptr || !owner->appState_.canRefresh();
            },
        };
        column->addWidget(new ServiceRow(std::move(content), std::move(actions), list));
    }
    column->addStretch(1);
    // The old list goes with the widget it replaces; a row's own click may be the caller.
    if (QWidget* old = scrollArea_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scrollArea_->setWidget(list);
    list_ = list;
}

}  // namespace outlayer

#pragma once

#include "Outlayer/popover/HueSlotsInQt.h"

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/storage/DashboardSnapshot.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace outlayer {

class AppState;
class PopoverPath;
class SpendingDonutView;
class StyledLabel;
class SymbolButton;

// The all-services page of one currency's folded "Other" slice: a way back to the service list, a
// header with the group's total and its share of the month, and the members either as a donut of
// their own (never folded again) or as a plain list, as the user last chose. A member opens its
// detail page; a provider member's menu refreshes its card.
class OtherDonutView final : public QWidget {
    Q_OBJECT

public:
    // `onRefreshCard` starts the refresh of one card (the page's host launches it on the state).
    OtherDonutView(AppState& appState, PopoverPath& path, std::string currency, std::vector<ServiceItem> members,
                   SegmentHealth::ProvidersByKey providersByKey, HueSlots hueSlots,
                   std::function<void(const ServiceItem&)> onRefreshCard, QWidget* parent = nullptr);

    // The members' spending in the currency.
    static double membersTotal(const std::vector<ServiceItem>& members, const std::string& currency);
    // "5% of monthly USD", against the month-to-date of the currency; empty without one above 0.
    static std::string monthlyShareText(double membersTotal, const DashboardSnapshot& snapshot,
                                        const std::string& currency);

    bool showsList() const { return showList_; }
    SymbolButton& modeToggle() const { return *toggle_; }
    // The header's figures as shown: the total and the share line (empty when hidden).
    QString totalText() const;
    QString shareText() const;
    // The donut in donut mode; nullptr in list mode.
    SpendingDonutView* donut() const;
    // The rows in list mode, in member order.
    std::vector<QWidget*> rows() const;

private:
    void refreshHeader();
    void rebuildBody();
    void toggleMode();
    void open(const ServiceItem& item);

    AppState& appState_;
    PopoverPath& path_;
    std::string currency_;
    std::vector<ServiceItem> members_;
    SegmentHealth::ProvidersByKey providersByKey_;
    HueSlots hueSlots_;
    std::function<void(const ServiceItem&)> onRefreshCard_;
    bool showList_;
    StyledLabel* total_;
    StyledLabel* share_;
    SymbolButton* toggle_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
};

}  // namespace outlayer

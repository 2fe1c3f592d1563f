#pragma once

#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/wire/SpendLimit.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QBoxLayout;
class QMenu;

namespace outlayer {

class SpendLimitBarView;
class StyledLabel;
class SymbolView;

// One service in the popover's list: its health symbol, name, usage and amount, and under a provider
// card with a spend limit the limit bar. A click opens the service; a provider's context menu
// refreshes its card. A row lives on across dashboards: new content updates its texts in place.
class ServiceRow final : public QAbstractButton {
    Q_OBJECT

public:
    struct Content {
        ServiceItem item;
        SegmentHealth health;
        std::optional<std::string> preferredCurrency;
        std::string locale;
        // The card's spend limit, for a provider item whose card has one.
        std::optional<SpendLimit> limit;

        friend bool operator==(const Content&, const Content&) = default;
    };

    struct Actions {
        std::function<void(const ServiceItem&)> open;
        std::function<void(const ServiceItem&)> refreshCard;
        // Read when the menu opens.
        std::function<bool()> refreshDisabled;
    };

    ServiceRow(Content content, Actions actions, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    // Shows `content` in this row: only the parts that differ change; the health tip is worked out
    // again for now.
    void setContent(Content content);
    // The health tooltip says how long ago the card was updated: worked out again for now.
    void refreshHealthTip();

    // "BAL " and the balance for an item without spending that has one; else the amount in each of
    // its currencies (the preferred first) joined by " · ", or 0 in USD without any.
    static std::string amountText(const ServiceItem& item, const std::optional<std::string>& preferredCurrency,
                                  std::string_view locale);

    // The context menu: a card refresh entry for a provider item, none for a subscription.
    std::unique_ptr<QMenu> makeContextMenu();

    const SymbolView& healthIcon() const { return *healthIcon_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static constexpr int kRowInsetX = 12;

    void showContent(const std::optional<Content>& before);

    Content content_;
    Actions actions_;
    QBoxLayout* line_;
    QBoxLayout* limitLine_;
    SymbolView* healthIcon_;
    StyledLabel* name_;
    // Made when an item first has a usage.
    StyledLabel* usage_ = nullptr;
    StyledLabel* amount_;
    SpendLimitBarView* limitBar_ = nullptr;
    QString healthTip_;
};

}  // namespace outlayer

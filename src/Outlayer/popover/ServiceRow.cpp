#include "Outlayer/popover/ServiceRow.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/RefreshCardMenuItem.h"
#include "Outlayer/widgets/SpendLimitBarView.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolView.h"

#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/Formatters.h"
#include "OutlayerUI/notices/BalanceLabel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace outlayer {

ServiceRow::ServiceRow(Content content, Actions actions, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)), actions_(std::move(actions)) {
    assertMainThread();
    setObjectName(QString::fromStdString(content_.item.routeKey()));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const ServiceItem& item = content_.item;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kRowInsetX, 4, kRowInsetX, 4);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    column->addLayout(line);

    const SegmentHealth& health = content_.health;
    const bool known = health.level != CardHealth::unknown;
    healthIcon_ = new SymbolView(known ? health.symbol : std::string(), known ? health.tint : NamedColor::clear, 12, this);
    healthIcon_->setFixedWidth(14);
    if (known) {
        const QString tip = PlainText::fromUtf8(health.tooltip());
        PlainText::setToolTip(*healthIcon_, tip);
        healthIcon_->setAccessibleName(tip);
    }
    line->addWidget(healthIcon_);
    line->addWidget(new StyledLabel(item.displayName, FontRole::body, std::nullopt, Foreground::primary,
                                    StyledLabel::Lines::oneLineTruncated, this));
    line->addStretch(1);
    if (item.usageDisplay) {
        line->addWidget(new StyledLabel(*item.usageDisplay, FontRole::caption, std::nullopt, Foreground::tertiary,
                                        StyledLabel::Lines::oneLine, this));
    }
    auto* amount = new StyledLabel(amountText(item, content_.preferredCurrency, content_.locale), FontRole::body,
                                   std::nullopt, NamedColor::secondary, StyledLabel::Lines::oneLine, this);
    amount->useMonospacedDesign();
    amount->setObjectName(QStringLiteral("amount"));
    line->addWidget(amount);

    if (item.isProvider() && content_.limit) {
        auto* bar = new SpendLimitBarView(*content_.limit, content_.locale, this);
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(20, 0, 0, 0);
        indented->addWidget(bar);
        column->addLayout(indented);
    }
    setAccessibleName(PlainText::fromUtf8(item.displayName));
    connect(this, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        if (actions_.open) {
            actions_.open(content_.item);
        }
    });
}

std::string ServiceRow::amountText(const ServiceItem& item, const std::optional<std::string>& preferredCurrency,
                                   std::string_view locale) {
    if (!item.hasSpending() && item.balance) {
        return "BAL " + BalanceLabel::text(item.balance, locale);
    }
    const std::vector<std::string> codes = CurrencyMath::orderedCurrencies(item.totals, preferredCurrency);
    if (codes.empty()) {
        return Formatters::money(0, "USD", locale);
    }
    std::string text;
    for (const std::string& code : codes) {
        if (!text.empty()) {
            text += " \u00B7 ";
        }
        text += Formatters::money(item.total(code), code, locale);
    }
    return text;
}

std::unique_ptr<QMenu> ServiceRow::makeContextMenu() {
    assertMainThread();
    if (!content_.item.isProvider()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    const bool disabled = actions_.refreshDisabled ? actions_.refreshDisabled() : true;
    menu->addAction(new RefreshCardMenuItem(content_.item, disabled, actions_.refreshCard, menu.get()));
    return menu;
}

void ServiceRow::paintEvent(QPaintEvent* /*event*/) {
    // The row draws through its children; the whole rectangle stays the button.
}

void ServiceRow::contextMenuEvent(QContextMenuEvent* event) {
    if (std::unique_ptr<QMenu> menu = makeContextMenu()) {
        menu->exec(event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

}  // namespace outlayer

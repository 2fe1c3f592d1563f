/*
 * Builds one list row as a clickable button whose child widgets show a health symbol, a name, an
 * optional usage caption, an amount and, for a provider with a spend limit, a limit bar on an
 * indented second line. The constructor lays out the widgets and fills them through showContent
 * with no earlier content. setContent later swaps content_ and calls showContent with the old
 * content, so the usage label and limit bar are made, hidden or replaced only as needed. Clicks
 * and the context menu go to the callbacks in actions_, using the current content_.item.
 */
#include "Outlayer/popover/ServiceRow.h"

#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/ScreenFit.h"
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
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kRowInsetX, 4, kRowInsetX, 4);
    column->setSpacing(2);
    line_ = new QHBoxLayout;
    line_->setSpacing(6);
    column->addLayout(line_);
    limitLine_ = new QHBoxLayout;
    // 20 pixels is the symbol's fixed width of 14 plus the main line's spacing of 6, so the bar
    // starts under the name.
    limitLine_->setContentsMargins(20, 0, 0, 0);
    column->addLayout(limitLine_);

    // The symbol starts empty and clear; showContent fills it.
    healthIcon_ = new SymbolView(std::string(), NamedColor::clear, 12, this);
    healthIcon_->setFixedWidth(14);
    line_->addWidget(healthIcon_);
    name_ = new StyledLabel(QString(), FontRole::body, std::nullopt, Foreground::primary,
                            StyledLabel::Lines::oneLineTruncated, this);
    line_->addWidget(name_);
    // The stretch pushes the amount, and a usage caption later inserted before it, to the right
    // edge.
    line_->addStretch(1);
    amount_ = new StyledLabel(QString(), FontRole::body, std::nullopt, NamedColor::secondary, StyledLabel::Lines::oneLine, this);
    amount_->useMonospacedDesign();
    amount_->setObjectName(QStringLiteral("amount"));
    line_->addWidget(amount_);
    // With no earlier content the limit comparison fails, so a bar is made if the first content
    // has a limit.
    showContent(std::nullopt);

    // The lambda reads content_ at click time, so after setContent it opens the new item; an empty
    // open callback makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        if (actions_.open) {
            actions_.open(content_.item);
        }
    });
}

void ServiceRow::setContent(Content content) {
    assertMainThread();
    // Equal content touches no widget apart from the tip.
    if (content == content_) {
        refreshHealthTip();
        return;
    }
    // The old content is kept so showContent can tell whether the limit bar may stay.
    std::optional<Content> before(std::move(content_));
    content_ = std::move(content);
    showContent(before);
}

void ServiceRow::showContent(const std::optional<Content>& before) {
    const ServiceItem& item = content_.item;
    const QString name = PlainText::fromUtf8(item.displayName);
    setObjectName(QString::fromStdString(item.routeKey()));
    setAccessibleName(name);
    name_->setPlainText(name);

    const SegmentHealth& health = content_.health;
    // An unknown health shows an empty symbol in the clear colour; the symbol's fixed width keeps
    // the name in place.
    const bool known = health.level != CardHealth::unknown;
    healthIcon_->setSymbol(known ? health.symbol : std::string(), known ? health.tint : NamedColor::clear);
    refreshHealthTip();

    if (item.usageDisplay) {
        // The usage label is made lazily and inserted just before the amount; afterwards it is
        // only shown or hidden, so a row that once had a usage keeps the label.
        if (usage_ == nullptr) {
            usage_ = new StyledLabel(QString(), FontRole::caption, std::nullopt, Foreground::tertiary,
                                     StyledLabel::Lines::oneLine, this);
            line_->insertWidget(line_->indexOf(amount_), usage_);
        }
        usage_->setPlainText(PlainText::fromUtf8(*item.usageDisplay));
        usage_->show();
    } else if (usage_ != nullptr) {
        usage_->hide();
    }
    amount_->setPlainText(PlainText::fromUtf8(amountText(item, content_.preferredCurrency, content_.locale)));

    // The bar has no setters: a new limit gets a new bar.
    const bool showsLimit = item.isProvider() && content_.limit;
    // The bar stays only when the old item was also a provider with an equal limit and locale;
    // with no earlier content it is remade.
    const bool sameLimit = before && before->item.isProvider() && before->limit == content_.limit &&
                           before->locale == content_.locale;
    // Deleting the bar also takes it out of limitLine_, since a deleted widget leaves its layout.
    if (limitBar_ != nullptr && (!showsLimit || !sameLimit)) {
        delete limitBar_;
        limitBar_ = nullptr;
    }
    if (showsLimit && limitBar_ == nullptr) {
        limitBar_ = new SpendLimitBarView(*content_.limit, content_.locale, this);
        limitLine_->addWidget(limitBar_);
        // A child added to a shown row shows only from the event loop otherwise; a hidden row shows
        // it with itself.
        if (isVisible()) {
            limitBar_->show();
        }
    }
}

void ServiceRow::refreshHealthTip() {
    assertMainThread();
    const SegmentHealth& health = content_.health;
    const QString tip =
        health.level != CardHealth::unknown ? PlainText::fromUtf8(health.tooltip()) : QString();
    // Tooltip and accessible name are set only when the text changes; an unknown health clears
    // both to an empty string.
    if (tip != healthTip_) {
        healthTip_ = tip;
        PlainText::setToolTip(*healthIcon_, tip);
        healthIcon_->setAccessibleName(tip);
    }
}

std::string ServiceRow::amountText(const ServiceItem& item, const std::optional<std::string>& preferredCurrency,
                                   std::string_view locale) {
    // The balance form is used only for an item with no spending; an item with spending shows its
    // totals even when it also has a balance.
    if (!item.hasSpending() && item.balance) {
        return "BAL " + BalanceLabel::text(item.balance, locale);
    }
    // For example, totals in USD and EUR with EUR preferred give EUR's amount, " · ", then USD's;
    // the order comes from orderedCurrencies.
    const std::vector<std::string> codes = CurrencyMath::orderedCurrencies(item.totals, preferredCurrency);
    // With no currency at all the row shows a zero amount in USD rather than an empty text.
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
    // Only a provider has a card to refresh, so any other item gets no menu and contextMenuEvent
    // ignores the event.
    if (!content_.item.isProvider()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    // The disabled state is read as the menu is made; without a callback the entry is disabled.
    const bool disabled = actions_.refreshDisabled ? actions_.refreshDisabled() : true;
    menu->addAction(new RefreshCardMenuItem(content_.item, disabled, actions_.refreshCard, menu.get()));
    return menu;
}

// QAbstractButton's paintEvent is pure virtual, so the row overrides it with nothing and lets its
// child widgets draw.
void ServiceRow::paintEvent(QPaintEvent* /*event*/) {
    // The row draws through its children; the whole rectangle stays the button.
}

void ServiceRow::contextMenuEvent(QContextMenuEvent* event) {
    if (std::unique_ptr<QMenu> menu = makeContextMenu()) {
        ScreenFit::popUp(std::move(menu), event->globalPos());
        event->accept();
        return;
    }
    // An ignored context menu event goes on to the parent widget.
    event->ignore();
}

}  // namespace outlayer

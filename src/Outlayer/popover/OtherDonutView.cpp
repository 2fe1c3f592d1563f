/*
 * Builds the page for a folded group's members in one currency. The constructor lays out a fixed
 * header and a divider, then a body that rebuildBody replaces wholesale: a SpendingDonutView in
 * donut mode, or a scrolling list of MemberRow widgets in list mode. refreshHeader recomputes the
 * header's figures from the current snapshot. The state's refresh and configuration signals
 * rebuild the body so its refresh entries stay current. The mode is read from the view preferences
 * on construction and written back on each toggle.
 */
#include "Outlayer/popover/OtherDonutView.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/popover/PopoverPath.h"
#include "Outlayer/popover/SpendingDonutView.h"
#include "Outlayer/popover/ViewPreferences.h"
#include "Outlayer/widgets/BackButton.h"
#include "Outlayer/widgets/Divider.h"
#include "Outlayer/widgets/HueSlotPalette.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/ScreenFit.h"
#include "Outlayer/widgets/RefreshCardMenuItem.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolButton.h"

#include "OutlayerKit/dashboard/DonutFold.h"
#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/money/PercentLabel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace outlayer {
namespace {

// These two constants set the dot's diameter and the gap after it. The row's left margin reserves
// room for both, so the painted dot never sits under the name.
constexpr int kDotSize = 8;
constexpr int kRowSpacing = 6;

// One member in list mode: its colour dot, its name and its amount; the whole row is the button.
class MemberRow final : public QWidget {
public:
    // The dot is painted by the row itself rather than by a child widget. The name takes the
    // stretch and truncates, while the amount keeps its full width.
    MemberRow(const ServiceItem& item, QColor dot, const std::string& amount, std::function<void()> open,
              std::function<std::unique_ptr<QMenu>(QWidget&)> menu, QWidget* parent)
        : QWidget(parent), dot_(std::move(dot)), open_(std::move(open)), menu_(std::move(menu)) {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        // Left margin = padding + dot + gap: with the dot painted from x = kDefaultPadding, the
        // name starts exactly kRowSpacing past the dot's right edge.
        row->setContentsMargins(kDefaultPadding + kDotSize + kRowSpacing, 6, kDefaultPadding, 6);
        row->setSpacing(kRowSpacing);
        row->addWidget(new StyledLabel(item.displayName, FontRole::body, std::nullopt, Foreground::primary,
                                       StyledLabel::Lines::oneLineTruncated, this),
                       1);
        auto* figure = new StyledLabel(amount, FontRole::body, std::nullopt, Foreground::secondary,
                                       StyledLabel::Lines::oneLine, this);
        figure->useMonospacedDesign();
        row->addWidget(figure);
        setAccessibleName(PlainText::fromUtf8(item.displayName));
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot_);
        // The dot is centred vertically; in a 32-pixel-high row it spans y = 12 to 20.
        painter.drawEllipse(QRectF(kDefaultPadding, (height() - kDotSize) / 2.0, kDotSize, kDotSize));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The row opens only when the release lands inside it, so a press dragged off the row and
        // let go elsewhere does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            open_();
        }
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The menu callback returns nullptr for a member that is not a provider, and popUp is
        // handed that as is. The event is accepted either way, so it goes no further up.
        ScreenFit::popUp(menu_(*this), event->globalPos());
        event->accept();
    }

private:
    QColor dot_;
    std::function<void()> open_;
    std::function<std::unique_ptr<QMenu>(QWidget&)> menu_;
};

// Header figures start empty until refreshHeader fills them, and monospaced digits keep their
// width steady as the amounts change.
StyledLabel* headerFigure(TextColor color, QWidget* parent) {
    auto* label = new StyledLabel(QString(), FontRole::caption2, std::nullopt, color, StyledLabel::Lines::oneLine, parent);
    label->useMonospacedDesign();
    return label;
}

}  // namespace

// showList_ is read from the saved preference before any widget is built, so the first header and
// body already match the last choice.
OtherDonutView::OtherDonutView(AppState& appState, PopoverPath& path, std::string currency,
                               std::vector<ServiceItem> members, SegmentHealth::ProvidersByKey providersByKey,
                               HueSlots hueSlots, std::function<void(const ServiceItem&)> onRefreshCard,
                               QWidget* parent)
    : QWidget(parent),
      appState_(appState),
      path_(path),
      currency_(std::move(currency)),
      members_(std::move(members)),
      providersByKey_(std::move(providersByKey)),
      hueSlots_(std::move(hueSlots)),
      onRefreshCard_(std::move(onRefreshCard)),
      showList_(ViewPreferences(*appState_.settingsStore().defaults()).otherShowList()) {
    assertMainThread();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(kDefaultPadding, 14, kDefaultPadding, 10);
    headerColumn->setSpacing(8);
    // Going back removes this page from the popover path. The page keeps references to the path
    // and the state, so both must outlive it.
    headerColumn->addWidget(new BackButton(QStringLiteral("All services"), [this] { path_.removeLast(); }, header), 0,
                            Qt::AlignLeft);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(new StyledLabel(QString::fromUtf8(DonutFold::otherName.data(), static_cast<qsizetype>(DonutFold::otherName.size())).toUpper(),
                                    FontRole::caption2, FontWeight::semibold, Foreground::secondary,
                                    StyledLabel::Lines::oneLine, header),
                    0, Qt::AlignBaseline);
    total_ = headerFigure(Foreground::secondary, header);
    line->addWidget(total_, 0, Qt::AlignBaseline);
    share_ = headerFigure(Foreground::tertiary, header);
    line->addWidget(share_, 0, Qt::AlignBaseline);
    line->addStretch(1);
    toggle_ = new SymbolButton("list.bullet", QStringLiteral("Show the spending list"), header);
    connect(toggle_, &QAbstractButton::clicked, this, &OtherDonutView::toggleMode);
    line->addWidget(toggle_);
    headerColumn->addLayout(line);
    column_->addWidget(header);
    column_->addWidget(new Divider(this));

    // Only the header follows snapshot changes. The body is rebuilt on refresh and configuration
    // changes, not on snapshot changes.
    connect(&appState_, &AppState::snapshotChanged, this, &OtherDonutView::refreshHeader);
    // The card refresh entries follow whether a refresh may start.
    connect(&appState_, &AppState::isRefreshingChanged, this, &OtherDonutView::rebuildBody);
    connect(&appState_, &AppState::configStateChanged, this, &OtherDonutView::rebuildBody);
    // Both run once here so the page is filled before any signal arrives.
    refreshHeader();
    rebuildBody();
}

// Sums each member's spending in the one currency; an empty list gives 0.
double OtherDonutView::membersTotal(const std::vector<ServiceItem>& members, const std::string& currency) {
    assertMainThread();
    double total = 0;
    for (const ServiceItem& member : members) {
        total += member.total(currency);
    }
    return total;
}

std::string OtherDonutView::monthlyShareText(double total, const DashboardSnapshot& snapshot, const std::string& currency) {
    // A snapshot without a summary counts as no monthly figure. The test !(monthly > 0) also turns
    // away zero, negatives and NaN, giving an empty text. Example: members totalling 12 against a
    // month-to-date of 240 USD pass 0.05 to PercentLabel::text, followed by " of monthly USD".
    const double monthly =
        CurrencyMath::amount(snapshot.summary ? std::optional<CurrencyMap>(snapshot.summary->mtd) : std::nullopt, currency);
    if (!(monthly > 0)) {
        return {};
    }
    return PercentLabel::text(total / monthly) + " of monthly " + currency;
}

QString OtherDonutView::totalText() const { return total_->text(); }

// A hidden share reads as empty, even though the label still holds the separator.
QString OtherDonutView::shareText() const { return share_->isHidden() ? QString() : share_->text(); }

// body_ is either the donut or the scroll area, so the cast tells the two modes apart.
SpendingDonutView* OtherDonutView::donut() const { return body_ == nullptr ? nullptr : qobject_cast<SpendingDonutView*>(body_); }

std::vector<QWidget*> OtherDonutView::rows() const {
    std::vector<QWidget*> rows;
    if (auto* scroll = qobject_cast<QScrollArea*>(body_); scroll != nullptr && scroll->widget() != nullptr) {
        // Only direct children of the list widget are taken, which are the MemberRows in member
        // order. The trailing stretch is a layout item, not a widget, so it is not counted.
        for (QWidget* row : scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void OtherDonutView::refreshHeader() {
    assertMainThread();
    const DashboardSnapshot& snapshot = appState_.snapshot();
    const double total = membersTotal(members_, currency_);
    total_->setPlainText(PlainText::fromUtf8(Formatters::money(total, currency_, snapshot.displayLocale())));
    const std::string share = monthlyShareText(total, snapshot, currency_);
    // The separator is always written, but the label is hidden when the share is empty, so a bare
    // dot never shows.
    share_->setPlainText(PlainText::fromUtf8("\u00B7 " + share));
    share_->setVisible(!share.empty());
    // The toggle shows the mode a click will switch to: the pie symbol while the list is shown.
    toggle_->setSymbol(showList_ ? "chart.pie" : "list.bullet",
                       showList_ ? QStringLiteral("Show the spending graph") : QStringLiteral("Show the spending list"));
}

void OtherDonutView::toggleMode() {
    assertMainThread();
    showList_ = !showList_;
    // The new mode is saved at once, so the next page of this kind starts in it.
    ViewPreferences(*appState_.settingsStore().defaults()).setOtherShowList(showList_);
    refreshHeader();
    rebuildBody();
}

void OtherDonutView::open(const ServiceItem& item) {
    assertMainThread();
    // Opening only appends the member's service route to the path, and the path decides what shows
    // next.
    path_.append(PopoverRoute::service(item.routeKey()));
}

void OtherDonutView::rebuildBody() {
    assertMainThread();
    // The old body leaves the layout and is hidden at once, so it takes no space and draws nothing
    // while it waits to be deleted.
    if (body_ != nullptr) {
        column_->removeWidget(body_);
        body_->hide();
        // Later: the body's own click may be the caller.
        body_->deleteLater();
        body_ = nullptr;
    }
    const DashboardSnapshot& snapshot = appState_.snapshot();
    const std::string locale = snapshot.displayLocale();
    const bool refreshDisabled = !appState_.canRefresh();
    // The callbacks capture a guarded pointer instead of this, so one that fires after the page is
    // gone does nothing.
    const QPointer<OtherDonutView> self(this);
    const auto refresh = [self](const ServiceItem& item) {
        if (OtherDonutView* page = self.data(); page != nullptr && page->onRefreshCard_) {
            page->onRefreshCard_(item);
        }
    };
    if (!showList_) {
        SpendingDonutValues::Inputs inputs;
        inputs.items = members_;
        // The ring's total is the group's own sum, so each member's share is taken of the group,
        // not of the month.
        inputs.currencyRing = CurrencyRing{currency_, membersTotal(members_, currency_), std::nullopt, std::nullopt};
        inputs.locale = locale;
        inputs.showsAttentionStrip = true;
        inputs.providersByKey = providersByKey_;
        inputs.runIssues = appState_.runIssues();
        inputs.unservableCards = appState_.settingsStore().unservableCards();
        inputs.hueSlots = hueSlots_;
        inputs.isRootRing = false;
        inputs.centerCaption = std::string(DonutFold::otherName);
        inputs.refreshDisabled = refreshDisabled;
        SpendingDonutView::Actions actions{
            [self](const ServiceItem& item) {
                if (OtherDonutView* page = self.data()) {
                    page->open(item);
                }
            },
            [] {},
            refresh,
        };
        // The body is created with this page as parent and then added to the layout below, where
        // it takes the leftover height.
        body_ = new SpendingDonutView(std::move(inputs), std::move(actions), this);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list follows the viewport's width and scrolls only vertically.
        scroll->setWidgetResizable(true);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 2, 0, 2);
        rows->setSpacing(0);
        for (const ServiceItem& member : members_) {
            // A member without a hue slot takes palette colour 0.
            const QColor dot = HueSlotPalette::paletteColor(hueSlots_.slot(member.routeKey()).value_or(0));
            // Only provider members get a menu, holding one refresh entry built with
            // refreshDisabled as it stood when this body was built. The rebuild on
            // isRefreshingChanged keeps that value current.
            const auto menu = [member, refreshDisabled, refresh](QWidget& owner) -> std::unique_ptr<QMenu> {
                if (!member.isProvider()) {
                    return nullptr;
                }
                auto entries = std::make_unique<QMenu>(&owner);
                entries->addAction(new RefreshCardMenuItem(member, refreshDisabled, refresh, entries.get()));
                return entries;
            };
            rows->addWidget(new MemberRow(
                member, dot, Formatters::money(member.total(currency_), currency_, locale),
                [self, member] {
                    if (OtherDonutView* page = self.data()) {
                        page->open(member);
                    }
                },
                menu, list));
        }
        // The stretch keeps a short list at the top of the viewport.
        rows->addStretch(1);
        scroll->setWidget(list);
        body_ = scroll;
    }
    column_->addWidget(body_, 1);
    body_->show();
}

}  // namespace outlayer

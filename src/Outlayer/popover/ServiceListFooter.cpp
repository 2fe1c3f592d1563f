/*
 * Builds the footer row: a column of four caption labels (as-of time, stale notice, refresh status
 * and last error), then the list-toggle, settings and refresh buttons. Five AppState signals each
 * recompute the texts through textsOf and refresh the buttons. setShowList and setHasItems update
 * only the buttons. Each button calls its Actions member when that member is set. Through
 * FullMessageReveal the text column can show the same texts whole and wrapped.
 */
#include "Outlayer/popover/ServiceListFooter.h"

#include "Outlayer/app/AppState.h"
#include "Outlayer/app/MainThread.h"
#include "Outlayer/widgets/PlainText.h"
#include "Outlayer/widgets/StyledLabel.h"
#include "Outlayer/widgets/SymbolButton.h"

#include "OutlayerKit/money/Formatters.h"
#include "OutlayerUI/notices/StaleCardNotice.h"
#include "OutlayerUI/status/RefreshStatusText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace outlayer {
namespace {

constexpr char kFooterRevealKey[] = "footer";

// The help text names what a click switches to, not the view on screen.
QString listToggleHelp(bool showList) {
    return showList ? QStringLiteral("Show the spending graph") : QStringLiteral("Show the spending list");
}

void showOptional(StyledLabel& label, const std::optional<std::string>& text) {
    label.setPlainText(text ? PlainText::fromUtf8(*text) : QString());
    // A missing text hides its label entirely, so the column closes up with no blank line.
    label.setVisible(text.has_value());
}

}  // namespace

ServiceListFooter::ServiceListFooter(AppState& appState, Actions actions, QWidget* parent)
    : QWidget(parent), appState_(appState), actions_(std::move(actions)) {
    assertMainThread();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    column_ = new QWidget(this);
    auto* texts = new QVBoxLayout(column_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    using Lines = StyledLabel::Lines;
    asOf_ = new StyledLabel(QString(), FontRole::caption2, std::nullopt, NamedColor::secondary, Lines::oneLine, column_);
    stale_ = new StyledLabel(QString(), FontRole::caption2, std::nullopt, NamedColor::orange, Lines::oneLineTruncated, column_);
    status_ = new StyledLabel(QString(), FontRole::caption2, std::nullopt, NamedColor::secondary, Lines::oneLineTruncated, column_);
    error_ = new StyledLabel(QString(), FontRole::caption2, std::nullopt, NamedColor::orange, Lines::oneLineTruncated, column_);
    // Added in a fixed top-to-bottom order: as-of, stale, status, error.
    for (StyledLabel* label : {asOf_, stale_, status_, error_}) {
        texts->addWidget(label);
    }
    row->addWidget(column_, 1);
    // The builder reads texts_ when it runs, so the details follow the last refreshTexts rather
    // than the texts at construction.
    FullMessageReveal::attach(*column_, footerExpanded_, kFooterRevealKey, [this] {
        // The same texts, whole.
        auto* details = new QWidget;
        auto* stack = new QVBoxLayout(details);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        if (texts_.staleNotice) {
            stack->addWidget(new StyledLabel(*texts_.staleNotice, FontRole::caption, std::nullopt, NamedColor::orange,
                                             Lines::wrap, details));
        }
        stack->addWidget(
            new StyledLabel(texts_.statusLine, FontRole::caption, std::nullopt, Foreground::primary, Lines::wrap, details));
        if (texts_.lastError) {
            stack->addWidget(new StyledLabel(*texts_.lastError, FontRole::caption, std::nullopt, NamedColor::orange,
                                             Lines::wrap, details));
        }
        return details;
    });

    toggle_ = new SymbolButton("list.bullet", listToggleHelp(false), this);
    settings_ = new SymbolButton("gearshape", QStringLiteral("Open Settings"), this);
    refresh_ = new SymbolButton("arrow.clockwise", QStringLiteral("Refresh"), this);
    row->addWidget(toggle_);
    row->addWidget(settings_);
    row->addWidget(refresh_);
    // Turns a pointer to an Actions member into a slot that calls it, skipping a member left
    // empty.
    const auto call = [this](std::function<void()> Actions::* action) {
        return [this, action] {
            assertMainThread();
            if (actions_.*action) {
                (actions_.*action)();
            }
        };
    };
    connect(toggle_, &SymbolButton::clicked, this, call(&Actions::toggleList));
    connect(settings_, &SymbolButton::clicked, this, call(&Actions::openSettings));
    connect(refresh_, &SymbolButton::clicked, this, call(&Actions::refresh));

    // Each of these changes can alter both the texts and whether refreshing is possible or busy.
    for (const auto changed : {&AppState::snapshotChanged, &AppState::currentRefreshStatusChanged,
                               &AppState::isRefreshingChanged, &AppState::configStateChanged,
                               &AppState::lastErrorChanged}) {
        connect(&appState_, changed, this, [this] {
            refreshTexts();
            refreshButtons();
        });
    }
    // Fills the labels and button states once before any signal arrives.
    refreshTexts();
    refreshButtons();
}

void ServiceListFooter::setShowList(bool showList) {
    assertMainThread();
    showList_ = showList;
    refreshButtons();
}

void ServiceListFooter::setHasItems(bool hasItems) {
    assertMainThread();
    hasItems_ = hasItems;
    refreshButtons();
}

ServiceListFooter::Texts ServiceListFooter::textsOf(const AppState& appState) {
    const DashboardSnapshot& snapshot = appState.snapshot();
    const std::optional<MtdSummary>& summary = snapshot.summary;
    Texts texts;
    if (summary) {
        texts.asOf = Formatters::asOfText(summary->newestFetchedAt);
        // An empty as-of text counts as none, so its label hides rather than showing an empty
        // line.
        if (texts.asOf && texts.asOf->empty()) {
            texts.asOf.reset();
        }
    }
    // The stale notice depends on whether a refresh is possible now, so it is recomputed with the
    // refresh state.
    texts.staleNotice = StaleCardNotice::text(summary ? summary->staleCards : std::nullopt, appState.canRefresh());
    texts.statusLine = RefreshStatusText::footer(appState.currentRefreshStatus(), appState.currentRefreshStatusAt(),
                                                 appState.isRefreshing(), appState.configState().keychainFailure(),
                                                 snapshot.lastRunAt, std::chrono::system_clock::now());
    texts.lastError = appState.lastError();
    return texts;
}

void ServiceListFooter::refreshTexts() {
    assertMainThread();
    texts_ = textsOf(appState_);
    showOptional(*asOf_, texts_.asOf);
    showOptional(*stale_, texts_.staleNotice);
    status_->setPlainText(PlainText::fromUtf8(texts_.statusLine));
    showOptional(*error_, texts_.lastError);
}

void ServiceListFooter::refreshButtons() {
    assertMainThread();
    // Shows the icon of the other view: the pie while the list is shown, the list otherwise.
    toggle_->setSymbol(showList_ ? "chart.pie" : "list.bullet", listToggleHelp(showList_));
    // The toggle is disabled when there are no items to switch between.
    toggle_->setEnabled(hasItems_);
    refresh_->setBusy(appState_.isRefreshing());
    // The refresh button is disabled whenever AppState says no refresh may start, and shows busy
    // while one runs.
    refresh_->setEnabled(appState_.canRefresh());
}

}  // namespace outlayer

// Pushes from the service turned into dashboard loads, and the status item's title.
#include "Outlayer/app/AppState.h"

#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/money/DashboardDerived.h"
#include "OutlayerUI/status/MenuBarTitle.h"

#include <utility>

namespace outlayer {

QCoro::Task<> AppState::handlePushReceived(Time receivedAt, std::stop_token cancel) {
    assertMainThread();
    settingsStore_->setLastPushReceivedAt(receivedAt);
    PushCoalescer coalescer = pushCoalescer_;
    const PushCoalescer::Decision decision = coalescer.decide(receivedAt, isRefreshing_);
    setPushCoalescer(std::move(coalescer));
    // A deferred load is made by the refresh when its run ends.
    if (decision == PushCoalescer::Decision::sync) {
        co_await syncDisplay(std::move(cancel));
    }
}

std::string AppState::menuBarTitle() const {
    assertMainThread();
    // An unreadable keyring still shows the last figure; only a missing key hides it, and only once
    // the keyring has said so (until then the cached figure stands).
    const bool configured = !configurationKnown_ || configState_.stateCase() != ConfigState::Case::needsAPIKey;
    const std::optional<std::string> currency =
        snapshot_.preferences ? snapshot_.preferences->primaryCurrency : std::nullopt;
    const std::optional<CurrencyMap> spend =
        snapshot_.summary ? std::optional<CurrencyMap>(snapshot_.summary->mtd) : std::nullopt;
    std::optional<CurrencyMap> balances;
    if (menuBarDisplayMode_ == MenuBarDisplayMode::mtdAndBalance) {
        balances = DashboardDerived::balanceTotals(snapshot_.providers, std::nullopt, std::nullopt, false);
    }
    return MenuBarTitle::text(configured, currency, spend, balances, menuBarDisplayMode_, snapshot_.displayLocale());
}

}  // namespace outlayer

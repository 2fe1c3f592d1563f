#pragma once

#include "Outlayer/detail/RunwayTexts.h"
#include "Outlayer/detail/ServiceBreakdownSectionValues.h"
#include "OutlayerKit/dashboard/ServiceItem.h"
#include "OutlayerKit/money/Formatters.h"
#include "OutlayerKit/storage/DashboardSnapshot.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// What the detail page of one service shows, derived afresh for every drawing from the item, the
// current snapshot and the page's own state. The page keeps none of it.
struct ServiceDetailValues {
    // Everything besides the item and the snapshot.
    struct Inputs {
        // The page's state: the scoped summary as last loaded, and whether its load is in flight.
        std::optional<MtdSummary> scopedSummary{};
        bool isLoading = false;
        // Some refresh runs (any card, not only this one).
        bool isRefreshing = false;
        // The persisted "breakdownShowGraph" preference.
        bool showGraph = false;
        // The settings store's client-lag reasons by card key.
        std::map<std::string, std::string> clientLagCards{};
        Formatters::TimePoint now{};
    };

    // One amount line of the month-to-date card.
    struct MtdRow {
        std::string currency{};
        double amount{};
        // The code beside the amount, only with two codes or more.
        std::optional<std::string> codeText{};

        friend bool operator==(const MtdRow&, const MtdRow&) = default;
    };

    static constexpr const char* mtdSectionLabel = "MTD";
    static constexpr const char* spentThisMonth = "spent this month";
    static constexpr const char* incompleteNoteText = "Hasn't finished loading this month's data yet";

    std::string displayLocale{};
    std::optional<std::string> primaryCurrency{};
    std::string routeKey{};
    std::optional<ProviderInfo> matchingProvider{};
    std::optional<ProviderBreakdown> breakdownRow{};

    // Back row: "Updated 5m ago" from the provider's last fetch; none when it cannot be read.
    std::optional<std::string> updatedText{};
    // Title row: the name in capitals, "  ·  " and this month's long title.
    std::string titleText{};
    // Provider pages only; the text is the button's help and accessibility label.
    bool showsRefreshButton = false;
    std::string refreshHelp{};

    CurrencyMap mtdTotals{};
    std::vector<std::string> mtdCurrencies{};
    std::vector<MtdRow> mtdRows{};

    std::optional<std::string> clientOutdatedNote{};
    std::optional<std::string> quietNote{};
    std::optional<std::string> incompleteNote{};
    // The first of the three notes that exists.
    std::optional<std::string> spendNote{};
    // The note is the client-outdated one: the update button may follow it.
    bool spendNoteIsClientOutdated = false;

    bool isGraphMode = false;
    bool showsMtdCard = false;
    // The card shows the spinner alone: a provider's scoped load is in flight and nothing is held.
    bool showsMtdSpinner = false;
    bool showsForecastAndRunway = false;
    bool showsBreakdown = false;
    bool showsDivider = false;

    RunwayTexts runwayTexts{};
    // What the page hands to its breakdown section; none when it shows no section.
    std::optional<ServiceBreakdownSectionValues::Inputs> breakdownInputs{};

    static ServiceDetailValues of(const ServiceItem& item, const DashboardSnapshot& snapshot, const Inputs& inputs);
};

}  // namespace outlayer

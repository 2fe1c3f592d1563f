/*
 * Builds everything the detail page of one item shows, in one pass of `of`, from the item, the
 * snapshot and the page's inputs. It finds the provider and breakdown row whose provider id and
 * instance key match the item. It then fills the title and update texts, the month-to-date rows,
 * the notes, the visibility flags and the runway texts. Finally it fills the inputs handed to the
 * breakdown section. Graph mode is decided with the same `hasGraph` the section uses, so the
 * month-to-date card is hidden only when the section can draw at least one gauge.
 */
#include "Outlayer/detail/ServiceDetailValues.h"

#include "Outlayer/detail/DetailFigures.h"
#include "OutlayerKit/money/CurrencyMath.h"
#include "OutlayerKit/money/DashboardDerived.h"
#include "OutlayerKit/refresh/CardHealth.h"
#include "OutlayerKit/text/UnicodeText.h"
#include "OutlayerUI/health/ClientOutdatedNotice.h"
#include "OutlayerUI/notices/BalanceLabel.h"
#include "OutlayerUI/status/QuietCardNote.h"

#include <algorithm>

namespace outlayer {
namespace {

// The first value whose provider and instance are the item's; `providerOf` reads the provider id,
// which the providers list calls `id` and the breakdown rows `providerID`.
template <typename T, typename ProviderOf>
std::optional<T> firstFor(const std::vector<T>& values, const ServiceItem& item, ProviderOf providerOf) {
    // Only the first match counts; later entries with the same provider and instance are ignored.
    const auto found = std::find_if(values.begin(), values.end(), [&](const T& value) {
        return providerOf(value) == item.providerID && value.instanceKey == item.instanceKey;
    });
    return found == values.end() ? std::nullopt : std::optional<T>(*found);
}

// Without a matching provider every note stays empty, and so does `spendNote`.
void deriveNotes(ServiceDetailValues& values, const ServiceItem& item, const ServiceDetailValues::Inputs& inputs) {
    if (!values.matchingProvider) {
        return;
    }
    const ProviderInfo& provider = *values.matchingProvider;
    const bool attention = CardHealth::fromStatus(provider.lastStatus).needsAttention();
    // Client-lag reasons are keyed by the card key built from provider id and instance key.
    const auto reason = inputs.clientLagCards.find(ProviderInfo::cardKey(item.providerID, item.instanceKey));
    values.clientOutdatedNote = ClientOutdatedNotice::text(
        provider.credentialKind,
        reason == inputs.clientLagCards.end() ? std::nullopt : std::optional<std::string>(reason->second),
        inputs.isRefreshing, attention);
    values.quietNote = QuietCardNote::text(provider.lastStatus, provider.lastError, provider.lastSkipReason,
                                           inputs.isRefreshing, attention);
    // The incomplete-data note is held back while the card needs attention or any refresh runs.
    if (provider.windowComplete == false && !attention && !inputs.isRefreshing) {
        values.incompleteNote = ServiceDetailValues::incompleteNoteText;
    }
    // Priority order: client-outdated, then quiet, then incomplete. The first note that is set
    // becomes `spendNote`.
    for (const auto* note : {&values.clientOutdatedNote, &values.quietNote, &values.incompleteNote}) {
        if (*note) {
            values.spendNote = *note;
            // Comparing addresses tells which of the three notes was taken.
            values.spendNoteIsClientOutdated = note == &values.clientOutdatedNote;
            break;
        }
    }
}

}  // namespace

ServiceDetailValues ServiceDetailValues::of(const ServiceItem& item, const DashboardSnapshot& snapshot,
                                            const Inputs& inputs) {
    ServiceDetailValues values;
    values.displayLocale = snapshot.displayLocale();
    values.primaryCurrency = snapshot.primaryCurrency();
    values.routeKey = item.routeKey();
    values.matchingProvider = firstFor(snapshot.providers, item, [](const ProviderInfo& p) -> const std::string& { return p.id; });
    values.breakdownRow = firstFor(snapshot.breakdown, item, [](const ProviderBreakdown& b) -> const std::string& { return b.providerID; });
    const bool isProvider = item.isProvider();
    const std::optional<MtdSummary>& scoped = inputs.scopedSummary;

    if (values.matchingProvider && values.matchingProvider->lastFetchedAt) {
        // A timestamp that fails to parse leaves `updatedText` empty rather than showing a wrong
        // age.
        if (const auto fetched = Formatters::parseISO8601(*values.matchingProvider->lastFetchedAt)) {
            values.updatedText = "Updated " + Formatters::age(*fetched, inputs.now);
        }
    }
    values.titleText = UnicodeText::upperCased(item.displayName) + "  \u00B7  " + Formatters::longMonthTitle(inputs.now, 0);
    values.showsRefreshButton = isProvider;
    values.refreshHelp = "Refresh " + item.displayName;

    // Same rule as the section's `mtdAmount`: a non-empty scoped `mtd` wins, otherwise the item's
    // totals are used.
    values.mtdTotals = scoped && !scoped->mtd.empty() ? scoped->mtd : item.totals;
    // The currency codes come from both the item's totals and the scoped `mtd`, ordered with the
    // primary currency first.
    values.mtdCurrencies = DetailFigures::currenciesOrPrimary(
        CurrencyMath::orderedCurrencies({item.totals, scoped ? scoped->mtd : CurrencyMap{}}, values.primaryCurrency),
        values.primaryCurrency);
    for (const std::string& code : values.mtdCurrencies) {
        MtdRow row{.currency = code, .amount = CurrencyMath::amount(values.mtdTotals, code)};
        // A code is printed beside an amount only when two or more currencies are listed.
        if (values.mtdCurrencies.size() > 1) {
            row.codeText = code;
        }
        values.mtdRows.push_back(std::move(row));
    }

    deriveNotes(values, item, inputs);

    // Graph mode needs the preference, a breakdown row, and a currency with two or more priced
    // rows. The preference alone is not enough.
    values.isGraphMode = inputs.showGraph && values.breakdownRow &&
                         ServiceBreakdownSectionValues::hasGraph(*values.breakdownRow, values.primaryCurrency);
    values.showsMtdCard = !values.isGraphMode;
    // The spinner shows only while a load is running and no scoped summary is held yet.
    values.showsMtdSpinner = inputs.isLoading && !scoped;
    values.showsForecastAndRunway = !values.isGraphMode && isProvider && scoped.has_value();
    // A breakdown row with no model rows shows no section and no divider.
    values.showsBreakdown = values.breakdownRow && !values.breakdownRow->modelBreakdown.empty();
    values.showsDivider = values.showsBreakdown && !values.isGraphMode;

    const RunwayInfo info = DashboardDerived::runway(snapshot.providers, scoped, item.providerID, item.instanceKey,
                                                     item.kind == ServiceItemKind::subscription);
    values.runwayTexts = RunwayTexts::of(info, BalanceLabel::text(item.balance, values.displayLocale));

    if (values.showsBreakdown) {
        ServiceBreakdownSectionValues::Inputs section{
            .row = *values.breakdownRow,
            .scopedSummary = scoped,
            .fallbackTotals = item.totals,
            .isSubscription = item.kind == ServiceItemKind::subscription,
            .locale = values.displayLocale,
            .primaryCurrency = values.primaryCurrency,
            .showGraph = inputs.showGraph,
        };
        // Without a scoped summary, `operational` stays empty, so the section's gauge shows no
        // burn line. The runway text reused here is the one computed above.
        if (scoped) {
            section.operational = ServiceOperational{.burnRates = scoped->burnRate7Day,
                                                     .runwayValue = values.runwayTexts.value};
        }
        values.breakdownInputs = std::move(section);
    }
    return values;
}

}  // namespace outlayer

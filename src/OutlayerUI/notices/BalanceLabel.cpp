/*
 * Turns a prepaid balance into display text, preferring the service's own wording over a formatted
 * amount.
 */
#include "OutlayerUI/notices/BalanceLabel.h"

#include "OutlayerKit/money/DashboardDerived.h"
#include "OutlayerKit/money/Formatters.h"

namespace outlayer::BalanceLabel {
namespace {

// An empty primaryDisplay counts as absent, so the formatted amount is used instead.
bool hasPrimaryDisplay(const ProviderBalance& balance) {
    return balance.primaryDisplay && !balance.primaryDisplay->empty();
}

}  // namespace

std::string text(const std::optional<ProviderBalance>& balance, std::string_view localeID) {
    if (!balance) {
        return "—";
    }
    if (hasPrimaryDisplay(*balance)) {
        return *balance->primaryDisplay;
    }
    if (balance->balanceAmount) {
        return Formatters::money(*balance->balanceAmount, DashboardDerived::balanceCurrency(*balance), localeID);
    }
    // A balance with neither text nor amount shows the same dash as no balance.
    return "—";
}

std::optional<std::string> leftText(const std::optional<ProviderBalance>& balance, std::string_view displayCurrency,
                                    std::string_view localeID) {
    if (!balance) {
        return std::nullopt;
    }
    if (hasPrimaryDisplay(*balance)) {
        return *balance->primaryDisplay + " left";
    }
    // A balance in another currency gives none rather than an amount shown under the donut's
    // currency; the service's own text, checked first, is used whatever its currency.
    if (balance->balanceAmount && DashboardDerived::balanceCurrency(*balance) == displayCurrency) {
        return Formatters::money(*balance->balanceAmount, displayCurrency, localeID) + " left";
    }
    return std::nullopt;
}

std::optional<std::string> wholeLeftText(std::optional<double> amount, std::string_view currencyCode,
                                         std::string_view localeID) {
    if (!amount) {
        return std::nullopt;
    }
    // Unlike leftText, the amount is not checked against any currency, and zero or negative
    // amounts are still formatted.
    return Formatters::wholeMoney(*amount, currencyCode, localeID) + " left";
}

std::optional<std::string> wholeText(std::optional<double> amount, std::string_view currencyCode,
                                     std::string_view localeID) {
    if (!amount) {
        return std::nullopt;
    }
    return Formatters::wholeMoney(*amount, currencyCode, localeID);
}

}  // namespace outlayer::BalanceLabel

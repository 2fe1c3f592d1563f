#pragma once

#include <optional>
#include <string>

namespace outlayer {

// The month-to-date figures of one currency: one donut ring. Identified by its currency code.
struct CurrencyRing {
    // As the dashboard gives it, such as "USD".
    std::string currency;
    // Month-to-date spend; 0 when the summary has none.
    double total = 0;
    // The summary's month-end forecast, when it has one for this currency.
    std::optional<double> forecast;
    // The providers' prepaid balances in this currency, when there are any.
    std::optional<double> balance;

    const std::string& id() const noexcept { return currency; }

    // Member-wise; numbers compare as doubles, so a NaN total never equals anything.
    friend bool operator==(const CurrencyRing&, const CurrencyRing&) = default;
};

}  // namespace outlayer

#pragma once

namespace outlayer {

// How long a prepaid balance lasts at the current burn, or why there is no such figure.
class RunwayInfo {
public:
    enum class Kind : unsigned char {
        days,              // days of balance left at the daily burn in the balance's currency
        idle,              // a prepaid balance that nothing burns
        noPrepaid,         // spending without a prepaid balance (also every subscription)
        none,              // neither a balance nor any burn, or the provider is not there
        currencyMismatch,  // a balance and burn, but no burn in the balance's currency
    };

    static RunwayInfo days(double count) noexcept { return RunwayInfo(Kind::days, count); }
    static RunwayInfo idle() noexcept { return RunwayInfo(Kind::idle, 0); }
    static RunwayInfo noPrepaid() noexcept { return RunwayInfo(Kind::noPrepaid, 0); }
    static RunwayInfo none() noexcept { return RunwayInfo(Kind::none, 0); }
    static RunwayInfo currencyMismatch() noexcept { return RunwayInfo(Kind::currencyMismatch, 0); }

    Kind kind() const noexcept { return kind_; }
    // The number of days for `days`; 0 otherwise.
    double dayCount() const noexcept { return dayCount_; }

    // Two `days` values are equal when their numbers compare equal.
    friend bool operator==(const RunwayInfo&, const RunwayInfo&) = default;

private:
    RunwayInfo(Kind kind, double dayCount) noexcept : kind_(kind), dayCount_(dayCount) {}

    Kind kind_;
    double dayCount_;
};

}  // namespace outlayer

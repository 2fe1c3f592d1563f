/*
 * Turns a share into a whole-percent label with `std::round`, with special cases for nothing, tiny
 * shares and shares just below the whole.
 */
#include "OutlayerKit/money/PercentLabel.h"

#include "OutlayerKit/wire/SafeInt.h"

#include <array>
#include <charconv>
#include <cmath>

namespace outlayer::PercentLabel {

std::string text(double fraction) {
    // Negatives and NaN fail this test and read "0%".
    if (!(fraction > 0)) {
        return "0%";
    }
    double percent = std::round(100 * fraction);  // std::round takes halves away from zero
    if (percent == 0) {
        return "< 1%";
    }
    // 0.996 gives 99.6, which rounds to 100, so it is held at 99.
    if (percent == 100 && fraction < 1) {
        percent = 99;
    }
    std::array<char, 24> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), SafeInt::of(percent)).ptr;
    return std::string(buffer.data(), end) + "%";
}

}  // namespace outlayer::PercentLabel

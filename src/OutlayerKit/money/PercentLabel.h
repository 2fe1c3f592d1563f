#pragma once

#include <string>

namespace outlayer::PercentLabel {

// A share (1 = 100 %) as whole percent, rounded half away from zero: "0%" for nothing (or NaN),
// "< 1%" for a share that rounds to 0, never "100%" for a share below the whole; 1.5 reads "150%".
std::string text(double fraction);

}  // namespace outlayer::PercentLabel

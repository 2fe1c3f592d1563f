#pragma once

#include <string>
#include <utility>
#include <vector>

namespace outlayer::testing {

// Values under the ids "0", "1", …, for layouts that read only the amounts.
inline std::vector<std::pair<std::string, double>> numberedAmounts(const std::vector<double>& values) {
    std::vector<std::pair<std::string, double>> result;
    for (const double value : values) {
        result.emplace_back(std::to_string(result.size()), value);
    }
    return result;
}

}  // namespace outlayer::testing

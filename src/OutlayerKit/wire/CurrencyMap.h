#pragma once

#include <map>
#include <string>

namespace outlayer {

// Amounts keyed by currency code, as the service sends them ("USD" → 12.5); the order means nothing.
using CurrencyMap = std::map<std::string, double>;

}  // namespace outlayer

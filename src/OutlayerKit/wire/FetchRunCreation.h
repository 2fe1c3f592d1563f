#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/wire/FetchEntry.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <string>
#include <vector>

namespace outlayer {

// The service's answer to opening a fetch run.
struct FetchRunCreation {
    std::string runID{};
    // In the service's order.
    std::vector<FetchEntry> fetches{};

    // Lenient reading; never fails. Anything but an object gives an empty id and no entries; a
    // "fetches" member that is not a list gives no entries; each element of the list gives one entry,
    // read with FetchEntry::fromJSON (an element that is not an object gives an entry with empty ids).
    static FetchRunCreation fromJSON(const JSONValue& json);

    static FetchRunCreation decode(const JSONValue& json);
    JSONValue encode() const;

    friend bool operator==(const FetchRunCreation&, const FetchRunCreation&) = default;
};

}  // namespace outlayer

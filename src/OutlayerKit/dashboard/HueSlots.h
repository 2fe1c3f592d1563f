#pragma once

#include "OutlayerKit/json/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// The palette slot each service owns, so that it keeps its colour from one load to the next and
// across restarts. Ids are route keys; slots at or beyond the palette size are valid (the palette
// shades them darker).
struct HueSlots {
    std::map<std::string, std::int64_t> slots;

    std::optional<std::int64_t> slot(const std::string& id) const;

    // Slots for the current ids: existing ones are kept; new ids (each once, in ascending byte
    // order, so that devices with the same services agree) take the lowest free slots. Slots of
    // services that are gone are released only when a new id would otherwise get a slot at or beyond
    // the palette size, and then at most once per call. A palette size below 1 never releases.
    HueSlots assign(const std::vector<std::string>& currentIDs, std::int64_t paletteSize) const;

    // {"slots": {id: slot, ...}}. The stored form comes from the settings file: "slots" must be an
    // object, and entries that are not whole numbers from 0 to 2^53 are dropped rather than failing
    // the whole value.
    static HueSlots decode(const JSONValue& value);
    JSONValue encode() const;

    friend bool operator==(const HueSlots&, const HueSlots&) = default;
};

}  // namespace outlayer

#include "OutlayerKit/dashboard/HueSlots.h"

#include "OutlayerKit/wire/WireCoding.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace outlayer {
namespace {

// The largest slot read back: every whole number up to here is exact in a JSON number.
constexpr double largestStoredSlot = 9007199254740992.0;  // 2^53

std::optional<std::int64_t> storedSlot(const JSONValue& value) {
    const std::optional<double> number = value.numberValue();
    if (!number || !(*number >= 0 && *number <= largestStoredSlot) || std::trunc(*number) != *number) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

std::set<std::int64_t> usedSlots(const std::map<std::string, std::int64_t>& slots) {
    std::set<std::int64_t> used;
    for (const auto& entry : slots) {
        used.insert(entry.second);
    }
    return used;
}

}  // namespace

std::optional<std::int64_t> HueSlots::slot(const std::string& id) const {
    if (const auto found = slots.find(id); found != slots.end()) {
        return found->second;
    }
    return std::nullopt;
}

HueSlots HueSlots::assign(const std::vector<std::string>& currentIDs, std::int64_t paletteSize) const {
    // std::string compares bytes, and UTF-8 byte order is the order of the scalar values.
    std::vector<std::string> sorted = currentIDs;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    std::map<std::string, std::int64_t> result = slots;
    std::set<std::int64_t> used = usedSlots(result);
    bool compacted = false;
    // Slots only grow while ids are handed out, so the search for a free one resumes where it
    // stopped; compaction frees lower slots and starts it again from 0.
    std::int64_t candidate = 0;
    std::size_t next = 0;
    while (next < sorted.size()) {
        const std::string& id = sorted[next];
        if (result.contains(id)) {
            ++next;
            continue;
        }
        while (used.contains(candidate)) {
            ++candidate;
        }
        if (paletteSize >= 1 && candidate >= paletteSize && !compacted) {
            std::erase_if(result, [&](const auto& entry) {
                return !std::binary_search(sorted.begin(), sorted.end(), entry.first);
            });
            used = usedSlots(result);
            compacted = true;
            candidate = 0;
            // Start again from the first id without a slot; those given one before the compaction
            // are current and keep it.
            next = 0;
            continue;
        }
        result.emplace(id, candidate);
        used.insert(candidate);
        ++next;
    }
    return HueSlots{std::move(result)};
}

HueSlots HueSlots::decode(const JSONValue& value) {
    const KeyedDecoder decoder(value);
    HueSlots decoded;
    for (const auto& [id, stored] : decoder.required<std::map<std::string, JSONValue>>("slots")) {
        if (const std::optional<std::int64_t> slot = storedSlot(stored)) {
            decoded.slots.emplace(id, *slot);
        }
    }
    return decoded;
}

JSONValue HueSlots::encode() const { return JSONValue(JSONObject{{"slots", encodeValue(slots)}}); }

}  // namespace outlayer

/*
 * Checks HueSlots, a map from service id to a numbered slot, through its const assign, through
 * slot lookup and through its JSON stored form. assign takes the ids present at one load and a
 * palette size, and returns a new value. Table cases fix the rules: slots already held never move,
 * new ids take the lowest free slots in byte order, and stale ids are released together only when
 * the palette has no free slot. A randomized history then checks the same rules over many loads.
 * Decoding tests cover a missing slots object and entries that are not slots.
 */
#include "OutlayerKit/dashboard/HueSlots.h"

#include "OutlayerKit/wire/DecodingError.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace outlayer {
namespace {

using Slots = std::map<std::string, std::int64_t>;
using IDs = std::vector<std::string>;

// Ids x00 … x13 on slots 0 … 13.
Slots fullPalette() {
    Slots slots;
    for (int i = 0; i < 14; ++i) {
        // Builds two-digit ids by hand so that key order matches slot order: i = 5 gives "x05" and
        // i = 12 gives "x12".
        slots[std::string(i < 10 ? "x0" : "x1") + std::to_string(i % 10)] = i;
    }
    return slots;
}

// Lists the ids of a slot map in the map's key order, so the full palette gives x00 … x13 in slot
// order.
IDs idsOf(const Slots& slots) {
    IDs ids;
    for (const auto& entry : slots) {
        ids.push_back(entry.first);
    }
    return ids;
}

// Takes the ids by value and returns a copy with every id in gone removed, so the caller's list
// can be reused across cases.
IDs without(IDs ids, const std::set<std::string>& gone) {
    std::erase_if(ids, [&](const std::string& id) { return gone.contains(id); });
    return ids;
}

// Appends more after ids. with(current, current) in the random test uses it to list every id
// twice.
IDs with(IDs ids, const IDs& more) {
    ids.insert(ids.end(), more.begin(), more.end());
    return ids;
}

// Works like without, but over a slot map, dropping each entry whose id is in gone.
Slots withoutSlots(Slots slots, const std::set<std::string>& gone) {
    std::erase_if(slots, [&](const auto& entry) { return gone.contains(entry.first); });
    return slots;
}

// std::map::insert skips keys that are already present, so more only adds ids that slots lacks.
Slots plus(Slots slots, const Slots& more) {
    slots.insert(more.begin(), more.end());
    return slots;
}

TEST(HueSlots, NewServicesTakeTheLowestFreeSlotsInIdOrder) {
    const Slots full = fullPalette();
    struct Case {
        const char* name;
        Slots existing;
        IDs current;
        // At a palette of 0 or below, stale ids are never released, and new ids still take the
        // lowest free slot: in the palette 0 case, A gets 1 next to gone at 0.
        std::int64_t palette;
        Slots expected;
    };
    // Trace of the release case: slots 0 … 11 and 12 (stale) are held, so A gets 13. B then finds
    // no free slot below 14, so the stale id is released and B gets 12. C finds nothing stale left
    // and gets 14. With palette 2 and s1, s2 stale, A releases both and A and B take 0 and 1; C
    // and D go to 2 and 3.
    const Case cases[] = {
        {"first load", {}, {"C", "A", "B"}, 14, {{"A", 0}, {"B", 1}, {"C", 2}}},
        {"a gap is filled; others keep theirs", {{"A", 0}, {"C", 2}}, {"A", "B", "C"}, 14,
         {{"A", 0}, {"B", 1}, {"C", 2}}},
        {"an id listed twice gets one slot", {}, {"B", "A", "B", "A"}, 14, {{"A", 0}, {"B", 1}}},
        {"order is by bytes, not by locale", {}, {"b", "B", "a", "_"}, 14, {{"B", 0}, {"_", 1}, {"a", 2}, {"b", 3}}},
        {"every slot held by a current id: the new one goes beyond the palette", full, with(idsOf(full), {"new"}),
         14, plus(full, {{"new", 14}})},
        {"the one stale id is released for the new one", full, with(without(idsOf(full), {"x05"}), {"new"}), 14,
         plus(withoutSlots(full, {"x05"}), {{"new", 5}})},
        {"several stale ids are all released; new ones fill from the lowest", full,
         with(without(idsOf(full), {"x03", "x07", "x11"}), {"n1", "n2"}), 14,
         plus(withoutSlots(full, {"x03", "x07", "x11"}), {{"n1", 3}, {"n2", 7}})},
        {"stale ids keep their slots while free ones remain", {{"gone", 0}, {"A", 1}}, {"A", "B"}, 14,
         {{"gone", 0}, {"A", 1}, {"B", 2}}},
        {"ids given slots before the palette runs out keep them after the release",
         plus(withoutSlots(full, {"x12", "x13"}), {{"stale", 12}}), with(without(idsOf(full), {"x12", "x13"}),
                                                                          {"A", "B", "C"}),
         14, plus(withoutSlots(full, {"x12", "x13"}), {{"A", 13}, {"B", 12}, {"C", 14}})},
        {"released at most once per call", {{"s1", 0}, {"s2", 1}}, {"A", "B", "C", "D"}, 2,
         {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}}},
        {"palette 0: nothing is released", {{"gone", 0}}, {"A", "B"}, 0, {{"gone", 0}, {"A", 1}, {"B", 2}}},
        {"a negative palette: nothing is released", {{"gone", 0}}, {"A"}, -3, {{"gone", 0}, {"A", 1}}},
        {"no current ids: unchanged", {{"gone", 4}}, {}, 14, {{"gone", 4}}},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case's name.
        SCOPED_TRACE(c.name);
        const HueSlots existing{c.existing};
        // assign is called on a const value and returns its result; the next check shows the
        // receiver is unchanged.
        EXPECT_EQ(existing.assign(c.current, c.palette).slots, c.expected);
        EXPECT_EQ(existing.slots, c.existing) << "assign leaves the value it is applied to alone";
    }
}

TEST(HueSlots, SlotLookup) {
    const HueSlots slots{{{"provider:a", 3}}};
    EXPECT_EQ(slots.slot("provider:a"), 3);
    EXPECT_EQ(slots.slot("provider:b"), std::nullopt);
    // The key is built with an explicit length of 11, so it is "provider:a" followed by a NUL
    // byte. Lookup compares the whole string and so misses.
    EXPECT_EQ(slots.slot(std::string("provider:a\0", 11)), std::nullopt);
}

// Services coming and going, compared with the rules that must hold after every load.
TEST(HueSlots, RandomHistoriesKeepSlotsStableAndDistinct) {
    // A fixed seed makes every run draw the same histories, so a failure reproduces.
    std::mt19937_64 random(42);
    IDs pool;
    for (int i = 0; i < 30; ++i) {
        // Thirty ids with the prefix provider:, spread over numbers below 1000.
        pool.push_back("provider:" + std::to_string(i * 7919 % 1000));
    }
    std::bernoulli_distribution present(0.4);
    // Palette sizes from -1 to 16 include sizes that never release and sizes well below the pool,
    // so both free slots and a full palette occur.
    std::uniform_int_distribution<std::int64_t> palette(-1, 16);
    for (int history = 0; history < 50; ++history) {
        // Each history starts empty and feeds every load's result into the next, as a stored value
        // would be.
        HueSlots slots;
        const std::int64_t paletteSize = palette(random);
        for (int load = 0; load < 40; ++load) {
            IDs current;
            for (const std::string& id : pool) {
                // Each pool id is present with probability 0.4, about 12 of 30 per load, so ids
                // come and go between loads.
                if (present(random)) {
                    current.push_back(id);
                }
            }
            const HueSlots next = slots.assign(current, paletteSize);
            SCOPED_TRACE(::testing::Message() << "history " << history << ", load " << load);

            std::set<std::int64_t> currentSlots;
            bool gaveBeyondPalette = false;
            for (const std::string& id : current) {
                const std::optional<std::int64_t> slot = next.slot(id);
                ASSERT_TRUE(slot.has_value());
                if (const std::optional<std::int64_t> before = slots.slot(id)) {
                    EXPECT_EQ(*slot, *before) << "a service keeps its slot";
                } else {
                    // A new id placed at or past a positive palette size means the palette had no
                    // free slot. That may only happen once the stale ids have been released.
                    gaveBeyondPalette = gaveBeyondPalette || (paletteSize >= 1 && *slot >= paletteSize);
                }
                currentSlots.insert(*slot);
            }
            std::set<std::string> distinct(current.begin(), current.end());
            EXPECT_EQ(currentSlots.size(), distinct.size()) << "no two services share a slot";

            std::size_t released = 0;
            std::size_t stale = 0;
            // Stale ids are those held before this load and absent now. Each one is either dropped
            // from next or kept on its old slot.
            for (const auto& [id, slot] : slots.slots) {
                if (!distinct.contains(id)) {
                    ++stale;
                    if (!next.slot(id)) {
                        ++released;
                    } else {
                        EXPECT_EQ(next.slot(id), slot);
                    }
                }
            }
            // Release is all or nothing: one load drops every stale id or none of them.
            EXPECT_TRUE(released == 0 || released == stale) << "stale slots go all at once";
            if (paletteSize < 1) {
                EXPECT_EQ(released, 0U);
            }
            if (gaveBeyondPalette) {
                EXPECT_EQ(released, stale) << "the palette ran out only after stale slots were released";
            }
            for (const auto& entry : next.slots) {
                // Every id in next is either current or already held, so assign adds no other ids.
                EXPECT_TRUE(distinct.contains(entry.first) || slots.slot(entry.first)) << "no id from nowhere";
            }

            // Another device with the same services, listed in another order, agrees.
            IDs shuffled = with(current, current);
            // Each id appears twice, in random order. The result must match, so assignment depends
            // only on the set of ids.
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            EXPECT_EQ(slots.assign(shuffled, paletteSize), next);
            // Assigning the same ids to the result must return it unchanged.
            EXPECT_EQ(next.assign(current, paletteSize), next) << "a second load changes nothing";
            slots = next;
        }
    }
}

TEST(HueSlots, StoredForm) {
    const HueSlots slots{{{"provider:a", 0}, {"subscription:b", 15}}};
    // The stored form wraps the map in an object under the key slots, with the entries in key
    // order.
    EXPECT_EQ(encodeJSON(slots), R"({"slots":{"provider:a":0,"subscription:b":15}})");
    EXPECT_EQ(decodeJSON<HueSlots>(encodeJSON(slots)), slots);
    EXPECT_EQ(decodeJSON<HueSlots>(R"({"slots":{}})"), HueSlots{});
    // Unknown top-level keys such as later are ignored on decoding, not rejected.
    EXPECT_EQ(decodeJSON<HueSlots>(R"({"slots":{"a":1},"later":true})"), (HueSlots{{{"a", 1}}}));
}

TEST(HueSlots, StoredFormWithoutSlotsDoesNotDecode) {
    // The slots key must be present and hold an object. A missing key, null, an array, a number, a
    // non-object document and truncated text each throw DecodingError rather than yield an empty
    // value.
    for (const char* text : {"{}", R"({"slots":null})", R"({"slots":[]})", R"({"slots":3})", "[]", "null", "{"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeJSON<HueSlots>(text), DecodingError);
    }
}

// The settings file is outside input: a bad entry is dropped, the others are kept.
TEST(HueSlots, EntriesThatAreNoSlotAreDropped) {
    // Only entries holding a whole, nonnegative number are kept: 4.0 decodes as 4 and -0.0 as 0.
    // Fractions, negatives, strings, null, booleans, arrays, objects and numbers too large or too
    // small are dropped without failing the decode.
    const HueSlots decoded = decodeJSON<HueSlots>(R"({"slots":{
        "whole": 3, "written with a point": 4.0, "negative zero": -0.0, "largest": 9007199254740992,
        "fraction": 1.5, "negative": -1, "text": "2", "null": null, "flag": true, "list": [1], "object": {},
        "too large to be exact": 9007199254740994, "huge": 1e300, "tiny": 1e-300
    }})");
    // The size cut falls between the entry named largest, which is kept exactly, and the one named
    // too large to be exact.
    EXPECT_EQ(decoded.slots, (Slots{{"whole", 3},
                                    {"written with a point", 4},
                                    {"negative zero", 0},
                                    {"largest", 9007199254740992}}));
}

}  // namespace
}  // namespace outlayer

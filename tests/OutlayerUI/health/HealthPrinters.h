/*
 * Teaches GoogleTest to print DonutHealthLine and SegmentHealth values. A failed EXPECT_EQ then
 * shows their case, count, level, symbol, tint and names rather than raw bytes.
 */
#pragma once

#include "OutlayerUI/health/DonutHealthLine.h"
#include "OutlayerUI/health/SegmentHealth.h"

#include <ostream>

// Readable failure messages for the health values.
namespace outlayer {

inline void PrintTo(const DonutHealthLine& line, std::ostream* out) {
    // This array is indexed by the case's integer value, so its order must follow the enumerators
    // of DonutHealthLine::Case, and a new case there needs a name here.
    constexpr const char* names[] = {"needsAttention", "silent", "upToDate"};
    *out << names[static_cast<int>(line.lineCase())];
    if (line.lineCase() == DonutHealthLine::Case::needsAttention) {
        *out << "(" << line.count() << (line.reauth() ? ", reauth)" : ")");
    }
}

inline void PrintTo(const SegmentHealth& health, std::ostream* out) {
    *out << "SegmentHealth(" << health.level.rawValue() << ", \"" << health.symbol << "\", " << name(health.tint)
         << ", provider: " << (health.provider ? health.provider->cardKey() : "none") << ", fallback: \""
         << health.fallbackName << "\", override: " << health.tooltipOverride.value_or("none") << ")";
}

}  // namespace outlayer

#pragma once

#include "Outlayer/detail/BreakdownGrouping.h"

#include <optional>
#include <string>
#include <vector>

namespace outlayer {

// What one group block of the breakdown shows: an optional header, then a compact line per row.
struct GroupBlockValues {
    // The right-hand value of a row: either a plain text, or a "?" badge that reveals `explanation`
    // (the row's tooltip, also the badge's hover help and accessibility label).
    struct Value {
        std::string text{};
        std::optional<std::string> explanation{};

        friend bool operator==(const Value&, const Value&) = default;
    };

    struct Row {
        // The row's identity within the block; the open explanation is remembered by it.
        std::string model{};
        std::string displayName{};
        // The usage text followed by " · ", drawn fainter in front of the value.
        std::optional<std::string> usagePrefix{};
        Value value{};
        std::optional<std::string> servedByNote{};

        friend bool operator==(const Row&, const Row&) = default;
    };

    // The group's label in capitals; none for a group without a label.
    std::optional<std::string> header{};
    std::vector<Row> rows{};

    static GroupBlockValues of(const BreakdownGroup& group, const std::string& locale);
    // The tooltip's badge; else the display value as it stands; else the amount in the row's own
    // currency.
    static Value value(const ModelBreakdownRow& row, const std::string& locale);

    friend bool operator==(const GroupBlockValues&, const GroupBlockValues&) = default;
};

}  // namespace outlayer

#pragma once

#include "OutlayerKit/wire/ProviderBreakdown.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// How a breakdown's rows of one currency are arranged for the detail page: surface sections (what
// kind of spend), label groups inside them, and the rows with a ready-made value set apart as credit
// groups. Pure functions; every sort keeps the input order of equal items.
namespace outlayer {

// One group of rows shown under one label.
struct BreakdownGroup {
    std::string id{};
    // None for the group of rows without a label.
    std::optional<std::string> label{};
    std::vector<ModelBreakdownRow> items{};
    // The rows' amounts summed in order (0 for credit groups).
    double total{};

    friend bool operator==(const BreakdownGroup&, const BreakdownGroup&) = default;
};

// One surface category with its label groups.
struct BreakdownSurfaceSection {
    // The id of the section of rows without a surface.
    static constexpr const char* unsurfacedID = "__unsurfaced";

    std::string id{};
    // None for the unsurfaced section.
    std::optional<std::string> label{};
    std::vector<BreakdownGroup> groups{};

    friend bool operator==(const BreakdownSurfaceSection&, const BreakdownSurfaceSection&) = default;
};

struct SurfaceCategory {
    std::string label{};
    int order{};

    // The order of every key outside the table, the empty key included.
    static constexpr int otherOrder = 999;

    friend bool operator==(const SurfaceCategory&, const SurfaceCategory&) = default;
};

// The known surface keys (exact, case-sensitive) with their section label and order.
const std::map<std::string, SurfaceCategory>& surfaceCategories();

// The id of the label group of rows without a label.
inline constexpr const char* ungroupedGroupID = "__ungrouped";

// The rows without a display value, by surface (known surfaces by their order, then the others and
// the rows without a surface in first-appearance order), each section's rows in label groups.
std::vector<BreakdownSurfaceSection> makeSurfaceSections(const std::vector<ModelBreakdownRow>& rows);

// The rows worth a line (a positive amount, a tooltip, a usage text or a credit mark) in groups by
// label, largest total first; the rows of a group largest amount first. A NaN amount or total sorts
// after every number.
std::vector<BreakdownGroup> makeLabelGroups(const std::vector<ModelBreakdownRow>& rows);

// The rows with a display value, in groups by label ("Credits" for none), in first-appearance order.
std::vector<BreakdownGroup> makeCreditGroups(const std::vector<ModelBreakdownRow>& rows);

// When some group has a label, the unlabelled group is labelled "Other"; otherwise nothing changes.
std::vector<BreakdownGroup> labelUngroupedAsOther(std::vector<BreakdownGroup> groups);

}  // namespace outlayer

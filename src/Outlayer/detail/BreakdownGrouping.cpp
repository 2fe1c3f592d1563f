/*
 * Arranges breakdown rows for display. buckets groups rows by a key in first-appearance order, and
 * makeSurfaceSections, makeLabelGroups and makeCreditGroups each build on it with their own key
 * and filter. Rows with a display value go only to credit groups; the others go to surface
 * sections, each split into label groups by makeLabelGroups. The sorts are stable, on
 * surfaceCategories' order or through largerFirst, so ties keep the order buckets produced.
 */
#include "Outlayer/detail/BreakdownGrouping.h"

#include "OutlayerKit/dashboard/NumberOrder.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace outlayer {
namespace {

// A key with the rows that share it; buckets fills these, and the callers turn them into sections
// or groups.
struct Bucket {
    std::string key;
    std::vector<ModelBreakdownRow> rows;
};

// The rows by key, keys in the order they first appear, each bucket's rows in input order.
template <typename KeyOf>
std::vector<Bucket> buckets(const std::vector<ModelBreakdownRow>& rows, KeyOf keyOf) {
    std::vector<Bucket> result;
    std::unordered_map<std::string, std::size_t> index;
    for (const ModelBreakdownRow& row : rows) {
        std::string key = keyOf(row);
        // The map remembers each key's slot in result, so a repeated key lands in its first
        // bucket: keys a, b, a give bucket a (rows 1 and 3) and bucket b (row 2).
        auto [at, inserted] = index.try_emplace(key, result.size());
        if (inserted) {
            result.push_back(Bucket{std::move(key), {}});
        }
        result[at->second].rows.push_back(row);
    }
    return result;
}

// Largest first; a NaN is no number to compare, so it goes after all of them.
bool largerFirst(double a, double b) noexcept {
    // Swapping the arguments turns the ascending comparison into a descending one.
    return NumberOrder::ascending(b, a, NumberOrder::NaNPlace::first);
}

bool carriesText(const ModelBreakdownRow& row) noexcept {
    // A row without a positive amount still earns a line when it has something to show besides a
    // number.
    return row.valueTooltip.has_value() || row.usageDisplay.has_value() || row.isCredit == true;
}

int surfaceOrder(const std::string& key) {
    const auto& table = surfaceCategories();
    const auto found = table.find(key);
    // Unknown and empty keys share otherOrder, so the stable sort puts them after every known
    // surface in first-appearance order: keys cloud_infra, x, ai_usage get 50, 999, 10 and sort to
    // ai_usage, cloud_infra, x.
    return found == table.end() ? SurfaceCategory::otherOrder : found->second.order;
}

}  // namespace

const std::map<std::string, SurfaceCategory>& surfaceCategories() {
    // Built once, on the first call, and shared by every later caller.
    static const std::map<std::string, SurfaceCategory> table{
        {"ai_usage", {"Models", 10}},     {"ai_subscription", {"Subscription", 20}},
        {"service_usage", {"Products", 30}}, {"subscription", {"Plan", 40}},
        {"cloud_infra", {"Services", 50}},
    };
    return table;
}

std::vector<BreakdownSurfaceSection> makeSurfaceSections(const std::vector<ModelBreakdownRow>& rows) {
    std::vector<ModelBreakdownRow> priced;
    // Rows with a display value are left for makeCreditGroups.
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(priced),
                 [](const ModelBreakdownRow& row) { return !row.displayValue.has_value(); });

    std::vector<Bucket> bySurface = buckets(priced, [](const ModelBreakdownRow& row) { return row.surface.value_or(""); });
    std::stable_sort(bySurface.begin(), bySurface.end(),
                     [](const Bucket& a, const Bucket& b) { return surfaceOrder(a.key) < surfaceOrder(b.key); });

    std::vector<BreakdownSurfaceSection> sections;
    for (Bucket& bucket : bySurface) {
        std::vector<BreakdownGroup> groups = makeLabelGroups(bucket.rows);
        // A surface whose rows all fail makeLabelGroups' filter gets no section.
        if (groups.empty()) {
            continue;
        }
        BreakdownSurfaceSection section{.groups = std::move(groups)};
        if (bucket.key.empty()) {
            section.id = BreakdownSurfaceSection::unsurfacedID;
        } else {
            const auto& table = surfaceCategories();
            const auto known = table.find(bucket.key);
            // A surface outside the table is shown under its raw key.
            section.label = known == table.end() ? bucket.key : known->second.label;
            section.id = std::move(bucket.key);
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<BreakdownGroup> makeLabelGroups(const std::vector<ModelBreakdownRow>& rows) {
    std::vector<ModelBreakdownRow> kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept),
                 [](const ModelBreakdownRow& row) { return row.amount > 0 || carriesText(row); });

    std::vector<BreakdownGroup> groups;
    for (Bucket& bucket : buckets(kept, [](const ModelBreakdownRow& row) { return row.group.value_or(""); })) {
        double total = 0;
        for (const ModelBreakdownRow& row : bucket.rows) {
            // The total is summed before the rows are sorted, so it follows input order. Rows kept
            // for their text add their amount too, so amounts 3 and -1 give a total of 2.
            total += row.amount;
        }
        if (!(total > 0) && std::none_of(bucket.rows.begin(), bucket.rows.end(), carriesText)) {
            continue;
        }
        std::stable_sort(bucket.rows.begin(), bucket.rows.end(),
                         [](const ModelBreakdownRow& a, const ModelBreakdownRow& b) { return largerFirst(a.amount, b.amount); });
        BreakdownGroup group{.items = std::move(bucket.rows), .total = total};
        if (bucket.key.empty()) {
            group.id = ungroupedGroupID;
        } else {
            group.label = bucket.key;
            group.id = std::move(bucket.key);
        }
        groups.push_back(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const BreakdownGroup& a, const BreakdownGroup& b) { return largerFirst(a.total, b.total); });
    return groups;
}

std::vector<BreakdownGroup> makeCreditGroups(const std::vector<ModelBreakdownRow>& rows) {
    std::vector<ModelBreakdownRow> credits;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(credits),
                 [](const ModelBreakdownRow& row) { return row.displayValue.has_value(); });

    std::vector<BreakdownGroup> groups;
    for (Bucket& bucket : buckets(credits, [](const ModelBreakdownRow& row) {
             // An empty label counts as none, so both kinds land in the Credits group with id
             // credits:Credits; total stays 0.
             return row.group && !row.group->empty() ? *row.group : std::string("Credits");
         })) {
        groups.push_back(BreakdownGroup{.id = "credits:" + bucket.key, .label = bucket.key, .items = std::move(bucket.rows)});
    }
    return groups;
}

std::vector<BreakdownGroup> labelUngroupedAsOther(std::vector<BreakdownGroup> groups) {
    // A list holding only unlabelled groups is returned as it is, so a lone ungrouped group keeps
    // no label.
    const bool anyLabel = std::any_of(groups.begin(), groups.end(), [](const BreakdownGroup& group) { return group.label.has_value(); });
    if (anyLabel) {
        for (BreakdownGroup& group : groups) {
            if (!group.label) {
                group.label = "Other";
            }
        }
    }
    return groups;
}

}  // namespace outlayer

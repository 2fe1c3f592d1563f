#pragma once

#include <QSizeF>

#include <map>
#include <string>

namespace outlayer {

// The measured sizes of the donut's side labels, by segment id, as the labels report them to the
// donut. Reports merge; a later size wins for an id both hold.
struct LabelSizeKey {
    using Value = std::map<std::string, QSizeF>;

    static Value defaultValue() { return {}; }

    static void reduce(Value& value, const Value& next) {
        for (const auto& [id, size] : next) {
            value.insert_or_assign(id, size);
        }
    }
};

}  // namespace outlayer

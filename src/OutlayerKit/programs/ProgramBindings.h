#pragma once

#include <map>
#include <string>
#include <vector>

namespace outlayer {

// The variables of a running program. The two maps are separate namespaces: one name may be bound
// in both.
struct ProgramBindings {
    // Start as the program's bindings; written by extract rules and by for-each items.
    std::map<std::string, std::string> values;
    // Written only by "string_list" rules, read only by for-each steps. Every item is a non-empty
    // safe path value.
    std::map<std::string, std::vector<std::string>> lists;

    friend bool operator==(const ProgramBindings&, const ProgramBindings&) = default;
};

}  // namespace outlayer

#pragma once

#include "OutlayerKit/programs/ProgramBindings.h"
#include "OutlayerKit/programs/ProgramStep.h"

#include <optional>
#include <string_view>
#include <vector>

namespace outlayer {

// Why extract rules could not be applied to a response.
enum class ExtractFailure : unsigned char {
    bodyNotJSON,  // not padded base64 of UTF-8 JSON without a byte order mark, or nested too deep
    unsafeList,   // a "string_list" value is not an array of non-empty safe path values
};

namespace ProgramInterpreter {

// Response documents nesting arrays and objects deeper than this are refused before parsing.
inline constexpr int responseNestingLimit = 100;

// Decodes and parses the broker's base64 body once and applies the rules in order. Bindings written
// before a failing rule stay; the rules after it are skipped. No rules: success, body unread.
std::optional<ExtractFailure> applyExtracts(const std::vector<ExtractRule>& rules, std::string_view bodyBase64,
                                            ProgramBindings& bindings);

// Whether the text has the form of padded standard base64 (the empty text has).
bool isBase64Text(std::string_view text) noexcept;

// Whether arrays and objects nest deeper than `limit`, brackets inside strings not counted.
bool exceedsNestingDepth(std::string_view text, int limit) noexcept;

}  // namespace ProgramInterpreter

}  // namespace outlayer

#pragma once

#include <optional>
#include <string_view>

namespace outlayer {

// The text of the value under `key` in the JSON object `objectText`, found by walking over the other
// members without building them: a large document can be read one member at a time. Keys compare by
// their exact decoded text; a repeated key gives its last value, as the parser keeps it. None when
// the object has no such key. Throws JSONParseError when the text is not an object or its brackets
// and strings do not close; the members walked over are checked no further, the returned text not
// at all (parse it).
std::optional<std::string_view> jsonMemberText(std::string_view objectText, std::string_view key);

}  // namespace outlayer

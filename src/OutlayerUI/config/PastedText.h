#pragma once

#include <string>
#include <string_view>

// The clean-up applied to text typed or pasted into the base-URL field and the secret rows.
namespace outlayer::PastedText {

// The UTF-8 text without line breaks at either end (LF, VT, FF, CR, NEL, LS, PS; CR LF counts as one);
// spaces, tabs and everything inside stay.
std::string trim(std::string_view text);

}  // namespace outlayer::PastedText

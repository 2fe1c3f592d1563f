/*
 * Maps each NamedColor to its lowercase name; secondary, and any value outside the enumerators,
 * falls through to "secondary".
 */
#include "OutlayerUI/style/NamedColor.h"

namespace outlayer {

std::string_view name(NamedColor color) noexcept {
    switch (color) {
    case NamedColor::clear:
        return "clear";
    case NamedColor::green:
        return "green";
    case NamedColor::orange:
        return "orange";
    case NamedColor::red:
        return "red";
    case NamedColor::secondary:
        break;
    }
    return "secondary";
}

}  // namespace outlayer

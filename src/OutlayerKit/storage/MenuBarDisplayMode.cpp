#include "OutlayerKit/storage/MenuBarDisplayMode.h"

namespace outlayer {

std::string_view MenuBarDisplayMode::rawValue() const noexcept {
    return value_ == mtdAndBalance ? "mtdAndBalance" : "mtd";
}

std::optional<MenuBarDisplayMode> MenuBarDisplayMode::fromRawValue(std::string_view raw) noexcept {
    for (const MenuBarDisplayMode mode : allCases) {
        if (mode.rawValue() == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace outlayer

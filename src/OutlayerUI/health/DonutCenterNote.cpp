/*
 * Chooses the donut's centre note, letting a forecast replace only an up-to-date health line.
 */
#include "OutlayerUI/health/DonutCenterNote.h"

namespace outlayer {

DonutCenterNote DonutCenterNote::of(const DonutHealthLine& line, const std::optional<std::string>& forecastText) {
    // An attention or silent line keeps its place even when a forecast exists.
    if (line.lineCase() == DonutHealthLine::Case::upToDate && forecastText) {
        return {Forecast{*forecastText}};
    }
    return {line};
}

}  // namespace outlayer

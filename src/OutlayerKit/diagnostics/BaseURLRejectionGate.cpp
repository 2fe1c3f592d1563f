/*
 * Reports a rejected base URL once until a different key or reset intervenes.
 */
#include "OutlayerKit/diagnostics/BaseURLRejectionGate.h"

namespace outlayer {

bool BaseURLRejectionGate::shouldReport(std::string_view key) {
    if (reported && *reported == key) {
        return false;
    }
    reported = std::string(key);
    return true;
}

}  // namespace outlayer

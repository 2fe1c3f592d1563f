#include "OutlayerKit/refresh/AutoRefreshReadiness.h"

#include <stdexcept>

namespace outlayer {

AutoRefreshReadiness AutoRefreshReadiness::keychainUnavailable(std::exception_ptr error) {
    // Readers rethrow it to classify the failure; rethrowing a null pointer is undefined.
    if (!error) {
        throw std::invalid_argument("keychainUnavailable needs the error of the failed read");
    }
    return AutoRefreshReadiness(Kind::keychainUnavailable, std::move(error));
}

}  // namespace outlayer

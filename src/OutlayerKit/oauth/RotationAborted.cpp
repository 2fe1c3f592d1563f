#include "OutlayerKit/oauth/RotationAborted.h"

namespace outlayer {

RotationAborted RotationAborted::forProvider(std::string_view provider, RotationPersistOutcome outcome) {
    std::string message = "the '";
    message += provider;
    message += "' connection was ";
    message += abortVerb(outcome).value_or("changed");
    message += " while this refresh was running";
    return RotationAborted(std::move(message), outcome);
}

}  // namespace outlayer

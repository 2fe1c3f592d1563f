#pragma once

#include <string_view>

namespace outlayer::OLDefaults {

// The service's production REST endpoint: an https URL ending in "/api/v1", no trailing "/".
// Its host is a deployment setting (the OUTLAYER_API_URL build option).
extern const std::string_view apiURL;

// The endpoint of a service run locally for development.
extern const std::string_view devAPIURL;

}  // namespace outlayer::OLDefaults

#include "OutlayerKit/wire/OLDefaults.h"

#ifndef OUTLAYER_API_URL
#error "OUTLAYER_API_URL must name the service's production endpoint"
#endif

namespace outlayer::OLDefaults {

constinit const std::string_view apiURL = OUTLAYER_API_URL;
constinit const std::string_view devAPIURL = "http://localhost:8080/api/v1";

}  // namespace outlayer::OLDefaults

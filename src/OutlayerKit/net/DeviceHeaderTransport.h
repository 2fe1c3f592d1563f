#pragma once

#include "OutlayerKit/net/DevicePushContext.h"
#include "OutlayerKit/net/HTTPTransport.h"

#include <memory>
#include <string_view>

namespace outlayer {

// Adds the push device header to requests for the service, once there is a device token.
// Requests to anything outside the service's base URL go out unchanged.
class DeviceHeaderTransport final : public HTTPTransport {
public:
    static constexpr std::string_view headerName = "X-OL-Device";

    DeviceHeaderTransport(std::shared_ptr<const HTTPTransport> inner, std::shared_ptr<DevicePushContext> context);

    HTTPResult send(const HTTPRequest& request, std::stop_token stopToken) const override;

    // Plain text comparison: the URL is the base (trailing "/" removed) itself, or continues it
    // with "/" or "?".
    static bool isAppServerRequest(const HTTPRequest& request, std::string_view baseURL);

private:
    std::shared_ptr<const HTTPTransport> inner_;
    std::shared_ptr<DevicePushContext> context_;
};

}  // namespace outlayer

#include "OutlayerKit/net/DeviceHeaderTransport.h"

namespace outlayer {

DeviceHeaderTransport::DeviceHeaderTransport(std::shared_ptr<const HTTPTransport> inner,
                                             std::shared_ptr<DevicePushContext> context)
    : inner_(std::move(inner)), context_(std::move(context)) {}

HTTPResult DeviceHeaderTransport::send(const HTTPRequest& request, std::stop_token stopToken) const {
    const std::optional<std::string> token = context_->deviceToken();
    if (!token) {
        return inner_->send(request, stopToken);
    }
    // A separate read: a change between the two may pair old and new values for this one request.
    const std::string baseURL = context_->appServerBaseURL();
    if (!isAppServerRequest(request, baseURL)) {
        return inner_->send(request, stopToken);
    }
    HTTPRequest tagged = request;
    tagged.headers.set(headerName, *token);
    return inner_->send(tagged, stopToken);
}

bool DeviceHeaderTransport::isAppServerRequest(const HTTPRequest& request, std::string_view baseURL) {
    if (request.url.empty()) {
        return false;
    }
    while (!baseURL.empty() && baseURL.back() == '/') {
        baseURL.remove_suffix(1);
    }
    if (baseURL.empty()) {
        return false;
    }
    const std::string_view url = request.url;
    if (url == baseURL) {
        return true;
    }
    if (!url.starts_with(baseURL)) {
        return false;
    }
    const char next = url[baseURL.size()];
    return next == '/' || next == '?';
}

}  // namespace outlayer

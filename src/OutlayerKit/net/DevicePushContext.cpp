#include "OutlayerKit/net/DevicePushContext.h"

namespace outlayer {

DevicePushContext::DevicePushContext(std::string appServerBaseURL, std::optional<std::string> deviceToken)
    : deviceToken_(std::move(deviceToken)), appServerBaseURL_(std::move(appServerBaseURL)) {}

std::optional<std::string> DevicePushContext::deviceToken() const {
    std::lock_guard guard(lock_);
    return deviceToken_;
}

void DevicePushContext::setDeviceToken(std::optional<std::string> token) {
    std::lock_guard guard(lock_);
    deviceToken_.swap(token);
}

std::string DevicePushContext::appServerBaseURL() const {
    std::lock_guard guard(lock_);
    return appServerBaseURL_;
}

void DevicePushContext::setAppServerBaseURL(std::string baseURL) {
    std::lock_guard guard(lock_);
    appServerBaseURL_.swap(baseURL);
}

}  // namespace outlayer

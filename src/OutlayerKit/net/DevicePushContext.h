#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace outlayer {

// The push device token and the service's base URL, shared by the push registrar and every
// device-header transport. The lock is held only to copy or replace one value.
class DevicePushContext {
public:
    explicit DevicePushContext(std::string appServerBaseURL, std::optional<std::string> deviceToken = std::nullopt);

    std::optional<std::string> deviceToken() const;
    void setDeviceToken(std::optional<std::string> token);

    std::string appServerBaseURL() const;
    void setAppServerBaseURL(std::string baseURL);

private:
    mutable std::mutex lock_;
    std::optional<std::string> deviceToken_;
    std::string appServerBaseURL_;
};

}  // namespace outlayer

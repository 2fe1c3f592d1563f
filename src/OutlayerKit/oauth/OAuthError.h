#pragma once

#include <exception>
#include <optional>
#include <string>

namespace outlayer {

// The failure of every OAuth token resolution: a one-line message for the user, an HTTP-like
// status and, for a lost rotation only, a machine reason. The message never holds a token.
class OAuthError : public std::exception {
public:
    OAuthError(std::string message, int status, std::optional<std::string> reason = std::nullopt)
        : message_(std::move(message)), status_(status), reason_(std::move(reason)) {}

    const std::string& message() const noexcept { return message_; }
    int status() const noexcept { return status_; }
    const std::optional<std::string>& reason() const noexcept { return reason_; }

    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const OAuthError& a, const OAuthError& b) {
        return a.message_ == b.message_ && a.status_ == b.status_ && a.reason_ == b.reason_;
    }

private:
    std::string message_;
    int status_;
    std::optional<std::string> reason_;
};

}  // namespace outlayer

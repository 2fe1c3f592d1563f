#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// Why a request got no usable answer from the service.
enum class NetworkFailureKind { unreachable, security, configuration, unattributable };

inline constexpr std::array<NetworkFailureKind, 4> allNetworkFailureKinds = {
    NetworkFailureKind::unreachable, NetworkFailureKind::security, NetworkFailureKind::configuration,
    NetworkFailureKind::unattributable};

std::string_view rawValue(NetworkFailureKind kind) noexcept;
std::optional<NetworkFailureKind> networkFailureKind(std::string_view rawValue) noexcept;

// The error of every service call. Its text (`what`, `errorDescription`) is the one shown to the
// user and never holds a secret.
class APIError : public std::exception {
public:
    enum class Case { invalidKey, status, network, vaultRevisionConflict };

    static APIError invalidKey(std::string message);
    static APIError status(std::string method, std::string path, int status);
    static APIError network(std::string message, NetworkFailureKind kind);
    static APIError vaultRevisionConflict();

    Case errorCase() const noexcept { return case_; }
    // invalidKey and network: the message; empty otherwise.
    const std::string& message() const noexcept { return message_; }
    // status: the request's method, path and HTTP status; empty or 0 otherwise.
    const std::string& method() const noexcept { return method_; }
    const std::string& path() const noexcept { return path_; }
    int statusCode() const noexcept { return status_; }
    // network: why; unreachable otherwise.
    NetworkFailureKind networkKind() const noexcept { return kind_; }

    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The one retry rule for service calls: transient statuses and network failures.
    static bool isRetryable(const std::exception& error) noexcept;
    static bool isRetryable(const std::exception_ptr& error) noexcept;

    friend bool operator==(const APIError& a, const APIError& b) noexcept;

private:
    APIError(Case errorCase, std::string message, std::string method, std::string path, int status,
             NetworkFailureKind kind);

    Case case_;
    std::string message_;
    std::string method_;
    std::string path_;
    int status_ = 0;
    NetworkFailureKind kind_ = NetworkFailureKind::unreachable;
    std::string description_;
};

// The kind of a transport failure, by its URL error code; anything else is unreachable.
NetworkFailureKind classifyNetworkFailure(const std::exception& error) noexcept;

}  // namespace outlayer

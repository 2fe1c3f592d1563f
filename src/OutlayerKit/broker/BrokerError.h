#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace outlayer {

// A failed forward: the broker's error reply, a malformed envelope, or no usable reply at all
// (code "network_error", httpStatus 0). The description is the message.
class BrokerError : public std::runtime_error {
public:
    BrokerError(std::string code, int httpStatus, std::string message, std::optional<double> retryAfterS = std::nullopt,
                std::optional<std::string> requestID = std::nullopt);

    // snake_case machine code.
    const std::string& code() const noexcept { return code_; }
    // The status of the broker's own reply; 0 when none came.
    int httpStatus() const noexcept { return httpStatus_; }
    const std::string& message() const noexcept { return message_; }
    // Seconds the broker asked the client to wait.
    std::optional<double> retryAfterS() const noexcept { return retryAfterS_; }
    const std::optional<std::string>& requestID() const noexcept { return requestID_; }

    // Whether forwardWithRetry tries again after this error.
    bool isTransient() const;

private:
    std::string code_;
    int httpStatus_;
    std::string message_;
    std::optional<double> retryAfterS_;
    std::optional<std::string> requestID_;
};

// A fetch entry reached its forward cap for the run; nothing was sent.
class BrokerForwardCapError : public std::runtime_error {
public:
    BrokerForwardCapError(int cap, int issued);

    int cap() const noexcept { return cap_; }
    // The count already reached for the signing token.
    int issued() const noexcept { return issued_; }
    std::string code() const { return "forward_cap_exceeded"; }
    int httpStatus() const noexcept { return 429; }
    std::string message() const { return what(); }

    friend bool operator==(const BrokerForwardCapError& a, const BrokerForwardCapError& b) {
        return a.cap_ == b.cap_ && a.issued_ == b.issued_;
    }

private:
    int cap_;
    int issued_;
};

// The run budget cannot afford the wait before the next try.
class BrokerRunDeadlineError : public std::runtime_error {
public:
    explicit BrokerRunDeadlineError(double waitS);

    // The refused wait in seconds.
    double waitS() const noexcept { return waitS_; }
    std::string code() const { return "run_deadline_exceeded"; }
    int httpStatus() const noexcept { return 504; }
    std::string message() const { return what(); }

    friend bool operator==(const BrokerRunDeadlineError& a, const BrokerRunDeadlineError& b) {
        return a.waitS_ == b.waitS_;
    }

private:
    double waitS_;
};

}  // namespace outlayer

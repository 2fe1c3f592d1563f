#pragma once

#include "OutlayerKit/net/HTTPTransport.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace outlayer {

// A libcurl session: one worker thread drives every transfer of the session through one multi
// handle, so connections, DNS answers and TLS sessions are reused across all callers.
// Callers block in `perform` until their transfer ends or their stop token fires.
class CurlSession {
public:
    static constexpr std::size_t defaultMaximumBodyBytes = std::size_t{32} * 1024 * 1024;

    struct Configuration {
        // A request fails when no data has arrived for this long.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
        // A request fails when it has taken this long in all.
        std::chrono::milliseconds resourceTimeout = std::chrono::seconds(120);
        // PEM certificates trusted instead of the system's store (a test's own authority).
        std::optional<std::string> trustedCertificatesPEM;
        // A longer response body ends the transfer with URLError dataLengthExceedsMaximum, so that a
        // peer cannot make us hold an endless answer. Far above the largest real answer.
        std::size_t maximumBodyBytes = defaultMaximumBodyBytes;
    };

    // One exchange: the answer, and where a redirect answer points (resolved, not followed).
    struct Exchange {
        HTTPResult result;
        std::optional<std::string> redirectURL;
    };

    // The process-wide session with the default configuration, made on first use.
    static std::shared_ptr<CurlSession> shared();

    CurlSession();
    explicit CurlSession(Configuration configuration);
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    const Configuration& configuration() const noexcept;

    // Runs one request without following redirects, within `budget` of total time.
    // Throws URLError for transport failures and CancellationError when the token fires.
    Exchange perform(const HTTPRequest& request, std::chrono::milliseconds budget, std::stop_token stopToken);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace outlayer

#pragma once

#include "OutlayerKit/net/CurlSession.h"
#include "OutlayerKit/net/HTTPTransport.h"

#include <memory>

namespace outlayer {

// The HTTP transport over libcurl. Only http and https; TLS is always verified; a redirect is
// followed only when it keeps scheme, host and port, so headers (the bearer key among them) never
// reach another origin. A redirect elsewhere comes back as the redirect answer itself.
class CurlTransport final : public HTTPTransport {
public:
    static constexpr int maximumRedirects = 10;

    // Without a session the transport uses the process-wide one.
    explicit CurlTransport(std::shared_ptr<CurlSession> session = nullptr);

    const std::shared_ptr<CurlSession>& session() const noexcept { return session_; }

    HTTPResult send(const HTTPRequest& request, std::stop_token stopToken) const override;

private:
    std::shared_ptr<CurlSession> session_;
};

}  // namespace outlayer

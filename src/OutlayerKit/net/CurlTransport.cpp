#include "OutlayerKit/net/CurlTransport.h"

#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/net/URLComponents.h"
#include "OutlayerKit/net/URLError.h"

#include <algorithm>
#include <chrono>

namespace outlayer {

namespace {

bool isTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A field name outside the token alphabet, or a value holding a line break or NUL, would let a
// value write further header lines into the request.
bool hasSafeFields(const HTTPHeaders& headers) {
    return std::all_of(headers.fields().begin(), headers.fields().end(), [](const HTTPHeaders::Field& field) {
        const auto& [name, value] = field;
        return !name.empty() && std::all_of(name.begin(), name.end(), isTokenCharacter) &&
               value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    });
}

URLComponents checkedURL(const std::string& text) {
    auto parts = URLComponents::parse(text);
    if (!parts || !parts->scheme) {
        throw URLError(URLError::Code::badURL);
    }
    const std::string scheme = lowercasedASCII(*parts->scheme);
    if (scheme != "http" && scheme != "https") {
        throw URLError(URLError::Code::unsupportedURL);
    }
    if (!parts->host || parts->host->empty()) {
        throw URLError(URLError::Code::badURL);
    }
    return *parts;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a followed redirect asks for: 303, and 301/302 after a POST, turn into a GET without body.
HTTPRequest redirected(const HTTPRequest& request, int status, std::string url) {
    HTTPRequest next = request;
    next.url = std::move(url);
    const bool becomesGet = (status == 303 && request.method != "HEAD") ||
                            ((status == 301 || status == 302) && request.method == "POST");
    if (becomesGet) {
        next.method = "GET";
        next.body.reset();
        next.headers.remove("Content-Type");
    }
    return next;
}

}  // namespace

CurlTransport::CurlTransport(std::shared_ptr<CurlSession> session)
    : session_(session ? std::move(session) : CurlSession::shared()) {}

HTTPResult CurlTransport::send(const HTTPRequest& request, std::stop_token stopToken) const {
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    if (!hasSafeFields(request.headers) || request.method.empty() ||
        !std::all_of(request.method.begin(), request.method.end(), isTokenCharacter)) {
        throw URLError(URLError::Code::badURL);
    }
    URLComponents current = checkedURL(request.url);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + session_->configuration().resourceTimeout;
    HTTPRequest step = request;
    for (int hop = 0; hop <= maximumRedirects; ++hop) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            throw URLError(URLError::Code::timedOut);
        }
        CurlSession::Exchange exchange = session_->perform(step, remaining, stopToken);
        const int status = exchange.result.response.statusCode;
        if (!isRedirectStatus(status) || !exchange.redirectURL) {
            return std::move(exchange.result);
        }
        const auto target = URLComponents::parse(*exchange.redirectURL);
        if (!target || !target->hasSameOrigin(current)) {
            return std::move(exchange.result);
        }
        step = redirected(step, status, *exchange.redirectURL);
        current = *target;
    }
    throw URLError(URLError::Code::httpTooManyRedirects);
}

}  // namespace outlayer

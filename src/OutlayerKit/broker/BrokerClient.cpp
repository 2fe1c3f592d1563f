// The forwarding half of BrokerClient: cap, send and retry.
#include "OutlayerKit/broker/BrokerClient.h"

#include "OutlayerKit/api/APIClient.h"
#include "OutlayerKit/core/CancellableSleep.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/net/URLComponents.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace outlayer {

void BrokerClient::defaultSleep(double seconds, std::stop_token stopToken) { sleepSeconds(seconds, std::move(stopToken)); }

BrokerClient::BrokerClient(std::string_view brokerURL, std::string apiKey,
                           std::shared_ptr<const HTTPTransport> transport, int forwardCap, int retryAttempts,
                           double retryBaseS, double retryFactor, SleepFunction sleep)
    : brokerBaseURL_(trimmingTrailingSlashes(brokerURL)),
      apiKey_(std::move(apiKey)),
      transport_(std::move(transport)),
      forwardCap_(std::max(forwardCap, 1)),
      retryAttempts_(std::max(retryAttempts, 1)),
      retryBaseS_(retryBaseS),
      retryFactor_(retryFactor),
      sleep_(sleep ? std::move(sleep) : SleepFunction(defaultSleep)) {}

std::map<std::string, int> BrokerClient::entryCount() const {
    std::lock_guard lock(mutex_);
    return entryCount_;
}

int BrokerClient::entryCount(const std::string& signingToken) const {
    std::lock_guard lock(mutex_);
    const auto found = entryCount_.find(signingToken);
    return found == entryCount_.end() ? 0 : found->second;
}

void BrokerClient::checkForwardCap(const ForwardRequest& request) {
    if (!request.signingToken || request.signingToken->empty() || request.isRetry) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Checked and counted under one lock, so concurrent workers never overshoot the cap.
    int& issued = entryCount_[*request.signingToken];
    if (issued >= forwardCap_) {
        throw BrokerForwardCapError(forwardCap_, issued);
    }
    ++issued;
}

BrokerResponse BrokerClient::forward(const ForwardRequest& request, std::stop_token stopToken) {
    checkForwardCap(request);
    const JSONValue body = forwardBody(request);

    HTTPRequest httpRequest;
    httpRequest.url = brokerBaseURL_ + "/forward";
    const std::optional<URLComponents> components = URLComponents::parse(httpRequest.url);
    if (!components || !components->scheme) {
        throw BrokerError("network_error", 0, "invalid broker URL");
    }
    httpRequest.method = "POST";
    httpRequest.timeout = std::chrono::seconds(60);
    httpRequest.headers.set("Authorization", "Bearer " + apiKey_);
    httpRequest.headers.set("Content-Type", "application/json");
    httpRequest.body = body.serialized();

    HTTPResult result;
    try {
        result = transport_->send(httpRequest, stopToken);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // A run that is being cancelled stops here rather than retrying a failed send.
        if (stopToken.stop_requested()) {
            throw CancellationError();
        }
        throw BrokerError("network_error", 0, error.what());
    }
    const int status = result.response.statusCode;
    if (status >= 200 && status <= 299) {
        return decodeEnvelope(result.body, status);
    }
    throw decodeErrorReply(result.body, result.response);
}

BrokerResponse BrokerClient::forwardWithRetry(const RequestMaker& makeRequest, const WaitBudget& canWait,
                                              std::stop_token stopToken) {
    for (int attempt = 0;; ++attempt) {
        ForwardRequest request = makeRequest();
        if (attempt > 0) {
            request.isRetry = true;
        }
        const bool triesLeft = attempt + 1 < retryAttempts_;
        std::optional<double> retryAfterS;
        try {
            BrokerResponse response = forward(request, stopToken);
            const bool providerFailed = response.status == 429 || (response.status >= 500 && response.status <= 599);
            if (!triesLeft || !providerFailed) {
                return response;
            }
            retryAfterS = parseRetryAfter(headerValue(response.headers, "retry-after"));
        } catch (const BrokerError& error) {
            if (!triesLeft || !error.isTransient()) {
                throw;
            }
            retryAfterS = error.retryAfterS();
        }
        waitBeforeRetry(attempt, retryAfterS, canWait, stopToken);
    }
}

void BrokerClient::waitBeforeRetry(int attempt, std::optional<double> retryAfterS, const WaitBudget& canWait,
                                   std::stop_token stopToken) const {
    double delay = retryBaseS_ * std::pow(retryFactor_, attempt);
    if (retryAfterS && *retryAfterS > delay) {
        delay = *retryAfterS;
    }
    if (canWait && !canWait(delay)) {
        throw BrokerRunDeadlineError(delay);
    }
    sleep_(delay, stopToken);
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    if (canWait && !canWait(0)) {
        throw BrokerRunDeadlineError(delay);
    }
}

}  // namespace outlayer

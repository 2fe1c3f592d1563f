#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "standin/StandinService.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace outlayer::standin {

// One answer of a simulated provider, relayed by the broker inside its success envelope.
struct ProviderReply {
    int status = 200;
    std::map<std::string, std::string> headers;
    // Raw bytes; the envelope carries them in base64.
    std::string body;
    std::optional<std::string> signature;
    // How long the provider takes to answer.
    std::chrono::milliseconds latency{0};

    static ProviderReply withStatus(int status, std::string body = {}) {
        ProviderReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
    ProviderReply header(std::string name, std::string value) const {
        ProviderReply reply = *this;
        reply.headers[std::move(name)] = std::move(value);
        return reply;
    }
    ProviderReply after(std::chrono::milliseconds delay) const {
        ProviderReply reply = *this;
        reply.latency = delay;
        return reply;
    }
};

// An error reply of the broker itself, in place of relaying: {"error": {code, message, request_id}}
// (members left out when absent), or `rawBody` as it stands.
struct BrokerFailure {
    int status = 503;
    std::optional<std::string> code;
    std::optional<std::string> message;
    // The broker numbers its requests itself when this is absent.
    std::optional<std::string> requestID;
    std::optional<std::string> retryAfter;
    std::optional<std::string> rawBody;

    static BrokerFailure withStatus(int status, std::optional<std::string> code = std::nullopt) {
        BrokerFailure failure;
        failure.status = status;
        failure.code = std::move(code);
        return failure;
    }
};

using ScriptedAnswer = std::variant<ProviderReply, BrokerFailure>;

// A forward request as the broker received it.
struct ForwardedCall {
    std::string host;
    std::string path;
    std::string method;
    std::optional<std::string> query;
    std::map<std::string, std::string> headers;
    std::optional<std::string> body;
    std::optional<std::string> signingToken;
    std::optional<std::string> reqSig;
};

// The providers behind the stand-in's broker: scripted answers per host and path. Thread-safe;
// tests script it before or while the broker serves.
class SimulatedProviders {
public:
    enum class Repeat { last, cycle };

    // Answers for requests to host and path, in order; then the last one again (Repeat::last) or the
    // whole list again (Repeat::cycle). A path not scripted on a scripted host answers a provider 404;
    // a host not scripted at all is refused by the broker ("host_not_allowed").
    void script(const std::string& host, const std::string& path, std::vector<ScriptedAnswer> answers,
                Repeat repeat = Repeat::last);

    std::vector<ForwardedCall> calls() const;
    int callCount(const std::string& host, const std::string& path) const;

    // The next answer for a call, recording the call; nothing for a host that is not scripted.
    std::optional<ScriptedAnswer> take(const ForwardedCall& call);

private:
    struct Script {
        std::vector<ScriptedAnswer> answers;
        Repeat repeat = Repeat::last;
        std::size_t next = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, Script>> scripts_;
    std::vector<ForwardedCall> calls_;
};

// The forwarding broker at "/broker/v1/forward": checks the bearer key against the account's keys
// ("unauthenticated" 401, "forbidden" 403 for a revoked key), reads the forward body ("invalid_request"
// 400), and relays to the simulated providers.
std::unique_ptr<StandinFeature> brokerFeature(std::shared_ptr<SimulatedProviders> providers);

}  // namespace outlayer::standin

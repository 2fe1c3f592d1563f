/*
 * Simulates the broker's forward endpoint without any network. A request names a target host, path
 * and method, string headers, and an optional base64 body; it is checked against the account's API
 * keys and then answered from scripted provider replies. SimulatedProviders holds the scripts per
 * host and per path and records every forwarded call so tests can inspect and count them. Broker
 * turns each scripted answer into either a broker error body or an envelope carrying the
 * provider's status, headers, base64 body and optional signature. The route is registered open, so
 * `forward` does every key check itself.
 */
#include "OutlayerKit/broker/BrokerJSON.h"
#include "OutlayerKit/text/Base64.h"
#include "standin/StandinBroker.h"

#include <atomic>
#include <thread>

namespace outlayer::standin {
namespace {

// The broker's state; the routes share it, since a feature object lives only while it installs them.
class Broker {
public:
    explicit Broker(std::shared_ptr<SimulatedProviders> providers) : providers_(std::move(providers)) {}

private:
    // A raw body is sent exactly as scripted, so a script can reproduce a malformed error body.
    // Otherwise the reply is {"error":{code,message,request_id}}, with code and message left out
    // when unset.
    Reply failure(const BrokerFailure& failure) {
        Reply reply;
        reply.status = failure.status;
        if (failure.rawBody) {
            reply.body = *failure.rawBody;
        } else {
            JSONObject error;
            if (failure.code) {
                error.set("code", *failure.code);
            }
            if (failure.message) {
                error.set("message", *failure.message);
            }
            // value_or evaluates its argument before the call, so the counter advances on every
            // JSON failure, even one that brings its own request ID. IDs from this broker
            // therefore run "req-1", "req-2" and so on, possibly with gaps.
            error.set("request_id", failure.requestID.value_or("req-" + std::to_string(++requestNumber_)));
            reply.body = JSONValue(JSONObject{{"error", std::move(error)}}).serialized();
        }
        // Retry-After is set for raw and JSON failures alike.
        if (failure.retryAfter) {
            reply.headers.set("Retry-After", *failure.retryAfter);
        }
        return reply;
    }

    // The broker's own rejections use the same error shape as scripted failures, and each one gets
    // a generated request ID.
    Reply refuse(int status, const std::string& code, const std::string& message) {
        BrokerFailure refusal = BrokerFailure::withStatus(status, code);
        refusal.message = message;
        return failure(refusal);
    }

public:
    Reply forward(const Call& call, StandinAccount& account) {
        // The key state is copied out of the account, so the checks below run on that copy.
        const std::optional<KeyState> key = account.update([&](AccountData& data) -> std::optional<KeyState> {
            const auto found = data.apiKeys.find(call.apiKey);
            return found == data.apiKeys.end() ? std::nullopt : std::optional(found->second);
        });
        // The key is checked before the body is read. A request with an unknown key and a
        // malformed body therefore gets 401, not 400.
        if (!key) {
            return refuse(401, "unauthenticated", "missing or unknown API key");
        }
        if (*key == KeyState::revoked) {
            return refuse(403, "forbidden", "API key revoked");
        }

        const std::optional<JSONValue> body = call.json();
        const JSONValue* target = body ? body->member("target") : nullptr;
        const JSONValue* headers = body ? body->member("headers") : nullptr;
        // Target and headers must both be JSON objects, but an empty headers object is accepted.
        if (target == nullptr || target->objectValue() == nullptr || headers == nullptr ||
            headers->objectValue() == nullptr) {
            return refuse(400, "invalid_request", "forward body needs target and headers");
        }
        ForwardedCall forwarded;
        // Missing strings become empty. Only host and method are required (checked below), so an
        // empty path goes through and must match a script with path "".
        forwarded.host = BrokerJSON::stringMember(*target, "host").value_or("");
        forwarded.path = BrokerJSON::stringMember(*target, "path").value_or("");
        forwarded.method = BrokerJSON::stringMember(*target, "method").value_or("");
        forwarded.query = BrokerJSON::stringMember(*target, "query");
        // Every header value must be a string: a single number or null rejects the whole request
        // with 400.
        for (const JSONMember& member : *headers->objectValue()) {
            const std::string* value = member.value.stringValue();
            if (value == nullptr) {
                return refuse(400, "invalid_request", "header values must be strings");
            }
            forwarded.headers[member.key] = *value;
        }
        forwarded.body = BrokerJSON::stringMember(*body, "body");
        forwarded.signingToken = BrokerJSON::stringMember(*body, "signing_token");
        forwarded.reqSig = BrokerJSON::stringMember(*body, "req_sig");
        if (forwarded.host.empty() || forwarded.method.empty()) {
            return refuse(400, "invalid_request", "target needs host and method");
        }
        // The body is only checked to be valid base64. It is passed on still encoded, exactly as
        // the client sent it.
        if (forwarded.body && !Base64::decode(*forwarded.body)) {
            return refuse(400, "invalid_request", "body is not base64");
        }

        // `take` records the call before it looks for a script, so rejected hosts still show up in
        // `calls()` and `callCount()`.
        const std::optional<ScriptedAnswer> answer = providers_->take(forwarded);
        // Only a host with no script at all is refused here. A scripted host with an unknown path
        // gets a 404 provider reply from `take` instead.
        if (!answer) {
            return refuse(403, "host_not_allowed", "host is not an allowed provider");
        }
        // A scripted answer is either a BrokerFailure, sent as a broker error, or a ProviderReply,
        // wrapped in the envelope below.
        if (const auto* brokerFailure = std::get_if<BrokerFailure>(&*answer)) {
            return failure(*brokerFailure);
        }
        const ProviderReply& provider = std::get<ProviderReply>(*answer);
        // The sleep blocks the thread handling this request, which makes the provider look slow to
        // the client.
        if (provider.latency.count() > 0) {
            std::this_thread::sleep_for(provider.latency);
        }
        JSONObject providerHeaders;
        for (const auto& [name, value] : provider.headers) {
            providerHeaders.set(name, value);
        }
        // The provider body is base64-encoded so that any bytes survive inside the JSON envelope.
        JSONObject envelope{{"status", provider.status},
                            {"headers", std::move(providerHeaders)},
                            {"body", Base64::encode(provider.body)}};
        if (provider.signature) {
            envelope.set("signature", *provider.signature);
        }
        return Reply::json(envelope);
    }

private:
    std::shared_ptr<SimulatedProviders> providers_;
    // Atomic so that concurrent failure replies each draw a distinct number.
    std::atomic<int> requestNumber_{0};
};

class BrokerFeature final : public StandinFeature {
public:
    // The Broker is shared, so the route's lambda can hold its own reference to it.
    explicit BrokerFeature(std::shared_ptr<SimulatedProviders> providers)
        : broker_(std::make_shared<Broker>(std::move(providers))) {}

    // The API prefix is ignored because the broker's path is fixed.
    void install(StandinRouter& router, const std::string&) override {
        // The broker checks the key itself: its refusals are broker error replies.
        router.route(
            "POST", "/broker/v1/forward", "POST /broker/v1/forward",
            [broker = broker_](const Call& call, StandinAccount& account) { return broker->forward(call, account); },
            Access::open);
    }

private:
    std::shared_ptr<Broker> broker_;
};

}  // namespace

// A new script for the same host and path replaces the old one and restarts it from its first
// answer.
void SimulatedProviders::script(const std::string& host, const std::string& path, std::vector<ScriptedAnswer> answers,
                                Repeat repeat) {
    std::lock_guard lock(mutex_);
    scripts_[host][path] = Script{std::move(answers), repeat, 0};
}

// Returns a copy taken under the lock, so the caller can read it while calls keep arriving.
std::vector<ForwardedCall> SimulatedProviders::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// A call matches only when both host and path are equal; method and query are not compared.
int SimulatedProviders::callCount(const std::string& host, const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const ForwardedCall& call : calls_) {
        count += call.host == host && call.path == path ? 1 : 0;
    }
    return count;
}

std::optional<ScriptedAnswer> SimulatedProviders::take(const ForwardedCall& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    const auto host = scripts_.find(call.host);
    if (host == scripts_.end()) {
        return std::nullopt;
    }
    const auto path = host->second.find(call.path);
    // A path scripted with no answers behaves like a path that was never scripted.
    if (path == host->second.end() || path->second.answers.empty()) {
        return ProviderReply::withStatus(404, R"({"error":"not found"})");
    }
    Script& script = path->second;
    // The index is clamped, so a non-cycling script repeats its last answer: answers [A,B] give A,
    // B, B, B. With `Repeat::cycle`, `next` wraps to 0 after the last answer: A, B, A, B.
    const ScriptedAnswer answer = script.answers[std::min(script.next, script.answers.size() - 1)];
    ++script.next;
    if (script.repeat == Repeat::cycle && script.next == script.answers.size()) {
        script.next = 0;
    }
    return answer;
}

std::unique_ptr<StandinFeature> brokerFeature(std::shared_ptr<SimulatedProviders> providers) {
    return std::make_unique<BrokerFeature>(std::move(providers));
}

}  // namespace outlayer::standin

#pragma once

#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/net/HTTPHeaders.h"
#include "standin/StandinAccount.h"
#include "standin/TestCertificates.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace outlayer::standin {

// A request as it reached the stand-in.
struct RecordedRequest {
    std::string route;   // the route's name, such as "GET /vault"; empty when none matched
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string path;    // path exactly as sent, escapes kept
    std::string query;   // query exactly as sent, without "?"
    HTTPHeaders headers;
    std::string body;
};

// Holds the requests that meet it until a test opens it, so that calls can be overlapped in a known
// order without racing a sleep. Counts the requests that reached it.
class RequestGate {
public:
    void open();
    std::size_t arrivals() const;
    // Waits until at least `count` requests reached the gate; false when `bound` passed first (a
    // failure guard, not a timing).
    bool waitForArrivals(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

    // For the service: counts one arrival.
    void arrive();
    // For the service: true once opened; false when `patience` passed first.
    bool waitOpen(std::chrono::milliseconds patience) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool open_ = false;
    std::size_t arrivals_ = 0;
};

// Misbehaviour steered per route: the first matching fault applies to the request.
struct Fault {
    std::optional<int> status;                 // answer with this status and a small error body
    std::chrono::milliseconds delay{0};        // wait before answering
    bool held = false;                         // wait for releaseHeld() (or the stop) before answering
    bool dropConnection = false;               // promise a body, send none, close
    bool truncateBody = false;                 // promise the whole body, send half, close
    bool omitIdentityHeader = false;           // answer without "X-OL-Server"
    std::optional<std::string> body;           // answer with this body instead
    std::optional<std::size_t> streamedBytes;  // answer with this many bytes instead, sent piece by piece
    bool declareStreamedLength = false;        // with a Content-Length for them, else chunked
    std::shared_ptr<RequestGate> gate;         // hold the request here until the gate opens
    int times = -1;                            // how many requests it applies to; -1 for every one

    static Fault withStatus(int status) { Fault f; f.status = status; return f; }
    static Fault withDelay(std::chrono::milliseconds delay) { Fault f; f.delay = delay; return f; }
    static Fault holding() { Fault f; f.held = true; return f; }
    static Fault dropped() { Fault f; f.dropConnection = true; return f; }
    static Fault truncated() { Fault f; f.truncateBody = true; return f; }
    static Fault withoutIdentity() { Fault f; f.omitIdentityHeader = true; return f; }
    static Fault withBody(std::string body) { Fault f; f.body = std::move(body); return f; }
    static Fault heldBy(std::shared_ptr<RequestGate> gate) { Fault f; f.gate = std::move(gate); return f; }
    static Fault streaming(std::size_t bytes, bool declareLength) {
        Fault f;
        f.streamedBytes = bytes;
        f.declareStreamedLength = declareLength;
        return f;
    }
    Fault once() const { Fault f = *this; f.times = 1; return f; }
    Fault timesOver(int count) const { Fault f = *this; f.times = count; return f; }
};

// What a route handler sees of a request.
struct Call {
    const RecordedRequest& request;
    std::vector<std::string> captures;                 // the route pattern's groups, unescaped
    std::multimap<std::string, std::string> params;    // query items, unescaped
    std::string apiKey;                                // the bearer key, checked for API routes
    // The body as JSON; null when it is not JSON.
    std::optional<JSONValue> json() const;
};

// A body's string member; null when there is no body, no such member or it is not a string.
const std::string* stringMember(const JSONValue* body, std::string_view key);
const std::string* stringMember(const std::optional<JSONValue>& body, std::string_view key);

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    HTTPHeaders headers;

    static Reply json(const JSONValue& value, int status = 200);
    static Reply error(int status, const std::string& code);
    static Reply empty(int status = 204);
};

using RouteHandler = std::function<Reply(const Call&, StandinAccount&)>;

enum class Access { apiKey, open };

// Where features register their routes; every route gets recording, fault steering, the bearer
// check (for Access::apiKey) and the identity header.
class StandinRouter {
public:
    virtual ~StandinRouter() = default;
    // `pattern` is a regular expression over the whole path (escapes kept); `name` names the route
    // for faults and records.
    virtual void route(const std::string& method, const std::string& pattern, const std::string& name,
                       RouteHandler handler, Access access = Access::apiKey) = 0;
};

// One area of the service (the REST API, fetch runs, the broker, ...): installs its routes and lives
// as long as the service, so routes may keep state in it.
class StandinFeature {
public:
    virtual ~StandinFeature() = default;
    virtual void install(StandinRouter& router, const std::string& apiPrefix) = 0;
};

std::unique_ptr<StandinFeature> accountFeature();
std::unique_ptr<StandinFeature> fetchRunFeature();

// A stand-in of the web service on 127.0.0.1, in this process, for tests and local runs.
class StandinService : private StandinRouter {
public:
    static constexpr const char* identityHeader = "X-OL-Server";
    static constexpr const char* apiPrefix = "/api/v1";

    struct Options {
        AccountData account;
        // Serve https with this certificate instead of plain http.
        std::optional<TLSIdentity> tls;
        // 0 picks a free port.
        int port = 0;
        std::string host = "127.0.0.1";
        // Every answer waits this long first, on top of any fault's delay.
        std::chrono::milliseconds latency{0};
    };

    // The REST API and fetch runs, plus any further features given.
    explicit StandinService(Options options, std::vector<std::unique_ptr<StandinFeature>> extraFeatures = {});
    ~StandinService();
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;

    int port() const noexcept { return port_; }
    // Scheme, host and port, without a path.
    std::string rootURL() const;
    // The REST API's base URL: the root followed by "/api/v1".
    std::string baseURL() const;

    StandinAccount& account() noexcept { return account_; }

    void setFault(const std::string& route, Fault fault);
    void clearFaults();

    // Lets every answer held for a request recorded so far go on; later ones wait for the next release.
    void releaseHeld();
    // Waits until `count` requests of the route have been recorded since the last clearRequests;
    // false after a minute without them, so that a test fails rather than hangs.
    bool waitForRequests(const std::string& route, int count = 1) const;

    std::vector<RecordedRequest> requests() const;
    // The last request recorded for the route; throws when there is none.
    RecordedRequest lastRequest(const std::string& route) const;
    void clearRequests();

    // Stops listening; the port refuses connections afterwards.
    void stop();

private:
    void route(const std::string& method, const std::string& pattern, const std::string& name, RouteHandler handler,
               Access access) override;
    std::optional<Fault> takeFault(const std::string& route);
    bool waitUnlessStopping(std::chrono::milliseconds delay);
    // Holds a request at the gate until it opens; false when the service stops first.
    bool passGate(RequestGate& gate);
    // Waits for a releaseHeld() after the request's arrival; false when the service stops first.
    bool waitForRelease(std::uint64_t releasesAtArrival);

    struct RouteTable;

    Options options_;
    StandinAccount account_;
    std::unique_ptr<RouteTable> routes_;
    // Kept for the service's life: their routes may use their state.
    std::vector<std::unique_ptr<StandinFeature>> features_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    // Told when the service stops, held answers are released or a request is recorded.
    mutable std::condition_variable changed_;
    bool stopped_ = false;
    std::uint64_t releases_ = 0;
    std::vector<std::pair<std::string, Fault>> faults_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace outlayer::standin

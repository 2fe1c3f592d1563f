#include "standin/StandinService.h"

#include "OutlayerKit/json/JSONParser.h"

#include <httplib.h>
#include <sys/socket.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <regex>
#include <stdexcept>

namespace outlayer::standin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::multimap<std::string, std::string> queryItems(std::string_view query) {
    std::multimap<std::string, std::string> items;
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view item = query.substr(0, end);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            items.emplace(unescaped(item), std::string());
        } else {
            items.emplace(unescaped(item.substr(0, equals)), unescaped(item.substr(equals + 1)));
        }
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return items;
}

// A body of `total` bytes made as it is sent, so that even a huge one costs the stand-in no memory.
void streamBody(httplib::Response& response, std::size_t total, bool declareLength) {
    const auto piece = std::make_shared<const std::string>(std::size_t{64} * 1024, '0');
    const auto provide = [piece, total](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
            sink.done();
            return true;
        }
        return sink.write(piece->data(), std::min(piece->size(), total - offset));
    };
    if (declareLength) {
        response.set_content_provider(total, "application/octet-stream",
                                      [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return provide(offset, sink);
                                      });
    } else {
        response.set_chunked_content_provider("application/octet-stream", provide);
    }
}

// A server certificate given as PEM, loaded into the TLS context.
bool useIdentity(SSL_CTX& context, const TLSIdentity& identity) {
    BIO* certificateBIO = BIO_new_mem_buf(identity.certificatePEM.data(), static_cast<int>(identity.certificatePEM.size()));
    BIO* keyBIO = BIO_new_mem_buf(identity.privateKeyPEM.data(), static_cast<int>(identity.privateKeyPEM.size()));
    X509* certificate = PEM_read_bio_X509(certificateBIO, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBIO, nullptr, nullptr, nullptr);
    const bool ok = certificate != nullptr && key != nullptr && SSL_CTX_use_certificate(&context, certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(&context, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificateBIO);
    BIO_free(keyBIO);
    return ok;
}

}  // namespace

std::optional<JSONValue> Call::json() const {
    try {
        return parseJSON(request.body);
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

const std::string* stringMember(const JSONValue* body, std::string_view key) {
    const JSONValue* member = body != nullptr ? body->member(key) : nullptr;
    return member != nullptr ? member->stringValue() : nullptr;
}

const std::string* stringMember(const std::optional<JSONValue>& body, std::string_view key) {
    return stringMember(body ? &*body : nullptr, key);
}

Reply Reply::json(const JSONValue& value, int status) {
    Reply reply;
    reply.status = status;
    reply.body = value.serialized();
    return reply;
}

Reply Reply::error(int status, const std::string& code) {
    return json(JSONObject{{"error", JSONObject{{"code", code}}}}, status);
}

Reply Reply::empty(int status) {
    Reply reply;
    reply.status = status;
    reply.contentType.clear();
    return reply;
}

struct StandinService::RouteTable {
    struct Route {
        std::string method;
        std::regex pattern;
        std::string name;
        RouteHandler handler;
        Access access;
    };
    std::vector<Route> routes;
};

StandinService::StandinService(Options options, std::vector<std::unique_ptr<StandinFeature>> extraFeatures)
    : options_(std::move(options)), account_(options_.account), routes_(std::make_unique<RouteTable>()) {
    if (options_.tls) {
        const TLSIdentity identity = *options_.tls;
        server_ = std::make_unique<httplib::SSLServer>(
            [identity](SSL_CTX& context) { return useIdentity(context, identity); });
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // One request per connection: a stopped stand-in then never waits for idle connections.
    server_->set_keep_alive_max_count(1);
    if (!server_->is_valid()) {
        throw std::runtime_error("stand-in: server could not be set up");
    }

    features_.push_back(accountFeature());
    features_.push_back(fetchRunFeature());
    for (auto& feature : extraFeatures) {
        features_.push_back(std::move(feature));
    }
    for (const auto& feature : features_) {
        feature->install(*this, apiPrefix);
    }
    // Routing is ours so that paths are matched as sent, escapes kept.
    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest record;
        record.method = request.method;
        record.target = request.target;
        const std::size_t question = request.target.find('?');
        record.path = request.target.substr(0, question);
        record.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
        for (const auto& [name, value] : request.headers) {
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
                record.headers.add(name, value);
            }
        }
        record.body = request.body;

        const RouteTable::Route* matched = nullptr;
        bool pathKnown = false;
        std::smatch groups;
        // Routes are all installed before the server starts, so reading them needs no lock.
        for (const RouteTable::Route& candidate : routes_->routes) {
            if (std::regex_match(record.path, groups, candidate.pattern)) {
                pathKnown = true;
                if (candidate.method == record.method) {
                    matched = &candidate;
                    break;
                }
            }
        }
        if (matched != nullptr) {
            record.route = matched->name;
        }
        std::vector<std::string> captures;
        for (std::size_t i = 1; matched != nullptr && i < groups.size(); ++i) {
            captures.push_back(unescaped(groups[i].str()));
        }
        // A release that comes after the request is recorded lets it go, however soon it comes.
        std::uint64_t releasesAtArrival = 0;
        {
            std::lock_guard guard(mutex_);
            requests_.push_back(record);
            releasesAtArrival = releases_;
        }
        changed_.notify_all();

        std::optional<Fault> fault = takeFault(record.route);
        if (!fault) {
            fault = takeFault("*");
        }
        const std::chrono::milliseconds delay = options_.latency + (fault ? fault->delay : std::chrono::milliseconds(0));
        if (delay.count() > 0 && !waitUnlessStopping(delay)) {
            response.status = 503;
            return;
        }
        if (fault && fault->gate && !passGate(*fault->gate)) {
            response.status = 503;
            return;
        }
        if (fault && fault->held && !waitForRelease(releasesAtArrival)) {
            response.status = 503;
            return;
        }

        Reply reply;
        if (fault && fault->status) {
            reply = Reply::error(*fault->status, "injected");
        } else if (matched == nullptr) {
            reply = Reply::error(pathKnown ? 405 : 404, pathKnown ? "method_not_allowed" : "not_found");
        } else {
            Call call{record, std::move(captures), queryItems(record.query), {}};
            const std::string authorization = record.headers.value("Authorization").value_or("");
            call.apiKey = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
            std::optional<KeyState> keyState;
            if (matched->access == Access::apiKey) {
                keyState = account_.update([&](AccountData& data) -> std::optional<KeyState> {
                    const auto found = data.apiKeys.find(call.apiKey);
                    return found == data.apiKeys.end() ? std::nullopt : std::optional(found->second);
                });
            }
            if (matched->access == Access::apiKey && !keyState) {
                reply = Reply::error(401, "unauthorized");
            } else if (matched->access == Access::apiKey && *keyState == KeyState::revoked) {
                reply = Reply::error(403, "forbidden");
            } else {
                try {
                    reply = matched->handler(call, account_);
                } catch (const std::exception&) {
                    reply = Reply::error(500, "internal");
                }
            }
        }
        if (fault && fault->body) {
            reply.body = *fault->body;
        }

        response.status = reply.status;
        for (const auto& [name, value] : reply.headers.fields()) {
            response.set_header(name, value);
        }
        if (!(fault && fault->omitIdentityHeader)) {
            response.set_header(identityHeader, "outlayer-standin");
        }
        if (fault && fault->streamedBytes) {
            streamBody(response, *fault->streamedBytes, fault->declareStreamedLength);
        } else if (fault && (fault->dropConnection || fault->truncateBody)) {
            const std::string body = reply.body.empty() ? std::string("{}") : reply.body;
            const std::size_t sent = fault->dropConnection ? 0 : body.size() / 2;
            response.set_content_provider(body.size(), reply.contentType.empty() ? "application/json" : reply.contentType,
                                          [body, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                              if (sent > 0) {
                                                  sink.write(body.data(), sent);
                                              }
                                              return false;
                                          });
        } else if (!reply.body.empty() || !reply.contentType.empty()) {
            response.set_content(reply.body, reply.contentType.c_str());
        }
    };
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    server_->Put(".*", dispatch);
    server_->Delete(".*", dispatch);
    server_->Patch(".*", dispatch);

    // The library's default shares the port with any other listener (SO_REUSEPORT), so a second
    // stand-in would take half of the first one's connections. SO_REUSEADDR alone still lets a
    // restarted stand-in bind over connections of the last one waiting to close.
    server_->set_socket_options([](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    errno = 0;
    port_ = options_.port == 0 ? server_->bind_to_any_port(options_.host)
                               : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        const int error = errno;
        const std::string where = options_.host + ":" + std::to_string(options_.port);
        throw std::runtime_error(error == EADDRINUSE
                                     ? "stand-in: " + where + " is already in use (is another stand-in running?)"
                                     : "stand-in: could not listen on " + where);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the accept loop runs would be lost, so wait for it.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

StandinService::~StandinService() { stop(); }

void StandinService::stop() {
    {
        std::lock_guard guard(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StandinService::route(const std::string& method, const std::string& pattern, const std::string& name,
                           RouteHandler handler, Access access) {
    routes_->routes.push_back(RouteTable::Route{method, std::regex(pattern), name, std::move(handler), access});
}

std::string StandinService::rootURL() const {
    return std::string(options_.tls ? "https://" : "http://") + options_.host + ":" + std::to_string(port_);
}

std::string StandinService::baseURL() const { return rootURL() + apiPrefix; }

void StandinService::setFault(const std::string& route, Fault fault) {
    std::lock_guard guard(mutex_);
    faults_.emplace_back(route, std::move(fault));
}

void StandinService::clearFaults() {
    std::lock_guard guard(mutex_);
    faults_.clear();
}

std::optional<Fault> StandinService::takeFault(const std::string& route) {
    std::lock_guard guard(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->first != route) {
            continue;
        }
        Fault fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0) {
            faults_.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

bool StandinService::waitUnlessStopping(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, [this] { return stopped_; });
}

bool StandinService::waitForRelease(std::uint64_t releasesAtArrival) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || releases_ != releasesAtArrival; });
    return !stopped_;
}

void StandinService::releaseHeld() {
    {
        std::lock_guard guard(mutex_);
        ++releases_;
    }
    changed_.notify_all();
}

bool StandinService::waitForRequests(const std::string& route, int count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
        return std::count_if(requests_.begin(), requests_.end(),
                             [&](const RecordedRequest& request) { return request.route == route; }) >= count;
    });
}

bool StandinService::passGate(RequestGate& gate) {
    gate.arrive();
    // Polled, so that stopping the service never waits for a gate a test forgot to open.
    while (!gate.waitOpen(std::chrono::milliseconds(50))) {
        std::lock_guard guard(mutex_);
        if (stopped_) {
            return false;
        }
    }
    return true;
}

void RequestGate::open() {
    {
        std::lock_guard guard(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

std::size_t RequestGate::arrivals() const {
    std::lock_guard guard(mutex_);
    return arrivals_;
}

bool RequestGate::waitForArrivals(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return arrivals_ >= count; });
}

void RequestGate::arrive() {
    {
        std::lock_guard guard(mutex_);
        ++arrivals_;
    }
    changed_.notify_all();
}

bool RequestGate::waitOpen(std::chrono::milliseconds patience) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return open_; });
}

std::vector<RecordedRequest> StandinService::requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
}

RecordedRequest StandinService::lastRequest(const std::string& route) const {
    std::lock_guard guard(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if (it->route == route) {
            return *it;
        }
    }
    throw std::runtime_error("stand-in: no request for " + route);
}

void StandinService::clearRequests() {
    std::lock_guard guard(mutex_);
    requests_.clear();
}

}  // namespace outlayer::standin

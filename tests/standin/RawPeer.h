#pragma once

#include <string>
#include <thread>

namespace outlayer::standin {

// A peer on 127.0.0.1 that answers every connection with fixed bytes, HTTP or not, once it has read
// the request's head, then closes it. For what the stand-in's HTTP server cannot send.
class RawPeer {
public:
    explicit RawPeer(std::string answer);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    int port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>".
    std::string rootURL() const;

private:
    void serve();

    std::string answer_;
    int listener_ = -1;
    int stopSignal_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

}  // namespace outlayer::standin

/*
 * Runs a TCP listener on the loopback address at a port the system picks, with one background
 * thread that serves connections one at a time: it reads each request's head, sends the fixed
 * answer and closes the connection. The constructor binds, listens and reads back the port before
 * it starts the thread. The destructor stops the thread by writing a byte into a pipe that the
 * thread polls alongside the listener, joins it, then closes every descriptor.
 */
#include "standin/RawPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace outlayer::standin {

namespace {

// Reads until the blank line that ends a request's head, the peer closes, or a second passes.
void readHead(int connection) {
    std::string head;
    char buffer[4096];
    // The whole buffer is searched again after each read, so a terminator split across two reads
    // is still found.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd ready{connection, POLLIN, 0};
        // A timeout or a poll error ends the wait, and the answer is still sent. A client that
        // never finishes its head therefore holds the thread for at most one second per read.
        if (::poll(&ready, 1, 1000) <= 0) {
            return;
        }
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

RawPeer::RawPeer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero, so bind takes any free port; getsockname then reads back the port
    // it chose.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stopSignal_, O_CLOEXEC) != 0) {
        if (listener_ >= 0) {
            ::close(listener_);
        }
        throw std::runtime_error("raw peer: could not listen");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once port_ and the descriptors are set, since serve reads them.
    thread_ = std::thread([this] { serve(); });
}

RawPeer::~RawPeer() {
    (void)::write(stopSignal_[1], "x", 1);
    // Joining before the closes means serve never polls a descriptor that has been closed.
    thread_.join();
    ::close(listener_);
    ::close(stopSignal_[0]);
    ::close(stopSignal_[1]);
}

std::string RawPeer::rootURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RawPeer::serve() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {stopSignal_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stop is checked before accept, so once stop is signalled a pending connection is not
        // served.
        if ((watched[1].revents & POLLIN) != 0) {
            return;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // A failed accept goes back to waiting.
            continue;
        }
        readHead(connection);
        (void)::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        ::close(connection);
    }
}

}  // namespace outlayer::standin

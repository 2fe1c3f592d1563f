/*
 * Routes chosen POSIX signals into the Qt event loop through a pipe. The constructor makes a
 * non-blocking pipe, publishes its write end in gWriteFd for forwardSignal, watches the read end
 * with a socket notifier and installs forwardSignal for each signal. drainPipe then turns every
 * byte it reads into a received emission on the GUI thread.
 */
#include "Outlayer/app/TerminationSignals.h"

#include "Outlayer/app/MainThread.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace outlayer {

namespace {

// The write end, read by the async-signal-safe handler.
std::atomic<int> gWriteFd{-1};

extern "C" void forwardSignal(int signalNumber) {
    // write can change errno, and the interrupted code may be reading it, so errno is put back
    // before returning.
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a wake-up; dropping this byte loses nothing that matters.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct TerminationSignals::State {
    int readFd = -1;
    int writeFd = -1;
    std::vector<std::pair<int, struct sigaction>> previous;
};

TerminationSignals::TerminationSignals(QObject* parent) : TerminationSignals({SIGTERM, SIGINT, SIGHUP}, parent) {}

TerminationSignals::TerminationSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), state_(std::make_unique<State>()) {
    assertMainThread();
    int fds[2];
    // Non-blocking, so the handler's write never stalls on a full pipe and drainPipe's read loop
    // ends once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot create the signal pipe: ") + std::strerror(errno));
    }
    state_->readFd = fds[0];
    state_->writeFd = fds[1];
    int expected = -1;
    // Claims the single global write end; a second live instance finds it taken, closes its own
    // pipe and throws.
    if (!gWriteFd.compare_exchange_strong(expected, state_->writeFd)) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::logic_error("termination signals are already routed");
    }
    notifier_ = new QSocketNotifier(static_cast<qintptr>(state_->readFd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drainPipe);

    for (const int signalNumber : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = &forwardSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        struct sigaction old {};
        // Only handlers that were actually installed are recorded, so the destructor restores only
        // those.
        if (::sigaction(signalNumber, &action, &old) == 0) {
            state_->previous.emplace_back(signalNumber, old);
        }
    }
}

TerminationSignals::~TerminationSignals() {
    // The old handlers go back before the write end is cleared and closed.
    for (const auto& [signalNumber, old] : state_->previous) {
        ::sigaction(signalNumber, &old, nullptr);
    }
    gWriteFd.store(-1);
    ::close(state_->readFd);
    ::close(state_->writeFd);
}

void TerminationSignals::drainPipe() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t count = ::read(state_->readFd, bytes, sizeof bytes);
        // A count of 0 means end of file, and -1 means the non-blocking pipe is empty or failed;
        // either ends the drain.
        if (count <= 0) {
            break;
        }
        for (ssize_t index = 0; index < count; ++index) {
            emit received(static_cast<int>(bytes[index]));
        }
    }
}

}  // namespace outlayer

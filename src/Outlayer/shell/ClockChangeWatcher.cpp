#include "Outlayer/shell/ClockChangeWatcher.h"

#include "OutlayerKit/diagnostics/SystemLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace outlayer {

ClockChangeWatcher::Ops ClockChangeWatcher::systemOps() {
    Ops ops;
    ops.create = [] { return ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC); };
    ops.arm = [](int fd) {
        // An absolute expiry that never comes: the descriptor only wakes for a clock set.
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(INT32_MAX) * 16;
        return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
    };
    ops.readError = [](int fd) {
        std::uint64_t expirations = 0;
        return ::read(fd, &expirations, sizeof expirations) < 0 ? errno : 0;
    };
    return ops;
}

ClockChangeWatcher::ClockChangeWatcher(QObject* parent) : ClockChangeWatcher(systemOps(), parent) {}

ClockChangeWatcher::ClockChangeWatcher(Ops ops, QObject* parent) : QObject(parent), ops_(std::move(ops)) {
    fd_ = ops_.create();
    if (fd_ < 0 || !ops_.arm(fd_)) {
        SystemLog::write(SystemLogType::standard, "system events: clock changes are not watched (no timerfd)");
        return;
    }
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ClockChangeWatcher::onReadable);
}

ClockChangeWatcher::~ClockChangeWatcher() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ClockChangeWatcher::onReadable() {
    const int error = ops_.readError(fd_);
    if (error == EAGAIN || error == EINTR) {
        return;
    }
    // ECANCELED is the jump; an expiry (no error) would mean the far date came, and arming again
    // is right in both cases.
    if (!ops_.arm(fd_)) {
        SystemLog::write(SystemLogType::error, "system events: cannot re-arm the clock-change timer");
        notifier_->setEnabled(false);
    }
    if (error == ECANCELED) {
        emit clockChanged();
    }
}

}  // namespace outlayer

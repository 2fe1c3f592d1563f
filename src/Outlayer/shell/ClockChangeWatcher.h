#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace outlayer {

// Notices the wall clock being set (by hand, by NTP stepping it, after a suspend on some systems):
// a realtime timerfd armed with TFD_TIMER_CANCEL_ON_SET far in the future becomes readable and its
// read fails with ECANCELED when the clock jumps; then it is armed again.
class ClockChangeWatcher final : public QObject {
    Q_OBJECT

public:
    // The three system calls, replaceable so tests can make a jump happen.
    struct Ops {
        std::function<int()> create;           // a new descriptor, or -1
        std::function<bool(int fd)> arm;       // armed to be cancelled on a clock set
        std::function<int(int fd)> readError;  // errno of one read, 0 when it read an expiry
    };
    static Ops systemOps();

    explicit ClockChangeWatcher(QObject* parent = nullptr);
    ClockChangeWatcher(Ops ops, QObject* parent = nullptr);
    ~ClockChangeWatcher() override;

    bool isWatching() const { return notifier_ != nullptr; }

signals:
    void clockChanged();

private:
    void onReadable();

    Ops ops_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace outlayer

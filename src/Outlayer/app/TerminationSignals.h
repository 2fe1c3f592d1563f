#pragma once

#include <QObject>

#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace outlayer {

// Brings SIGTERM, SIGINT and SIGHUP into the Qt loop: the handler only writes the signal number
// into a pipe, and a socket notifier on the GUI thread reads it and emits `received`. One instance
// per process (it owns the handlers); the previous handlers come back when it is destroyed.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    TerminationSignals(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void received(int signalNumber);

private:
    void drainPipe();

    struct State;
    std::unique_ptr<State> state_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace outlayer

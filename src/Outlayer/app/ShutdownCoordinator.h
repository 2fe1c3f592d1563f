#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace outlayer {

// Why the application is leaving.
enum class ShutdownReason { userQuit, terminationSignal, systemShutdown, sessionEnd, applicationQuit };

const char* shutdownReasonName(ShutdownReason reason);

// The one exit path. Every way out (Quit in the menu, SIGTERM or SIGINT, the system shutting down,
// the session ending, the Qt loop quitting for another reason) calls `shutdown`, which runs the
// registered steps once, in order, on the GUI thread (cancel a refresh in flight, wait for token
// write-backs with a bound, ...), then drains the background pool within its bound and quits the
// loop. A step bounds its own wait; an exception from one step is logged and the next still runs.
class ShutdownCoordinator final : public QObject {
    Q_OBJECT

public:
    explicit ShutdownCoordinator(std::chrono::milliseconds drainBound = std::chrono::seconds(5),
                                 QObject* parent = nullptr);

    // Steps run in the order they were added.
    void addStep(std::string name, std::function<void()> step);
    // Steps that run after the pool has drained, when nothing is left to start new work (writing
    // out the files that background writers still hold).
    void addFinalStep(std::string name, std::function<void()> step);

    // Runs the steps and the drain once; later calls do nothing. Quits the event loop afterwards
    // unless the loop is already quitting.
    void shutdown(ShutdownReason reason);

    bool hasShutDown() const { return done_; }

signals:
    void shuttingDown(outlayer::ShutdownReason reason);

private:
    struct Step {
        std::string name;
        std::function<void()> run;
    };
    void runSteps(const std::vector<Step>& steps);

    std::vector<Step> steps_;
    std::vector<Step> finalSteps_;
    std::chrono::milliseconds drainBound_;
    bool done_ = false;
};

}  // namespace outlayer

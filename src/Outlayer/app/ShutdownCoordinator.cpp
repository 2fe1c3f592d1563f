#include "Outlayer/app/ShutdownCoordinator.h"

#include "Outlayer/app/BackgroundWork.h"
#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/diagnostics/SystemLog.h"

#include <QCoreApplication>

#include <exception>

namespace outlayer {

const char* shutdownReasonName(ShutdownReason reason) {
    switch (reason) {
        case ShutdownReason::userQuit: return "quit";
        case ShutdownReason::terminationSignal: return "termination signal";
        case ShutdownReason::systemShutdown: return "system shutdown";
        case ShutdownReason::sessionEnd: return "session end";
        case ShutdownReason::applicationQuit: return "application quit";
    }
    return "unknown";
}

ShutdownCoordinator::ShutdownCoordinator(std::chrono::milliseconds drainBound, QObject* parent)
    : QObject(parent), drainBound_(drainBound) {
    // A quit that did not come through here (a session manager's request, a library calling
    // quit) still runs the steps before the loop returns.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this,
                [this] { shutdown(ShutdownReason::applicationQuit); });
    }
}

void ShutdownCoordinator::addStep(std::string name, std::function<void()> step) {
    assertMainThread();
    steps_.push_back(Step{std::move(name), std::move(step)});
}

void ShutdownCoordinator::addFinalStep(std::string name, std::function<void()> step) {
    assertMainThread();
    finalSteps_.push_back(Step{std::move(name), std::move(step)});
}

void ShutdownCoordinator::runSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        try {
            step.run();
        } catch (const std::exception& error) {
            SystemLog::write(SystemLogType::error, "shutdown step " + step.name + " failed: " + error.what());
        } catch (...) {
            SystemLog::write(SystemLogType::error, "shutdown step " + step.name + " failed");
        }
    }
}

void ShutdownCoordinator::shutdown(ShutdownReason reason) {
    assertMainThread();
    if (done_) {
        return;
    }
    done_ = true;
    SystemLog::write(SystemLogType::standard, std::string("shutting down: ") + shutdownReasonName(reason));
    emit shuttingDown(reason);
    runSteps(steps_);
    if (!BackgroundWork::drain(drainBound_)) {
        SystemLog::write(SystemLogType::error, "shutdown: background work still running at the bound");
    }
    runSteps(finalSteps_);
    if (reason != ShutdownReason::applicationQuit) {
        // exit, not quit: a GUI application's quit first asks every window to close, and one that
        // declines (the stand-in tray window) would keep the process alive.
        QCoreApplication::exit(0);
    }
}

}  // namespace outlayer

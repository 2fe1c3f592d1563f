#pragma once

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace outlayer {

// Stops the process when called off the GUI thread, in release builds too: state, views and
// controllers are confined to that thread, and a call from elsewhere is a bug that must not go on
// to corrupt them.
inline void assertMainThread(const char* where = __builtin_FUNCTION()) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread()) {
        return;
    }
    std::fprintf(stderr, "outlayer: %s called off the main thread\n", where);
    std::fflush(stderr);
    std::abort();
}

}  // namespace outlayer

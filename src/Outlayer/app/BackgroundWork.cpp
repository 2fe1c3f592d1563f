#include "Outlayer/app/BackgroundWork.h"

#include <QThread>

#include <algorithm>
#include <climits>

namespace outlayer::BackgroundWork {

namespace {

// Enough threads for the dashboard's four concurrent calls and a keyring read besides; the calls
// wait on the network, not on the processor.
constexpr int kMaxThreads = 8;

QThreadPool* makePool() {
    auto* created = new QThreadPool();
    created->setObjectName(QStringLiteral("outlayer-background"));
    created->setMaxThreadCount(std::max(kMaxThreads, QThread::idealThreadCount()));
    return created;
}

}  // namespace

QThreadPool& pool() {
    // Never freed: a pool destroyed by static destructors could outlive Qt's own globals.
    static QThreadPool* const instance = makePool();
    return *instance;
}

bool drain(std::optional<std::chrono::milliseconds> bound) {
    if (!bound) {
        return pool().waitForDone(-1);
    }
    const auto clamped = std::clamp<std::chrono::milliseconds::rep>(bound->count(), 0, INT_MAX);
    return pool().waitForDone(static_cast<int>(clamped));
}

}  // namespace outlayer::BackgroundWork

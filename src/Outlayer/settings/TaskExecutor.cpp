/*
 * Queues each job on the application object; the event loop runs it after post returns.
 */
#include "Outlayer/settings/TaskExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace outlayer {

void EventLoopExecutor::post(std::function<void()> job) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

}  // namespace outlayer

/*
 * Connects the fake watcher to the private bus, exports its scriptable slots, signals and
 * properties at /StatusNotifierWatcher and claims the watcher's service name; the destructor
 * releases them through stop().
 */
#include "FakeWatcher.h"

namespace outlayer::testing {

FakeWatcher::FakeWatcher(PrivateBus& bus, bool hostRegistered) : bus_(bus), host_(hostRegistered) {
    connection_ = bus.connect(QStringLiteral("watcher"));
    connection_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                               QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties);
    connection_.registerService(kWatcherService);
}

FakeWatcher::~FakeWatcher() { stop(); }

}  // namespace outlayer::testing

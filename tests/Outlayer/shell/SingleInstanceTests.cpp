#include "FakeWatcher.h"
#include "Outlayer/shell/SingleInstance.h"

#include "QtTestSupport.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace outlayer {
namespace {

using testing::FakeWatcher;
using testing::PrivateBus;
using testing::waitUntil;

const QString kName = QStringLiteral("ol.outlayer.menubar.dev");

TEST(SingleInstance, TheFirstOwnsTheNameALaterStartAsksItToComeForwardAndTheNameIsFreeAfterItEnds) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    auto first = std::make_unique<SingleInstance>(bus.connect(QStringLiteral("first")), kName);
    QSignalSpy activated(first.get(), &SingleInstance::activated);
    ASSERT_EQ(first->claim(), SingleInstance::Role::primary);

    SingleInstance second(bus.connect(QStringLiteral("second")), kName);
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    EXPECT_EQ(activated.count(), 1) << "answered before the second start ends";

    first.reset();
    SingleInstance third(bus.connect(QStringLiteral("third")), kName);
    EXPECT_EQ(third.claim(), SingleInstance::Role::primary);
}

TEST(SingleInstance, WithoutASessionBusTheProcessRunsUnguarded) {
    SingleInstance instance(QDBusConnection(QStringLiteral("no such connection")), kName);
    EXPECT_EQ(instance.claim(), SingleInstance::Role::unguarded);
}

TEST(SingleInstance, TheNameIsTheBuildsNamespaceAndItsPathFollowsTheBusConventions) {
    EXPECT_EQ(SingleInstance::serviceNameOfThisBuild(), kName) << "tests build the development variant";
    EXPECT_EQ(SingleInstance::objectPath(QStringLiteral("ol.outlayer.menubar-x.dev")),
              QStringLiteral("/ol/outlayer/menubar_x/dev"));
}

// The application itself, started twice in one session: one item, and the second start ends well.
TEST(SingleInstance, TwoStartsOfTheApplicationShowOneItem) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeWatcher watcher(bus, true);
    test::TemporaryDirectory folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        environment.insert(QString::fromLatin1(name), QString::fromStdString((folder.path() / name).string()));
    }
    const auto start = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(OUTLAYER_APP_BINARY), {});
        return process.waitForStarted(5000);
    };

    QProcess first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(waitUntil([&] { return watcher.registered.size() == 1; }, std::chrono::seconds(20)));

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Anything the second start had registered would have reached the watcher before it ended.
    EXPECT_EQ(watcher.registered.size(), 1);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
}

}  // namespace
}  // namespace outlayer

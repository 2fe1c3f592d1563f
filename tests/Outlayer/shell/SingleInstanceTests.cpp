#include "FakeWatcher.h"
#include "Outlayer/shell/SingleInstance.h"

#include "QtTestSupport.h"
#include "support/TestPaths.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace outlayer {
namespace {

using testing::FakeWatcher;
using testing::PrivateBus;
using testing::waitUntil;

const QString kName = QStringLiteral("ol.outlayer.menubar.dev");

using std::chrono::milliseconds;

// A running instance that owns the name but holds every call to come forward without answering
// (its main thread busy with a long shutdown, or stuck); a case then lets it leave the bus or let
// the name go.
class SilentOwner final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit SilentOwner(PrivateBus& bus) : bus_(bus), connection_(bus.connect(QStringLiteral("silent owner"))) {}

    bool claim() {
        return connection_.registerObject(SingleInstance::objectPath(kName), this,
                                          QDBusConnection::ExportScriptableSlots) &&
               connection_.registerService(kName);
    }
    bool ownsTheName() {
        return connection_.isConnected() && connection_.interface()->serviceOwner(kName).value() == connection_.baseService();
    }
    // The connection closes with its last handle.
    void leaveTheBus() {
        bus_.disconnect(connection_);
        connection_ = QDBusConnection(QString());
    }
    void releaseTheName() { connection_.unregisterService(kName); }

    std::function<void()> onCall;
    int calls = 0;

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap&) {
        setDelayedReply(true);
        ++calls;
        if (onCall) {
            onCall();
        }
    }

private:
    PrivateBus& bus_;
    QDBusConnection connection_;
};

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

// The owner takes the call and never answers it. If it leaves (while the call waits, or once its
// shutdown ends after the answer bound) the new start takes the name and runs, a working first
// instance; if it stays, the new start ends as unresponsive and leaves the name to it.
TEST(SingleInstance, AStartThatGetsNoAnswerRunsInsteadOfAnOwnerThatLeavesAndEndsFailingBesideOneThatStays) {
    struct Case {
        const char* what;
        milliseconds answerBound;
        milliseconds releaseBound;
        std::function<void(SilentOwner&)> afterTheCall;  // what the owner does, 100 ms after the call reaches it
        SingleInstance::Role expected;
    };
    const Case cases[] = {
        {"the owner drops off the bus while the call waits", std::chrono::seconds(5), std::chrono::seconds(5),
         [](SilentOwner& owner) { owner.leaveTheBus(); }, SingleInstance::Role::primary},
        {"the owner lets the name go after the answer bound (a long shutdown)", milliseconds(200), std::chrono::seconds(5),
         [](SilentOwner& owner) { QTimer::singleShot(milliseconds(400), &owner, [&owner] { owner.releaseTheName(); }); },
         SingleInstance::Role::primary},
        {"the owner stays and never answers", milliseconds(200), milliseconds(300), [](SilentOwner&) {},
         SingleInstance::Role::unresponsive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        SilentOwner owner(bus);
        ASSERT_TRUE(owner.claim());
        owner.onCall = [&owner, &c] {
            QTimer::singleShot(milliseconds(100), &owner, [&owner, &c] { c.afterTheCall(owner); });
        };

        SingleInstance second(bus.connect(QStringLiteral("second")), kName, c.answerBound, c.releaseBound);
        EXPECT_EQ(second.claim(), c.expected);
        EXPECT_EQ(owner.calls, 1) << "the owner was asked first";

        if (c.expected == SingleInstance::Role::primary) {
            // The new start now stands where the old one stood: the next start asks it to come forward.
            QSignalSpy activated(&second, &SingleInstance::activated);
            SingleInstance third(bus.connect(QStringLiteral("third")), kName);
            EXPECT_EQ(third.claim(), SingleInstance::Role::secondary);
            EXPECT_EQ(activated.count(), 1);
        } else {
            EXPECT_TRUE(owner.ownsTheName());
        }
    }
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

// The application's process on the given private bus, with folders of its own.
QProcessEnvironment applicationEnvironment(const PrivateBus& bus, const test::TemporaryDirectory& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        environment.insert(QString::fromLatin1(name), QString::fromStdString((folder.path() / name).string()));
    }
    return environment;
}

// The application itself, started twice in one session: one item, and the second start ends well.
TEST(SingleInstance, TwoStartsOfTheApplicationShowOneItem) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeWatcher watcher(bus, true);
    test::TemporaryDirectory folder;
    const QProcessEnvironment environment = applicationEnvironment(bus, folder);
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

// The application started beside an instance that holds the name and never answers (with the
// application's own bounds): it ends failing, says why on standard error, and shows no item.
TEST(SingleInstance, AStartOfTheApplicationBesideAnInstanceThatNeverAnswersEndsFailing) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeWatcher watcher(bus, true);
    SilentOwner owner(bus);
    ASSERT_TRUE(owner.claim());
    test::TemporaryDirectory folder;

    QProcess process;
    process.setProcessEnvironment(applicationEnvironment(bus, folder));
    process.start(QStringLiteral(OUTLAYER_APP_BINARY), {});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("already running in this session but does not respond"));
    EXPECT_EQ(owner.calls, 1);
    EXPECT_TRUE(watcher.registered.isEmpty());
    EXPECT_TRUE(owner.ownsTheName());
}

}  // namespace
}  // namespace outlayer

#include "SingleInstanceTests.moc"

#include "Outlayer/app/SchedulerTestSupport.h"
#include "Outlayer/shell/ClockChangeWatcher.h"
#include "Outlayer/shell/ScheduleTriggers.h"
#include "Outlayer/shell/SystemEvents.h"

#include "QtTestSupport.h"
#include "support/TestPaths.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace outlayer {
namespace {

using testing::MockService;
using testing::PrivateBus;
using testing::waitForService;
using testing::waitUntil;

// Well-known logind bus name; the mocks are reached on the private system bus.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
// SetUp adds a session object at this path, and makeEvents expects SystemEvents to follow it.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// logind, timedated and the screen saver as python-dbusmock plays them, on private buses.
class SystemEventsTest : public ::testing::Test {
protected:
    // A failed ASSERT or GTEST_SKIP here ends the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(systemBus.isRunning() && sessionBus.isRunning()) << "dbus-daemon did not start";
        if (test::findProgram("python3").empty()) {
            GTEST_SKIP() << "python3 is missing";
        }
        // Connections of the test's own, separate from those makeEvents gives the application.
        control = systemBus.connect(QStringLiteral("control"));
        sessionControl = sessionBus.connect(QStringLiteral("control"));
        // Each mock is given both bus addresses.
        logind = std::make_unique<MockService>(QStringList{QStringLiteral("--template"), QStringLiteral("logind")},
                                               systemBus.address(), sessionBus.address());
        timedated = std::make_unique<MockService>(QStringList{QStringLiteral("--template"), QStringLiteral("timedated")},
                                                  systemBus.address(), sessionBus.address());
        screenSaver = std::make_unique<MockService>(
            QStringList{QStringLiteral("--template"), QStringLiteral("gnome_screensaver")}, systemBus.address(),
            sessionBus.address());
        // The session object can only be added once the logind mock owns its name.
        ASSERT_TRUE(waitForService(control, kLogind)) << "the logind mock did not start (python3-dbusmock)";
        ASSERT_TRUE(waitForService(control, QStringLiteral("org.freedesktop.timedate1")));
        ASSERT_TRUE(waitForService(sessionControl, QStringLiteral("org.gnome.ScreenSaver")));
        // The session the application lives in.
        mock(kLogind, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("AddObject"),
             {kSessionPath, QStringLiteral("org.freedesktop.login1.Session"),
              QVariant::fromValue(QVariantMap{{QStringLiteral("LockedHint"), false}, {QStringLiteral("Active"), true}}),
              QVariant::fromValue(QList<QVariant>{})});
    }

    // The mock's own interface: emit a signal, add an object. The mock is another process, so a
    // blocking call is safe.
    void mock(const QString& service, const QString& path, const QString& method, const QVariantList& arguments,
              bool onSessionBus = false) {
        // A method call on the mock's control interface, not on the mocked service's own API.
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, kMockInterface, method);
        call.setArguments(arguments);
        // Timedated and logind are reached on the system bus, and only the screen saver on the
        // session bus.
        const QDBusMessage reply = (onSessionBus ? sessionControl : control).call(call);
        // A mock that refuses the call fails the test at once.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    void emitLogind(const QString& path, const QString& interface, const QString& name, const QString& signature,
                    const QVariantList& values) {
        // EmitSignal takes the interface, the signal name, its D-Bus signature and the values in
        // order.
        mock(kLogind, path, QStringLiteral("EmitSignal"), {interface, name, signature, QVariant::fromValue(values)});
    }

    void emitSleep(bool starting) {
        // logind sends true before sleep and false on wake.
        emitLogind(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                   QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {starting});
    }

    void screenSaverActive(bool active) {
        // The screen saver mock lives on the session bus, hence the last argument.
        mock(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("EmitSignal"),
             {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), QStringLiteral("b"),
              QVariant::fromValue(QVariantList{active})},
             true);
    }

    // A signal sent after the others and waited for: everything before it has been delivered.
    void settle(SystemEvents& events) {
        // A new spy per call, made before the signal is sent, so its count starts at zero and
        // cannot miss it.
        QSignalSpy shutdown(&events, &SystemEvents::systemShuttingDown);
        emitLogind(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                   QStringLiteral("PrepareForShutdown"), QStringLiteral("b"), {true});
        // Signals from one logind connection arrive in order, so once this one is seen, every
        // earlier one has been delivered. It also emits systemShuttingDown, so tests must not
        // count that signal.
        ASSERT_TRUE(waitUntil([&] { return shutdown.count() == 1; }));
    }

    std::unique_ptr<SystemEvents> makeEvents(SystemEvents::Options options = {}) {
        // The real clock descriptor is off; the clock is tested alone through its seam below.
        options.watchClock = false;
        // Only the default path is redirected; a caller that sets another path keeps it.
        if (options.localtimePath == QStringLiteral("/etc/localtime")) {
            options.localtimePath = QString::fromStdString((zoneFolder.path() / "localtime").string());
        }
        auto events = std::make_unique<SystemEvents>(systemBus.connect(QStringLiteral("app-system")),
                                                     sessionBus.connect(QStringLiteral("app-session")), options);
        QSignalSpy followed(events.get(), &SystemEvents::sessionFollowed);
        // Waits until the events have found the session added in SetUp, so a test never sends
        // session signals before they are followed.
        EXPECT_TRUE(waitUntil([&] { return followed.count() == 1; }));
        EXPECT_EQ(events->sessionPath(), kSessionPath);
        return events;
    }

    // The buses are declared before the mocks, so the mocks are destroyed first, while their buses
    // still run.
    PrivateBus systemBus;
    PrivateBus sessionBus;
    // Unconnected until SetUp assigns real connections.
    QDBusConnection control{QString()};
    QDBusConnection sessionControl{QString()};
    std::unique_ptr<MockService> logind;
    std::unique_ptr<MockService> timedated;
    std::unique_ptr<MockService> screenSaver;
    test::TemporaryDirectory zoneFolder;
};

TEST_F(SystemEventsTest, WakeAndSleepComeFromPrepareForSleepOncePerSignal) {
    auto events = makeEvents();
    QSignalSpy woke(events.get(), &SystemEvents::wokeUp);
    QSignalSpy sleeping(events.get(), &SystemEvents::aboutToSleep);
    // One sleep and one wake signal must give exactly one aboutToSleep and one wokeUp.
    emitSleep(true);
    emitSleep(false);
    settle(*events);
    EXPECT_EQ(sleeping.count(), 1);
    EXPECT_EQ(woke.count(), 1);
}

TEST_F(SystemEventsTest, AWakeAfterAMissedSlotStartsOneCatchUpRefresh) {
    auto events = makeEvents();
    test::SchedulerHarness h;
    // A missed slot makes the wake a catch-up trigger.
    h.missASlot();
    connectScheduleTriggers(*events, *h.scheduler);

    emitSleep(true);
    emitSleep(false);
    settle(*events);
    h.settle();
    // The wake starts one refresh and records the catch-up attempt at the harness's system time.
    ASSERT_EQ(h.refreshesStarted, 1);
    EXPECT_EQ(h.settings->lastCatchUpAttemptAt(), h.systemTime);
    h.finishRefresh();
    // Finishing that refresh starts no second one; the regular timer is armed instead.
    EXPECT_EQ(h.refreshesStarted, 1);
    EXPECT_TRUE(h.scheduler->refreshTimerArmed());
}

TEST_F(SystemEventsTest, OneUnlockIsAnnouncedOnceWhateverReportsIt) {
    auto events = makeEvents();
    QSignalSpy unlocked(events.get(), &SystemEvents::screenUnlocked);
    QSignalSpy activated(events.get(), &SystemEvents::sessionActivated);
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    auto changed = [&](const QVariantMap& values) {
        emitLogind(kSessionPath, properties, QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
                   {session, QVariant::fromValue(values), QStringList{}});
    };

    // Locked by logind and the screen saver, unlocked: logind's signal, its hint and the screen
    // saver all report it.
    emitLogind(kSessionPath, session, QStringLiteral("Lock"), {}, {});
    // PropertiesChanged carries the interface, the changed values and an empty list of invalidated
    // names.
    changed({{QStringLiteral("LockedHint"), true}});
    screenSaverActive(true);
    emitLogind(kSessionPath, session, QStringLiteral("Unlock"), {}, {});
    changed({{QStringLiteral("LockedHint"), false}});
    screenSaverActive(false);
    ASSERT_TRUE(waitUntil([&] { return unlocked.count() >= 1; }));

    // The session goes to the background and comes back (a user switch).
    changed({{QStringLiteral("Active"), false}});
    // Leaving and re-entering the foreground gives one activation but must not count as an unlock.
    changed({{QStringLiteral("Active"), true}});
    settle(*events);
    // Lets any queued emission through before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(unlocked.count(), 1);
    EXPECT_EQ(activated.count(), 1);

    // The next lock and unlock are a new unlock.
    emitLogind(kSessionPath, session, QStringLiteral("Lock"), {}, {});
    emitLogind(kSessionPath, session, QStringLiteral("Unlock"), {}, {});
    ASSERT_TRUE(waitUntil([&] { return unlocked.count() == 2; }));
}

TEST_F(SystemEventsTest, ATimeZoneChangeResetsIcuOnceAndIsAnnouncedOnce) {
    const std::unique_ptr<icu::TimeZone> original(icu::TimeZone::createDefault());
    const char* originalTz = std::getenv("TZ");
    const std::string savedTz = originalTz != nullptr ? originalTz : "";
    ::setenv("TZ", "Pacific/Auckland", 1);
    auto events = makeEvents();
    QSignalSpy zoneChanged(events.get(), &SystemEvents::timeZoneChanged);

    // timedated switches the zone (its mock announces the property).
    ::setenv("TZ", "Europe/Paris", 1);
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"),
                                                      QStringLiteral("/org/freedesktop/timedate1"),
                                                      QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTimezone"));
    // timedated's SetTimezone takes the zone and an interactive flag.
    set << QStringLiteral("Europe/Paris") << false;
    ASSERT_EQ(control.call(set).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return zoneChanged.count() >= 1; }));
    // The zone file changes for the same switch: no second announcement.
    test::writeFile(zoneFolder.path() / "localtime", "TZif");
    settle(*events);
    QCoreApplication::processEvents();
    EXPECT_EQ(zoneChanged.count(), 1);

    const std::unique_ptr<icu::TimeZone> now(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    now->getID(id);
    std::string text;
    id.toUTF8String(text);
    // ICU's default zone was reset once and now reads Paris.
    EXPECT_EQ(text, "Europe/Paris");

    // TZ and ICU's default zone are restored so that later tests in this process are unaffected.
    if (savedTz.empty()) {
        ::unsetenv("TZ");
    } else {
        ::setenv("TZ", savedTz.c_str(), 1);
    }
    icu::TimeZone::setDefault(*original);
}

TEST_F(SystemEventsTest, AReplacedZoneFileIsATimeZoneChange) {
    std::deque<std::string> zones{"Asia/Tokyo"};
    SystemEvents::Options options;
    // The host zone id stays Tokyo throughout, so the announcement comes from the replaced file
    // alone.
    options.hostZoneId = [&] { return zones.front(); };
    const std::unique_ptr<icu::TimeZone> original(icu::TimeZone::createDefault());
    auto events = makeEvents(options);
    QSignalSpy zoneChanged(events.get(), &SystemEvents::timeZoneChanged);

    // Replaced by a rename, as the system tools do.
    const auto file = zoneFolder.path() / "localtime";
    // The file is written under another name and renamed over the watched path, so the path points
    // to a new file rather than one written in place.
    test::writeFile(zoneFolder.path() / "localtime.new", "TZif2");
    std::filesystem::rename(zoneFolder.path() / "localtime.new", file);
    ASSERT_TRUE(waitUntil([&] { return zoneChanged.count() == 1; }));
    icu::TimeZone::setDefault(*original);
}

TEST(ClockChangeWatcher, AClockJumpIsAnnouncedAndTheTimerArmedAgain) {
    // The real descriptor arms.
    ClockChangeWatcher real;
    // On this host the real descriptor can be created and armed.
    EXPECT_TRUE(real.isWatching());

    // A jump, made through the seam: a readable descriptor whose read reports ECANCELED once.
    int fds[2];
    // The pipe's read end stands in for the descriptor; non-blocking so reading it never waits.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    int arms = 0;
    // The first read reports ECANCELED, which means a clock jump; after that, reads give EAGAIN.
    std::deque<int> reads{ECANCELED, EAGAIN};
    ClockChangeWatcher::Ops ops;
    ops.create = [&] { return fds[0]; };
    ops.arm = [&](int) {
        ++arms;
        return true;
    };
    ops.readError = [&](int fd) {
        char byte;
        // The byte is drained so the descriptor is not readable again.
        [[maybe_unused]] const ssize_t count = ::read(fd, &byte, 1);
        const int error = reads.empty() ? EAGAIN : reads.front();
        if (!reads.empty()) {
            reads.pop_front();
        }
        return error;
    };
    ClockChangeWatcher watcher(ops);
    QSignalSpy changed(&watcher, &ClockChangeWatcher::clockChanged);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    // The initial arm plus one more after the jump.
    EXPECT_EQ(arms, 2);
    // The second byte reads EAGAIN, which is not a jump, so no second announcement follows.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    ASSERT_TRUE(waitUntil([&] { return reads.empty(); }));
    EXPECT_EQ(changed.count(), 1);
    ::close(fds[1]);
}

}  // namespace
}  // namespace outlayer

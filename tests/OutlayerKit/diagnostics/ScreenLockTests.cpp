#include "OutlayerKit/diagnostics/ScreenLock.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <csignal>
#include <sys/wait.h>

#include <atomic>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace outlayer {
namespace {

// A private message bus for one test, so that fake desktop services never meet the real ones.
class PrivateBus {
public:
    PrivateBus() {
        const auto daemon = test::findProgram("dbus-daemon");
        if (daemon.empty()) {
            return;
        }
        const test::CommandResult started =
            test::runProgram({daemon.string(), "--session", "--fork", "--print-address=1", "--print-pid=1"});
        std::istringstream lines(started.out);
        std::getline(lines, address_);
        lines >> pid_;
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

// What one fake service answers. `answering` false: it owns its name but never reads its messages.
struct FakeAnswer {
    bool value = false;
    bool asText = false;  // the property has the wrong type
    bool answering = true;
};

int lockedHintAsBoolean(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                        sd_bus_error*) {
    const int value = static_cast<const FakeAnswer*>(userdata)->value ? 1 : 0;
    return sd_bus_message_append(reply, "b", value);
}

int lockedHintAsText(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "yes");
}

int getActive(sd_bus_message* call, void* userdata, sd_bus_error*) {
    const int value = static_cast<const FakeAnswer*>(userdata)->value ? 1 : 0;
    return sd_bus_reply_method_return(call, "b", value);
}

const sd_bus_vtable sessionVTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LockedHint", "b", lockedHintAsBoolean, 0, 0),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable textSessionVTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LockedHint", "s", lockedHintAsText, 0, 0),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable screenSaverVTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetActive", "", "b", getActive, 0),
    SD_BUS_VTABLE_END,
};

// Serves one object under a well-known name on its own connection, until destroyed.
class FakeService {
public:
    FakeService(const std::string& address, const char* name, const char* path, const char* interface,
                const sd_bus_vtable* vtable, FakeAnswer answer)
        : answer_(answer) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
            sd_bus_start(bus_) < 0 || sd_bus_add_object_vtable(bus_, nullptr, path, interface, vtable, &answer_) < 0 ||
            sd_bus_request_name(bus_, name, 0) < 0) {
            ADD_FAILURE() << "cannot serve " << name;
            return;
        }
        if (answer_.answering) {
            thread_ = std::jthread([this](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    if (sd_bus_process(bus_, nullptr) <= 0) {
                        sd_bus_wait(bus_, 20'000);
                    }
                }
            });
        }
    }
    ~FakeService() {
        thread_ = {};  // stops and joins before the connection goes
        sd_bus_flush_close_unref(bus_);
    }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

private:
    FakeAnswer answer_;
    sd_bus* bus_ = nullptr;
    std::jthread thread_;
};

struct Desktop {
    std::optional<FakeAnswer> logind;
    std::optional<FakeAnswer> freedesktopSaver;
    std::optional<FakeAnswer> gnomeSaver;
};

std::vector<std::unique_ptr<FakeService>> serve(const std::string& address, const Desktop& desktop) {
    std::vector<std::unique_ptr<FakeService>> services;
    if (desktop.logind) {
        services.push_back(std::make_unique<FakeService>(
            address, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
            desktop.logind->asText ? textSessionVTable : sessionVTable, *desktop.logind));
    }
    if (desktop.freedesktopSaver) {
        services.push_back(std::make_unique<FakeService>(address, "org.freedesktop.ScreenSaver",
                                                         "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                                         screenSaverVTable, *desktop.freedesktopSaver));
    }
    if (desktop.gnomeSaver) {
        services.push_back(std::make_unique<FakeService>(address, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                                                         "org.gnome.ScreenSaver", screenSaverVTable, *desktop.gnomeSaver));
    }
    return services;
}

TEST(ScreenLock, LogindHintOrAnActiveScreenSaver) {
    PrivateBus bus;
    if (bus.address().empty()) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps)";
    }
    const FakeAnswer yes{true}, no{false};
    const struct {
        const char* name;
        Desktop desktop;
        bool locked;
    } cases[] = {
        {"nothing on the bus", {}, false},
        {"logind says locked", {yes, std::nullopt, std::nullopt}, true},
        {"logind says unlocked", {no, std::nullopt, std::nullopt}, false},
        {"the screen saver is active", {no, yes, std::nullopt}, true},
        {"the GNOME screen saver is active", {std::nullopt, no, yes}, true},
        {"nobody sees a lock", {no, no, no}, false},
        {"the hint is not a Boolean", {FakeAnswer{true, true}, std::nullopt, std::nullopt}, false},
        {"the hint never comes", {FakeAnswer{true, false, false}, std::nullopt, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto services = serve(bus.address(), c.desktop);
        // One private bus plays the system bus and the session bus.
        EXPECT_EQ(detail::isScreenLocked({bus.address(), bus.address(), std::chrono::milliseconds(300)}), c.locked);
    }
}

TEST(ScreenLock, NoBusMeansNotLocked) {
    const std::string nowhere = "unix:path=/nonexistent/outlayer-test-bus";
    EXPECT_FALSE(detail::isScreenLocked({nowhere, nowhere, std::chrono::milliseconds(300)}));
}

}  // namespace
}  // namespace outlayer

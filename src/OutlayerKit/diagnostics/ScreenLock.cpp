#include "OutlayerKit/diagnostics/ScreenLock.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>

namespace outlayer {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageReleaser>;

Bus openBus(const std::string& address, bool system) {
    sd_bus* bus = nullptr;
    if (address.empty()) {
        return Bus((system ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus)) >= 0 ? bus : nullptr);
    }
    if (sd_bus_new(&bus) < 0) {
        return nullptr;
    }
    Bus owned(bus);
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        return nullptr;
    }
    return owned;
}

// One method call that answers a Boolean, directly or (for a property) inside a variant. Never
// starts a service that is not running; gives up at the deadline. None on any failure.
struct BooleanQuery {
    const char* destination;
    const char* path;
    const char* interface;
    const char* member;
    const char* propertyInterface = nullptr;  // set: read this interface's property `member`
};

bool askBoolean(sd_bus* bus, const BooleanQuery& query, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (bus == nullptr || left.count() <= 0) {
        return false;
    }
    sd_bus_message* raw = nullptr;
    const bool isProperty = query.propertyInterface != nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, query.destination, query.path,
                                       isProperty ? "org.freedesktop.DBus.Properties" : query.interface,
                                       isProperty ? "Get" : query.member) < 0) {
        return false;
    }
    const Message call(raw);
    if (sd_bus_message_set_auto_start(call.get(), 0) < 0 ||
        (isProperty && sd_bus_message_append(call.get(), "ss", query.propertyInterface, query.member) < 0)) {
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* replyRaw = nullptr;
    const int called = sd_bus_call(bus, call.get(), static_cast<std::uint64_t>(left.count()), &error, &replyRaw);
    sd_bus_error_free(&error);
    if (called < 0) {
        return false;
    }
    const Message reply(replyRaw);
    if (isProperty && sd_bus_message_enter_container(reply.get(), 'v', "b") <= 0) {
        return false;  // not there, or not a Boolean
    }
    int value = 0;
    return sd_bus_message_read(reply.get(), "b", &value) > 0 && value != 0;
}

}  // namespace

bool isScreenLocked(const ScreenLockSources& sources) {
    const Clock::time_point deadline = Clock::now() + sources.budget;
    // The session of the caller, or the user's display session when the caller is in none.
    const BooleanQuery lockedHint{"org.freedesktop.login1", "/org/freedesktop/login1/session/auto", nullptr,
                                  "LockedHint", "org.freedesktop.login1.Session"};
    if (askBoolean(openBus(sources.systemBusAddress, true).get(), lockedHint, deadline)) {
        return true;
    }
    // Desktops that do not keep the hint up to date still answer through their screen saver.
    const Bus session = openBus(sources.sessionBusAddress, false);
    for (const BooleanQuery& saver : {
             BooleanQuery{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                          "GetActive"},
             BooleanQuery{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "GetActive"},
         }) {
        if (askBoolean(session.get(), saver, deadline)) {
            return true;
        }
    }
    return false;
}

}  // namespace detail

bool isScreenLocked() { return detail::isScreenLocked({}); }

}  // namespace outlayer

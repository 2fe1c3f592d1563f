// Runs keyring operations for one service name and prints one line per operation, so that tests can
// drive the secrets store inside a D-Bus session of their own:
//   secrets_probe SERVICE OP...
// with OP one of read:ACCOUNT, has:ACCOUNT, write:ACCOUNT:TEXT, delete:ACCOUNT, lock (locks the
// default collection), freeze and thaw (stop and continue the keyring daemon of the test session),
// sessions (how many sessions the daemon holds open), endsessions (closes them all behind the
// store's back) and timeout:MS (the store's timeout for the operations after it).
// Lines: "absent", "present", "value HEX" (the text's bytes), "sessions N", "ok" or "status N".
// Test values only.
#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/storage/KeychainSecretsStore.h"

#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<outlayer::SecretItem> itemNamed(std::string_view account) {
    if (account == "api-key") return outlayer::SecretItem::apiKey;
    if (account == "vault-password") return outlayer::SecretItem::vaultPassword;
    return std::nullopt;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
    return out;
}

// One call on the session bus; the reply (to unref), or null when the call failed.
GVariant* callSessionBus(const char* destination, const char* path, const char* interface, const char* method,
                         GVariant* parameters, const GVariantType* replyType) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_error_free(error);
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters, replyType,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_error_free(error);
    }
    return reply;
}

// Locks the default collection through the service's Lock method, which never needs a prompt.
bool lockDefaultCollection() {
    GVariant* reply = callSessionBus("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                     "org.freedesktop.Secret.Service", "Lock",
                                     g_variant_new_parsed("([objectpath '/org/freedesktop/secrets/aliases/default'],)"),
                                     nullptr);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// Stops or continues the process that owns the Secret Service name: the throwaway daemon of the
// test's own session.
bool signalService(int signal) {
    GVariant* reply = callSessionBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
                                     G_VARIANT_TYPE("(u)"));
    if (reply == nullptr) {
        return false;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid > 1 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

// The paths of the sessions the daemon holds open, from its object tree.
std::vector<std::string> openSessions() {
    std::vector<std::string> paths;
    GVariant* reply = callSessionBus("org.freedesktop.secrets", "/org/freedesktop/secrets/session",
                                     "org.freedesktop.DBus.Introspectable", "Introspect", nullptr,
                                     G_VARIANT_TYPE("(s)"));
    if (reply == nullptr) {
        return paths;
    }
    const gchar* xml = nullptr;
    g_variant_get(reply, "(&s)", &xml);
    const std::string text(xml);
    g_variant_unref(reply);
    const std::string marker = "<node name=\"";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        paths.push_back("/org/freedesktop/secrets/session/" + text.substr(start, text.find('"', start) - start));
    }
    return paths;
}

bool closeSessions() {
    for (const std::string& path : openSessions()) {
        GVariant* reply = callSessionBus("org.freedesktop.secrets", path.c_str(), "org.freedesktop.Secret.Session",
                                         "Close", nullptr, nullptr);
        if (reply == nullptr) {
            return false;
        }
        g_variant_unref(reply);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: secrets_probe SERVICE OP...\n");
        return 2;
    }
    std::optional<outlayer::KeychainSecretsStore> store(std::in_place, argv[1]);
    for (int i = 2; i < argc; ++i) {
        const std::string op = argv[i];
        const std::size_t colon = op.find(':');
        const std::string verb = op.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : op.substr(colon + 1);
        const std::size_t valueColon = rest.find(':');
        const auto item = itemNamed(rest.substr(0, valueColon));
        try {
            if (verb == "timeout") {
                store.emplace(argv[1], std::chrono::milliseconds(std::stoi(rest)));
                std::puts("ok");
            } else if (verb == "lock") {
                std::puts(lockDefaultCollection() ? "ok" : "lock failed");
            } else if (verb == "freeze" || verb == "thaw") {
                std::puts(signalService(verb == "freeze" ? SIGSTOP : SIGCONT) ? "ok" : "signal failed");
            } else if (verb == "sessions") {
                std::printf("sessions %zu\n", openSessions().size());
            } else if (verb == "endsessions") {
                std::puts(closeSessions() ? "ok" : "close failed");
            } else if (verb == "has" && item) {
                std::puts(store->contains(*item) ? "present" : "absent");
            } else if (verb == "read" && item) {
                const auto value = store->read(*item);
                std::printf("%s\n", value ? ("value " + hex(*value)).c_str() : "absent");
            } else if (verb == "write" && item && valueColon != std::string::npos) {
                store->write(*item, rest.substr(valueColon + 1));
                std::puts("ok");
            } else if (verb == "delete" && item) {
                store->remove(*item);
                std::puts("ok");
            } else {
                std::fprintf(stderr, "unknown operation %s\n", op.c_str());
                return 2;
            }
        } catch (const outlayer::KeychainError& error) {
            std::printf("status %d\n", error.status());
        }
        std::fflush(stdout);
    }
    return 0;
}

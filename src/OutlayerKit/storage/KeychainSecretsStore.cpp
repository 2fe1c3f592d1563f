#include "OutlayerKit/storage/KeychainSecretsStore.h"

#include "OutlayerKit/storage/KeychainError.h"
#include "OutlayerKit/text/UnicodeText.h"

// The D-Bus path functions are the only way to use the service without libsecret raising prompts.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace outlayer {

namespace {

constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
constexpr const char* kSchemaName = "ol.outlayer.Secret";
constexpr const char* kNoPrompt = "/";

// Owns a GLib object or value and frees it with its own function.
template <auto free>
struct Freer {
    template <typename T>
    void operator()(T* pointer) const {
        free(pointer);
    }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, Freer<g_object_unref>>;
using ErrorPtr = std::unique_ptr<GError, Freer<g_error_free>>;
using VariantPtr = std::unique_ptr<GVariant, Freer<g_variant_unref>>;
using StrvPtr = std::unique_ptr<gchar*, Freer<g_strfreev>>;
using ValuePtr = std::unique_ptr<SecretValue, Freer<secret_value_unref>>;
using HashTablePtr = std::unique_ptr<GHashTable, Freer<g_hash_table_unref>>;

// G_VARIANT_TYPE without its C cast.
const GVariantType* variantType(const char* text) { return reinterpret_cast<const GVariantType*>(text); }

bool isRemoteError(const GError* error, const char* name) {
    gchar* remote = g_dbus_error_get_remote_error(error);
    const bool matches = remote != nullptr && std::strcmp(remote, name) == 0;
    g_free(remote);
    return matches;
}

bool isLocked(const GError* error) {
    return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
           isRemoteError(error, "org.freedesktop.Secret.Error.IsLocked");
}

bool isNoSuchObject(const GError* error) {
    return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
           isRemoteError(error, "org.freedesktop.Secret.Error.NoSuchObject") ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

// A failure that may mean the shared proxy is no longer usable: the bus connection closed, the
// service left the bus (a restarted keyring comes back under a new owner), or it forgot our session
// (libsecret hands that on as an unmapped D-Bus error, its name stripped, so every unmapped one
// counts: a fresh proxy costs one more attempt within the same deadline).
bool isBroken(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           isRemoteError(error, "org.freedesktop.Secret.Error.NoSession");
}

// Thrown inside an operation when the shared proxy looks broken; the operation opens a fresh one
// and tries once more.
struct ServiceBroken {};

// The status of a failed call. The error's text is never passed on: it may quote the service.
[[noreturn]] void fail(const GError* error) {
    if (isBroken(error)) {
        throw ServiceBroken{};
    }
    throw KeychainError(isLocked(error) ? KeychainError::interactionNotAllowed : KeychainError::secretServiceFailure);
}

// Cancels every call of one operation once its time is up, whichever call it is in.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        GCancellable* cancellable = cancellable_.get();
        watcher_ = std::jthread([this, limit, cancellable](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_for(lock, stop, limit, [] { return false; })) {
                if (!stop.stop_requested()) {
                    g_cancellable_cancel(cancellable);
                }
            }
        });
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        watcher_.request_stop();
        watcher_.join();
    }

    GCancellable* cancellable() const noexcept { return cancellable_.get(); }

private:
    ObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread watcher_;
};

// The process's one proxy of the Secret Service with its encrypted session: opened on first use,
// shared by every operation on any thread, and opened again after a failure that broke it. Opening
// costs a round of D-Bus calls and a key exchange; an operation on an open proxy does not.
class SharedService {
public:
    static SharedService& instance() {
        static SharedService shared;
        return shared;
    }

    // The open proxy, or a fresh one opened within the operation's deadline.
    ObjectPtr<SecretService> acquire(GCancellable* cancellable, gint timeoutMs) {
        std::lock_guard lock(mutex_);
        if (!service_) {
            GError* error = nullptr;
            ObjectPtr<SecretService> fresh(
                secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, &error));
            if (!fresh) {
                ErrorPtr owned(error);
                throw KeychainError(isLocked(error) ? KeychainError::interactionNotAllowed
                                                    : KeychainError::secretServiceFailure);
            }
            g_dbus_proxy_set_default_timeout(reinterpret_cast<GDBusProxy*>(fresh.get()), timeoutMs);
            if (!secret_service_ensure_session_sync(fresh.get(), cancellable, &error)) {
                ErrorPtr owned(error);
                throw KeychainError(isLocked(error) ? KeychainError::interactionNotAllowed
                                                    : KeychainError::secretServiceFailure);
            }
            service_ = std::move(fresh);
            ++opened_;
        }
        return ObjectPtr<SecretService>(static_cast<SecretService*>(g_object_ref(service_.get())));
    }

    // Drops the proxy, unless another operation has already put a fresh one in its place.
    void discard(SecretService* broken) {
        std::lock_guard lock(mutex_);
        if (service_.get() == broken) {
            service_.reset();
        }
    }

    std::uint64_t opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    std::mutex mutex_;
    ObjectPtr<SecretService> service_;
    std::uint64_t opened_ = 0;
};

// One operation's use of the shared proxy.
class Connection {
public:
    Connection(const Deadline& deadline, gint timeoutMs)
        : deadline_(deadline), timeoutMs_(timeoutMs),
          service_(SharedService::instance().acquire(deadline.cancellable(), timeoutMs)) {}

    SecretService* service() const noexcept { return service_.get(); }
    GCancellable* cancellable() const noexcept { return deadline_.cancellable(); }

    struct Matches {
        std::vector<std::string> unlocked;
        std::vector<std::string> locked;
    };

    Matches search(GHashTable* attributes) const {
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        GError* error = nullptr;
        if (!secret_service_search_for_dbus_paths_sync(service(), nullptr, attributes, cancellable(), &unlocked,
                                                       &locked, &error)) {
            ErrorPtr owned(error);
            fail(error);
        }
        StrvPtr ownedUnlocked(unlocked), ownedLocked(locked);
        Matches matches;
        for (gchar** path = unlocked; path != nullptr && *path != nullptr; ++path) {
            matches.unlocked.emplace_back(*path);
        }
        for (gchar** path = locked; path != nullptr && *path != nullptr; ++path) {
            matches.locked.emplace_back(*path);
        }
        return matches;
    }

    // Calls a method of an object of the service; a failure is handed to `onError` first, and thrown
    // when it returns false.
    template <typename OnError>
    VariantPtr call(const std::string& path, const char* interface, const char* method, GVariant* parameters,
                    const char* replyType, OnError onError) const {
        GError* error = nullptr;
        // GDBus checks the reply against the type and fails the call when it differs.
        GVariant* reply = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy()), g_dbus_proxy_get_name(proxy()),
                                                      path.c_str(), interface, method, parameters,
                                                      variantType(replyType), G_DBUS_CALL_FLAGS_NONE, timeoutMs_,
                                                      cancellable(), &error);
        if (reply == nullptr) {
            ErrorPtr owned(error);
            if (!onError(error)) {
                fail(error);
            }
        }
        return VariantPtr(reply);
    }

    // An operation that answers with a prompt would need the user; we never show one.
    void refusePrompt(const char* prompt) const {
        if (std::strcmp(prompt, kNoPrompt) == 0) {
            return;
        }
        call(prompt, kPromptInterface, "Dismiss", nullptr, "()", [](const GError*) { return true; });
        throw KeychainError(KeychainError::interactionNotAllowed);
    }

    VariantPtr encode(std::string_view value) const {
        ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        GVariant* encoded = secret_service_encode_dbus_secret(service(), secret.get());
        if (encoded == nullptr) {
            throw KeychainError(KeychainError::secretServiceFailure);
        }
        return VariantPtr(g_variant_ref_sink(encoded));
    }

private:
    GDBusProxy* proxy() const noexcept { return reinterpret_cast<GDBusProxy*>(service_.get()); }

    const Deadline& deadline_;
    const gint timeoutMs_;
    ObjectPtr<SecretService> service_;
};

// Runs `operation` on the shared proxy within `timeout`; when the proxy turns out broken, once more
// on a fresh one.
template <typename Operation>
auto withService(std::chrono::milliseconds timeout, Operation operation) {
    const Deadline deadline(timeout);
    const auto timeoutMs = static_cast<gint>(timeout.count());
    for (int attempt = 0;; ++attempt) {
        const Connection connection(deadline, timeoutMs);
        try {
            return operation(connection);
        } catch (const ServiceBroken&) {
            SharedService::instance().discard(connection.service());
            if (attempt > 0 || g_cancellable_is_cancelled(deadline.cancellable())) {
                throw KeychainError(KeychainError::secretServiceFailure);
            }
        }
    }
}

HashTablePtr searchAttributes(const std::string& service, SecretItem item) {
    HashTablePtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    const std::string account(item.accountName());
    g_hash_table_insert(attributes.get(), g_strdup("xdg:schema"), g_strdup(kSchemaName));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account.c_str()));
    return attributes;
}

const char* itemLabel(SecretItem item) {
    return item == SecretItem::apiKey ? "Outlayer API key" : "Outlayer vault password";
}

}  // namespace

KeychainSecretsStore::KeychainSecretsStore(std::string service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

namespace {

// The path of the item to read; nothing when it is not stored. Only locked matches would need the
// user to unlock them.
std::optional<std::string> unlockedItem(const Connection& connection, const std::string& service, SecretItem item) {
    Connection::Matches matches = connection.search(searchAttributes(service, item).get());
    if (matches.unlocked.empty()) {
        if (!matches.locked.empty()) {
            throw KeychainError(KeychainError::interactionNotAllowed);
        }
        return std::nullopt;
    }
    return std::move(matches.unlocked.front());
}

void writeOn(const Connection& connection, const std::string& service, SecretItem item, std::string_view value) {
    const HashTablePtr attributes = searchAttributes(service, item);
    const Connection::Matches matches = connection.search(attributes.get());
    if (!matches.locked.empty()) {
        throw KeychainError(KeychainError::interactionNotAllowed);
    }
    const VariantPtr secret = connection.encode(value);

    // An item that exists keeps its place and label; only its secret changes.
    if (!matches.unlocked.empty()) {
        for (const std::string& path : matches.unlocked) {
            connection.call(path, kItemInterface, "SetSecret", g_variant_new("(@(oayays))", secret.get()), "()",
                            [](const GError*) { return false; });
        }
        return;
    }

    GVariantBuilder attributeBuilder;
    g_variant_builder_init(&attributeBuilder, variantType("a{ss}"));
    GHashTableIter iterator;
    gpointer key = nullptr;
    gpointer text = nullptr;
    g_hash_table_iter_init(&iterator, attributes.get());
    while (g_hash_table_iter_next(&iterator, &key, &text)) {
        g_variant_builder_add(&attributeBuilder, "{ss}", key, text);
    }
    GVariantBuilder properties;
    g_variant_builder_init(&properties, variantType("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string(itemLabel(item)));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                          g_variant_builder_end(&attributeBuilder));
    bool noCollection = false;
    const VariantPtr reply = connection.call(
        kDefaultCollection, kCollectionInterface, "CreateItem",
        g_variant_new("(a{sv}@(oayays)b)", &properties, secret.get(), TRUE), "(oo)", [&](const GError* error) {
            // Without a default collection one would have to be made, and that asks the user.
            noCollection = isNoSuchObject(error);
            return noCollection;
        });
    if (noCollection) {
        throw KeychainError(KeychainError::interactionNotAllowed);
    }
    const gchar* itemPath = nullptr;
    const gchar* prompt = nullptr;
    g_variant_get(reply.get(), "(&o&o)", &itemPath, &prompt);
    connection.refusePrompt(prompt);
}

void removeOn(const Connection& connection, const std::string& service, SecretItem item) {
    const Connection::Matches matches = connection.search(searchAttributes(service, item).get());
    if (!matches.locked.empty()) {
        throw KeychainError(KeychainError::interactionNotAllowed);
    }
    for (const std::string& path : matches.unlocked) {
        // An item deleted by someone else meanwhile is gone all the same.
        const VariantPtr reply =
            connection.call(path, kItemInterface, "Delete", nullptr, "(o)", [](const GError* error) {
                return isNoSuchObject(error);
            });
        if (reply) {
            const gchar* prompt = nullptr;
            g_variant_get(reply.get(), "(&o)", &prompt);
            connection.refusePrompt(prompt);
        }
    }
}

}  // namespace

bool KeychainSecretsStore::contains(SecretItem item) {
    // The search answers with paths only; no secret crosses the bus.
    return withService(timeout_, [&](const Connection& connection) {
        return unlockedItem(connection, service_, item).has_value();
    });
}

std::optional<SecretBytes> KeychainSecretsStore::readBytes(SecretItem item) {
    return withService(timeout_, [&](const Connection& connection) -> std::optional<SecretBytes> {
        const std::optional<std::string> path = unlockedItem(connection, service_, item);
        if (!path) {
            return std::nullopt;
        }
        GError* error = nullptr;
        ValuePtr value(secret_service_get_secret_for_dbus_path_sync(connection.service(), path->c_str(),
                                                                    connection.cancellable(), &error));
        if (error != nullptr) {
            ErrorPtr owned(error);
            fail(error);
        }
        if (!value) {
            throw KeychainError(KeychainError::decode);
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        if (bytes == nullptr) {
            return SecretBytes{};
        }
        SecretBytes secret(reinterpret_cast<const std::uint8_t*>(bytes),
                           reinterpret_cast<const std::uint8_t*>(bytes) + length);
        if (!UnicodeText::isValidUTF8(asText(secret))) {
            throw KeychainError(KeychainError::decode);
        }
        return secret;
    });
}

std::optional<std::string> KeychainSecretsStore::read(SecretItem item) {
    std::optional<SecretBytes> secret = readBytes(item);
    if (!secret) {
        return std::nullopt;
    }
    return std::string(asText(*secret));
}


void KeychainSecretsStore::write(SecretItem item, std::string_view value) {
    withService(timeout_, [&](const Connection& connection) { writeOn(connection, service_, item, value); });
}

void KeychainSecretsStore::remove(SecretItem item) {
    withService(timeout_, [&](const Connection& connection) { removeOn(connection, service_, item); });
}

}  // namespace outlayer

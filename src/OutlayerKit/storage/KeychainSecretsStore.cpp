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

// The status of a failed call. The error's text is never passed on: it may quote the service.
[[noreturn]] void fail(const GError* error) {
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

// One connection to the Secret Service with an encrypted session for moving secrets, for the span
// of one operation.
class Connection {
public:
    explicit Connection(std::chrono::milliseconds timeout)
        : deadline_(timeout), timeoutMs_(static_cast<gint>(timeout.count())) {
        GError* error = nullptr;
        service_.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable(), &error));
        if (!service_) {
            ErrorPtr owned(error);
            fail(error);
        }
        g_dbus_proxy_set_default_timeout(proxy(), timeoutMs_);
        if (!secret_service_ensure_session_sync(service_.get(), cancellable(), &error)) {
            ErrorPtr owned(error);
            fail(error);
        }
    }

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

    VariantPtr encode(const std::string& value) const {
        ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        GVariant* encoded = secret_service_encode_dbus_secret(service(), secret.get());
        if (encoded == nullptr) {
            throw KeychainError(KeychainError::secretServiceFailure);
        }
        return VariantPtr(g_variant_ref_sink(encoded));
    }

private:
    GDBusProxy* proxy() const noexcept { return reinterpret_cast<GDBusProxy*>(service_.get()); }

    Deadline deadline_;
    const gint timeoutMs_;
    ObjectPtr<SecretService> service_;
};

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

std::optional<std::string> KeychainSecretsStore::read(SecretItem item) {
    const Connection connection(timeout_);
    const Connection::Matches matches = connection.search(searchAttributes(service_, item).get());
    if (matches.unlocked.empty()) {
        if (!matches.locked.empty()) {
            throw KeychainError(KeychainError::interactionNotAllowed);
        }
        return std::nullopt;
    }
    GError* error = nullptr;
    ValuePtr value(secret_service_get_secret_for_dbus_path_sync(connection.service(), matches.unlocked.front().c_str(),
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
    std::string text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    if (!UnicodeText::isValidUTF8(text)) {
        throw KeychainError(KeychainError::decode);
    }
    return text;
}

void KeychainSecretsStore::write(SecretItem item, const std::string& value) {
    const Connection connection(timeout_);
    const HashTablePtr attributes = searchAttributes(service_, item);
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

void KeychainSecretsStore::remove(SecretItem item) {
    const Connection connection(timeout_);
    const Connection::Matches matches = connection.search(searchAttributes(service_, item).get());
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

}  // namespace outlayer

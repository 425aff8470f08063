#include "model/LibsecretStore.h"

// libsecret's headers use `signals` as a field name, which Qt's keyword macro would break.
#undef signals
#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace marlox::zidodev {
namespace {

const SecretSchema* itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.marlox.zidodev.GenericPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// Our own cancellation is the time limit running out.
std::int32_t statusOf(const GError* error) {
    if (!error) return KeyringStatus::success;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return KeyringStatus::timedOut;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) return KeyringStatus::locked;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return KeyringStatus::itemNotFound;
        return KeyringStatus::failure;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_DISCONNECTED: return KeyringStatus::notAvailable;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT: return KeyringStatus::timedOut;
        default: return KeyringStatus::failure;
        }
    }
    return KeyringStatus::failure;
}

// The session bus first: without one, libsecret's own error would not say that the keyring is
// missing. Answers success or the status to give up with.
std::int32_t sessionBusStatus(GCancellable* cancellable) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (bus) {
        g_object_unref(bus);
        return KeyringStatus::success;
    }
    const ErrorPtr owned(error);
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? KeyringStatus::timedOut
                                                                    : KeyringStatus::notAvailable;
}

GHashTable* attributesOf(const SecretItemKey& key) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(key.service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(key.account.c_str()));
    return attributes;
}

// Runs `work` on a worker thread and waits at most `limit` for it. At the limit the work is
// cancelled; a cancelled call normally ends at once and is waited for a little longer, but a
// call that ignores cancellation is left behind (it owns everything it uses) rather than
// blocking the caller.
template <typename Result>
Result runTimeLimited(std::chrono::milliseconds limit, Result timedOut, std::function<Result(GCancellable*)> work) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
        GCancellable* cancellable = g_cancellable_new();
        ~Shared() { g_object_unref(cancellable); }
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        Result result = work(shared->cancellable);
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    const auto finished = [&] { return shared->result.has_value(); };
    if (!shared->done.wait_for(lock, limit, finished)) {
        g_cancellable_cancel(shared->cancellable);
        if (!shared->done.wait_for(lock, std::chrono::seconds(1), finished)) return timedOut;
    }
    return std::move(*shared->result);
}

std::int32_t setEverySecret(GList* items, const std::string& value, GCancellable* cancellable) {
    for (GList* entry = items; entry; entry = entry->next) {
        SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        GError* error = nullptr;
        secret_item_set_secret_sync(SECRET_ITEM(entry->data), secret, cancellable, &error);
        secret_value_unref(secret);
        if (error) {
            const ErrorPtr owned(error);
            return statusOf(error);
        }
    }
    return KeyringStatus::success;
}

}  // namespace

std::int32_t LibsecretStore::update(const SecretItemKey& key, std::string_view value) {
    return runTimeLimited<std::int32_t>(
        timeLimit_, KeyringStatus::timedOut, [key, value = std::string(value)](GCancellable* cancellable) {
            if (const auto bus = sessionBusStatus(cancellable); bus != KeyringStatus::success) return bus;
            GError* error = nullptr;
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
            if (!service) {
                const ErrorPtr owned(error);
                return statusOf(error);
            }
            GHashTable* attributes = attributesOf(key);
            // Every match gets the value, so duplicates left by other tools agree with it.
            GList* items = secret_service_search_sync(
                service, itemSchema(), attributes,
                static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), cancellable, &error);
            g_hash_table_unref(attributes);
            std::int32_t status = KeyringStatus::itemNotFound;
            if (error) {
                const ErrorPtr owned(error);
                status = statusOf(error);
            } else if (items) {
                status = setEverySecret(items, value, cancellable);
            }
            g_list_free_full(items, g_object_unref);
            g_object_unref(service);
            return status;
        });
}

std::int32_t LibsecretStore::add(const SecretItemKey& key, std::string_view value) {
    return runTimeLimited<std::int32_t>(
        timeLimit_, KeyringStatus::timedOut, [key, value = std::string(value)](GCancellable* cancellable) {
            if (const auto bus = sessionBusStatus(cancellable); bus != KeyringStatus::success) return bus;
            const std::string label = key.account + " (" + key.service + ")";
            GError* error = nullptr;
            GHashTable* attributes = attributesOf(key);
            SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
            secret_password_storev_binary_sync(itemSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                               secret, cancellable, &error);
            secret_value_unref(secret);
            g_hash_table_unref(attributes);
            const ErrorPtr owned(error);
            return statusOf(error);
        });
}

SecretStore::Read LibsecretStore::copy(const SecretItemKey& key) {
    return runTimeLimited<Read>(timeLimit_, Read{KeyringStatus::timedOut, {}}, [key](GCancellable* cancellable) {
        if (const auto bus = sessionBusStatus(cancellable); bus != KeyringStatus::success) return Read{bus, {}};
        GError* error = nullptr;
        GHashTable* attributes = attributesOf(key);
        SecretValue* secret = secret_password_lookupv_binary_sync(itemSchema(), attributes, cancellable, &error);
        g_hash_table_unref(attributes);
        if (error) {
            const ErrorPtr owned(error);
            return Read{statusOf(error), {}};
        }
        if (!secret) return Read{KeyringStatus::itemNotFound, {}};
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret, &length);
        Read read{KeyringStatus::success, std::string(bytes, length)};
        secret_value_unref(secret);
        return read;
    });
}

std::int32_t LibsecretStore::remove(const SecretItemKey& key) {
    return runTimeLimited<std::int32_t>(timeLimit_, KeyringStatus::timedOut, [key](GCancellable* cancellable) {
        if (const auto bus = sessionBusStatus(cancellable); bus != KeyringStatus::success) return bus;
        GError* error = nullptr;
        GHashTable* attributes = attributesOf(key);
        const gboolean removed = secret_password_clearv_sync(itemSchema(), attributes, cancellable, &error);
        g_hash_table_unref(attributes);
        const ErrorPtr owned(error);
        if (error) return statusOf(error);
        return removed ? KeyringStatus::success : KeyringStatus::itemNotFound;
    });
}

}  // namespace marlox::zidodev

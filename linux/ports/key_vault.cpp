#include "core/ports/key_vault.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace korvan {
namespace {

// The Secret Service's well-known name; whoever owns it (gnome-keyring,
// KeePassXC, KWallet's bridge) keeps the keys.
constexpr const char* kSecretsName = "org.freedesktop.secrets";

// How long the bus may take to say whether a Secret Service is there: the
// answer decides what a menu item does, so a stuck bus must not stop the
// window.
constexpr int kBusQueryMillis = 1500;

// How long one store, fetch or forget may take. Long enough for the user to
// answer the keyring's own unlock prompt, short enough that a Secret
// Service that never answers gives the window back.
constexpr auto kCallLimit = std::chrono::seconds(60);

// Our schema: one item per remembered file, found by the file id alone.
// The schema name is stored with the item (xdg:schema) and matched, so the
// items of other programs that happen to use a "file-id" attribute are
// never taken for ours.
const SecretSchema* schema() {
    static const SecretSchema ours = [] {
        SecretSchema s{};
        s.name = "org.korvan3389.RememberedKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"file-id", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &ours;
}

// A file id is the envelope's salt in hex. Anything else is a caller's
// mistake and is refused rather than filed.
bool validId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Whether this process has a session bus to ask without starting one. GIO
// would otherwise "autolaunch" a private bus through X11 (dbus-launch),
// which is slow, outlives the program and holds no keyring anyway.
bool hasSessionBus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return false;
    struct stat st;
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Calls a method of the bus itself; the reply's first value, or nullptr.
GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* args, const char* replyType) {
    return g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kBusQueryMillis, nullptr, nullptr);
}

// Cancels a libsecret call that runs longer than kCallLimit. The sync calls
// spin their own main loop, so only another thread can stop them.
class Deadline {
public:
    Deadline() : cancellable(g_cancellable_new()), watcher([this] { watch(); }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        wake.notify_one();
        watcher.join();
        g_object_unref(cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* token() { return cancellable; }

private:
    void watch() {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, kCallLimit, [this] { return finished; }))
            g_cancellable_cancel(cancellable);
    }

    GCancellable* cancellable;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread watcher;
};

Error failure(const char* what, GError* error) {
    std::string detail = std::string(what) + ": " + (error ? error->message : "no reason given");
    if (error) g_error_free(error);
    return makeError(ErrorCode::Failed, detail);
}

class SecretServiceVault final : public KeyVault {
public:
    Result<void> available() override {
        if (!hasSessionBus()) return makeError(ErrorCode::Unsupported, "no D-Bus session bus");
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            std::string why = error ? error->message : "no reason given";
            if (error) g_error_free(error);
            return makeError(ErrorCode::Unsupported, "the session bus does not answer: " + why);
        }
        bool found = false;
        if (GVariant* owned =
                askBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretsName), "(b)")) {
            gboolean has = FALSE;
            g_variant_get(owned, "(b)", &has);
            g_variant_unref(owned);
            found = has;
        }
        // A Secret Service that the bus starts on first use counts too.
        if (!found)
            if (GVariant* names = askBus(bus, "ListActivatableNames", nullptr, "(as)")) {
                GVariantIter* iter = nullptr;
                const char* name = nullptr;
                g_variant_get(names, "(as)", &iter);
                while (!found && g_variant_iter_next(iter, "&s", &name))
                    found = std::strcmp(name, kSecretsName) == 0;
                g_variant_iter_free(iter);
                g_variant_unref(names);
            }
        g_object_unref(bus);
        if (!found)
            return makeError(ErrorCode::Unsupported, "no Secret Service on the session bus");
        return {};
    }

    Result<void> store(std::string_view fileId,
                       std::span<const unsigned char, kKeySize> key) override {
        if (auto ok = available(); !ok) return ok;
        if (!validId(fileId)) return makeError(ErrorCode::Invalid, "not a file id");
        std::string id(fileId);
        std::string label = "Korvan3389 Remote.db key " + id.substr(0, 8);
        // libsecret copies the bytes into its own secure memory and wipes
        // them when the value is released.
        SecretValue* value =
            secret_value_new(reinterpret_cast<const gchar*>(key.data()),
                             static_cast<gssize>(key.size()), "application/octet-stream");
        GError* error = nullptr;
        gboolean stored;
        {
            Deadline deadline;
            stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                       label.c_str(), value, deadline.token(),
                                                       &error, "file-id", id.c_str(), nullptr);
        }
        secret_value_unref(value);
        if (!stored) return failure("the Secret Service did not keep the key", error);
        return {};
    }

    bool fetch(std::string_view fileId, std::span<unsigned char, kKeySize> into) override {
        if (!validId(fileId) || !available()) return false;
        std::string id(fileId);
        GError* error = nullptr;
        SecretValue* value;
        {
            Deadline deadline;
            value = secret_password_lookup_binary_sync(schema(), deadline.token(), &error,
                                                       "file-id", id.c_str(), nullptr);
        }
        if (error) g_error_free(error);
        if (!value) return false;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        bool fits = bytes && length == kKeySize;
        if (fits) std::memcpy(into.data(), bytes, kKeySize);
        secret_value_unref(value);
        return fits;
    }

    Result<void> forget(std::string_view fileId) override {
        if (!validId(fileId)) return {};
        if (auto ok = available(); !ok) return ok;
        std::string id(fileId);
        GError* error = nullptr;
        {
            Deadline deadline;
            // False with no error means there was nothing to clear.
            secret_password_clear_sync(schema(), deadline.token(), &error, "file-id", id.c_str(),
                                       nullptr);
        }
        if (error) return failure("the Secret Service did not drop the key", error);
        return {};
    }
};

}  // namespace

std::unique_ptr<KeyVault> makeSystemKeyVault() { return std::make_unique<SecretServiceVault>(); }

}  // namespace korvan

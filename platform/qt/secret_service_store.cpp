#include "platform/qt/secret_service_store.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

namespace platform {

namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";

// Items of the application: a generic password found by service and account.
const SecretSchema kSchema = {
    "com.vexmira.vxm.GenericPassword",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// A cancellable that fires once bound has passed, unless the call it guards
// ended first.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds bound) : cancel_(g_cancellable_new()) {
    watch_ = std::thread([this, bound] {
      std::unique_lock lock(mu_);
      if (!cv_.wait_for(lock, bound, [&] { return done_; })) {
        fired_ = true;
        g_cancellable_cancel(cancel_);
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_one();
    watch_.join();
    g_object_unref(cancel_);
  }
  GCancellable* cancellable() const { return cancel_; }
  bool fired() {
    std::lock_guard lock(mu_);
    return fired_;
  }

 private:
  GCancellable* cancel_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false, fired_ = false;
  std::thread watch_;
};

std::string bound_text(std::chrono::milliseconds bound) {
  const auto ms = bound.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The text of a failed call; takes err.
std::string failure(GError*& err, Deadline& deadline, std::chrono::milliseconds bound, std::string_view what) {
  std::string text;
  if (deadline.fired())
    text = "The keyring did not answer within " + bound_text(bound) + " while " + std::string(what) +
           "; it may be locked or waiting for its password.";
  else
    text = "The keyring refused " + std::string(what) + ": " + (err && err->message ? err->message : "unknown error");
  g_clear_error(&err);
  return text;
}

class Attributes {
 public:
  Attributes(const std::string& service, const std::string& account)
      : table_(secret_attributes_build(&kSchema, "service", service.c_str(), "account", account.c_str(), nullptr)) {}
  ~Attributes() {
    if (table_) g_hash_table_unref(table_);
  }
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

void free_items(GList* items) { g_list_free_full(items, g_object_unref); }

bool valid_name(std::string_view s) {
  return s.find('\0') == std::string_view::npos && g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

class SecretServiceStore final : public KeyStore {
 public:
  explicit SecretServiceStore(std::chrono::milliseconds bound) : bound_(bound) {}
  ~SecretServiceStore() override {
    if (service_) g_object_unref(service_);
  }

  std::string_view backend() const override { return "Secret Service"; }
  bool persistent() const override { return true; }
  std::string notice() const override { return "Keys are kept in the desktop keyring."; }

  KeyStoreResult get(std::string_view service, std::string_view account) override {
    KeyStoreResult r;
    GList* items = nullptr;
    if (!find(service, account, SECRET_SEARCH_LOAD_SECRETS, "reading the key", &items, r)) return r;
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item)) {
      r.error = "The keyring that holds this key is locked.";
    } else if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      r.status = KeyStoreStatus::ok;
      r.secret.assign(bytes, length);
      secret_value_unref(value);
    } else {
      r.error = "The keyring did not hand out the key; it may be locked.";
    }
    free_items(items);
    return r;
  }

  KeyStoreResult set(std::string_view service, std::string_view account, std::string_view label,
                     std::string_view secret) override {
    KeyStoreResult r;
    if (!check(service, account, label, r) || !connect(r)) return r;
    // Text secrets are marked as text so that other keyring tools show them.
    const bool text = g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr) &&
                      secret.find('\0') == std::string_view::npos;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          text ? "text/plain" : "application/octet-stream");
    const Attributes attrs{std::string(service), std::string(account)};
    Deadline deadline(bound_);
    GError* err = nullptr;
    const std::string label_text(label);
    const gboolean stored = secret_service_store_sync(service_, &kSchema, attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                      label_text.c_str(), value, deadline.cancellable(), &err);
    secret_value_unref(value);
    if (!stored) {
      r.error = failure(err, deadline, bound_, "storing the key");
      return r;
    }
    r.status = KeyStoreStatus::ok;
    return r;
  }

  KeyStoreResult remove(std::string_view service, std::string_view account) override {
    KeyStoreResult r;
    GList* items = nullptr;
    if (!find(service, account, SECRET_SEARCH_NONE, "removing the key", &items, r)) return r;
    r.status = KeyStoreStatus::ok;
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      // A locked item cannot be deleted, and the service would say nothing.
      if (secret_item_get_locked(item)) {
        r = {KeyStoreStatus::error, {}, "The keyring that holds this key is locked."};
        break;
      }
      Deadline deadline(bound_);
      GError* err = nullptr;
      if (!secret_item_delete_sync(item, deadline.cancellable(), &err)) {
        r = {KeyStoreStatus::error, {}, failure(err, deadline, bound_, "removing the key")};
        break;
      }
    }
    free_items(items);
    return r;
  }

 private:
  bool check(std::string_view service, std::string_view account, std::string_view label, KeyStoreResult& r) {
    if (valid_name(service) && valid_name(account) && valid_name(label)) return true;
    r.error = "Key names and labels must be UTF-8 text without NUL characters.";
    return false;
  }

  bool connect(KeyStoreResult& r) {
    if (service_) return true;
    Deadline deadline(bound_);
    GError* err = nullptr;
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &err);
    if (service_) return true;
    r.error = failure(err, deadline, bound_, "the connection");
    return false;
  }

  // The items of service and account (at least one). False with r set to the
  // answer when there are none or the names or the search fail.
  bool find(std::string_view service, std::string_view account, SecretSearchFlags load, std::string_view what,
            GList** items, KeyStoreResult& r) {
    if (!check(service, account, "", r) || !search(service, account, load, what, items, r)) return false;
    if (*items) return true;
    r = {KeyStoreStatus::not_found, {}, {}};
    return false;
  }

  // Every item of service and account, unlocking (within the bound) those
  // that are locked. False, with r's error set, on failure.
  bool search(std::string_view service, std::string_view account, SecretSearchFlags load, std::string_view what,
              GList** out, KeyStoreResult& r) {
    if (!connect(r)) return false;
    const Attributes attrs{std::string(service), std::string(account)};
    Deadline deadline(bound_);
    GError* err = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | load);
    GList* items = secret_service_search_sync(service_, &kSchema, attrs.get(), flags, deadline.cancellable(), &err);
    if (err) {
      free_items(items);
      r.error = failure(err, deadline, bound_, what);
      return false;
    }
    *out = items;
    return true;
  }

  std::chrono::milliseconds bound_;
  SecretService* service_ = nullptr;
};

bool call_bool(GDBusConnection* bus, const char* method, GVariant* args, const char* type, int timeout_ms,
               GVariant** out) {
  GError* err = nullptr;
  *out = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     method, args, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms,
                                     nullptr, &err);
  g_clear_error(&err);
  return *out != nullptr;
}

}  // namespace

bool secret_service_available(std::chrono::milliseconds bound, std::string& reason) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    reason = "there is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
    return false;
  }
  if (std::string_view(address).find("autolaunch:") != std::string_view::npos) {
    reason = "the session bus address asks for a bus to be started";
    return false;
  }
  Deadline deadline(bound);
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &err);
  if (!bus) {
    reason = std::string("the session bus cannot be reached: ") + (err ? err->message : "unknown error");
    g_clear_error(&err);
    return false;
  }
  const int timeout_ms = static_cast<int>(bound.count());
  bool found = false;
  GVariant* reply = nullptr;
  if (call_bool(bus, "NameHasOwner", g_variant_new("(s)", kSecretsName), "(b)", timeout_ms, &reply)) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    found = owned;
    g_variant_unref(reply);
  }
  if (!found && call_bool(bus, "ListActivatableNames", nullptr, "(as)", timeout_ms, &reply)) {
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    while (!found && g_variant_iter_loop(names, "&s", &name)) found = std::string_view(name) == kSecretsName;
    g_variant_iter_free(names);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  reason = found ? "the session bus has a Secret Service" : "the session bus has no Secret Service";
  return found;
}

std::unique_ptr<KeyStore> make_secret_service_store(std::chrono::milliseconds bound) {
  return std::make_unique<SecretServiceStore>(bound);
}

}  // namespace platform

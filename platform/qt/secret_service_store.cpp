#include "platform/qt/secret_service_store.h"

#include <libsecret/secret.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/core/shared_library.h"

namespace platform {

namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";

// libsecret, opened the first time the desktop keyring is looked for
// (platform/core/shared_library.h): a launch that never asks it for a key
// never loads it. The calls go through the table, libsecret().name for
// secret_name; GLib's own calls stay linked (the GIO the bus needs).
#define VXM_SECRET_FUNCTIONS(X)                                                                          \
  X(attributes_build) X(item_delete_sync) X(item_get_attributes) X(item_get_locked) X(item_get_secret) \
  X(service_get_sync) X(service_search_sync) X(service_store_sync) X(value_get) X(value_new) X(value_unref)

struct SecretFunctions {
#define VXM_SECRET_MEMBER(name) decltype(::secret_##name)* name = nullptr;
  VXM_SECRET_FUNCTIONS(VXM_SECRET_MEMBER)
#undef VXM_SECRET_MEMBER
};

const FunctionTable<SecretFunctions>& secret_table() {
  // The library's interface has kept this name since libsecret 0.7.
  static const FunctionTable<SecretFunctions> table(
      "libsecret", "libsecret-1.so.0", [](const SharedLibrary& library, SecretFunctions& f, std::string* error) {
#define VXM_SECRET_TAKE(name) VXM_TAKE_FUNCTION(library, f, error, name, secret_##name)
        VXM_SECRET_FUNCTIONS(VXM_SECRET_TAKE)
#undef VXM_SECRET_TAKE
        return true;
      });
  return table;
}

// The functions; only called once secret_opened() said yes (a store's calls check it first).
const SecretFunctions& libsecret() { return secret_table().functions(); }

// Whether the library opened; when not, the loader's message in *error.
bool secret_opened(std::string* error) { return secret_table().opened(error); }

// Items of the application: a generic password found by service and account.
// Items are found by those two attributes alone, whatever schema stored them
// (an item stored by hand, "secret-tool store ... service S account A", has
// none), and stored with this schema's name.
const SecretSchema kSchema = {
    "com.vexmira.vxm.GenericPassword",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Runs work on a thread of its own and waits for it at most bound. libsecret
// honours cancellation at most steps but not at all of them (a prompt or a
// service that stops answering can hold a call), so the caller never waits on
// the call itself: past the bound it cancels the call, answers the timeout
// error and leaves the thread to end on its own. work must own everything it
// touches (the store may be gone by the time it ends).
KeyStoreResult run_bounded(std::chrono::milliseconds bound, std::string_view what,
                           std::function<KeyStoreResult(GCancellable*)> work, bool* timed_out = nullptr) {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    KeyStoreResult result;
    GCancellable* cancel = g_cancellable_new();
    ~Shared() { g_object_unref(cancel); }
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work = std::move(work)] {
      KeyStoreResult r = work(shared->cancel);
      std::lock_guard lock(shared->mu);
      shared->result = std::move(r);
      shared->done = true;
      shared->cv.notify_one();
    }).detach();
  } catch (const std::system_error& e) {
    return {KeyStoreStatus::error, {}, std::string("The keyring could not be asked: ") + e.what()};
  }
  std::unique_lock lock(shared->mu);
  if (shared->cv.wait_for(lock, bound, [&] { return shared->done; })) return std::move(shared->result);
  g_cancellable_cancel(shared->cancel);
  if (timed_out) *timed_out = true;
  const auto ms = bound.count();
  const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return {KeyStoreStatus::error, {},
          "The keyring did not answer within " + limit + " while " + std::string(what) +
              "; it may be locked or waiting for its password."};
}

// The text of a failed libsecret call; takes err.
std::string refusal(GError*& err, std::string_view what) {
  std::string text = "The keyring refused " + std::string(what) + ": " +
                     (err && err->message ? err->message : "unknown error");
  g_clear_error(&err);
  return text;
}

class Attributes {
 public:
  Attributes(const std::string& service, const std::string& account)
      : table_(libsecret().attributes_build(&kSchema, "service", service.c_str(), "account", account.c_str(), nullptr)) {}
  ~Attributes() {
    if (table_) g_hash_table_unref(table_);
  }
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

// The calls below run on the bounded thread; each connects (libsecret keeps
// one connection per process, so that is quick after the first time), does
// its work and releases what it took.
class Session {
 public:
  Session(GCancellable* cancel, std::string_view what) : cancel_(cancel), what_(what) {}
  ~Session() {
    if (service_) g_object_unref(service_);
    if (items_) g_list_free_full(items_, g_object_unref);
  }

  bool connect(KeyStoreResult& r) {
    GError* err = nullptr;
    service_ = libsecret().service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancel_, &err);
    if (!service_) r.error = refusal(err, "the connection");
    return service_ != nullptr;
  }

  // The items of service and account, unlocking (by prompt) those that are
  // locked; false with r set to the answer when there are none or on failure.
  bool find(const std::string& service, const std::string& account, SecretSearchFlags load, KeyStoreResult& r) {
    if (!connect(r)) return false;
    const Attributes attrs(service, account);
    GError* err = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | load);
    items_ = libsecret().service_search_sync(service_, &kSchema, attrs.get(), flags, cancel_, &err);
    if (err) {
      r.error = refusal(err, what_);
      return false;
    }
    if (!items_) {
      r = {KeyStoreStatus::not_found, {}, {}};
      return false;
    }
    return true;
  }

  SecretService* service() const { return service_; }
  GList* items() const { return items_; }
  GCancellable* cancellable() const { return cancel_; }
  std::string_view what() const { return what_; }

 private:
  GCancellable* cancel_;
  std::string_view what_;
  SecretService* service_ = nullptr;
  GList* items_ = nullptr;
};

constexpr const char* kLocked = "The keyring that holds this key is locked.";

bool valid_name(std::string_view s) {
  return s.find('\0') == std::string_view::npos && g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

class SecretServiceStore final : public KeyStore {
 public:
  explicit SecretServiceStore(std::chrono::milliseconds bound) : bound_(bound) {}

  std::string_view backend() const override { return "Secret Service"; }
  bool persistent() const override { return true; }
  std::string notice() const override { return "Keys are kept in the desktop keyring."; }

  KeyStoreResult get(std::string_view service, std::string_view account) override {
    if (!valid(service, account, "")) return invalid();
    if (std::string missing; !secret_opened(&missing)) return unopened(missing);
    return run_bounded(bound_, "reading the key",
                       [service = std::string(service), account = std::string(account)](GCancellable* cancel) {
                         KeyStoreResult r;
                         Session s(cancel, "reading the key");
                         if (!s.find(service, account, SECRET_SEARCH_LOAD_SECRETS, r)) return r;
                         auto* item = static_cast<SecretItem*>(s.items()->data);
                         SecretValue* value = libsecret().item_get_locked(item) ? nullptr : libsecret().item_get_secret(item);
                         if (!value) {
                           r.error = libsecret().item_get_locked(item) ? kLocked
                                                                  : "The keyring did not hand out the key; it may be locked.";
                           return r;
                         }
                         gsize length = 0;
                         const gchar* bytes = libsecret().value_get(value, &length);
                         r.status = KeyStoreStatus::ok;
                         r.secret.assign(bytes, length);
                         libsecret().value_unref(value);
                         return r;
                       });
  }

  KeyStoreResult set(std::string_view service, std::string_view account, std::string_view label,
                     std::string_view secret) override {
    if (!valid(service, account, label)) return invalid();
    if (std::string missing; !secret_opened(&missing)) return unopened(missing);
    return run_bounded(bound_, "storing the key",
                       [service = std::string(service), account = std::string(account), label = std::string(label),
                        secret = std::string(secret)](GCancellable* cancel) mutable {
                         KeyStoreResult r;
                         Session s(cancel, "storing the key");
                         if (s.connect(r)) {
                           // Text secrets are marked as text so that other keyring tools show them.
                           const bool text = valid_name(secret);
                           SecretValue* value = libsecret().value_new(secret.data(), static_cast<gssize>(secret.size()),
                                                                 text ? "text/plain" : "application/octet-stream");
                           const Attributes attrs(service, account);
                           GError* err = nullptr;
                           if (libsecret().service_store_sync(s.service(), &kSchema, attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                         label.c_str(), value, cancel, &err))
                             r.status = KeyStoreStatus::ok;
                           else
                             r.error = refusal(err, s.what());
                           libsecret().value_unref(value);
                         }
                         ::explicit_bzero(secret.data(), secret.size());
                         return r;
                       });
  }

  KeyStoreResult remove(std::string_view service, std::string_view account) override {
    if (!valid(service, account, "")) return invalid();
    if (std::string missing; !secret_opened(&missing)) return unopened(missing);
    return run_bounded(bound_, "removing the key",
                       [service = std::string(service), account = std::string(account)](GCancellable* cancel) {
                         KeyStoreResult r;
                         Session s(cancel, "removing the key");
                         if (!s.find(service, account, SECRET_SEARCH_NONE, r)) return r;
                         for (GList* l = s.items(); l; l = l->next) {
                           auto* item = static_cast<SecretItem*>(l->data);
                           // A locked item cannot be deleted, and the service would not say so.
                           if (libsecret().item_get_locked(item)) return KeyStoreResult{KeyStoreStatus::error, {}, kLocked};
                           GError* err = nullptr;
                           if (!libsecret().item_delete_sync(item, cancel, &err))
                             return KeyStoreResult{KeyStoreStatus::error, {}, refusal(err, s.what())};
                         }
                         r.status = KeyStoreStatus::ok;
                         return r;
                       });
  }

  KeyStoreAccounts accounts(std::string_view service) override {
    if (!valid(service, "", "")) return {KeyStoreStatus::error, {}, invalid().error};
    if (std::string missing; !secret_opened(&missing)) return {KeyStoreStatus::error, {}, unopened(missing).error};
    // The worker may outlive this call (past the bound): it owns what it fills.
    auto found = std::make_shared<std::vector<std::string>>();
    const KeyStoreResult r = run_bounded(
        bound_, "listing the keys", [service = std::string(service), found](GCancellable* cancel) {
          KeyStoreResult r;
          Session s(cancel, "listing the keys");
          if (!s.connect(r)) return r;
          GHashTable* attrs = libsecret().attributes_build(&kSchema, "service", service.c_str(), nullptr);
          GError* err = nullptr;
          // Attributes are readable on locked items too: no unlock prompt, no secret loaded.
          GList* items = libsecret().service_search_sync(s.service(), &kSchema, attrs, SECRET_SEARCH_ALL, cancel, &err);
          g_hash_table_unref(attrs);
          if (err) {
            r.error = refusal(err, s.what());
            return r;
          }
          for (GList* l = items; l; l = l->next) {
            GHashTable* item_attrs = libsecret().item_get_attributes(static_cast<SecretItem*>(l->data));
            if (!item_attrs) continue;
            if (const auto* account = static_cast<const char*>(g_hash_table_lookup(item_attrs, "account")))
              found->push_back(account);
            g_hash_table_unref(item_attrs);
          }
          g_list_free_full(items, g_object_unref);
          std::sort(found->begin(), found->end());
          found->erase(std::unique(found->begin(), found->end()), found->end());
          r.status = KeyStoreStatus::ok;
          return r;
        });
    if (!r.ok()) return {KeyStoreStatus::error, {}, r.error};
    return {KeyStoreStatus::ok, std::move(*found), {}};
  }

 private:
  static bool valid(std::string_view service, std::string_view account, std::string_view label) {
    return valid_name(service) && valid_name(account) && valid_name(label);
  }
  static KeyStoreResult invalid() {
    return {KeyStoreStatus::error, {}, "Key names and labels must be UTF-8 text without NUL characters."};
  }
  static KeyStoreResult unopened(const std::string& missing) {
    return {KeyStoreStatus::error, {}, "The keyring could not be asked: " + missing};
  }

  std::chrono::milliseconds bound_;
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
  if (!secret_opened(&reason)) return false;  // the reason: the loader's message
  const int timeout_ms = static_cast<int>(bound.count());
  // ok: the service runs or can be started; not_found: it cannot.
  bool timed_out = false;
  const KeyStoreResult found = run_bounded(bound, "looking for the Secret Service", [timeout_ms](GCancellable* cancel) {
    KeyStoreResult r;
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, &err);
    if (!bus) {
      r.error = std::string("the session bus cannot be reached: ") + (err ? err->message : "unknown error");
      g_clear_error(&err);
      return r;
    }
    bool present = false;
    GVariant* reply = nullptr;
    if (call_bool(bus, "NameHasOwner", g_variant_new("(s)", kSecretsName), "(b)", timeout_ms, &reply)) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      present = owned;
      g_variant_unref(reply);
    }
    if (!present && call_bool(bus, "ListActivatableNames", nullptr, "(as)", timeout_ms, &reply)) {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      const gchar* name = nullptr;
      while (!present && g_variant_iter_loop(names, "&s", &name)) present = std::string_view(name) == kSecretsName;
      g_variant_iter_free(names);
      g_variant_unref(reply);
    }
    g_object_unref(bus);
    r.status = present ? KeyStoreStatus::ok : KeyStoreStatus::not_found;
    return r;
  }, &timed_out);
  if (timed_out) {
    // Something is there but slow: its calls will say so, rather than keys
    // going to memory unnoticed.
    reason = "the session bus did not answer in time; the Secret Service is assumed";
    return true;
  }
  switch (found.status) {
    case KeyStoreStatus::ok:
      reason = "the session bus has a Secret Service";
      return true;
    case KeyStoreStatus::not_found:
      reason = "the session bus has no Secret Service";
      return false;
    case KeyStoreStatus::error:
      reason = found.error;
      return false;
  }
  return false;
}

std::unique_ptr<KeyStore> make_secret_service_store(std::chrono::milliseconds bound) {
  return std::make_unique<SecretServiceStore>(bound);
}

}  // namespace platform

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
  X(service_get_type) X(service_open_sync) X(service_search_sync) X(service_store_sync) X(value_get)  \
  X(value_new) X(value_unref)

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

// The keyring prompts of one call (the system's own password windows, shown
// by another process). While one is open the call waits for the prompt's
// answer however long the user takes; the bound counts only the time the
// service itself takes to answer, from the call's start or from the last
// prompt's answer.
struct PromptWatch {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int open = 0;        // prompts now open
  int shown = 0;       // prompts opened during the call
  bool dismissed = false;  // a prompt of the call was dismissed (cancelled by the user)
  std::chrono::steady_clock::time_point quiet_since = std::chrono::steady_clock::now();

  void prompt_opened() {
    std::lock_guard lock(mu);
    ++open;
    ++shown;
    cv.notify_all();
  }
  void prompt_answered(bool was_dismissed = false) {
    std::lock_guard lock(mu);
    dismissed = dismissed || was_dismissed;
    if (open > 0) --open;
    quiet_since = std::chrono::steady_clock::now();
    cv.notify_all();
  }
};

// A SecretService whose prompts tell the call's PromptWatch when they open
// and when they are answered (libsecret's own prompt handling in between:
// it waits for the prompt's Completed signal). The watch is the object's
// data under kWatchKey, set before the service is used.
constexpr const char* kWatchKey = "vxm-prompt-watch";

struct WatchedService {
  SecretService parent;
};
struct WatchedServiceClass {
  SecretServiceClass parent;
};

// The parent class's prompt functions, taken when the class is made.
using PromptAsync = void (*)(SecretService*, SecretPrompt*, const GVariantType*, GCancellable*, GAsyncReadyCallback,
                             gpointer);
using PromptSync = GVariant* (*)(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*, GError**);
using PromptFinish = GVariant* (*)(SecretService*, GAsyncResult*, GError**);
PromptAsync parent_prompt_async = nullptr;
PromptSync parent_prompt_sync = nullptr;
PromptFinish parent_prompt_finish = nullptr;

PromptWatch* watch_of(SecretService* service) {
  return static_cast<PromptWatch*>(g_object_get_data(reinterpret_cast<GObject*>(service), kWatchKey));
}

struct PendingPrompt {
  PromptWatch* watch;
  GAsyncReadyCallback callback;
  gpointer data;
};

void watched_prompt_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingPrompt*>(data);
  if (pending->watch) pending->watch->prompt_answered();
  pending->callback(source, result, pending->data);
  delete pending;
}

void watched_prompt_async(SecretService* self, SecretPrompt* prompt, const GVariantType* type, GCancellable* cancel,
                          GAsyncReadyCallback callback, gpointer data) {
  PromptWatch* watch = watch_of(self);
  if (watch) watch->prompt_opened();
  parent_prompt_async(self, prompt, type, cancel, watched_prompt_answered, new PendingPrompt{watch, callback, data});
}

// A dismissed prompt: no value and no error, or the empty answer the
// service gives for one (no collection made: the path "/"; nothing
// unlocked: no path).
bool dismissal(GVariant* answer, GError** error) {
  if (!answer) return !error || !*error;
  if (g_variant_is_of_type(answer, G_VARIANT_TYPE_OBJECT_PATH))
    return std::string_view(g_variant_get_string(answer, nullptr)) == "/";
  if (g_variant_is_of_type(answer, G_VARIANT_TYPE("ao"))) return g_variant_n_children(answer) == 0;
  return false;
}

// The answer of an asynchronous prompt (its opening and answer are told by
// watched_prompt_async); notes a dismissal.
GVariant* watched_prompt_finish(SecretService* self, GAsyncResult* result, GError** error) {
  GError* own = nullptr;
  GVariant* answer = parent_prompt_finish(self, result, error ? error : &own);
  if (PromptWatch* watch = watch_of(self); watch && dismissal(answer, error ? error : &own)) {
    std::lock_guard lock(watch->mu);
    watch->dismissed = true;
  }
  g_clear_error(&own);
  return answer;
}

GVariant* watched_prompt_sync(SecretService* self, SecretPrompt* prompt, GCancellable* cancel, const GVariantType* type,
                              GError** error) {
  PromptWatch* watch = watch_of(self);
  if (watch) watch->prompt_opened();
  GError* own = nullptr;
  GVariant* answer = parent_prompt_sync(self, prompt, cancel, type, error ? error : &own);
  if (watch) watch->prompt_answered(dismissal(answer, error ? error : &own));
  g_clear_error(&own);
  return answer;
}

void watched_class_init(gpointer klass, gpointer) {
  // Plain casts: the GObject cast macros would name libsecret's functions,
  // which this file only reaches through its table.
  auto* service_class = static_cast<SecretServiceClass*>(klass);
  parent_prompt_async = service_class->prompt_async;
  parent_prompt_sync = service_class->prompt_sync;
  parent_prompt_finish = service_class->prompt_finish;
  service_class->prompt_async = watched_prompt_async;
  service_class->prompt_sync = watched_prompt_sync;
  service_class->prompt_finish = watched_prompt_finish;
}

GType watched_service_type() {
  static const GType type = g_type_register_static_simple(
      libsecret().service_get_type(), "VxmWatchedSecretService", sizeof(WatchedServiceClass), watched_class_init,
      sizeof(WatchedService), nullptr, GTypeFlags(0));
  return type;
}

// Runs work on a thread of its own and waits for it. libsecret honours
// cancellation at most steps but not at all of them (a service that stops
// answering can hold a call), so the caller never waits on the call itself:
// when the service has not answered within bound (prompts aside, see
// PromptWatch) it cancels the call, answers the timeout error and leaves the
// thread to end on its own. work must own everything it touches (the store
// may be gone by the time it ends); it is handed the call's watch to put on
// the service it connects.
KeyStoreResult run_bounded(std::chrono::milliseconds bound, std::string_view what,
                           std::function<KeyStoreResult(GCancellable*, PromptWatch*)> work, bool* timed_out = nullptr) {
  struct Shared {
    PromptWatch watch;
    KeyStoreResult result;
    GCancellable* cancel = g_cancellable_new();
    ~Shared() { g_object_unref(cancel); }
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work = std::move(work)] {
      KeyStoreResult r = work(shared->cancel, &shared->watch);
      std::lock_guard lock(shared->watch.mu);
      shared->result = std::move(r);
      shared->watch.done = true;
      shared->watch.cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return {KeyStoreStatus::error, {}, std::string("The keyring could not be asked: ") + e.what()};
  }
  PromptWatch& w = shared->watch;
  std::unique_lock lock(w.mu);
  for (;;) {
    if (w.done) {
      KeyStoreResult r = std::move(shared->result);
      // Whatever the service said after it (gnome-keyring: a collection
      // that does not exist), the user's answer is the reason.
      if (!r.ok() && w.dismissed)
        r = {KeyStoreStatus::error, {},
             "The keyring\u2019s prompt was cancelled, so nothing was done while " + std::string(what) + "."};
      return r;
    }
    if (w.open > 0) {
      // The user is answering the keyring's own window: no bound.
      w.cv.wait(lock, [&] { return w.done || w.open == 0; });
      continue;
    }
    const auto deadline = w.quiet_since + bound;
    if (w.cv.wait_until(lock, deadline, [&] { return w.done || w.open > 0; })) continue;
    // Answered or prompted at the last moment: the loop sees it.
    if (w.done || w.open > 0 || std::chrono::steady_clock::now() < w.quiet_since + bound) continue;
    break;
  }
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

// The calls below run on the bounded thread; each connects a service object
// of its own (its prompts report to the call's watch; the bus connection
// under it is the process's), does its work and releases what it took.
class Session {
 public:
  Session(GCancellable* cancel, PromptWatch* watch, std::string_view what)
      : cancel_(cancel), watch_(watch), what_(what) {}
  ~Session() {
    if (service_) g_object_unref(service_);
    if (items_) g_list_free_full(items_, g_object_unref);
  }

  bool connect(KeyStoreResult& r) {
    GError* err = nullptr;
    service_ = libsecret().service_open_sync(watched_service_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, cancel_, &err);
    if (!service_) {
      r.error = refusal(err, "the connection");
      return false;
    }
    g_object_set_data(reinterpret_cast<GObject*>(service_), kWatchKey, watch_);
    return true;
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
  PromptWatch* watch_;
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
                       [service = std::string(service), account = std::string(account)](GCancellable* cancel, PromptWatch* watch) {
                         KeyStoreResult r;
                         Session s(cancel, watch, "reading the key");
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
                        secret = std::string(secret)](GCancellable* cancel, PromptWatch* watch) mutable {
                         KeyStoreResult r;
                         Session s(cancel, watch, "storing the key");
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
                       [service = std::string(service), account = std::string(account)](GCancellable* cancel, PromptWatch* watch) {
                         KeyStoreResult r;
                         Session s(cancel, watch, "removing the key");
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
        bound_, "listing the keys", [service = std::string(service), found](GCancellable* cancel, PromptWatch* watch) {
          KeyStoreResult r;
          Session s(cancel, watch, "listing the keys");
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
  const KeyStoreResult found = run_bounded(bound, "looking for the Secret Service", [timeout_ms](GCancellable* cancel, PromptWatch*) {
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

/*
 * Reads the AI settings, keeps the provider keys in the key store and tests a key over HTTP. One
 * constant table ties each provider to its raw name, key item and default address, and the lookups
 * by provider or by name go through it. Two pieces of process-wide state can replace defaults: the
 * address overrides, which are guarded by a mutex, and the installed key store. VXMAIKeyItems
 * reads and writes the stored text as it is, while apiKey and testKey trim it before use.
 */
#include "app/settings/ai_prefs.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/settings/http_request.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"

using tolvendi::trim;

namespace {

using Provider = VXMAIPrefs::Provider;

struct ProviderRow {
  Provider provider;
  std::string_view raw;
  std::string_view item;
  std::string_view base;
};

// The rows must stay in the order of the Provider enum, because rowOf uses the enum value as an
// index. A new provider needs its row at the matching position.
constexpr std::array<ProviderRow, 4> kProviders = {{
    {Provider::native, "native", "", ""},
    {Provider::claude, "claude", "VXMAIKeyAnthropic", "https://api.anthropic.com"},
    {Provider::openai, "openai", "VXMAIKeyOpenAI", "https://api.openai.com"},
    {Provider::gemini, "gemini", "VXMAIKeyGemini", "https://generativelanguage.googleapis.com"},
}};

const ProviderRow& rowOf(Provider p) { return kProviders[static_cast<size_t>(p)]; }

// Function-local statics are built on first use, so the overrides and their lock work even when
// called during the start-up of other static objects.
std::mutex& baseMutex() {
  static std::mutex m;
  return m;
}
std::map<Provider, std::string>& baseOverrides() {
  static std::map<Provider, std::string> overrides;
  return overrides;
}

// Returns a reference to the pointer, so the setter can assign through it. The pointer does not
// own the store: whoever installs one must keep it alive while it is installed.
platform::KeyStore*& installedKeyStore() {
  static platform::KeyStore* keys = nullptr;
  return keys;
}

// The provider's own message in an error answer: {"error": {"message": s}} or {"error": s}.
std::optional<std::string> providerMessage(const std::string& body) {
  // Parsing with exceptions off turns malformed text, such as an HTML error page, into a discarded
  // value. That value is not an object, so the next check covers it too.
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto error = doc.find("error");
  if (error == doc.end()) return std::nullopt;
  if (error->is_string()) return error->get<std::string>();
  if (error->is_object()) {
    const auto message = error->find("message");
    if (message != error->end() && message->is_string()) return message->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::string_view VXMAIPrefs::rawValue(Provider provider) { return rowOf(provider).raw; }
std::string_view VXMAIPrefs::keyItem(Provider provider) { return rowOf(provider).item; }

std::optional<Provider> VXMAIPrefs::named(std::string_view raw) {
  for (const ProviderRow& row : kProviders)
    if (row.raw == raw) return row.provider;
  return std::nullopt;
}

Provider VXMAIPrefs::provider(const platform::UserDefaults& defaults) {
  const std::optional<std::string> raw = defaults.string("VXMAIProvider");
  // Both an absent setting and a name that is not in the table end up as native.
  return raw ? named(*raw).value_or(Provider::native) : Provider::native;
}

std::optional<std::string> VXMAIPrefs::apiKey(platform::KeyStore& keys, std::string_view item) {
  const platform::KeyStoreResult got = keys.get(kVXMAIKeyService, item);
  if (!got.ok()) return std::nullopt;
  std::string key = trim(got.secret);
  // A key of nothing but white space counts as missing, so callers never get an empty key.
  if (key.empty()) return std::nullopt;
  return key;
}

bool VXMAIPrefs::useSystemPrompt(const platform::UserDefaults& defaults) {
  return defaults.boolean("VXMAIUseSystemPrompt").value_or(true);
}

std::string VXMAIPrefs::basePrompt(const platform::UserDefaults& defaults, std::string_view builtIn) {
  std::string prompt = trim(defaults.string("VXMAIBasePrompt").value_or(""));
  return prompt.empty() ? std::string(builtIn) : prompt;
}

std::string vxmAIProviderBase(Provider provider) {
  std::lock_guard lock(baseMutex());
  const auto it = baseOverrides().find(provider);
  // Returns a copy made under the lock, so a later change of the override cannot affect a caller
  // that is still using the text.
  return it != baseOverrides().end() ? it->second : std::string(rowOf(provider).base);
}

void vxmSetAIProviderBase(Provider provider, std::string base) {
  std::lock_guard lock(baseMutex());
  // An empty base erases the override rather than storing it, so the lookup falls back to the
  // table.
  if (base.empty())
    baseOverrides().erase(provider);
  else
    baseOverrides()[provider] = std::move(base);
}

std::optional<std::string> VXMAIPrefs::testKey(Provider provider, std::string_view key) {
  // The key is trimmed before it goes into a header, since a line end pasted along with it would
  // not belong in the header value.
  const std::string trimmed = trim(key);
  if (trimmed.empty()) return "Enter a key first.";
  // Native has an empty base address in the table, so it has to leave before a request is built.
  if (provider == Provider::native) return "Native uses the server key \u2014 nothing to test here.";
  VXMHTTPRequest request;
  request.timeoutSeconds = 15;
  const std::string base = vxmAIProviderBase(provider);
  switch (provider) {
    case Provider::claude:
      request.url = base + "/v1/models";
      request.headers = {{"x-api-key", trimmed}, {"anthropic-version", "2023-06-01"}};
      break;
    case Provider::openai:
      request.url = base + "/v1/models";
      request.headers = {{"Authorization", "Bearer " + trimmed}};
      break;
    case Provider::gemini:
      request.url = base + "/v1beta/models";
      request.headers = {{"x-goog-api-key", trimmed}};
      break;
    case Provider::native: break;
  }
  const VXMHTTPResponse response = vxmPerformHTTP(request);
  // The order of the checks matters: status and body are looked at only after an HTTP answer is
  // known to have arrived.
  if (response.notHTTP) return "No response from the provider.";
  if (!response.reached)
    return "Network error: could not reach " + response.host + " \u2014 " + response.error +
           ". Check your internet connection, VPN, proxy or firewall and try again.";
  if (response.status >= 200 && response.status < 300) return std::nullopt;
  // The provider's own words win over the generic texts below, so a 401 with a message in its body
  // shows that message and not the line about an unauthorized key.
  if (std::optional<std::string> message = providerMessage(response.body)) return message;
  const std::string status = std::to_string(response.status);
  if (response.status == 401 || response.status == 403) return "Invalid or unauthorized key (HTTP " + status + ").";
  return "HTTP " + status + ".";
}

const std::string& vxmBuiltInBasePrompt() {
  static const std::string prompt =
      "You are the drawing assistant of a vector editor. You work on the SVG drawing that is open in the "
      "editor: you read its elements, explain them and change them on request.\n\n"
      "Answer in the user's language. Keep answers short and concrete; say what you changed and where.\n\n"
      "When you change the drawing, keep everything you were not asked to touch exactly as it is: element "
      "order, identifiers, styles and units. Prefer small edits to rewriting the document.\n\n"
      "When a request is unclear or cannot be done with the drawing as it is, say so instead of guessing.";
  return prompt;
}

Provider vxmAIProviderAfterKeyChange(Provider current, Provider row, std::string_view before,
                                     std::string_view after) {
  const bool hadKey = !trim(before).empty();
  const bool hasKey = !trim(after).empty();
  // Only a change between no key and a key can move the engine. With claude current, a first
  // openai key selects openai, replacing an existing openai key leaves claude, and removing the
  // openai key also leaves claude.
  if (!hadKey && hasKey) return row;
  if (hadKey && !hasKey && current == row) return Provider::native;
  return current;
}

std::string VXMAIKeyItems::read(std::string_view item) {
  const platform::KeyStoreResult got = keys_.get(kVXMAIKeyService, item);
  if (got.ok()) return got.secret;
  // Only a definite "not found" leads to the user defaults. On other failures the store may still
  // hold a key, and moving the old text in could overwrite it.
  if (got.status != platform::KeyStoreStatus::not_found) return {};
  // A key kept by an older version in the user defaults moves to the store.
  const std::optional<std::string> old = defaults_.string(item);
  if (!old) return {};
  // If the store refuses the old key, it is still returned and stays in the user defaults, so the
  // next read tries the move again. The removal below therefore runs only after a successful set,
  // or for an empty string, which is dropped without being stored.
  if (!old->empty() && !keys_.set(kVXMAIKeyService, item, item, *old).ok()) return *old;
  defaults_.remove(item);
  return *old;
}

bool VXMAIKeyItems::write(std::string_view item, std::string_view key, std::string* error) {
  platform::KeyStoreResult done = key.empty() ? keys_.remove(kVXMAIKeyService, item)
                                              : keys_.set(kVXMAIKeyService, item, item, key);
  // Deleting an item that is not there counts as success, since the wanted state is already
  // reached.
  if (done.ok() || (key.empty() && done.status == platform::KeyStoreStatus::not_found)) return true;
  if (error) *error = done.error;
  return false;
}

platform::KeyStore& vxmAIKeyStore() {
  // The installed store is checked on each call and before the static below, so the platform store
  // is not opened while another one is installed. Setting null brings the platform store back.
  if (platform::KeyStore* keys = installedKeyStore()) return *keys;
  static std::unique_ptr<platform::KeyStore> opened = platform::open_key_store();
  return *opened;
}

void vxmSetAIKeyStore(platform::KeyStore* keys) { installedKeyStore() = keys; }

// What the AI settings hold and how they are read: the engine choice, the
// three provider keys (items of the key store, never user defaults or files),
// the system-prompt switch and the base prompt, the PDF advisor's rules; each
// provider's newest flagship model (its model list read at most once a day,
// cached in the user defaults); the key test against a provider's model list;
// the engine switch when a key is entered or removed. The Settings window and
// the AI wire share this one copy. Plain C++ over platform::UserDefaults and
// platform::KeyStore.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VXMAICancel;

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

struct VXMAIPrefs {
  enum class Provider { native, claude, openai, gemini };
  static constexpr std::array<Provider, 4> allCases = {Provider::native, Provider::claude, Provider::openai,
                                                       Provider::gemini};

  static std::string_view rawValue(Provider provider);
  // The provider of that raw value, none for any other text.
  static std::optional<Provider> named(std::string_view raw);
  // "VXMAIProvider"; absent or unknown text gives native.
  static Provider provider(const platform::UserDefaults& defaults);
  // The key-store item (and account) of a provider's key: "VXMAIKeyAnthropic",
  // "VXMAIKeyOpenAI", "VXMAIKeyGemini"; empty for native.
  static std::string_view keyItem(Provider provider);
  // The key of that item, trimmed of white space and line ends; empty or
  // missing gives none.
  static std::optional<std::string> apiKey(platform::KeyStore& keys, std::string_view item);
  // "VXMAIUseSystemPrompt"; true when absent.
  static bool useSystemPrompt(const platform::UserDefaults& defaults);
  // "VXMAIBasePrompt" trimmed, or builtIn when that is empty.
  static std::string basePrompt(const platform::UserDefaults& defaults, std::string_view builtIn);

  // The prompt with the advisor's output and language rules appended where missing.
  static std::string withAdvisorRules(std::string prompt);

  // "VXMAIResolvedModel.<raw>" trimmed; none when absent or blank.
  static std::optional<std::string> cachedModel(const platform::UserDefaults& defaults, Provider provider);
  // The model id for a request: "auto" for native; the cached model while it
  // is younger than a day; else the newest flagship of the provider's list
  // (stored with the time), else the stale cache, else the built-in default.
  // Blocks; never fails.
  static std::string resolveModel(Provider provider, std::string_view key, platform::UserDefaults& defaults,
                                  VXMAICancel* cancel = nullptr);
  // The cached model while it is younger than a day (a future date counts as fresh).
  static std::optional<std::string> freshCachedModel(const platform::UserDefaults& defaults, Provider provider);
  // Stores a model found in the provider's list, with the current time.
  static void storeResolvedModel(platform::UserDefaults& defaults, Provider provider, const std::string& model);
  // One GET of the provider's model list (10 s, no retry) and its pick; none
  // on any failure.
  static std::optional<std::string> fetchLatestModel(Provider provider, std::string_view key,
                                                     VXMAICancel* cancel = nullptr);
  // The built-in model id of a provider ("auto" for native).
  static std::string defaultModel(Provider provider);

  // The integers of a model id's pieces up to the first that is not one or is 1000 or more.
  static std::vector<long long> modelVersion(std::string_view text, char separator);
  // True when a is newer than b (missing positions count as 0).
  static bool isNewerVersion(const std::vector<long long>& a, const std::vector<long long>& b);
  static std::optional<std::string> latestClaudeModel(const nlohmann::json& list);
  static std::optional<std::string> latestOpenAIModel(const nlohmann::json& list);
  // family "pro" or "flash", over the objects of "models".
  static std::optional<std::string> pickGeminiModel(const nlohmann::json& models, std::string_view family);
  static std::optional<std::string> latestGeminiModel(const nlohmann::json& list);

  // The provider's own message in an error answer: {"error": {"message": s}} or {"error": s}.
  static std::optional<std::string> providerMessage(std::string_view body);
  // Tests the key against the provider (one GET of its model list, 15 s):
  // none when it works, else the reason. Blocks; run it off the main thread.
  static std::optional<std::string> testKey(Provider provider, std::string_view key);
};

// The key store's service name of the three key items.
inline constexpr std::string_view kVXMAIKeyService = "vxm AI provider keys";

// The built-in system prompt of the drawing assistant.
const std::string& vxmBuiltInBasePrompt();

// The API address of a provider ("https://api.anthropic.com", ...); tests
// point a provider at a loopback server. An empty base restores the default.
std::string vxmAIProviderBase(VXMAIPrefs::Provider provider);
void vxmSetAIProviderBase(VXMAIPrefs::Provider provider, std::string base);

// The engine after a key of row's provider changed from before to after
// (both trimmed first): entered selects the row's provider; removed falls back
// to native when the row's provider was the engine; anything else keeps it.
VXMAIPrefs::Provider vxmAIProviderAfterKeyChange(VXMAIPrefs::Provider current, VXMAIPrefs::Provider row,
                                                std::string_view before, std::string_view after);

// The three key items in the key store. Reading an item that is missing
// while the user defaults hold a string under its name moves that string into
// the store and removes it from the user defaults.
class VXMAIKeyItems {
 public:
  VXMAIKeyItems(platform::KeyStore& keys, platform::UserDefaults& defaults) : keys_(keys), defaults_(defaults) {}
  // The stored key as entered (untrimmed); empty when none.
  std::string read(std::string_view item);
  // Stores the key; an empty key deletes the item. False with an error when
  // the store refused (error receives its text, never the key).
  bool write(std::string_view item, std::string_view key, std::string* error = nullptr);

  // The two calls in halves, for a caller that asks the key store on a
  // worker (it can take long to answer) and keeps the user defaults on the
  // main thread. old: the defaults' string under the item's name, read before.
  struct Read {
    std::string key;
    bool moved = false;  // old went into the store: finishRead removes it from the defaults
  };
  static Read readFromStore(platform::KeyStore& keys, std::string_view item, const std::optional<std::string>& old);
  static void finishRead(platform::UserDefaults& defaults, std::string_view item, const Read& read);
  // write() without telling the defaults' observers (the caller posts that).
  static bool writeToStore(platform::KeyStore& keys, std::string_view item, std::string_view key,
                           std::string* error = nullptr);

 private:
  platform::KeyStore& keys_;
  platform::UserDefaults& defaults_;
};

// The application's key store, opened on first use (tests install their own).
platform::KeyStore& vxmAIKeyStore();
void vxmSetAIKeyStore(platform::KeyStore* keys);
// The same store for a console to keep: each call goes to vxmAIKeyStore() as
// it is then, so the store is opened (which may wait on the keyring) by the
// first call that asks it, on that call's queue, never when the console is
// made on the main thread.
platform::KeyStore& vxmAIKeyStoreOnUse();

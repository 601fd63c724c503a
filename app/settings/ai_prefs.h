// What the AI settings hold and how they are read: the engine choice, the
// three provider keys (items of the key store, never user defaults or files),
// the system-prompt switch and the base prompt; the key test against a
// provider's model list; the engine switch when a key is entered or removed.
// Plain C++ over platform::UserDefaults and platform::KeyStore.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

struct VXMAIPrefs {
  enum class Provider { native, claude, openai, gemini };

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

 private:
  platform::KeyStore& keys_;
  platform::UserDefaults& defaults_;
};

// The application's key store, opened on first use (tests install their own).
platform::KeyStore& vxmAIKeyStore();
void vxmSetAIKeyStore(platform::KeyStore* keys);

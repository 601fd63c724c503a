/*
 * Moves the account between the user defaults, the key store and the settings handed to the
 * synchroniser. Reading runs in two steps: the default is parsed and checked into a cloud without
 * a password, then the password is looked up under that cloud's account name. The second step does
 * nothing when the first found no account, so the two can be called without a test in between.
 */
#include "sync/app/cloud_account.h"

#include <nlohmann/json.hpp>

#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"

std::optional<VXMCloudAccount> VXMCloudAccount::fromJSON(const std::string& text) {
  // With exceptions switched off, malformed text gives a discarded value, which is not an object
  // and so ends in no account.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  VXMCloudAccount a;
  // An absent key keeps the member's default, but a value of another type fails the whole reading:
  // {"host":"db"} reads with port 5432, while {"host":"db","port":5433} gives none because the
  // port is a number.
  auto field = [&j](const char* name, std::string& into) {
    auto it = j.find(name);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  if (!field("host", a.host) || !field("port", a.port) || !field("database", a.database) ||
      !field("account", a.account))
    return std::nullopt;
  // The member defaults cover an absent key; these two lines cover a key that is there with an
  // empty string.
  if (a.port.empty()) a.port = "5432";
  if (a.database.empty()) a.database = "postgres";
  return a;
}

std::string VXMCloudAccount::json() const {
  return nlohmann::json{{"host", host}, {"port", port}, {"database", database}, {"account", account}}.dump();
}

std::optional<VXMCloudAccount> VXMCloudAccount::load(const platform::UserDefaults& defaults) {
  const std::optional<std::string> text = defaults.string(defaultsKey);
  if (!text || text->empty()) return std::nullopt;
  std::optional<VXMCloudAccount> a = fromJSON(*text);
  if (!a || !a->configured()) return std::nullopt;
  return a;
}

vsync::SyncCloud VXMCloudAccount::cloudWithoutPassword(const platform::UserDefaults& defaults,
                                                       const std::string& containerIdentifier) {
  vsync::SyncCloud c;
  const std::optional<VXMCloudAccount> a = load(defaults);
  if (!a) return c;
  c.containerIdentifier = containerIdentifier;
  c.settings.host = a->host;
  c.settings.port = a->port;
  c.settings.database = a->database;
  c.settings.account = a->account;
  return c;
}

// error is written on failure and left alone on success, so pass in an empty string to tell the
// two apart.
void VXMCloudAccount::readPassword(vsync::SyncCloud& cloud, platform::KeyStore& keys, std::string* error) {
  if (cloud.settings.account.empty()) return;
  const platform::KeyStoreResult secret = keys.get(keyStoreService, cloud.settings.account);
  if (secret.ok()) {
    cloud.password = secret.secret;
  } else if (error) {
    *error = secret.status == platform::KeyStoreStatus::not_found ? "the key store holds no password for the account"
                                                                  : secret.error;
  }
}

vsync::SyncCloud VXMCloudAccount::cloud(const platform::UserDefaults& defaults, platform::KeyStore& keys,
                                        const std::string& containerIdentifier) {
  vsync::SyncCloud c = cloudWithoutPassword(defaults, containerIdentifier);
  readPassword(c, keys);
  return c;
}

vsync::SyncCloud VXMCloudAccount::standardCloudWithoutPassword(const std::string& containerIdentifier) {
  return cloudWithoutPassword(platform::UserDefaults::standard(), containerIdentifier);
}

void VXMCloudAccount::readStandardPassword(vsync::SyncCloud& cloud, std::string* error) {
  // Tested before the static below, so the key store is not opened when there is no account to
  // look up.
  if (cloud.settings.account.empty()) return;
  // Opened once and kept for the run (its connection outlives the event loop's end).
  static platform::KeyStore* keys = platform::open_key_store().release();
  readPassword(cloud, *keys, error);
}

vsync::SyncCloud VXMCloudAccount::standardCloud(const std::string& containerIdentifier) {
  vsync::SyncCloud c = standardCloudWithoutPassword(containerIdentifier);
  readStandardPassword(c);
  return c;
}

bool VXMCloudAccount::store(platform::UserDefaults& defaults, platform::KeyStore& keys,
                            const std::string& password) const {
  const bool wrote = defaults.set_string(defaultsKey, json());
  // The password write stands left of && so that a failed defaults write cannot skip it.
  return storePassword(keys, password) && wrote;
}

bool VXMCloudAccount::storePassword(platform::KeyStore& keys, const std::string& password, std::string* error) const {
  const platform::KeyStoreResult r = keys.set(keyStoreService, account, "Cloud account " + account, password);
  if (!r.ok() && error) *error = r.error;
  return r.ok();
}

void VXMCloudAccount::forget(platform::UserDefaults& defaults, platform::KeyStore& keys) {
  // The default is read before it is removed, since it names the item to delete. fromJSON() is
  // used instead of load() because load() rejects an account without a host, and its password
  // would then stay behind.
  if (const std::optional<std::string> text = defaults.string(defaultsKey))
    if (std::optional<VXMCloudAccount> a = fromJSON(*text); a && !a->account.empty())
      keys.remove(keyStoreService, a->account);
  defaults.remove(defaultsKey);
}

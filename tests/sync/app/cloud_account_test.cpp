// The one reader of the cloud account: the default's JSON, the password kept
// only in the key store, and no account at all.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>

#include "platform/core/run_program.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "sync/app/cloud_account.h"
#include "sync/app/quendrix_sync.h"
#include "tests/support/held_key_store.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

using syncapp::Folder;

TEST(SyncAppAccount, ReadsTheDefaultAndThePasswordOfItsAccount) {
  Folder dir;
  platform::UserDefaults defaults((dir.path / "defaults.ini").string());
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  VXMCloudAccount a;
  a.host = "/run/cloud";
  a.port = "6543";
  a.database = "docs";
  a.account = "alice";
  ASSERT_TRUE(a.store(defaults, *keys, "s3cret pass"));
  // Another account's item is not this one's.
  keys->set(VXMCloudAccount::keyStoreService, "bob", "Cloud account bob", "bobs");

  const vsync::SyncCloud c = VXMCloudAccount::cloud(defaults, *keys, "cloud.test.docs");
  EXPECT_EQ(c.containerIdentifier, "cloud.test.docs");
  EXPECT_EQ(c.settings.host, "/run/cloud");
  EXPECT_EQ(c.settings.port, "6543");
  EXPECT_EQ(c.settings.database, "docs");
  EXPECT_EQ(c.settings.account, "alice");
  EXPECT_EQ(c.password.value_or(""), "s3cret pass");
  EXPECT_TRUE(vsync::QuendrixEntitlements::hasContainer(c, "cloud.test.docs"));
  // The password never reaches the defaults' file.
  EXPECT_EQ(syncapp::readFile(defaults.path()).find("s3cret"), std::string::npos);

  VXMCloudAccount::forget(defaults, *keys);
  EXPECT_FALSE(defaults.contains(VXMCloudAccount::defaultsKey));
  EXPECT_EQ(keys->get(VXMCloudAccount::keyStoreService, "alice").status, platform::KeyStoreStatus::not_found);
  EXPECT_TRUE(keys->get(VXMCloudAccount::keyStoreService, "bob").ok());
}

TEST(SyncAppAccount, NoUsableDefaultIsNoCloud) {
  Folder dir;
  platform::UserDefaults defaults((dir.path / "defaults.ini").string());
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  const char* texts[] = {
      "",
      "not json",
      "[1, 2]",
      R"({"host": "/run/cloud"})",
      R"({"account": "alice"})",
      R"({"host": 5, "account": "alice"})",
  };
  for (const char* text : texts) {
    defaults.set_string(VXMCloudAccount::defaultsKey, text);
    const vsync::SyncCloud c = VXMCloudAccount::cloud(defaults, *keys, "cloud.test.docs");
    EXPECT_TRUE(c.settings.host.empty() && c.settings.account.empty()) << text;
    EXPECT_FALSE(vsync::QuendrixEntitlements::hasContainer(c, "cloud.test.docs")) << text;
  }
  // A configured account without an item has no password (the engine then waits for an account).
  defaults.set_string(VXMCloudAccount::defaultsKey, R"({"host": "db.example", "account": "carol"})");
  const vsync::SyncCloud c = VXMCloudAccount::cloud(defaults, *keys, "cloud.test.docs");
  EXPECT_EQ(c.settings.port, "5432");
  EXPECT_EQ(c.settings.database, "postgres");
  EXPECT_FALSE(c.password);
}

// On the private keyring bus (tests/platform/keystore/private_keyring.sh).
TEST(SyncAppAccountSecretService, ThePasswordComesBackFromTheSecretService) {
  const char* flag = std::getenv("VXM_TEST_PRIVATE_KEYRING");
  if (!flag || std::string(flag) != "1") GTEST_SKIP() << "needs the private keyring bus";
  ctltest::app();
  Folder dir;
  platform::UserDefaults defaults((dir.path / "defaults.ini").string());
  std::string why;
  std::unique_ptr<platform::KeyStore> keys = platform::open_key_store(platform::kKeyStoreCallBound, &why);
  ASSERT_EQ(keys->backend(), "Secret Service") << why;
  VXMCloudAccount a;
  a.host = "/run/cloud";
  a.account = "dora";
  ASSERT_TRUE(a.store(defaults, *keys, "keyring pass"));
  // A new connection reads it back.
  std::unique_ptr<platform::KeyStore> again = platform::open_key_store();
  EXPECT_EQ(VXMCloudAccount::cloud(defaults, *again, "c").password.value_or(""), "keyring pass");
  VXMCloudAccount::forget(defaults, *again);
  EXPECT_FALSE(VXMCloudAccount::cloud(defaults, *again, "c").password);
}

// The sign-in by hand that sync/README.md gives: the user default written,
// the password stored with secret-tool exactly as the README says; sync then
// starts with that account on the cluster. (And the other way: secret-tool
// finds the item Connect stores.)
TEST(SyncAppAccountSecretService, TheReadmesSignInRecipeWorksAsWritten) {
  const char* flag = std::getenv("VXM_TEST_PRIVATE_KEYRING");
  if (!flag || std::string(flag) != "1") GTEST_SKIP() << "needs the private keyring bus";
  platform::RunOptions which;
  which.argv = {"secret-tool", "--version"};
  if (platform::run_program(which).error) GTEST_SKIP() << "secret-tool is not installed (libsecret-tools)";
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  ctltest::app();
  const std::string role = cluster->freshRole("readme_recipe");
  const std::string password = cluster->addAccount(role, 1LL << 30);
  ASSERT_FALSE(password.empty());
  // secret-tool store --label="Cloud account alice" service com.editor.quirnelpro.cloud account alice
  // (secret-tool reads the password from standard input.)
  Folder dir;
  syncapp::writeFile(dir.path / "password", password);
  platform::RunOptions store;
  store.argv = {"/bin/sh", "-c",
                "exec secret-tool store --label=\"$1\" service com.editor.quirnelpro.cloud account \"$2\" < \"$3\"",
                "sh", "Cloud account " + role, role, (dir.path / "password").string()};
  const platform::RunResult stored = platform::run_program(store);
  ASSERT_TRUE(stored.ok()) << stored.err;
  platform::UserDefaults defaults((dir.path / "defaults.ini").string());
  defaults.set_string("VXMCloudAccount", R"({"host": ")" + cluster->socketFolder() +
                                             R"(", "port": "5432", "database": "postgres", "account": ")" + role +
                                             R"("})");
  std::unique_ptr<platform::KeyStore> keys = platform::open_key_store();
  ASSERT_EQ(keys->backend(), "Secret Service");
  const vsync::SyncCloud cloud = VXMCloudAccount::cloud(defaults, *keys, "cloud.test.docs");
  ASSERT_EQ(cloud.password.value_or(""), password);
  syncapp::Rig rig(cloud);
  EXPECT_TRUE(syncapp::pumpUntil([&] { return rig.sync().statusText().rfind("Up to date", 0) == 0; }, 60))
      << rig.sync().statusText();

  // What the application stores, secret-tool finds by the same attributes.
  VXMCloudAccount other;
  other.host = "/run/cloud";
  other.account = role + "_b";
  ASSERT_TRUE(other.store(defaults, *keys, "stored by the application"));
  platform::RunOptions lookup;
  lookup.argv = {"secret-tool", "lookup", "service", "com.editor.quirnelpro.cloud", "account", role + "_b"};
  const platform::RunResult found = platform::run_program(lookup);
  EXPECT_EQ(found.out, "stored by the application");
  keys->remove(VXMCloudAccount::keyStoreService, role);
  keys->remove(VXMCloudAccount::keyStoreService, role + "_b");
  VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment{});
}

// The start of sync reads the account's password on a worker: while the
// keyring keeps it waiting the main thread turns (a timer on it fires again
// and again) and the status line says the start is under way; once the
// keyring answers, sync starts with that account on the cluster.
TEST(SyncAppAccountSecretService, ASlowKeyringHoldsNoMainThreadAndTheStartUsesItsAccount) {
  const char* flag = std::getenv("VXM_TEST_PRIVATE_KEYRING");
  if (!flag || std::string(flag) != "1") GTEST_SKIP() << "needs the private keyring bus";
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  ctltest::app();
  const std::string role = cluster->freshRole("slow_keyring");
  const std::string password = cluster->addAccount(role, 1LL << 30);
  ASSERT_FALSE(password.empty());
  Folder dir;
  platform::UserDefaults defaults((dir.path / "defaults.ini").string());
  std::string why;
  std::unique_ptr<platform::KeyStore> keyring = platform::open_key_store(platform::kKeyStoreCallBound, &why);
  ASSERT_EQ(keyring->backend(), "Secret Service") << why;
  VXMCloudAccount account;
  const cloud::ClientSettings settings = cluster->settingsFor(role);
  account.host = settings.host;
  account.port = settings.port;
  account.database = settings.database;
  account.account = role;
  ASSERT_TRUE(account.store(defaults, *keyring, password));
  vxmtest::HeldKeyStore held(*keyring);

  syncapp::LogMark log;
  VXMQuendrixSync::Environment env;
  const std::filesystem::path base = dir.path;
  env.documentsFolder = [base] { return std::optional<std::filesystem::path>(base / "Documents"); };
  env.dataFolder = [base] { return std::optional<std::filesystem::path>(base / "data"); };
  env.cloud = [&defaults](const std::string& c) { return VXMCloudAccount::cloudWithoutPassword(defaults, c); };
  env.password = [&held](vsync::SyncCloud& c) { VXMCloudAccount::readPassword(c, held); };
  env.containerIdentifier = "cloud.test.docs";
  env.powerSupplyFolder = base / "power";
  VXMQuendrixSync::resetShared(std::move(env));
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  sync.prepareStart();  // as the launch does once its folders exist
  sync.startIfNeeded();

  int ticks = 0;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start();
  ASSERT_TRUE(syncapp::pumpUntil([&] { return held.asked() > 0 && ticks >= 5; }, 60));
  EXPECT_FALSE(held.askedOnMain());
  EXPECT_TRUE(sync.isStarting());
  EXPECT_FALSE(sync.isReady());
  EXPECT_EQ(sync.statusText(), "Starting…");

  held.open();
  ASSERT_TRUE(syncapp::pumpUntil([&] { return sync.activity().kind == vsync::SyncActivity::Kind::idle; }, 120))
      << sync.statusText() << "\n" << log.dump();
  EXPECT_FALSE(held.askedOnMain());
  EXPECT_FALSE(sync.isStarting());
  ASSERT_TRUE(sync.sync());
  EXPECT_EQ(sync.sync()->engine().configuration().cloud.settings.account, role);
  EXPECT_EQ(sync.statusText().rfind("Up to date", 0), 0u) << sync.statusText();
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find(password), std::string::npos) << line;

  timer.stop();
  VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment{});
  keyring->remove(VXMCloudAccount::keyStoreService, role);
}

}  // namespace

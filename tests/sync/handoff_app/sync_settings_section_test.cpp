// Settings ▸ General ▸ Sync, offscreen: before a cloud is set up the section
// shows the folder, the status and the footnote only; Connect keeps the
// account in the defaults and the password in the key store only, starts
// sync over it (the status reaches "Up to date"), and "Send All Documents"
// then reaches the synchroniser.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/settings/general_pane.h"
#include "app/settings/pref_ui_obj.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "sync/app/cloud_account.h"
#include "sync/handoff_app/sync_settings_section.h"
#include "tests/support/held_key_store.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

using syncapp::Rig;

// Points the section's seams at this test's own defaults file (and, unless
// the test asks for the real key store, a key store of its own) until the
// test ends.
struct SectionSeams {
  explicit SectionSeams(const std::filesystem::path& folder, bool ownKeys = true)
      : defaults(std::make_unique<platform::UserDefaults>((folder / "defaults.ini").string())) {
    VXMQuendrixSyncSettingsSection::defaultsProvider() = [this]() -> platform::UserDefaults& { return *defaults; };
    if (!ownKeys) return;
    keys = platform::make_memory_key_store();
    VXMQuendrixSyncSettingsSection::keyStoreProvider() = [this]() -> platform::KeyStore& { return *keys; };
  }
  ~SectionSeams() {
    VXMQuendrixSyncSettingsSection::defaultsProvider() = savedDefaults;
    VXMQuendrixSyncSettingsSection::keyStoreProvider() = savedKeys;
    VXMQuendrixSyncSettingsSection::restartSync() = savedRestart;
  }
  SectionSeams(const SectionSeams&) = delete;
  SectionSeams& operator=(const SectionSeams&) = delete;

  std::function<platform::UserDefaults&()> savedDefaults = VXMQuendrixSyncSettingsSection::defaultsProvider();
  std::function<platform::KeyStore&()> savedKeys = VXMQuendrixSyncSettingsSection::keyStoreProvider();
  std::function<void()> savedRestart = VXMQuendrixSyncSettingsSection::restartSync();
  std::unique_ptr<platform::UserDefaults> defaults;
  std::unique_ptr<platform::KeyStore> keys;
};

TEST(SyncSettingsSection, ConnectKeepsThePasswordOutOfTheDefaultsAndStartsSync) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) GTEST_SKIP() << why;
  const std::string password = cluster->addAccount("sync_section_1", 1LL << 30);
  Rig rig(std::nullopt, false);  // not started: no synchroniser yet
  syncapp::Folder place;
  SectionSeams seams(place.path);
  platform::UserDefaults* const defaults = seams.defaults.get();
  platform::KeyStore* const keys = seams.keys.get();
  const std::filesystem::path base = rig.root.path;
  VXMQuendrixSyncSettingsSection::restartSync() = [&, base] {
    VXMQuendrixSync::Environment env;
    env.documentsFolder = [base] { return std::optional<std::filesystem::path>(base / "Documents"); };
    env.dataFolder = [base] { return std::optional<std::filesystem::path>(base / "data"); };
    env.cloud = [&](const std::string& container) { return VXMCloudAccount::cloud(*defaults, *keys, container); };
    env.containerIdentifier = "cloud.test.docs";
    env.powerSupplyFolder = base / "power";
    VXMQuendrixSync::resetShared(std::move(env));
    VXMQuendrixSync::shared().startIfNeeded();
  };

  VXMQuendrixSyncSettingsSection section;
  section.show();
  EXPECT_FALSE(section.sendAllToggle()->isVisible()) << "not ready: no toggle";
  EXPECT_FALSE(section.retryButton()->isVisible());
  EXPECT_FALSE(section.statusLine()->text().isEmpty());
  EXPECT_TRUE(section.folderLine()->text().endsWith("Quirnel"));

  // Missing fields: nothing written.
  EXPECT_FALSE(section.connectToCloud());
  EXPECT_FALSE(VXMCloudAccount::load(*defaults));

  section.hostField()->setText(QString::fromStdString(cluster->socketFolder()));
  section.portField()->setText(QString::fromStdString(cluster->settingsFor("sync_section_1").port));
  section.accountField()->setText("sync_section_1");
  section.passwordField()->setText(QString::fromStdString(password));
  QTest::mouseClick(section.connectButton(), Qt::LeftButton);
  // The server is asked first (off the main thread); then the account is kept.
  ASSERT_TRUE(syncapp::pumpUntil([&] { return VXMCloudAccount::load(*defaults).has_value(); }));
  EXPECT_TRUE(section.passwordField()->text().isEmpty());
  EXPECT_EQ(VXMCloudAccount::load(*defaults)->account, "sync_section_1");
  EXPECT_EQ(keys->get(VXMCloudAccount::keyStoreService, "sync_section_1").secret, password);
  ASSERT_TRUE(syncapp::pumpUntil([&] {
    return section.statusLine()->text().startsWith("Up to date");
  })) << section.statusLine()->text().toStdString();
  {
    // Written out as another process would find it.
    platform::UserDefaults reread((place.path / "defaults.ini").string());
    EXPECT_TRUE(VXMCloudAccount::load(reread));
  }
  EXPECT_EQ(syncapp::readFile(place.path / "defaults.ini").find(password), std::string::npos);

  // Ready: the toggle shows and reaches the synchroniser.
  ASSERT_TRUE(section.sendAllToggle()->isVisible());
  const bool before = section.sendAllToggle()->isChecked();
  QTest::mouseClick(section.sendAllToggle(), Qt::LeftButton);
  ASSERT_TRUE(syncapp::pumpUntil([&] { return VXMQuendrixSync::shared().sync()->syncAll() != before; }));
  EXPECT_EQ(section.sendAllToggle()->isChecked(), !before);
  VXMQuendrixSync::shared().sync()->waitUntilIdle();
  // Its threads end here, not while the process is torn down.
  VXMQuendrixSync::shared().sync()->stop();
}

// On the private keyring bus (tests/platform/keystore/private_keyring.sh):
// Connect through the section's own key store, the Secret Service.
TEST(SyncSettingsSectionSecretService, ConnectKeepsThePasswordInTheKeyringOnly) {
  const char* flag = std::getenv("VXM_TEST_PRIVATE_KEYRING");
  if (!flag || std::string(flag) != "1") GTEST_SKIP() << "needs the private keyring bus";
  Rig rig(std::nullopt, false);
  syncapp::Folder place;
  SectionSeams seams(place.path, false);  // the Secret Service's own key store
  int restarts = 0;
  VXMQuendrixSyncSettingsSection::restartSync() = [&] { ++restarts; };
  ASSERT_EQ(VXMQuendrixSyncSettingsSection::keyStoreProvider()().backend(), "Secret Service");

  VXMQuendrixSyncSettingsSection section;
  section.hostField()->setText("/run/cloud");
  section.accountField()->setText("keyring_section");
  const std::string password = "pw in the keyring 7f3a";
  section.passwordField()->setText(QString::fromStdString(password));
  QTest::mouseClick(section.connectButton(), Qt::LeftButton);
  // No server answers there: nothing says the password is wrong, so it is kept.
  ASSERT_TRUE(syncapp::pumpUntil([&] { return restarts == 1; }, 60));
  EXPECT_TRUE(section.passwordField()->text().isEmpty());

  // Another connection to the keyring finds the item; the file has the account only.
  std::unique_ptr<platform::KeyStore> again = platform::open_key_store();
  ASSERT_EQ(again->backend(), "Secret Service");
  EXPECT_EQ(again->get(VXMCloudAccount::keyStoreService, "keyring_section").secret, password);
  platform::UserDefaults reread((place.path / "defaults.ini").string());
  EXPECT_EQ(VXMCloudAccount::cloud(reread, *again, "c").password.value_or(""), password);
  const std::string file = syncapp::readFile(place.path / "defaults.ini");
  EXPECT_NE(file.find("keyring_section"), std::string::npos) << file;
  EXPECT_EQ(file.find("7f3a"), std::string::npos) << file;
  VXMCloudAccount::forget(reread, *again);
  EXPECT_EQ(again->get(VXMCloudAccount::keyStoreService, "keyring_section").status, platform::KeyStoreStatus::not_found);
}

// Connect with a password the server refuses keeps nothing of it (the key
// store holds the good one still, sync is not restarted); Connect after
// changing only the port asks for no password: the one kept is used.
TEST(SyncSettingsSection, ARefusedPasswordIsNotKeptAndAChangedPortKeepsTheStoredOne) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) GTEST_SKIP() << why;
  const std::string role = cluster->freshRole("sync_section_pw");
  const std::string password = cluster->addAccount(role, 1LL << 30);
  Rig rig(std::nullopt, false);
  syncapp::Folder place;
  SectionSeams seams(place.path);
  platform::UserDefaults* const defaults = seams.defaults.get();
  platform::KeyStore* const keys = seams.keys.get();
  int restarts = 0;
  VXMQuendrixSyncSettingsSection::restartSync() = [&] { ++restarts; };

  VXMQuendrixSyncSettingsSection section;
  section.hostField()->setText(QString::fromStdString(cluster->socketFolder()));
  section.accountField()->setText(QString::fromStdString(role));
  section.passwordField()->setText(QString::fromStdString(password));
  ASSERT_TRUE(section.connectToCloud());
  ASSERT_TRUE(syncapp::pumpUntil([&] { return restarts == 1; }));
  EXPECT_EQ(keys->get(VXMCloudAccount::keyStoreService, role).secret, password);

  // A wrong one: refused, not kept, no restart.
  section.passwordField()->setText("not the password");
  ASSERT_TRUE(section.connectToCloud());
  ASSERT_TRUE(syncapp::pumpUntil([&] { return section.connectButton()->isEnabled(); }));
  EXPECT_EQ(section.connectMessage()->text().toStdString(),
            "The cloud server refused the password of «" + role + "»; it was not kept.");
  EXPECT_EQ(keys->get(VXMCloudAccount::keyStoreService, role).secret, password);
  EXPECT_EQ(restarts, 1);

  // Only the port changed (the server listens on 5432 only: nothing answers
  // there) and no password typed: the kept one goes with it, and stays.
  section.passwordField()->clear();
  section.portField()->setText("5499");
  ASSERT_TRUE(section.connectToCloud());
  EXPECT_NE(section.connectMessage()->text().toStdString(), "Fill in the cloud, the account and its password.");
  ASSERT_TRUE(syncapp::pumpUntil([&] { return restarts == 2; }, 60));
  EXPECT_EQ(VXMCloudAccount::load(*defaults)->port, "5499");
  EXPECT_EQ(keys->get(VXMCloudAccount::keyStoreService, role).secret, password);
  // Back on the right port, still no password typed: in again.
  section.portField()->setText("5432");
  ASSERT_TRUE(section.connectToCloud());
  ASSERT_TRUE(syncapp::pumpUntil([&] { return restarts == 3; }, 60));
  EXPECT_EQ(VXMCloudAccount::cloud(*defaults, *keys, "c").password.value_or(""), password);
}

// Connect's key-store calls wait for the keyring off the main thread: the
// password kept for the account (nothing typed) and the typed one written
// once the server let it in. While the keyring holds the call, the main
// queue turns, Connect cannot be asked twice and the message says what is
// awaited; once the keyring answers the account is kept and sync restarts.
// A section closed meanwhile is not told; a keyring that gives up is said
// in its own words.
struct StalledConnect {
  explicit StalledConnect(const std::filesystem::path& folder) : seams(folder) {
    seams.keys->set(VXMCloudAccount::keyStoreService, "stalled_account", "t", "kept pw");
    VXMQuendrixSyncSettingsSection::keyStoreProvider() = [this]() -> platform::KeyStore& { return stalled; };
    VXMQuendrixSyncSettingsSection::passwordChecker() = [this](const cloud::ClientSettings&, const std::string& pw) {
      checked = pw;
      return VXMQuendrixSyncSettingsSection::PasswordCheck::accepted;
    };
    VXMQuendrixSyncSettingsSection::restartSync() = [this] { ++restarts; };
  }
  ~StalledConnect() {
    stalled.open();  // a worker still waiting ends before the stores go
    VXMQuendrixSyncSettingsSection::passwordChecker() = savedCheck;
    syncapp::pumpFor(0.2);
  }
  void fill(VXMQuendrixSyncSettingsSection& section, const std::string& typed) {
    section.hostField()->setText("/run/cloud");
    section.accountField()->setText("stalled_account");
    section.passwordField()->setText(QString::fromStdString(typed));
  }
  SectionSeams seams;
  vxmtest::StalledKeyStore stalled{*seams.keys};
  std::string checked;
  int restarts = 0;
  std::function<VXMQuendrixSyncSettingsSection::PasswordCheck(const cloud::ClientSettings&, const std::string&)>
      savedCheck = VXMQuendrixSyncSettingsSection::passwordChecker();
};

TEST(SyncSettingsSection, ConnectWaitsForAStalledKeyStoreOffTheMainThread) {
  Rig rig(std::nullopt, false);
  const struct {
    const char* name;
    std::string typed;  // empty: the kept password
    const char* waiting;
  } cases[] = {{"kept password read", "", "Reading the password from the key store…"},
               {"typed password written", "typed pw", "Connecting…"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    syncapp::Folder place;
    StalledConnect t(place.path);
    VXMQuendrixSyncSettingsSection section;
    section.show();
    t.fill(section, c.typed);
    vxmtest::TurnsWhileHeld turns(t.stalled);
    QTest::mouseClick(section.connectButton(), Qt::LeftButton);
    // The main queue turns while the keyring holds the call.
    ASSERT_TRUE(syncapp::pumpUntil([&] { return turns.count() >= 3; }, 2)) << "the main thread waited";
    EXPECT_EQ(section.connectMessage()->text().toStdString(), c.waiting);
    EXPECT_FALSE(section.connectButton()->isEnabled());
    EXPECT_FALSE(section.connectToCloud()) << "a second Connect while one is in flight";
    EXPECT_EQ(t.stalled.asked(), 1);
    EXPECT_EQ(t.restarts, 0);

    t.stalled.open();
    ASSERT_TRUE(syncapp::pumpUntil([&] { return t.restarts == 1; }, 10));
    EXPECT_EQ(t.stalled.askedOnMain(), 0);
    EXPECT_TRUE(section.connectButton()->isEnabled());
    EXPECT_TRUE(section.connectMessage()->text().isEmpty()) << section.connectMessage()->text().toStdString();
    const std::string password = c.typed.empty() ? "kept pw" : c.typed;
    EXPECT_EQ(t.checked, password);
    EXPECT_EQ(t.seams.keys->get(VXMCloudAccount::keyStoreService, "stalled_account").secret, password);
    ASSERT_TRUE(VXMCloudAccount::load(*t.seams.defaults));
    EXPECT_EQ(VXMCloudAccount::load(*t.seams.defaults)->account, "stalled_account");
  }
}

TEST(SyncSettingsSection, AConnectAnsweredLaterOrGivenUpByTheKeyStore) {
  Rig rig(std::nullopt, false);
  {
    // The section closes while the keyring holds the read: nothing is told,
    // nothing is written, nothing crashes.
    syncapp::Folder place;
    StalledConnect t(place.path);
    auto section = std::make_unique<VXMQuendrixSyncSettingsSection>();
    t.fill(*section, "");
    ASSERT_TRUE(section->connectToCloud());
    ASSERT_TRUE(syncapp::pumpUntil([&] { return t.stalled.waiting() == 1; }, 2));
    section.reset();
    t.stalled.open();
    syncapp::pumpFor(0.5);
    EXPECT_EQ(t.restarts, 0);
    EXPECT_FALSE(VXMCloudAccount::load(*t.seams.defaults));
  }
  {
    // A keyring that does not answer in time: its own words, nothing kept,
    // and Connect can be asked again.
    syncapp::Folder place;
    SectionSeams seams(place.path);
    vxmtest::StalledKeyStore never(*seams.keys, std::chrono::milliseconds(300));
    VXMQuendrixSyncSettingsSection::keyStoreProvider() = [&]() -> platform::KeyStore& { return never; };
    int restarts = 0;
    VXMQuendrixSyncSettingsSection::restartSync() = [&] { ++restarts; };
    VXMQuendrixSyncSettingsSection section;
    section.hostField()->setText("/run/cloud");
    section.accountField()->setText("stalled_account");
    ASSERT_TRUE(section.connectToCloud());
    ASSERT_TRUE(syncapp::pumpUntil([&] { return section.connectButton()->isEnabled(); }, 10));
    EXPECT_NE(section.connectMessage()->text().toStdString().find("did not answer within 300 ms"), std::string::npos)
        << section.connectMessage()->text().toStdString();
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(VXMCloudAccount::load(*seams.defaults));
  }
}

TEST(SyncSettingsSection, IsTheGeneralPanesLastRow) {
  Rig rig(std::nullopt, false);
  vxmSyncSettingsSectionMaker() = [](QWidget* parent) { return new VXMQuendrixSyncSettingsSection(parent); };
  VXMGeneralPane pane(vxm::KDPrefUIObj::shared());
  auto* section = pane.findChild<VXMQuendrixSyncSettingsSection*>("VXMSyncSettingsSection");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->documentsButton()->text().toStdString(), "Cloud Documents…");
  vxmSyncSettingsSectionMaker() = nullptr;
  VXMGeneralPane bare(vxm::KDPrefUIObj::shared());
  EXPECT_EQ(bare.findChild<VXMQuendrixSyncSettingsSection*>(), nullptr);
}

}  // namespace

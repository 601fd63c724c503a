// The account tests' rig: a Qt core application with the main queue on its
// loop, user defaults and a key store in memory (the key store can refuse
// writes), the loopback fake of the service as the base URL, the account
// log's lines, and fresh shared models.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qt/key_store.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_model.h"
#include "services/account/account_session.h"
#include "services/account/newsletter_signup.h"
#include "support/account_fake.h"
#include "tests/app/settings/isolated_folders.h"

namespace account_rig {

// A memory store whose writes can be made to fail.
class FlakyKeyStore : public platform::KeyStore {
 public:
  std::unique_ptr<platform::KeyStore> inner = platform::make_memory_key_store();
  bool refuseWrites = false;
  std::string_view backend() const override { return "memory"; }
  bool persistent() const override { return false; }
  std::string notice() const override { return {}; }
  platform::KeyStoreResult get(std::string_view s, std::string_view a) override { return inner->get(s, a); }
  platform::KeyStoreResult set(std::string_view s, std::string_view a, std::string_view l,
                               std::string_view secret) override {
    if (refuseWrites) return {platform::KeyStoreStatus::error, {}, "the keyring is locked"};
    return inner->set(s, a, l, secret);
  }
  platform::KeyStoreResult remove(std::string_view s, std::string_view a) override { return inner->remove(s, a); }
  platform::KeyStoreAccounts accounts(std::string_view s) override { return inner->accounts(s); }
};

inline void ensureApp() {
  static QCoreApplication* app = [] {
    static int argc = 1;
    static char name[] = "services_account_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return QCoreApplication::instance();
    return new QCoreApplication(argc, argv);
  }();
  static platform::QtMainQueueDriver driver;
  (void)app;
}

struct Rig {
  vxm::testing::AccountFake fake;
  platform::UserDefaults defaults{""};
  FlakyKeyStore keys;
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> opened;

  explicit Rig(bool configured = true) {
    ensureApp();
    vxm::account::setAccountDefaults(&defaults);
    vxm::account::setAccountKeyStore(&keys);
    vxm::account::resetCurrentDeviceIDForTesting();
    vxm::account::clearSessionItems();  // also what an earlier test left in memory
    if (configured) defaults.set_string("VXMAccountServiceURL", fake.base());
    vxm::account::setAccountLogObserver([this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    });
    account().setURLOpener([this](const std::string& url) { opened.push_back(url); });
    account().reload();
    signup().resetForTesting();
  }
  ~Rig() {
    settle();
    vxm::account::setAccountLogObserver({});
    vxm::account::setAccountKeyStore(nullptr);
    vxm::account::setAccountDefaults(nullptr);
    vxm::account::resetCurrentDeviceIDForTesting();
  }

  static vxm::account::VXMTelvarinAccount& account() { return vxm::account::VXMTelvarinAccount::shared(); }
  static vxm::account::VXMNewsletterSignup& signup() { return vxm::account::VXMNewsletterSignup::shared(); }

  std::string item(vxm::account::SessionItem i) {
    return vxm::account::readKeychainItem(i).value_or("");
  }
  void put(vxm::account::SessionItem i, const std::string& text) {
    keys.inner->set(vxm::account::kAccountKeyService, vxm::account::sessionItemName(i), "t", text);
  }
  // A stored session the fake accepts, and a known account record.
  void signedIn() {
    auto [access, refresh] = fake.issueSession();
    put(vxm::account::SessionItem::accessToken, access);
    put(vxm::account::SessionItem::refreshToken, refresh);
    vxm::account::Account record;
    record.provider = vxm::account::Provider::email;
    record.email = "ada@example.com";
    defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(record));
    account().reload();
  }
  bool logged(const std::string& line) {
    std::lock_guard lock(mutex);
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  bool loggedPart(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex);
    return lines;
  }
  // Generous: a loaded machine may take many seconds to answer a loopback request.
  static bool waitFor(const std::function<bool()>& done, int ms = 60000) { return QTest::qWaitFor(done, ms); }
  // Lets posted work finish (nothing busy, the main queue drained); false
  // when something was still busy at the bound.
  bool settle() {
    const bool settled = waitFor([] {
      return !account().isWorking() && !account().isLoadingProfile() && !account().isOpeningManagePage() &&
             !account().isWaitingForKeyStore() && signup().phase() != vxm::account::Phase::sending;
    });
    QTest::qWait(30);
    return settled;
  }
};

}  // namespace account_rig

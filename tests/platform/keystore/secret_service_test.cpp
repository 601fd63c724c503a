// The Secret Service backend against a real keyring daemon. These tests run
// only on the private session bus with a throw-away keyring that
// private_keyring.sh sets up (VXM_TEST_PRIVATE_KEYRING=1); anywhere else they
// skip, so they can never touch a user's keyring.
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "key_store_cases.h"
#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"
#include "platform/qt/key_store.h"
#include "platform/qt/secret_service_store.h"

namespace platform {
namespace {

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* flag = std::getenv("VXM_TEST_PRIVATE_KEYRING");
    if (!flag || std::string(flag) != "1")
      GTEST_SKIP() << "needs the private keyring bus (run through tests/platform/keystore/private_keyring.sh)";
    std::string why;
    store_ = open_key_store(kKeyStoreCallBound, &why);
    ASSERT_EQ(store_->backend(), "Secret Service") << why;
  }

  // Locks every collection of the keyring, as a desktop does after a while.
  static void lock_all() {
    GError* err = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &err);
    ASSERT_TRUE(service) << (err ? err->message : "");
    GList* collections = secret_service_get_collections(service);
    secret_service_lock_sync(service, collections, nullptr, nullptr, &err);
    ASSERT_EQ(err, nullptr) << err->message;
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
  }

  std::unique_ptr<KeyStore> store_;
};

TEST_F(SecretServiceTest, RoundTripsAndMissingItems) {
  EXPECT_TRUE(store_->persistent());
  test::expect_round_trips(*store_);
  test::expect_items_are_told_apart(*store_);
  test::expect_accounts_listed(*store_);
}

TEST_F(SecretServiceTest, NoFileUnderHomeHoldsTheSecret) {
  const std::string secret = "plain-text-would-be-found-7f3a9c";
  ASSERT_TRUE(store_->set("com.vexmira.vxm", "VXMAIKeyGemini", "vxm key", secret).ok());
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home);
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home)) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(::test::slurp(e.path()).find(secret), std::string::npos) << e.path();
  }
  EXPECT_GT(files, 0) << "the keyring keeps its file under HOME";
}

TEST_F(SecretServiceTest, ALockedCollectionGivesAnErrorWithinTheBound) {
  ASSERT_TRUE(store_->set("com.vexmira.vxm", "locked", "vxm key", "s3cret-locked").ok());
  lock_all();
  // Short bounds: an unlock prompt that hangs is cut off, one that fails fast
  // gives its own error. Either way each call ends with an error, in time.
  for (const auto bound : {std::chrono::milliseconds(300), std::chrono::milliseconds(1)}) {
    // The service is looked for with the usual bound (a busy machine can take
    // longer than the short one just to answer that it runs); the calls get
    // the short bound.
    std::string why;
    ASSERT_TRUE(secret_service_available(kKeyStoreCallBound, why)) << why;
    auto store = make_secret_service_store(bound);
    ASSERT_EQ(store->backend(), "Secret Service");
    for (int op = 0; op < 3; ++op) {
      SCOPED_TRACE(std::to_string(bound.count()) + " ms, operation " + std::to_string(op));
      const auto start = std::chrono::steady_clock::now();
      const KeyStoreResult r = op == 0   ? store->get("com.vexmira.vxm", "locked")
                               : op == 1 ? store->set("com.vexmira.vxm", "other", "vxm key", "s3cret-new")
                                         : store->remove("com.vexmira.vxm", "locked");
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(r.status, KeyStoreStatus::error);
      EXPECT_FALSE(r.error.empty());
      EXPECT_EQ(r.error.find("s3cret"), std::string::npos) << "no secret in an error text";
      EXPECT_LT(took, bound + std::chrono::seconds(2));
    }
  }
}

// A keyring that starts empty (private_keyring.sh with VXM_KEYRING_NEW=1, under
// x_harness.sh): the first key stored makes the daemon ask for the new
// keyring's password in the desktop prompter's window, answered here with
// xdotool as a user answers it.
class SecretServicePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* flag = std::getenv("VXM_TEST_NEW_KEYRING");
    if (!flag || std::string(flag) != "1")
      GTEST_SKIP() << "needs a new keyring and its prompter (private_keyring.sh with VXM_KEYRING_NEW=1 under "
                      "x_harness.sh)";
    std::string why;
    ASSERT_TRUE(secret_service_available(kKeyStoreCallBound, why)) << why;
  }

  static RunResult xdotool(std::vector<std::string> args) {
    RunOptions o;
    o.argv = {"xdotool"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.time_limit = std::chrono::seconds(20);
    return run_program(o);
  }
  // The prompter's window once it shows, "" when none does within a minute.
  static std::string prompt_window(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      const RunResult r = xdotool({"search", "--onlyvisible", "--class", "^gcr-prompter$"});
      if (r.ok() && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }
  // The prompt takes the keyboard while it shows: keys typed go to it.
  static void answer(const std::string& password) {
    xdotool({"type", "--delay", "20", password});
    xdotool({"key", "Tab"});
    xdotool({"type", "--delay", "20", password});
    xdotool({"key", "Return"});
  }
  static void dismiss() { xdotool({"key", "Escape"}); }
};

TEST_F(SecretServicePromptTest, ANewKeyringsPromptIsWaitedForAndARetryPromptsAgain) {
  // A short bound: the service answers within it, the user does not.
  const auto bound = std::chrono::milliseconds(1000);
  auto store = make_secret_service_store(bound);
  auto store_async = [&](const std::string& account, const std::string& secret) {
    return std::async(std::launch::async, [&store, account, secret] {
      return store->set("com.vexmira.vxm", account, "vxm key", secret);
    });
  };

  // Dismissed: an error that says so, nothing stored.
  {
    auto pending = store_async("first", "s3cret-first");
    ASSERT_FALSE(prompt_window().empty()) << "the keyring asks for the new keyring's password";
    // Well past the bound the call still waits for the prompt.
    EXPECT_EQ(pending.wait_for(bound * 3), std::future_status::timeout);
    dismiss();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const KeyStoreResult r = pending.get();
    EXPECT_EQ(r.status, KeyStoreStatus::error);
    EXPECT_NE(r.error.find("cancelled"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("did not answer"), std::string::npos) << r.error;
  }
  // The retry prompts again; answered, the key is stored and read back.
  {
    auto pending = store_async("first", "s3cret-first");
    ASSERT_FALSE(prompt_window().empty()) << "the retry prompts again";
    EXPECT_EQ(pending.wait_for(bound * 3), std::future_status::timeout);
    answer("new-keyring-password");
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const KeyStoreResult r = pending.get();
    ASSERT_TRUE(r.ok()) << r.error;
  }
  const KeyStoreResult got = store->get("com.vexmira.vxm", "first");
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(got.secret, "s3cret-first");
  // The keyring is there now: the next key asks nothing.
  ASSERT_TRUE(store->set("com.vexmira.vxm", "second", "vxm key", "s3cret-second").ok());
  EXPECT_TRUE(prompt_window(std::chrono::seconds(1)).empty());
}

}  // namespace
}  // namespace platform

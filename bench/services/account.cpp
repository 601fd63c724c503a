// The account service, each figure beside its peer or its goal:
// - 1,000 authorized GET account/me against the loopback fake of the service,
//   beside curl fetching the same address 1,000 times in one run with the same
//   header (goal: within 1.5x of curl);
// - the Account pane's redraw after a profile of 200 devices arrives (goal:
//   under 16 ms; no peer).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/run_program.h"
#include "platform/qt/key_store.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_model.h"
#include "services/account/account_session.h"
#include "services/account/newsletter_signup.h"
#include "services/account/ui/account_pane.h"
#include "support/account_fake.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Times 1,000 authorized account requests made in process against the same requests made by curl,
// and separately the settings pane's redraw. The three benchmarks share one rig, built on first
// use, which holds the fake service, the defaults and the key store and hands pointers to the last
// two to the account code. Its constructor first creates the Qt application, then stores the
// service address, the tokens and an account record, and only then reloads the shared account. The
// access token is also kept in the rig, so curl can send the very token the session holds.
struct AccountBenchRig {
  vxm::testing::AccountFake fake;
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  std::string access;
  AccountBenchRig() {
    static int argc = 1;
    static char name[] = "services_account_bench";
    static char* argv[] = {name, nullptr};
    // The final 0 keeps a platform already set in the environment. Qt reads the variable while the
    // application is constructed, so this has to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt allows one application object per process, and the pane needs the widget kind.
    // QApplication keeps a reference to argc, which is why argc and argv are static.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    static platform::QtMainQueueDriver driver;
    vxm::account::setAccountDefaults(&defaults);
    vxm::account::setAccountKeyStore(keys.get());
    defaults.set_string("VXMAccountServiceURL", fake.base());
    auto [a, r] = fake.issueSession();
    access = a;
    keys->set(vxm::account::kAccountKeyService, "accessToken", "b", a);
    keys->set(vxm::account::kAccountKeyService, "refreshToken", "b", r);
    vxm::account::Account record;
    record.email = "ada@example.com";
    defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(record));
    vxm::account::VXMTelvarinAccount::shared().reload();
  }
  // The rig is never deleted, so the pointers given to the account code stay valid until the
  // process ends.
  static AccountBenchRig& shared() {
    static AccountBenchRig* rig = new AccountBenchRig;
    return *rig;
  }
};

void BM_AuthorizedGetMe1000(benchmark::State& state) {
  AccountBenchRig& rig = AccountBenchRig::shared();
  // One iteration is the whole thousand, so a reported 500 ms would mean 0.5 ms a request.
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i)
      if (vxm::account::VXMTelvarinSession::shared().authorizedRequest("GET", "account/me", std::nullopt).status != 200)
        state.SkipWithError("GET account/me failed");
  (void)rig;
}
BENCHMARK(BM_AuthorizedGetMe1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Curl1000GetMe(benchmark::State& state) {
  AccountBenchRig& rig = AccountBenchRig::shared();
  static BenchTempFolder folder("vxm-account-bench");
  const fs::path config = fs::path(folder.path()) / "curl.conf";
  {
    // The inner scope closes the stream, so the whole config is on disk before curl reads it.
    std::ofstream out(config);
    out << "silent\nheader = \"Accept: application/json\"\nheader = \"Authorization: Bearer " << rig.access << "\"\n";
    // Each url needs its own output entry, while the headers above apply to all of them. All 1,000
    // transfers run in a single curl process, so its start-up is paid once an iteration.
    for (int i = 0; i < 1000; ++i) out << "url = \"" << rig.fake.base() << "/account/me\"\noutput = \"/dev/null\"\n";
  }
  platform::RunOptions curl;
  curl.argv = {"curl", "-K", config.string()};
  for (auto _ : state) {
    const platform::RunResult r = platform::run_program(curl);
    if (!r.ok()) state.SkipWithError(("curl failed: " + std::to_string(r.exit_code) + " " + r.err).c_str());
  }
}
BENCHMARK(BM_Curl1000GetMe)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AccountPaneRedraw200Devices(benchmark::State& state) {
  AccountBenchRig::shared();
  auto& account = vxm::account::VXMTelvarinAccount::shared();
  vxm::account::VXMAccountSettingsPane pane(account, vxm::account::VXMNewsletterSignup::shared());
  pane.resize(560, 480);
  pane.show();
  auto profile = [](bool general) {
    nlohmann::json devices = nlohmann::json::array();
    for (int i = 0; i < 200; ++i)
      devices.push_back({{"id", "dev-" + std::to_string(i)}, {"name", "Device " + std::to_string(i)},
                         {"app", "quirnel"}, {"platform", i % 3 ? "linux" : "mac"}, {"appVersion", "2.1"},
                         {"appBuild", "45"}, {"lastSeenAt", "2025-03-04T09:00:00Z"}});
    return nlohmann::json{{"account", {{"id", "acc_1"}, {"name", "Ada"}, {"methods", {"email"}}}},
                          {"devices", devices},
                          {"email", {{"general", general}}}}
        .dump();
  };
  // Both profiles are serialised before the loop, so building the JSON is not timed. They differ
  // in the one flag, and swapping them makes each profile applied differ from the one before it.
  const std::string on = profile(true), off = profile(false);
  bool general = false;
  for (auto _ : state) {
    general = !general;
    account.applyProfile(general ? on : off);  // the pane rebuilds on the change
    // repaint() paints before it returns, whereas update() would only post a paint for later and
    // leave it out of the time.
    pane.repaint();
    // The rows it replaced go at the next turn of the loop, part of the cost.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_AccountPaneRedraw200Devices)->Unit(benchmark::kMillisecond);

}  // namespace

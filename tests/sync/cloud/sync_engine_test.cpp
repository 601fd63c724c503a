#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/main_queue.h"
#include "sync/core/sync_engine.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

using cloud::RecordID;
using cloud::ZoneID;

// Fields to send per record name; none answers no record type.
struct EngineTestSource : vsync::SyncRecordSource {
  std::mutex mu;
  std::map<std::string, std::map<std::string, std::string>> fields;
  vsync::SyncRecordPopulation answer = vsync::SyncRecordPopulation::ready;
  std::optional<std::string> recordType(const RecordID& id) override {
    std::lock_guard lock(mu);
    if (!fields.count(id.name)) return std::nullopt;
    return std::string("Note");
  }
  vsync::SyncRecordPopulation populate(cloud::Record& record) override {
    std::lock_guard lock(mu);
    for (const auto& [k, v] : fields[record.recordID().name]) record.set(k, v);
    return answer;
  }
};

struct EngineTestDownstream : vsync::SyncDownstreamApplying {
  std::mutex mu;
  std::map<std::string, std::string> titles;
  std::vector<std::string> deleted;
  int finished = 0;
  void applyFetchedRecords(const std::vector<cloud::Record>& records, cloud::DatabaseScope) override {
    std::lock_guard lock(mu);
    for (const auto& r : records)
      if (auto v = r.get("title")) titles[r.recordID().name] = std::get<std::string>(*v);
  }
  void applyFetchedDeletions(const std::vector<RecordID>& ids, cloud::DatabaseScope) override {
    std::lock_guard lock(mu);
    for (const auto& id : ids) deleted.push_back(id.name);
  }
  void zoneDeleted(const ZoneID&, cloud::ZoneDeletionReason, cloud::DatabaseScope) override {}
  void fetchFinished(cloud::DatabaseScope) override {
    std::lock_guard lock(mu);
    ++finished;
  }
  std::optional<std::string> title(const std::string& name) {
    std::lock_guard lock(mu);
    auto it = titles.find(name);
    return it == titles.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

struct EngineTestStore : vsync::SyncStateStore {
  std::mutex mu;
  std::map<std::string, std::string> states;
  std::vector<std::string> erased;
  std::map<RecordID, cloud::Record> known;
  std::optional<std::string> loadState(const std::string& key) override {
    std::lock_guard lock(mu);
    auto it = states.find(key);
    return it == states.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void saveState(const std::optional<std::string>& bytes, const std::string& key) override {
    std::lock_guard lock(mu);
    if (bytes) states[key] = *bytes;
    else {
      states.erase(key);
      erased.push_back(key);
    }
  }
  void setChangeTag(const std::optional<std::string>&, const RecordID&) override {}
  std::optional<cloud::Record> lastKnownRecord(const RecordID& id) override {
    std::lock_guard lock(mu);
    auto it = known.find(id);
    return it == known.end() ? std::nullopt : std::optional<cloud::Record>(it->second);
  }
  void recordWasSaved(const cloud::Record& r) override {
    std::lock_guard lock(mu);
    cloud::Record fields(r.recordType(), r.recordID());
    fields.recordChangeTag = r.recordChangeTag;
    known.insert_or_assign(r.recordID(), fields);
  }
  void forgetRecord(const RecordID& id) override {
    std::lock_guard lock(mu);
    known.erase(id);
  }
};

// One device: its collaborators, the engine, what it logged and reported.
struct EngineTestDevice {
  std::shared_ptr<EngineTestSource> source = std::make_shared<EngineTestSource>();
  std::shared_ptr<EngineTestDownstream> downstream = std::make_shared<EngineTestDownstream>();
  std::shared_ptr<EngineTestStore> store = std::make_shared<EngineTestStore>();
  std::shared_ptr<vsync::QuendrixSyncEngine> engine;
  std::mutex mu;
  std::vector<std::string> lines;
  std::vector<vsync::SyncActivity> activities;
  std::vector<std::string> saved, failedSaves;
  int signedOut = 0;

  EngineTestDevice(std::optional<vsync::SyncCloud> cloud, bool automatic = true,
                   vsync::SyncEntitlementCheck check = vsync::SyncEntitlementCheck::automatic) {
    vsync::QuendrixSyncConfiguration c;
    c.containerIdentifier = "cloud.test.docs";
    c.privateStateKey = "engineState";
    c.sharedStateKey = "sharedEngineState";
    c.automaticallySync = automatic;
    c.entitlementCheck = check;
    c.logPrefix = "sync";
    c.log = [this](const std::string& l) {
      std::lock_guard lock(mu);
      lines.push_back(l);
    };
    if (cloud) c.cloud = *cloud;
    engine = vsync::QuendrixSyncEngine::make(c, source, downstream, store);
    engine->hooks.onActivityChanged = [this](const vsync::SyncActivity& a) {
      std::lock_guard lock(mu);
      activities.push_back(a);
    };
    engine->hooks.onSaved = [this](const cloud::Record& r) {
      std::lock_guard lock(mu);
      saved.push_back(r.recordID().name);
    };
    engine->hooks.onSaveFailed = [this](const RecordID& id, const cloud::CloudError&) {
      std::lock_guard lock(mu);
      failedSaves.push_back(id.name);
    };
    engine->hooks.onAccountSignedOut = [this] {
      std::lock_guard lock(mu);
      ++signedOut;
    };
  }
  ~EngineTestDevice() {
    engine->stop();
    engine.reset();
  }
  bool logged(const std::string& line) {
    std::lock_guard lock(mu);
    return std::find(lines.begin(), lines.end(), "sync: " + line) != lines.end();
  }
  int savedCount(const std::string& name) {
    std::lock_guard lock(mu);
    return static_cast<int>(std::count(saved.begin(), saved.end(), name));
  }
  std::vector<vsync::SyncActivity::Kind> kinds() {
    std::lock_guard lock(mu);
    std::vector<vsync::SyncActivity::Kind> out;
    for (const auto& a : activities) out.push_back(a.kind);
    return out;
  }
  void setTitle(const std::string& name, const std::string& title) {
    std::lock_guard lock(source->mu);
    source->fields[name]["title"] = title;
  }
};

// Drives the main queue's clock and turns until pred holds (or 20 s of real
// time passed).
template <class Pred>
bool engineTestPump(Pred pred, double advanceEach = 0.3) {
  auto& q = platform::MainQueue::shared();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    q.advance(advanceEach);
    q.drain();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

vsync::SyncCloud engineTestCloud(test::CloudCluster& cluster, const std::string& role, const std::string& password) {
  vsync::SyncCloud c;
  c.containerIdentifier = "cloud.test.docs";
  c.settings = cluster.settingsFor(role);
  c.password = password;
  return c;
}

RecordID engineTestID(const std::string& name) { return RecordID{name, ZoneID{"Docs"}}; }

TEST(SyncEngineStart, WithoutAContainerReportsUnavailableAndLogsNothingAtStart) {
  EngineTestDevice d(std::nullopt);
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_NE(d.lines[0].find("container cloud.test.docs is not in this binary's entitlements"), std::string::npos);
  EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::unavailable);
  EXPECT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.kinds(), std::vector{vsync::SyncActivity::Kind::unavailable});
}

TEST(SyncEngineStart, ScopedKeysAndIntervals) {
  using vsync::CloudKitEnvironment;
  struct Case {
    std::string key, development;
  } cases[] = {{"engineState", "engineState#~development"},
               {"a#b", "a#b~development"},
               {"", ""},
               {"x#~development", "x#~development"}};
  for (const auto& c : cases) {
    EXPECT_EQ(vsync::CloudKitEnvironmentInfo::scopedKey(c.key, CloudKitEnvironment::development), c.development);
    EXPECT_EQ(vsync::CloudKitEnvironmentInfo::scopedKey(c.key, CloudKitEnvironment::production), c.key);
  }
  EngineTestDevice d(std::nullopt);
  d.engine->setPeriodicFetchInterval(-5);
  EXPECT_EQ(d.engine->periodicFetchInterval(), 0);
  d.engine->setPeriodicFetchInterval(60);
  EXPECT_EQ(d.engine->periodicFetchInterval(), 60);
}

TEST(SyncEngineOnCluster, StartAnswersByTheAccount) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string pw = cluster->addAccount("eng_start", 1LL << 30);
  {
    // A refused password is no account.
    EngineTestDevice d(engineTestCloud(*cluster, "eng_start", "wrong"));
    EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::waitingForAccount);
    EXPECT_EQ(d.kinds(), std::vector{vsync::SyncActivity::Kind::waitingForAccount});
    EXPECT_TRUE(d.logged("no iCloud account available (status 3) \u2014 engine off"));
    EXPECT_FALSE(d.logged("engine off"));
  }
  EngineTestDevice d(engineTestCloud(*cluster, "eng_start", pw));
  EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  auto first = d.engine->privateEngine();
  const auto lines = d.lines.size();
  EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  EXPECT_EQ(d.engine->privateEngine(), first);
  EXPECT_EQ(d.lines.size(), lines);
  EXPECT_TRUE(d.logged("engine on cloud.test.docs (private) \u2014 iCloud Production (no environment declared)"));
}

TEST(SyncEngineOnCluster, ASaveReachesTheOtherDeviceThroughThePush) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string pw = cluster->addAccount("eng_two", 1LL << 30);
  EngineTestDevice a(engineTestCloud(*cluster, "eng_two", pw));
  EngineTestDevice b(engineTestCloud(*cluster, "eng_two", pw));
  ASSERT_EQ(a.engine->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(b.engine->start().kind, vsync::SyncActivity::Kind::idle);
  a.setTitle("n1", "first");
  a.engine->queueSave(engineTestID("n1"));
  EXPECT_TRUE(a.logged("zone Docs queued for creation"));
  ASSERT_TRUE(engineTestPump([&] { return a.savedCount("n1") == 1; }));
  EXPECT_EQ(a.engine->pendingChangeCount(), 0);
  // No periodic fetch runs: only the push brings the record over.
  ASSERT_TRUE(engineTestPump([&] { return b.downstream->title("n1") == "first"; }, 0.05));

  // B's save is on the base it fetched; A's stale one meets the server's
  // newer version, rebuilds on it and wins with its own fields.
  b.setTitle("n1", "from b");
  b.engine->queueSave(engineTestID("n1"));
  ASSERT_TRUE(engineTestPump([&] { return b.savedCount("n1") == 1; }));
  a.setTitle("n1", "from a");
  a.engine->queueSave(engineTestID("n1"));
  ASSERT_TRUE(engineTestPump([&] { return a.savedCount("n1") == 2; }));
  EXPECT_EQ(a.engine->conflictBaseCount(), 0u);
  cloud::CloudClient reader(cluster->settingsFor("eng_two"), pw);
  auto server = cloudtest::fetch(reader, engineTestID("n1"));
  ASSERT_TRUE(server.record);
  EXPECT_EQ(std::get<std::string>(*server.record->get("title")), "from a");
  EXPECT_TRUE(a.failedSaves.empty());
}

TEST(SyncEngineOnCluster, AFullStoragePausesAndResumesWithoutLosingTheSave) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string pw = cluster->addAccount("eng_quota", 10);
  EngineTestDevice d(engineTestCloud(*cluster, "eng_quota", pw));
  ASSERT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  d.setTitle("big", std::string(200, 'x'));
  d.engine->queueSave(engineTestID("big"));
  ASSERT_TRUE(engineTestPump([&] { return d.engine->isQuotaPaused(); }));
  EXPECT_TRUE(d.logged("iCloud storage full \u2014 sending paused until the app asks to retry"));
  EXPECT_TRUE(d.engine->hasPendingSave(engineTestID("big")));
  EXPECT_EQ(d.engine->settledActivity(), vsync::SyncActivity::failed("iCloud storage full"));
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = 1000000 WHERE owner = 'eng_quota'");
  d.engine->resumeSending();
  EXPECT_TRUE(d.logged("sending resumed (1 held saves queued again)"));
  ASSERT_TRUE(engineTestPump([&] { return d.savedCount("big") == 1; }));
}

TEST(SyncEngineOnCluster, AnAccountSwitchErasesTheStateAndWaits) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string pw = cluster->addAccount("eng_switch", 1LL << 30);
  auto cloud = engineTestCloud(*cluster, "eng_switch", pw);
  auto store = std::make_shared<EngineTestStore>();
  {
    EngineTestDevice d(cloud);
    d.store = store;
    d.engine = vsync::QuendrixSyncEngine::make(d.engine->configuration(), d.source, d.downstream, store);
    ASSERT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
    ASSERT_TRUE(engineTestPump([&] { return store->loadState("engineState").has_value(); }));
  }
  // The role is made again: another account under the same name.
  cluster->adminSQL("DELETE FROM cloud.accounts WHERE owner = 'eng_switch'");
  cluster->adminSQL("DROP ROLE eng_switch");
  const std::string pw2 = cluster->addAccount("eng_switch", 1LL << 30);
  cloud.password = pw2;
  EngineTestDevice d(cloud);
  d.engine = vsync::QuendrixSyncEngine::make(d.engine->configuration(), d.source, d.downstream, store);
  d.engine->hooks.onAccountSignedOut = [&] {
    std::lock_guard lock(d.mu);
    ++d.signedOut;
  };
  d.engine->hooks.onActivityChanged = [&](const vsync::SyncActivity& a) {
    std::lock_guard lock(d.mu);
    d.activities.push_back(a);
  };
  ASSERT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(engineTestPump([&] {
    std::lock_guard lock(d.mu);
    return d.signedOut == 1;
  }));
  std::lock_guard lock(store->mu);
  EXPECT_EQ(store->erased, (std::vector<std::string>{"engineState", "sharedEngineState", "engineState.explicitFetch",
                                                     "sharedEngineState.explicitFetch"}));
  EXPECT_FALSE(d.engine->hasPrivateEngine());
  std::lock_guard dl(d.mu);
  ASSERT_GE(d.activities.size(), 2u);
  EXPECT_EQ(d.activities[d.activities.size() - 2].kind, vsync::SyncActivity::Kind::stopped);
  EXPECT_EQ(d.activities.back().kind, vsync::SyncActivity::Kind::waitingForAccount);
}

}  // namespace

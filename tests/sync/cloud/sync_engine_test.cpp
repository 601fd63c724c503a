/*
 * Drives QuendrixSyncEngine through simulated devices, each joining an engine to an in-memory
 * source, downstream and store and noting its hooks and log lines. A queued save waits in the
 * engine's state until a send asks the source for its type and fields, and the answer comes back
 * through the hooks; fetched records go to the downstream. Timed work runs on the shared main
 * queue, whose clock the tests advance by hand, while server work takes real time, so tests step
 * the clock and then poll. A device is started, and usually settled, before its queue is used. The
 * cluster tests each use a fresh role.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
  // The engine asks for records on threads other than the test's, so recordType and populate take
  // this lock, as setTitle does.
  std::mutex mu;
  std::map<std::string, std::map<std::string, std::string>> fields;
  // Given for whichever record is built next, so a test sets it before the send it should affect.
  vsync::SyncRecordPopulation answer = vsync::SyncRecordPopulation::ready;
  // A record name whose populate waits until release() (a send in flight).
  std::string holdName;
  // held tells the test that the send has reached the record. released is never set back, so a
  // source can hold one send only, and a test that needs another hold makes a new device.
  bool held = false, released = false;
  std::condition_variable cv;
  // How many times each record was built to be sent.
  std::map<std::string, int> builds;
  void release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  // An entry in fields is what gives a record a type, even if the entry is empty. Without one the
  // engine gets no type and drops the save.
  std::optional<std::string> recordType(const RecordID& id) override {
    std::lock_guard lock(mu);
    if (!fields.count(id.name)) return std::nullopt;
    return std::string("Note");
  }
  vsync::SyncRecordPopulation populate(cloud::Record& record) override {
    std::unique_lock lock(mu);
    // Counted before the hold, so a record that is still waiting already counts as built.
    ++builds[record.recordID().name];
    if (record.recordID().name == holdName) {
      held = true;
      // The wait gives up the mutex, so the test can go on staging titles and read held while the
      // send stands still.
      cv.wait(lock, [&] { return released; });
    }
    // Read after the wait: a field changed during the hold is sent with its new value.
    for (const auto& [k, v] : fields[record.recordID().name]) record.set(k, v);
    return answer;
  }
};

struct EngineTestDownstream : vsync::SyncDownstreamApplying {
  std::mutex mu;
  std::map<std::string, std::string> titles;
  // How many times each record was handed on.
  std::map<std::string, int> applied;
  std::vector<std::string> deleted;
  int finished = 0;
  // Conflicts seen, and the engine's conflict-base count at each.
  std::function<void()> onConflict;
  vsync::SyncConflictResolution resolveConflict(const vsync::SyncSaveConflict& c, cloud::DatabaseScope s) override {
    // Called without the lock and before the default resolution, so the hook sees the engine as it
    // is when the conflict arrives.
    if (onConflict) onConflict();
    return SyncDownstreamApplying::resolveConflict(c, s);
  }
  void applyFetchedRecords(const std::vector<cloud::Record>& records, cloud::DatabaseScope) override {
    std::lock_guard lock(mu);
    for (const auto& r : records) {
      ++applied[r.recordID().name];
      // A record without a title still counts as applied and leaves an earlier title in place.
      if (auto v = r.get("title")) titles[r.recordID().name] = std::get<std::string>(*v);
    }
  }
  void applyFetchedDeletions(const std::vector<RecordID>& ids, cloud::DatabaseScope) override {
    std::lock_guard lock(mu);
    for (const auto& id : ids) deleted.push_back(id.name);
  }
  // Does nothing, so titles and counts of a deleted zone's records stay for later comparison.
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
  // No bytes means erase. The key is noted even when nothing was stored under it, so erased shows
  // the calls and their order, not just the entries that went away.
  void saveState(const std::optional<std::string>& bytes, const std::string& key) override {
    std::lock_guard lock(mu);
    if (bytes) states[key] = *bytes;
    else {
      states.erase(key);
      erased.push_back(key);
    }
  }
  // Not needed here: the tag is kept inside the record that recordWasSaved stores.
  void setChangeTag(const std::optional<std::string>&, const RecordID&) override {}
  std::optional<cloud::Record> lastKnownRecord(const RecordID& id) override {
    std::lock_guard lock(mu);
    auto it = known.find(id);
    return it == known.end() ? std::nullopt : std::optional<cloud::Record>(it->second);
  }
  void recordWasSaved(const cloud::Record& r) override {
    std::lock_guard lock(mu);
    // Keeps type, ID and change tag but no field values. A later save built on this record then
    // carries the tag the server compares, and only the fields the source sets.
    cloud::Record fields(r.recordType(), r.recordID());
    fields.recordChangeTag = r.recordChangeTag;
    // A plain insert would keep the older record, and its stale tag would make the next save of
    // the same record meet a conflict.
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
  // Declared before the mutex and the lists its callbacks write to. Members are destroyed in
  // reverse order, so those would go first; the destructor therefore resets the engine itself.
  std::shared_ptr<vsync::QuendrixSyncEngine> engine;
  std::mutex mu;
  std::vector<std::string> lines;
  std::vector<vsync::SyncActivity> activities;
  std::vector<std::string> saved, failedSaves, payloadMissing;
  std::vector<std::vector<std::string>> stripped;
  int signedOut = 0;

  EngineTestDevice(std::optional<vsync::SyncCloud> cloud, bool automatic = true,
                   std::set<std::string> strippable = {}, std::optional<vsync::SyncFetchScope> fetchScope = {}) {
    vsync::QuendrixSyncConfiguration c;
    c.schemaGate.strippableRecordTypes = std::move(strippable);
    c.containerIdentifier = "cloud.test.docs";
    c.privateStateKey = "engineState";
    c.sharedStateKey = "sharedEngineState";
    c.automaticallySync = automatic;
    c.logPrefix = "sync";
    // Set before make, because an engine without a cloud logs a line while it is being made.
    c.log = [this](const std::string& l) {
      std::lock_guard lock(mu);
      lines.push_back(l);
    };
    // With no cloud given, the configuration keeps its default and start() answers unavailable.
    if (cloud) c.cloud = *cloud;
    if (fetchScope) c.fetchScope = *fetchScope;
    engine = vsync::QuendrixSyncEngine::make(c, source, downstream, store);
    // Hooks belong to the engine object, not to its configuration. A test that replaces the engine
    // by another made from the same configuration keeps the log but must set the hooks it needs
    // again.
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
    engine->hooks.onPayloadMissing = [this](const RecordID& id) {
      std::lock_guard lock(mu);
      payloadMissing.push_back(id.name);
    };
    engine->hooks.onFieldsStripped = [this](const RecordID&, const std::vector<std::string>& names) {
      std::lock_guard lock(mu);
      stripped.push_back(names);
    };
    engine->hooks.onAccountSignedOut = [this] {
      std::lock_guard lock(mu);
      ++signedOut;
    };
  }
  // Stops and waits until no background work holds the engine, so no
  // callback reaches a device that is gone.
  ~EngineTestDevice() {
    engine->stop();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.use_count() > 1 && std::chrono::steady_clock::now() < until) {
      // Blocks waiting on the main queue may hold the engine, and they let go only once they have
      // run. Sleeping alone could use up the whole ten seconds.
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine.reset();
  }
  // Starts, and waits until the sign-in's fetch and kick are over.
  bool startSettled() {
    // An engine that is not idle after start will not sign in, so there is nothing to wait for.
    if (engine->start().kind != vsync::SyncActivity::Kind::idle) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto& q = platform::MainQueue::shared();
    while (std::chrono::steady_clock::now() < until) {
      q.drain();
      // Both are needed: the line can be logged while the request is still winding up, and a test
      // that goes on then would meet a fetch in flight.
      if (loggedPrefix("fetch reached the server") && !engine->isFetchRequestRunning()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Makes the kick of the sign-in fire now. Left waiting, it would come due at the test's first
    // step of the clock and send what the test has just queued.
    q.advance(vsync::QuendrixSyncEngine::kSendKickDelay);
    q.drain();
    // The kick finds nothing pending and ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return loggedPrefix("fetch reached the server");
  }
  // Sends until pred holds (at most five rounds: a conflict or a missing
  // zone takes one more).
  template <class Pred>
  bool sendUntil(Pred pred) {
    // The predicate is tried before each round, so nothing is sent if it already holds.
    for (int i = 0; i < 5 && !pred(); ++i) engine->sendAllNow();
    return pred();
  }
  bool logged(const std::string& line) { return loggedCount(line) > 0; }
  int loggedCount(const std::string& line) {
    std::lock_guard lock(mu);
    // Compares whole lines after the prefix. A line that merely ends in "engine off" does not
    // count as "engine off", which StartAnswersByTheAccount relies on.
    return static_cast<int>(std::count(lines.begin(), lines.end(), "sync: " + line));
  }
  bool loggedPrefix(const std::string& start) {
    std::lock_guard lock(mu);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with("sync: " + start); });
  }
  std::size_t lineCount() {
    std::lock_guard lock(mu);
    return lines.size();
  }
  // Counts reports of the sending state, not records: a batch of many saves adds one.
  int sendingCount() {
    std::lock_guard lock(mu);
    return static_cast<int>(std::count_if(activities.begin(), activities.end(), [](const vsync::SyncActivity& a) {
      return a.kind == vsync::SyncActivity::Kind::sending;
    }));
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
  // Also gives the record its type, since it creates the entry recordType looks for. It queues
  // nothing; the test calls queueSave itself.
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
    // The default step of 0.3 s is longer than the 0.25 s kick delay, so a kick set in one turn is
    // due in the next. With 10 ms of sleep a turn, 20 s allow at most about 2000 turns, or 600 s
    // on the queue's clock.
    q.advance(advanceEach);
    q.drain();
    // Called with no device lock held, so a predicate may take one itself.
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits in real time without moving the clock.
template <class Pred>
bool engineTestWait(Pred pred) {
  // A step of zero still drains the queue, so work that is already due runs, but no timer comes
  // closer.
  return engineTestPump(pred, 0);
}

vsync::SyncCloud engineTestCloud(test::CloudCluster& cluster, const std::string& role, const std::string& password) {
  vsync::SyncCloud c;
  c.containerIdentifier = "cloud.test.docs";
  c.settings = cluster.settingsFor(role);
  c.password = password;
  return c;
}

// All records made here go to one zone, Docs, of the account itself; tests that need another zone
// write the ID out.
RecordID engineTestID(const std::string& name) { return RecordID{name, ZoneID{"Docs"}}; }

// A stored state reads only when its version is the number 1: a version that
// wraps to 1 as an int, or is a float past the int's range, reads as an empty
// state, never as the records it carries.
TEST(SyncEngineStoredState, ReadsOnlyVersionOne) {
  using Serialization = cloud::SyncEngineState::Serialization;
  const auto stored = [](const std::string& version) {
    return Serialization{"{\"version\":" + version +
                         ",\"records\":[{\"zone\":\"Docs\",\"owner\":\"\",\"name\":\"n1\",\"kind\":\"save\"}],"
                         "\"database\":[],\"unfetched\":[],\"zoneTokens\":[],\"account\":\"a\"}"};
  };
  const Serialization empty = cloud::SyncEngineState::normalized(Serialization{""});
  const Serialization one = cloud::SyncEngineState::normalized(stored("1"));
  // Shows that the sample text is readable under version 1. Without this the loop below would also
  // pass if the text were refused for some other reason.
  EXPECT_NE(one.data.find("\"n1\""), std::string::npos) << one.data;
  EXPECT_EQ(cloud::SyncEngineState::normalized(one).data, one.data);
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. The quoted "1" has the right digits but is
  // text, not a number.
  for (const char* version : {"4294967297", "2e21", "-1e300", "\"1\"", "2", "null"})
    EXPECT_EQ(cloud::SyncEngineState::normalized(stored(version)).data, empty.data) << version;
}

TEST(SyncEngineStart, WithoutAContainerReportsUnavailableAndLogsNothingAtStart) {
  EngineTestDevice d(std::nullopt);
  // The single line comes from make. start() adds none, and the answer reaches the app as an
  // activity only.
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_NE(d.lines[0].find("container cloud.test.docs is not configured"), std::string::npos);
  EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::unavailable);
  EXPECT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.kinds(), std::vector{vsync::SyncActivity::Kind::unavailable});
}

TEST(SyncEngineStart, ScopedKeysAndIntervals) {
  using vsync::CloudKitEnvironment;
  struct Case {
    // The mark goes after a "#": "engineState" gets "#~development", while "a#b" already has one
    // and gets only "~development". A key that already ends in the mark stays as it is, so scoping
    // twice changes nothing.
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
  // A negative interval is kept as 0, not refused.
  EXPECT_EQ(d.engine->periodicFetchInterval(), 0);
  d.engine->setPeriodicFetchInterval(60);
  EXPECT_EQ(d.engine->periodicFetchInterval(), 60);
}

TEST(SyncEngineOnCluster, StartAnswersByTheAccount) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_start");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  {
    // A refused password is no account.
    EngineTestDevice d(engineTestCloud(*cluster, role, "wrong"));
    // The refusal is known by the time start() returns, so no waiting is needed before the checks.
    const vsync::SyncActivity refused = d.engine->start();
    EXPECT_EQ(refused.kind, vsync::SyncActivity::Kind::waitingForAccount);
    EXPECT_EQ(refused.problem, vsync::SyncActivity::Problem::passwordRefused);
    EXPECT_EQ(d.kinds(), std::vector{vsync::SyncActivity::Kind::waitingForAccount});
    EXPECT_TRUE(d.logged("no cloud account available (status 3, password refused) \u2014 engine off"));
    EXPECT_FALSE(d.logged("engine off"));
  }
  EngineTestDevice d(engineTestCloud(*cluster, role, pw));
  EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  // The first run of an account is its sign-in, which fetches.
  ASSERT_TRUE(engineTestWait([&] { return d.logged("signed in to the cloud"); }));
  ASSERT_TRUE(engineTestWait([&] { return d.loggedPrefix("fetch reached the server"); }));
  // The background lines must be over before they are counted: one that came later would make the
  // second start look as if it had logged.
  ASSERT_TRUE(engineTestWait([&] { return !d.engine->isFetchRequestRunning(); }));
  auto first = d.engine->privateEngine();
  const auto lines = d.lineCount();
  EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  // Starting a running engine must not build a new one, since the pending changes live in the old
  // one's state.
  EXPECT_EQ(d.engine->privateEngine(), first);
  EXPECT_EQ(d.lineCount(), lines);
  EXPECT_TRUE(d.logged("engine on cloud.test.docs (private) \u2014 cloud Production (no environment declared)"));
}

TEST(SyncEngineOnCluster, ASaveReachesTheOtherDeviceThroughThePush) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_two");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice a(engineTestCloud(*cluster, role, pw));
  EngineTestDevice b(engineTestCloud(*cluster, role, pw));
  ASSERT_TRUE(a.startSettled());
  ASSERT_TRUE(b.startSettled());
  a.setTitle("n1", "first");
  a.engine->queueSave(engineTestID("n1"));
  // Logged inside queueSave: the first record of a zone also queues the zone, so that the zone
  // exists when the record is sent.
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
  // The first save gave 1. The count reaches 2 only when the server has taken the second save,
  // after the conflict was resolved and sent again.
  ASSERT_TRUE(engineTestPump([&] { return a.savedCount("n1") == 2; }));
  // The base kept for the retry is dropped once the save succeeds.
  EXPECT_EQ(a.engine->conflictBaseCount(), 0u);
  cloud::CloudClient reader(cluster->settingsFor(role), pw);
  auto server = cloudtest::fetch(reader, engineTestID("n1"));
  ASSERT_TRUE(server.record);
  EXPECT_EQ(std::get<std::string>(*server.record->get("title")), "from a");
  // A conflict that is resolved must not be reported as a failed save.
  EXPECT_TRUE(a.failedSaves.empty());
}

// A save made while B's listeners are cut off (their connections ended and
// the account refused new ones) wakes nobody; B fetches it once a listener is
// back in place, with no periodic fetch and no push of its own.
TEST(SyncEngineOnCluster, ASaveWhileTheListenerIsDownArrivesOnceItListensAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_relisten");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice a(engineTestCloud(*cluster, role, pw));
  EngineTestDevice b(engineTestCloud(*cluster, role, pw));
  ASSERT_TRUE(a.startSettled());
  ASSERT_TRUE(b.startSettled());
  // For an idle session pg_stat_activity shows its last statement, so a waiting listener is found
  // by its LISTEN.
  const std::string listeners = "FROM pg_stat_activity WHERE usename = '" + role + "' AND query LIKE 'LISTEN %'";
  // One listener per engine of each device, all in place before they are cut.
  auto engines = [](EngineTestDevice& d) { return !!d.engine->privateEngine() + !!d.engine->sharedEngine(); };
  const std::string all = std::to_string(engines(a) + engines(b));
  ASSERT_TRUE(engineTestWait([&] { return cluster->adminSQL("SELECT count(*) " + listeners) == all; }));
  std::string error;
  // The limit is committed before the listeners go, so none of them gets back.
  cluster->adminSQL("ALTER ROLE \"" + role + "\" CONNECTION LIMIT 0", &error);
  ASSERT_EQ(error, "");
  // With a timeout given, pg_terminate_backend waits up to 10 s for the session to end. The count
  // of zero checked next therefore holds from here on.
  cluster->adminSQL("SELECT count(pg_terminate_backend(pid, 10000)) " + listeners, &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(cluster->adminSQL("SELECT count(*) " + listeners), "0");

  a.setTitle("n1", "while down");
  a.engine->queueSave(engineTestID("n1"));
  ASSERT_TRUE(engineTestPump([&] { return a.savedCount("n1") == 1; }));
  // -1 removes the limit. From now on B's listeners can connect again, and only that lets it learn
  // of the save.
  cluster->adminSQL("ALTER ROLE \"" + role + "\" CONNECTION LIMIT -1", &error);
  ASSERT_EQ(error, "");
  // B has been sent no notice of this save, so the engine has to fetch after listening again and
  // not only wait for the next push.
  EXPECT_TRUE(engineTestPump([&] { return b.downstream->title("n1") == "while down"; }, 0.05));
}

TEST(SyncEngineOnCluster, AFullStoragePausesAndResumesWithoutLosingTheSave) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  // Room for the zone (it counts too), not for the record.
  const std::string role = cluster->freshRole("eng_quota");
  const std::string pw = cluster->addAccount(role, 800);
  EngineTestDevice d(engineTestCloud(*cluster, role, pw));
  ASSERT_TRUE(d.startSettled());
  d.setTitle("big", std::string(200, 'x'));
  d.engine->queueSave(engineTestID("big"));
  // The engine's thread sets the pause before it logs the line: wait for both.
  ASSERT_TRUE(engineTestPump([&] {
    return d.engine->isQuotaPaused() &&
           d.logged("cloud storage full \u2014 sending paused until the app asks to retry");
  }));
  // A save held by the pause still counts as pending, so the app does not take the record for
  // sent.
  EXPECT_TRUE(d.engine->hasPendingSave(engineTestID("big")));
  EXPECT_EQ(d.engine->settledActivity(), vsync::SyncActivity::failed("cloud storage full"));
  // The larger quota is in place before resumeSending; in the other order the save could be
  // refused again and renew the pause.
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = 1000000 WHERE owner = '" + role + "'");
  d.engine->resumeSending();
  EXPECT_TRUE(d.logged("sending resumed (1 held saves queued again)"));
  ASSERT_TRUE(engineTestPump([&] { return d.savedCount("big") == 1; }));
}

TEST(SyncEngineOnCluster, AnAccountSwitchErasesTheStateAndWaits) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_switch");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  auto cloud = engineTestCloud(*cluster, role, pw);
  auto store = std::make_shared<EngineTestStore>();
  {
    EngineTestDevice d(cloud);
    d.store = store;
    // The constructor's engine was never started. It is replaced by one on the shared store, so
    // the state outlives this device. The copied configuration still logs to d.
    d.engine = vsync::QuendrixSyncEngine::make(d.engine->configuration(), d.source, d.downstream, store);
    ASSERT_TRUE(d.startSettled());
    // The next engine must find a stored state of the old account; otherwise there would be no
    // switch to notice.
    ASSERT_TRUE(engineTestPump([&] { return store->loadState("engineState").has_value(); }));
  }
  // The role is made again: another account under the same name.
  cluster->adminSQL("DELETE FROM cloud.accounts WHERE owner = '" + role + "'");
  cluster->adminSQL("DROP ROLE " + role);
  const std::string pw2 = cluster->addAccount(role, 1LL << 30);
  cloud.password = pw2;
  EngineTestDevice d(cloud);
  d.engine = vsync::QuendrixSyncEngine::make(d.engine->configuration(), d.source, d.downstream, store);
  // The replaced engine took its hooks with it, so the two this test reads are set on the new one.
  d.engine->hooks.onAccountSignedOut = [&] {
    std::lock_guard lock(d.mu);
    ++d.signedOut;
  };
  d.engine->hooks.onActivityChanged = [&](const vsync::SyncActivity& a) {
    std::lock_guard lock(d.mu);
    d.activities.push_back(a);
  };
  // Still idle: the password is right, and that the account is another one shows only afterwards,
  // in the sign-out awaited next.
  ASSERT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(engineTestPump([&] {
    std::lock_guard lock(d.mu);
    return d.signedOut == 1;
  }));
  std::lock_guard lock(store->mu);
  // The state of both databases goes, and then the tokens of their explicit fetches. Keeping one
  // would let the new account skip changes by the old account's positions.
  EXPECT_EQ(store->erased, (std::vector<std::string>{"engineState", "sharedEngineState", "engineState.explicitFetch",
                                                     "sharedEngineState.explicitFetch"}));
  EXPECT_FALSE(d.engine->hasPrivateEngine());
  std::lock_guard dl(d.mu);
  ASSERT_GE(d.activities.size(), 2u);
  // The order matters to an app that shows the last activity: the engine stops first, and waiting
  // for an account is what remains.
  EXPECT_EQ(d.activities[d.activities.size() - 2].kind, vsync::SyncActivity::Kind::stopped);
  EXPECT_EQ(d.activities.back().kind, vsync::SyncActivity::Kind::waitingForAccount);
}

TEST(SyncEngineOnCluster, KicksCoalesceAndWaitForASendInFlight) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_kick");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  auto& q = platform::MainQueue::shared();
  // One age below kStaleSendSeconds and one at or above it: a kick waits for a young send but not
  // for a stale one.
  for (const double age : {30.0, 121.0}) {
    EngineTestDevice d(engineTestCloud(*cluster, role, pw), /*automatic=*/false);
    ASSERT_TRUE(d.startSettled());
    d.setTitle("k1", "one");
    d.engine->queueSave(engineTestID("k1"));
    // Ten kicks within 0.1 s: one send, 0.25 s after the first.
    for (int i = 0; i < 10; ++i) {
      d.engine->scheduleSendKick();
      q.advance(0.01);
      q.drain();
    }
    // The ten steps of 0.01 s and this 0.14 s make 0.24 s since the first kick, just short of
    // 0.25. Had each kick restarted the delay, the step of 0.01 s below would not fire it either.
    q.advance(0.14);
    q.drain();
    // Real time for a send started too early to show itself; without it the check for zero could
    // pass by being too quick.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(d.sendingCount(), 0);
    q.advance(0.01);
    q.drain();
    ASSERT_TRUE(engineTestWait([&] { return d.savedCount("k1") == 1; }));
    EXPECT_EQ(d.sendingCount(), 1);

    // A send held in the middle of its batch; a kick while it is `age` old.
    {
      std::lock_guard lock(d.source->mu);
      d.source->holdName = "k2";
    }
    d.setTitle("k2", "two");
    d.setTitle("k3", "three");
    d.engine->queueSave(engineTestID("k2"));
    // The held send covers Docs only; k3 waits in another zone.
    std::thread sender([&] {
      cloud::SendChangesOptions docs;
      docs.scope.kind = cloud::SendScope::Kind::zoneIDs;
      docs.scope.zones = {ZoneID{"Docs"}};
      d.engine->privateEngine()->sendChanges(docs);
    });
    ASSERT_TRUE(engineTestWait([&] {
      std::lock_guard lock(d.source->mu);
      return d.source->held;
    }));
    // Makes the held send this old by the queue's clock. No real time has to pass.
    q.advance(age);
    d.engine->queueSave(RecordID{"k3", ZoneID{"Other"}});
    d.engine->scheduleSendKick();
    q.advance(0.25);
    q.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d.source->release();
    sender.join();
    ASSERT_TRUE(engineTestWait([&] { return d.savedCount("k2") == 1; }));
    if (age < vsync::QuendrixSyncEngine::kStaleSendSeconds) {
      // Deferred: replayed once, by the end of the held send.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // The end of the held send sets a new kick and does not send at once, so k3 goes only after
      // another 0.25 s on the clock.
      EXPECT_EQ(d.savedCount("k3"), 0);
      q.advance(0.25);
      q.drain();
    }
    // At 121 s the kick was not put off, so k3 arrives without a further step of the clock.
    ASSERT_TRUE(engineTestWait([&] { return d.savedCount("k3") == 1; })) << age;
    // One for k1, one for the held send and one for k3. A fourth would mean that the deferred kick
    // was replayed twice.
    EXPECT_EQ(d.sendingCount(), 3);
  }
}

TEST(SyncEngineOnCluster, RecordsTheSourceCannotBuildLeaveThePendingChanges) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_build");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(d.startSettled());
  struct Case {
    const char* name;
    bool typed;
    vsync::SyncRecordPopulation answer;
    // Only a missing payload is reported to the app. No type and nothing to send drop the save
    // quietly.
    bool reported;
  } cases[] = {{"untyped", false, vsync::SyncRecordPopulation::ready, false},
               {"missing", true, vsync::SyncRecordPopulation::payloadMissing, true},
               {"nothing", true, vsync::SyncRecordPopulation::nothingToSend, false}};
  for (const auto& c : cases) {
    if (c.typed) d.setTitle(c.name, "x");
    d.source->answer = c.answer;
    d.engine->queueSave(engineTestID(c.name));
    EXPECT_TRUE(d.engine->hasPendingSave(engineTestID(c.name)));
    d.engine->sendAllNow();
    // A save that cannot be built has to leave the queue, or later sends would try it again
    // without end.
    EXPECT_FALSE(d.engine->hasPendingSave(engineTestID(c.name))) << c.name;
    EXPECT_EQ(d.savedCount(c.name), 0) << c.name;
    // Taken after the send, since the hooks lock the same mutex, and let go at the end of each
    // turn of the loop.
    std::lock_guard lock(d.mu);
    EXPECT_EQ(std::count(d.payloadMissing.begin(), d.payloadMissing.end(), c.name), c.reported ? 1 : 0) << c.name;
  }
}

TEST(SyncEngineOnCluster, The257thConflictBaseEmptiesTheMap) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_bases");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice a(engineTestCloud(*cluster, role, pw), false);
  EngineTestDevice b(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(a.startSettled());
  ASSERT_TRUE(b.startSettled());
  std::vector<RecordID> ids;
  for (int i = 0; i < 257; ++i) {
    // Starting at 1000 gives names of equal length, c1000 to c1256, so the last one queued is
    // c1256.
    const std::string name = "c" + std::to_string(1000 + i);
    ids.push_back(engineTestID(name));
    a.setTitle(name, "a");
    b.setTitle(name, "b");
  }
  b.engine->queueSaves(ids);
  b.engine->sendAllNow();
  ASSERT_TRUE(engineTestWait([&] { return b.savedCount("c1256") == 1; }));
  // A never saw them: every save is a new record against an existing one.
  std::vector<std::size_t> counts;
  // Runs before the conflict is resolved, and the base of that conflict is already counted: the
  // first call sees 1.
  a.downstream->onConflict = [&] { counts.push_back(a.engine->conflictBaseCount()); };
  a.engine->queueSaves(ids);
  a.engine->sendAllNow();
  // At least 257, because a retry may meet a conflict again and add to the list.
  ASSERT_GE(counts.size(), 257u);
  EXPECT_EQ(counts[255], 256u);
  // The map held 256 bases. The next one emptied it and was then stored itself, so the count is 1
  // and not 0.
  EXPECT_EQ(counts[256], 1u);
  // The retries (on the kept base or, for the others, the fetched record)
  // all succeed.
  a.engine->sendAllNow();
  ASSERT_TRUE(engineTestWait([&] { return a.savedCount("c1256") == 1 && a.savedCount("c1000") == 1; }));
  // The successful retries used up the bases that were left, so nothing stays behind.
  EXPECT_EQ(a.engine->conflictBaseCount(), 0u);
}

TEST(SyncEngineOnCluster, SaveErrorsFollowTheirCodes) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_codes");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  // Notes are strippable on this device; the strict device further down has no such type, and the
  // two meet the same refusal.
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false, {"Note"});
  ASSERT_TRUE(d.startSettled());
  d.setTitle("z1", "one");
  d.engine->queueSave(engineTestID("z1"));
  d.engine->sendAllNow();
  ASSERT_EQ(d.savedCount("z1"), 1);

  // A zone the user deleted: created again, the save retried.
  cluster->adminSQL("SELECT cloud.remove_zone('" + role + "', 'Docs', 'purged')");
  d.setTitle("z1", "again");
  d.engine->queueSave(engineTestID("z1"));
  // More than one round may be needed: one send meets the missing zone, and a later one carries
  // the record into the new zone.
  EXPECT_TRUE(d.sendUntil([&] { return d.savedCount("z1") == 2; }));
  EXPECT_TRUE(d.logged("zone Docs missing \u2014 creating it again and retrying"));

  // Production without the field deployed: a strippable type goes without it.
  cluster->adminSQL("INSERT INTO cloud.deployed_fields VALUES ('Note', 'title')");
  // Has no WHERE, so it covers the whole server and not just this role. It is set back below
  // before the other cases go on.
  cluster->adminSQL("UPDATE cloud.environment SET production = true");
  {
    std::lock_guard lock(d.source->mu);
    d.source->fields["z2"] = {{"title", "t"}, {"thumb", "undeployed"}};
  }
  d.engine->queueSave(engineTestID("z2"));
  EXPECT_TRUE(d.sendUntil([&] { return d.savedCount("z2") == 1; }));
  {
    // The same refusal on a type that is not strippable: closed, and final.
    EngineTestDevice strict(engineTestCloud(*cluster, role, pw), false);
    ASSERT_TRUE(strict.startSettled());
    {
      std::lock_guard lock(strict.source->mu);
      strict.source->fields["z4"] = {{"title", "t"}, {"thumb", "undeployed"}};
    }
    strict.engine->queueSave(engineTestID("z4"));
    strict.engine->sendAllNow();
    // Without stripping, the refused field is still remembered as closed, and the save counts as
    // failed at once instead of being retried.
    EXPECT_EQ(strict.engine->schemaGate().closedNames("Note"), std::set<std::string>{"thumb"});
    std::lock_guard lock(strict.mu);
    EXPECT_EQ(strict.failedSaves, std::vector<std::string>{"z4"});
  }
  cluster->adminSQL("UPDATE cloud.environment SET production = false");

  // A record deleted on the server meanwhile: saved again as a new record.
  {
    cloud::CloudClient other(cluster->settingsFor(role), pw);
    ASSERT_FALSE(cloudtest::remove(other, engineTestID("z1")));
  }
  d.setTitle("z1", "recreated");
  d.engine->queueSave(engineTestID("z1"));
  // The device still holds the change tag of the deleted record. A save against it is refused, and
  // the engine has to drop the tag and send the record as new.
  EXPECT_TRUE(d.sendUntil([&] { return d.savedCount("z1") == 3; }));
  {
    std::lock_guard lock(d.mu);
    // Only z2 lost a field. The later save of z1 has nothing but a title and must not be reported
    // here.
    ASSERT_EQ(d.stripped.size(), 1u);
    EXPECT_EQ(d.stripped[0], std::vector<std::string>{"thumb"});
    EXPECT_TRUE(d.failedSaves.empty());
  }

  // A permission the account lost: the save fails for good.
  cluster->adminSQL("SELECT cloud.revoke_account('" + role + "')");
  d.setTitle("z3", "denied");
  d.engine->queueSave(engineTestID("z3"));
  // The refusal is final, so one send is enough. The permission is given back right after it,
  // before the checks.
  d.engine->sendAllNow();
  cluster->adminSQL("SELECT cloud.grant_account('" + role + "')");
  std::lock_guard lock(d.mu);
  EXPECT_EQ(d.failedSaves, std::vector<std::string>{"z3"});
  EXPECT_FALSE(d.engine->hasPendingSave(engineTestID("z3")));
}

// A record of a zone nobody made yet is queued while a send is in flight (a
// document's second record, staged once its first is up): the send makes the
// zone before the record's batch instead of sending it into no zone. A
// computer that fetched before the zone existed, or before it was deleted and
// made again, hears the record on its next fetch, and nothing it was handed
// before comes again.
TEST(SyncEngineOnCluster, AZoneQueuedDuringASendIsMadeFirstAndComesDownOnTheNextFetch) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const ZoneID later{"Later"};
  for (const bool remade : {false, true}) {
    SCOPED_TRACE(remade ? "deleted and made again" : "made after the first fetch");
    const std::string role = cluster->freshRole("eng_late_zone");
    const std::string pw = cluster->addAccount(role, 1LL << 30);
    EngineTestDevice a(engineTestCloud(*cluster, role, pw), false);
    // B asks for the two zones by name, so Later is in its scope even before anyone has made it.
    EngineTestDevice b(engineTestCloud(*cluster, role, pw), false, {},
                       vsync::SyncFetchScope::onlyZones({ZoneID{"Docs"}, later}));
    ASSERT_TRUE(a.startSettled());
    ASSERT_TRUE(b.startSettled());
    if (remade) {
      a.setTitle("l0", "before");
      a.engine->queueSave(RecordID{"l0", later});
      a.engine->sendAllNow();
      ASSERT_EQ(a.savedCount("l0"), 1);
    }
    // Gives B its tokens before the zone is made, or while the old one still exists. The last
    // fetch must cope with these tokens.
    ASSERT_TRUE(b.engine->fetchAllDatabases());
    if (remade) {
      ASSERT_EQ(b.downstream->title("l0"), "before");
      cloud::CloudClient other(cluster->settingsFor(role), pw);
      // Deleted by another client, so A goes on believing that the zone exists.
      ASSERT_FALSE(cloudtest::deleteZone(other, later.name));
    }
    std::map<std::string, int> handedBefore;
    {
      std::lock_guard lock(b.downstream->mu);
      handedBefore = b.downstream->applied;
    }

    // A's send holds while it builds d1; l1 is queued into Later meanwhile.
    {
      std::lock_guard lock(a.source->mu);
      a.source->holdName = "d1";
    }
    a.setTitle("d1", "first");
    a.setTitle("l1", "second");
    a.engine->queueSave(engineTestID("d1"));
    std::thread sender([&] { a.engine->sendAllNow(); });
    // l1 must be queued after the send has begun; waiting for held makes sure of that.
    ASSERT_TRUE(engineTestWait([&] {
      std::lock_guard lock(a.source->mu);
      return a.source->held;
    }));
    a.engine->queueSave(RecordID{"l1", later});
    a.source->release();
    sender.join();
    const std::string missing = "zone Later missing \u2014 creating it again and retrying";
    if (remade) {
      // (A had made the zone in this run: only meeting its absence tells.)
      EXPECT_TRUE(a.sendUntil([&] { return a.savedCount("l1") == 1; }));
      EXPECT_EQ(a.loggedCount(missing), 1);
    } else {
      // Checked without another send: the call that was in flight must itself have made the zone
      // and then sent l1.
      EXPECT_EQ(a.savedCount("l1"), 1) << "sent before its zone was made";
      EXPECT_FALSE(a.logged(missing));
    }
    EXPECT_EQ(a.savedCount("d1"), 1);

    const auto next = b.engine->fetchAllDatabases();
    ASSERT_TRUE(next);
    // d1 and l1 and nothing else. Had the zone's old content been handed on again, the count would
    // be higher.
    EXPECT_EQ(next->changed, 2);
    EXPECT_EQ(b.downstream->title("l1"), "second");
    EXPECT_EQ(b.downstream->title("d1"), "first");
    std::lock_guard lock(b.downstream->mu);
    // Looking up a name that was never handed on gives 0, so where the zone is not remade this
    // compares 0 with 0.
    EXPECT_EQ(b.downstream->applied["l0"], handedBefore["l0"]) << "handed on again";
  }
}

// Saves of a zone deleted elsewhere since it was made: the first batch meets
// its absence; the first of its records queues the zone again and the others
// wait with it, the zone is made before the next batch, and each record is
// written once (only that batch's go twice, once refused).
TEST(SyncEngineOnCluster, ManySavesMeetingAMissingZoneMakeItOnceAndGoOnceEach) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  constexpr int kRecords = 1000;
  const std::string role = cluster->freshRole("eng_zone_gone");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(d.startSettled());
  d.setTitle("m", "first");
  d.engine->queueSave(engineTestID("m"));
  d.engine->sendAllNow();
  ASSERT_EQ(d.savedCount("m"), 1);
  {
    cloud::CloudClient other(cluster->settingsFor(role), pw);
    ASSERT_FALSE(cloudtest::deleteZone(other, "Docs"));
  }
  const std::string position = "SELECT last_position FROM cloud.accounts WHERE owner = '" + role + "'";
  // Taken after the zone was deleted, so the difference below covers only what the coming sends
  // write.
  const long long before = std::stoll(cluster->adminSQL(position));
  std::vector<RecordID> ids;
  for (int i = 0; i < kRecords; ++i) {
    const std::string name = "m" + std::to_string(i);
    d.setTitle(name, name);
    ids.push_back(engineTestID(name));
  }
  {
    std::lock_guard lock(d.source->mu);
    // Forgets the build of m, so the counts cover the new records only.
    d.source->builds.clear();
  }
  d.engine->queueSaves(ids);
  ASSERT_TRUE(d.sendUntil([&] {
    std::lock_guard lock(d.mu);
    // One more than the records queued now, because saved still holds the first save of m.
    return d.saved.size() == static_cast<std::size_t>(kRecords) + 1;
  }));
  EXPECT_EQ(d.loggedCount("zone Docs missing \u2014 creating it again and retrying"), 1);
  // Once for the first save of m and once after the zone was found missing. More would mean that
  // several refused records had queued the zone separately.
  EXPECT_EQ(d.loggedCount("zone Docs queued for creation"), 2);
  // One zone made and one write a record.
  EXPECT_EQ(std::stoll(cluster->adminSQL(position)) - before, kRecords + 1);
  // m went with its old zone, so exactly the 1000 new records are stored.
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role + "'"),
            std::to_string(kRecords));
  int built = 0, twice = 0;
  {
    std::lock_guard lock(d.source->mu);
    for (const auto& [name, n] : d.source->builds) {
      built += n;
      twice += n > 1;
      EXPECT_LE(n, 2) << name;
    }
  }
  // Only records of the batch that met the missing zone may be built twice, and a batch holds at
  // most kMaxItems.
  EXPECT_LE(twice, static_cast<int>(cloud::RecordZoneChangeBatch::kMaxItems));
  // With nobody built more than twice, the total is the 1000 records plus one extra build for each
  // refused one.
  EXPECT_EQ(built, kRecords + twice);
  std::lock_guard lock(d.mu);
  EXPECT_TRUE(d.failedSaves.empty());
}

TEST(SyncEngineOnCluster, ExplicitFetchesKeepTheirTokens) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_fetch");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice a(engineTestCloud(*cluster, role, pw), false);
  EngineTestDevice b(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(a.startSettled());
  ASSERT_TRUE(b.startSettled());
  // Nothing there yet: no zone, and still a database token.
  auto empty = b.engine->fetchAllDatabases();
  ASSERT_TRUE(empty);
  // A fetch that finds nothing still succeeds with zeros; an empty optional would mean that it
  // failed.
  EXPECT_EQ(*empty, (vsync::QuendrixSyncEngine::ExplicitFetchOutcome{0, 0, 0}));
  auto tokens = b.store->loadState("engineState.explicitFetch");
  ASSERT_TRUE(tokens);
  EXPECT_NE(tokens->find("#database"), std::string::npos);

  for (const char* n : {"f1", "f2", "f3"}) a.setTitle(n, n);
  a.engine->queueSaves({engineTestID("f1"), engineTestID("f2"), engineTestID("f3")});
  a.engine->sendAllNow();
  auto first = b.engine->fetchAllDatabases();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->changed, 3);
  EXPECT_EQ(b.downstream->title("f2"), "f2");
  a.setTitle("f4", "f4");
  a.engine->queueSave(engineTestID("f4"));
  a.engine->sendAllNow();
  // The administrator prunes the log: B's tokens expire, the zone comes
  // again from its start.
  cluster->adminSQL("SELECT cloud.prune_changes('" + role + "', (SELECT max(position) FROM cloud.changes "
                    "WHERE owner = '" + role + "'))");
  auto second = b.engine->fetchAllDatabases();
  ASSERT_TRUE(second);
  // All four records, although B had three of them. A token that was still good would have brought
  // only f4.
  EXPECT_EQ(second->changed, 4);
  EXPECT_EQ(b.downstream->title("f4"), "f4");
  auto third = b.engine->fetchAllDatabases();
  ASSERT_TRUE(third);
  // The second fetch stored new tokens, so the restart happens once and not at every fetch.
  EXPECT_EQ(third->changed, 0);
}

TEST(SyncEngineFetchScope, NarrowingFollowsTheConfiguration) {
  using cloud::FetchScope;
  const ZoneID mine{"Mine"}, other{"Other"}, theirs{"Theirs", "bob"}, skipped{"Skip.tmp"};
  cloud::SyncEngineConfiguration ec;
  // Narrowing only compares scopes, so no server is needed and the host may be a path that does
  // not exist.
  ec.settings.host = "/nonexistent";
  ec.automaticallySync = false;
  auto privateDb = cloud::SyncEngine::make(ec);
  ec.scope = cloud::DatabaseScope::sharedScope;
  auto sharedDb = cloud::SyncEngine::make(ec);
  auto narrowed = [&](vsync::QuendrixSyncConfiguration c, FetchScope in, cloud::SyncEngine& e) {
    c.logPrefix = "t";
    // No source, downstream or store is passed: the narrowing reads the configuration and the
    // database engine alone.
    auto engine = vsync::QuendrixSyncEngine::make(c, {}, {}, {});
    return engine->narrowedFetchOptions(cloud::FetchChangesOptions{in}, e).scope;
  };
  vsync::QuendrixSyncConfiguration all;
  EXPECT_EQ(narrowed(all, FetchScope::allExcluding({other}), *privateDb), FetchScope::allExcluding({other}));
  vsync::QuendrixSyncConfiguration only;
  only.fetchScope = vsync::SyncFetchScope::onlyZones({mine, theirs});
  // A zone without an owner belongs to the private database and one with an owner to the shared
  // one, so the same list gives mine here and theirs on the next line.
  EXPECT_EQ(narrowed(only, FetchScope::all(), *privateDb), FetchScope::zoneIDs({mine}));
  EXPECT_EQ(narrowed(only, FetchScope::all(), *sharedDb), FetchScope::zoneIDs({theirs}));
  // The only allowed zone is excluded, which leaves an empty list. That means no zone and must not
  // turn into all zones.
  EXPECT_EQ(narrowed(only, FetchScope::allExcluding({mine}), *privateDb), FetchScope::zoneIDs({}));
  EXPECT_EQ(narrowed(only, FetchScope::zoneIDs({other, mine}), *privateDb), FetchScope::zoneIDs({mine}));
  vsync::QuendrixSyncConfiguration excluding;
  excluding.excludedZoneIDs = {other};
  excluding.excludesZoneNamed = [](const std::string& n) { return n.ends_with(".tmp"); };
  // A scope of all zones has no names to test, so the rule on names cannot be put into it; only
  // the listed IDs can.
  EXPECT_EQ(narrowed(excluding, FetchScope::all(), *privateDb), FetchScope::allExcluding({other}));
  EXPECT_EQ(narrowed(excluding, FetchScope::allExcluding({mine}), *privateDb), FetchScope::allExcluding({mine, other}));
  // Here the names are known: the rule takes out Skip.tmp, the excluded IDs take out Other, and
  // Mine is left.
  EXPECT_EQ(narrowed(excluding, FetchScope::zoneIDs({skipped, other, mine}), *privateDb), FetchScope::zoneIDs({mine}));
}

TEST(SyncEngineOnCluster, PendingChangesRouteAndWithdraw) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_pending");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(d.startSettled());
  auto& state = d.engine->privateEngine()->state();
  d.engine->queueSave(engineTestID("p1"));
  d.engine->queueSave(engineTestID("p2"));
  // Two saves into one new zone queue its creation once.
  EXPECT_EQ(state.pendingDatabaseChanges(), std::vector{cloud::PendingDatabaseChange::save(ZoneID{"Docs"})});
  {
    std::lock_guard lock(d.mu);
    EXPECT_EQ(std::count(d.lines.begin(), d.lines.end(), "sync: zone Docs queued for creation"), 1);
  }
  d.engine->queueDeletion(engineTestID("p1"));
  // The deletion replaces the waiting save of p1 and goes to the end. If both stayed, the record
  // would be sent and then removed.
  EXPECT_EQ(state.pendingRecordZoneChanges(),
            (std::vector{cloud::PendingRecordZoneChange::save(engineTestID("p2")),
                         cloud::PendingRecordZoneChange::remove(engineTestID("p1"))}));
  // Another user's zone, without the shared database: ignored.
  const RecordID theirs{"t1", ZoneID{"Docs", "bob"}};
  d.engine->queueSave(theirs);
  EXPECT_FALSE(d.engine->hasPendingSave(theirs));
  // The save of p2 and the deletion of p1. The queued zone is a database change and does not
  // count.
  EXPECT_EQ(d.engine->pendingChangeCount(), 2);

  const ZoneID mig{"Mig"};
  d.engine->queueSaves({RecordID{"m1", mig}, RecordID{"m2", mig}});
  d.engine->queueDeletion(RecordID{"m3", mig});
  d.engine->removeQueuedChanges(mig);
  // Two saves and one deletion. Changes of other zones stay, which leaves the count at 2 again.
  EXPECT_TRUE(d.logged("3 queued changes for Mig removed (zone migration)"));
  EXPECT_EQ(d.engine->pendingChangeCount(), 2);
  const auto lines = d.lineCount();
  d.engine->removeQueuedChanges(mig);
  // With nothing left to remove, the call logs nothing.
  EXPECT_EQ(d.lineCount(), lines);
  d.engine->cancelSaves({engineTestID("p2")});
  EXPECT_FALSE(d.engine->hasPendingSave(engineTestID("p2")));
  EXPECT_EQ(d.engine->pendingChangeCount(), 1);
}

TEST(SyncEngineOnCluster, HeldSavesDuringTheQuotaPause) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  // Room for the zone (it counts too), not for the record.
  const std::string role = cluster->freshRole("eng_held");
  const std::string pw = cluster->addAccount(role, 800);
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(d.startSettled());
  d.setTitle("h1", std::string(100, 'x'));
  d.setTitle("h2", std::string(100, 'y'));
  d.engine->queueSaves({engineTestID("h1"), engineTestID("h2")});
  d.engine->sendAllNow();
  ASSERT_TRUE(d.engine->isQuotaPaused());
  {
    std::lock_guard lock(d.mu);
    // Two saves were refused for the same reason, but the pause is announced once.
    EXPECT_EQ(std::count(d.lines.begin(), d.lines.end(),
                         "sync: cloud storage full \u2014 sending paused until the app asks to retry"),
              1);
    EXPECT_EQ(std::count_if(d.activities.begin(), d.activities.end(),
                            [](const vsync::SyncActivity& a) { return a == vsync::SyncActivity::failed("cloud storage full"); }),
              1 + 1);  // the pause, and the settled activity after the send
  }
  d.engine->queueSave(engineTestID("h3"));
  EXPECT_TRUE(d.engine->hasPendingSave(engineTestID("h3")));
  // Held saves are kept apart from the engine's pending changes, so this count is 0 although
  // hasPendingSave is true for h3.
  EXPECT_EQ(d.engine->pendingChangeCount(), 0);
  // A deletion during the pause takes the held save away, so resuming does not bring the record
  // back.
  d.engine->queueDeletion(engineTestID("h1"));
  EXPECT_FALSE(d.engine->hasPendingSave(engineTestID("h1")));
  // A start on the running engine resumes: idle from the resume and the start.
  auto idles = [&] {
    std::lock_guard lock(d.mu);
    return std::count_if(d.activities.begin(), d.activities.end(),
                         [](const vsync::SyncActivity& a) { return a.kind == vsync::SyncActivity::Kind::idle; });
  };
  const auto idleBefore = idles();
  EXPECT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  EXPECT_EQ(idles(), idleBefore + 2);
  // h2 and h3: h1 left with its deletion, and h3 was held although it was queued only after the
  // pause began.
  EXPECT_TRUE(d.logged("sending resumed (2 held saves queued again)"));
  EXPECT_TRUE(d.engine->hasPendingSave(engineTestID("h2")));
  EXPECT_FALSE(d.engine->hasPendingSave(engineTestID("h1")));
  const auto lines = d.lineCount();
  d.engine->resumeSending();
  // Without a pause resumeSending does nothing, so it may be called at any time.
  EXPECT_EQ(d.lineCount(), lines);
}

TEST(SyncEngineOnCluster, ASignOutErasesTheStateOnce) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_out");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(d.startSettled());
  cluster->adminSQL("DELETE FROM cloud.accounts WHERE owner = '" + role + "'");
  // The fetch is what finds the account gone. It returns nothing, and the reset is complete when
  // it returns, so the checks need no waiting.
  EXPECT_FALSE(d.engine->fetchAllDatabases());
  EXPECT_TRUE(d.logged("signed out of the cloud \u2014 resetting the local sync state"));
  EXPECT_TRUE(d.logged("engine off"));
  EXPECT_FALSE(d.engine->hasPrivateEngine());
  {
    std::lock_guard lock(d.store->mu);
    EXPECT_EQ(d.store->erased, (std::vector<std::string>{"engineState", "sharedEngineState",
                                                         "engineState.explicitFetch", "sharedEngineState.explicitFetch"}));
  }
  std::lock_guard lock(d.mu);
  // Both databases belong to the same account, yet the app hears of one sign-out.
  EXPECT_EQ(d.signedOut, 1);
  ASSERT_GE(d.activities.size(), 2u);
  EXPECT_EQ(d.activities[d.activities.size() - 2].kind, vsync::SyncActivity::Kind::stopped);
  EXPECT_EQ(d.activities.back().kind, vsync::SyncActivity::Kind::waitingForAccount);
}

TEST(SyncEngineOnCluster, LaunchRetryAndPeriodicFetch) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_sched");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  auto& q = platform::MainQueue::shared();
  auto retries = [](EngineTestDevice& d) {
    std::lock_guard lock(d.mu);
    return std::count(d.lines.begin(), d.lines.end(), "sync: launch fetch has not succeeded yet \u2014 retrying");
  };
  {
    // The change log unreadable: the sign-in's fetch fails and is retried at
    // 2 and 6 s; at 15 s it succeeds.
    cluster->adminSQL("REVOKE SELECT ON cloud.changes FROM " + role);
    EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
    ASSERT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
    // The first failure must be complete before the clock moves, because the retries are timed
    // from there.
    ASSERT_TRUE(engineTestWait([&] { return d.loggedPrefix("fetch failed") && !d.engine->isFetchRequestRunning(); }));
    EXPECT_TRUE(d.engine->isFetchWanted());
    // Added up, the clock stands at 1.9, 2.0, 5.9, 6.0 and 14.9 s, so each retry is checked just
    // before and just after it is due. The step of 0.1 s after the grant reaches 15 s.
    struct Step {
      double advance;
      long expected;
    } steps[] = {{1.9, 0}, {0.1, 1}, {3.9, 1}, {0.1, 2}, {8.9, 2}};
    for (const auto& s : steps) {
      q.advance(s.advance);
      q.drain();
      // Waiting for the running request as well keeps a slow attempt from overlapping the next
      // step.
      ASSERT_TRUE(engineTestWait([&] { return retries(d) == s.expected && !d.engine->isFetchRequestRunning(); }))
          << s.advance;
    }
    cluster->adminSQL("GRANT SELECT ON cloud.changes TO " + role);
    q.advance(0.1);
    q.drain();
    ASSERT_TRUE(engineTestWait([&] { return retries(d) == 3 && !d.engine->isFetchWanted(); }));
    // Far beyond the last retry: after a success no more may follow.
    q.advance(30);
    q.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(retries(d), 3);
  }
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(d.startSettled());
  auto periodic = [&] {
    std::lock_guard lock(d.mu);
    return std::count(d.lines.begin(), d.lines.end(), "sync: periodic fetch \u2014 nothing new");
  };
  d.engine->setPeriodicFetchInterval(60);
  q.advance(20);
  q.drain();
  d.engine->fetchNow();
  // The loop wakes 60 s after the sign-in's fetch; the explicit fetch began
  // only 40 s before, under 57: it skips and sleeps the other 20 s.
  q.advance(40);
  q.drain();
  ASSERT_TRUE(engineTestWait([&] { return d.logged("periodic fetch every 60 s while running"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(periodic(), 0);
  // The explicit fetch is now 60 s old, no longer under 57, so this time the loop fetches.
  q.advance(20);
  q.drain();
  ASSERT_TRUE(engineTestWait([&] { return periodic() == 1; }));
  // The log gives whole seconds, cut and not rounded: 90.7 shows as 90.
  d.engine->setPeriodicFetchInterval(90.7);
  q.advance(91);
  q.drain();
  ASSERT_TRUE(engineTestWait([&] { return d.logged("periodic fetch every 90 s while running"); }));
}

TEST(SyncEngineFaults, AServerStoppedMidSendLosesNothing) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_crash");
  const std::string pw = cluster->addAccount(role, 1LL << 32);
  EngineTestDevice d(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(d.startSettled());
  std::vector<RecordID> ids;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "s" + std::to_string(i);
    ids.push_back(engineTestID(name));
    // Fifty titles of 200000 bytes make 10 MB, enough for the stop to fall within the send.
    // Neighbouring records use different letters, so a value stored under the wrong name would
    // show.
    d.setTitle(name, std::string(200000, 'a' + i % 26));
  }
  d.engine->queueSaves(ids);
  std::thread sender([&] { d.engine->sendAllNow(); });
  auto count = [&] {
    return cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role + "'");
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    const std::string n = count();
    // The query may come back empty, and stoi would throw on that. Five stored records show that
    // the send is under way while most are still to come.
    if (!n.empty() && std::stoi(n) >= 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // An immediate stop ends the server without an orderly shutdown, so it recovers from its log at
  // the next start. What was committed stays, and a write in progress is gone.
  ASSERT_TRUE(cluster->stop("immediate"));
  // The send has to give up by itself once the server is gone, or this join would not return.
  sender.join();
  ASSERT_TRUE(cluster->start());
  // The last value of one record changes while it waits.
  d.setTitle("s7", "last");
  // s7 may have been stored already or may still wait. In both cases the value sent last must be
  // the one that remains.
  d.engine->queueSave(engineTestID("s7"));
  EXPECT_TRUE(d.sendUntil([&] { return d.engine->pendingChangeCount() == 0; }));
  // Records that were stored before the stop and sent again must not be counted twice.
  EXPECT_EQ(count(), "50");
  cloud::CloudClient reader(cluster->settingsFor(role), pw);
  auto s7 = cloudtest::fetch(reader, engineTestID("s7"));
  ASSERT_TRUE(s7.record);
  EXPECT_EQ(std::get<std::string>(*s7.record->get("title")), "last");
  auto s49 = cloudtest::fetch(reader, engineTestID("s49"));
  ASSERT_TRUE(s49.record);
  // 49 % 26 is 23, so the last record is made of the letter x.
  EXPECT_EQ(std::get<std::string>(*s49.record->get("title")), std::string(200000, 'a' + 49 % 26));
}

TEST(SyncEngineFaults, AnEngineGoneMidSendResumesFromItsStoredState) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_resume");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  auto cloud = engineTestCloud(*cluster, role, pw);
  auto store = std::make_shared<EngineTestStore>();
  std::vector<RecordID> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(engineTestID("r" + std::to_string(i)));
  {
    // Automatic sending is off, so the five saves stay in the queue until the device goes.
    EngineTestDevice d(cloud, false);
    d.store = store;
    d.engine = vsync::QuendrixSyncEngine::make(d.engine->configuration(), d.source, d.downstream, store);
    ASSERT_TRUE(d.startSettled());
    d.engine->queueSaves(ids);
    // The state with the five saves reached the store; then the engine goes.
    ASSERT_TRUE(engineTestWait([&] {
      auto st = store->loadState("engineState");
      // r4 is the last one queued, so a stored state that names it holds the other four too.
      return st && st->find("r4") != std::string::npos;
    }));
  }
  EngineTestDevice d(cloud, false);
  d.engine = vsync::QuendrixSyncEngine::make(d.engine->configuration(), d.source, d.downstream, store);
  // Only the hook that savedCount depends on is set again on the new engine.
  d.engine->hooks.onSaved = [&](const cloud::Record& r) {
    std::lock_guard lock(d.mu);
    d.saved.push_back(r.recordID().name);
  };
  // The store keeps which records wait, not their content. The new source must have the fields
  // before anything is sent.
  for (const auto& id : ids) d.setTitle(id.name, "resumed");
  ASSERT_EQ(d.engine->start().kind, vsync::SyncActivity::Kind::idle);
  // Read from the store during start, before any send or new queueSave.
  EXPECT_EQ(d.engine->pendingChangeCount(), 5);
  EXPECT_TRUE(d.sendUntil([&] { return d.savedCount("r4") == 1 && d.engine->pendingChangeCount() == 0; }));
}

TEST(SyncEngineOnCluster, WithoutADownstreamNoTokenMovesPastTheChanges) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("eng_nodown");
  const std::string pw = cluster->addAccount(role, 1LL << 30);
  EngineTestDevice a(engineTestCloud(*cluster, role, pw), false);
  ASSERT_TRUE(a.startSettled());
  a.setTitle("n1", "one");
  a.engine->queueSave(engineTestID("n1"));
  a.engine->sendAllNow();
  EngineTestDevice b(engineTestCloud(*cluster, role, pw), false);
  // The test counts on the engine not keeping its downstream alive: giving up the device's pointer
  // leaves it without one.
  b.downstream.reset();
  ASSERT_EQ(b.engine->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(engineTestWait([&] { return !b.engine->isFetchRequestRunning() && b.loggedPrefix("fetch reached"); }));
  EXPECT_TRUE(b.logged("received 1 records and 0 deletions (no downstream installed)"));
  const auto tokens = b.store->loadState("engineState.explicitFetch").value_or("");
  // With no token stored for the zone or the database, a later fetch with a downstream gets these
  // changes again instead of starting behind them.
  EXPECT_EQ(tokens.find("Docs"), std::string::npos);
  EXPECT_EQ(tokens.find("#database"), std::string::npos);
}

}  // namespace

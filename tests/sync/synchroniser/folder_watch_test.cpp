// The synced folder watched: what other programs copy in, edit and delete is
// noticed without a scan being asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sync/synchroniser/folder_watcher.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using namespace std::chrono_literals;
using vsync::QuendrixFolderWatcher;
using BS = vsync::QuendrixDocumentStore::BytesState;

// Waits on a condition with a generous bound (never a fixed sleep).
template <class Pred>
bool watchWait(Pred pred, std::chrono::seconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

TEST(SynchroniserFolderWatcher, ChangesBelowTheFolderAreHeardAndNewFoldersWatched) {
  test::TempFolder tmp;
  const auto root = tmp.path() / "Quirnel";
  std::filesystem::create_directories(root / "Old");
  std::atomic<int> heard{0};
  QuendrixFolderWatcher watcher(root, [&] { ++heard; }, {std::chrono::milliseconds(50), std::chrono::milliseconds(400)});
  ASSERT_TRUE(watcher.watching());
  EXPECT_EQ(watcher.watchedFolders(), 2u);
  // Each kind of change below the folder is heard on its own.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"a file copied in", [&] { synctest::writeFile(root / "New.pdf", "one"); }},
      {"a file in an older folder", [&] { synctest::writeFile(root / "Old" / "Deep.pdf", "two"); }},
      {"an edit in place", [&] { synctest::writeFile(root / "New.pdf", "one, edited"); }},
      {"a rename", [&] { std::filesystem::rename(root / "New.pdf", root / "Renamed.pdf"); }},
      {"a new folder", [&] { std::filesystem::create_directories(root / "Made" / "Later"); }},
      {"a file in the new folder", [&] { synctest::writeFile(root / "Made" / "Later" / "x.pdf", "three"); }},
      {"a deletion", [&] { std::filesystem::remove(root / "Old" / "Deep.pdf"); }},
  };
  for (const auto& [what, step] : steps) {
    // The previous change is heard and the folder quiet again first.
    const int before = heard.load();
    step();
    EXPECT_TRUE(watchWait([&] { return heard.load() > before; })) << what;
  }
  EXPECT_EQ(watcher.watchedFolders(), 4u);
  // A stream of changes is heard once the longest wait is over, not only
  // when it stops.
  std::atomic<bool> writing{true};
  const int before = heard.load();
  std::thread writer([&] {
    for (int i = 0; writing; ++i) {
      synctest::writeFile(root / "Busy.pdf", std::to_string(i));
      std::this_thread::sleep_for(10ms);
    }
  });
  EXPECT_TRUE(watchWait([&] { return heard.load() > before; }));
  writing = false;
  writer.join();
}

TEST(SynchroniserFolderWatcher, AFolderThatIsNotThereYetIsWatchedOnceItIs) {
  test::TempFolder tmp;
  const auto root = tmp.path() / "Later";
  std::atomic<int> heard{0};
  QuendrixFolderWatcher watcher(root, [&] { ++heard; }, {std::chrono::milliseconds(50), std::chrono::milliseconds(400)});
  ASSERT_TRUE(watcher.watching());
  EXPECT_EQ(watcher.watchedFolders(), 0u);
  std::filesystem::create_directories(root);
  ASSERT_TRUE(watchWait([&] { return watcher.watchedFolders() == 1u; }));
  const int before = heard.load();
  synctest::writeFile(root / "Now.pdf", "x");
  EXPECT_TRUE(watchWait([&] { return heard.load() > before; }));
}

// A watches its folder; nothing asks it to scan. What another program does
// there reaches B; a file deleted outside leaves its document in the cloud
// (a placeholder on A), as a deletion in the folder does.
TEST(SynchroniserFolderWatch, OutsideCopiesEditsAndDeletionsAreNoticed) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  auto account = cloudtest::account(*cluster, cluster->freshRole("watch"));
  const auto cloud = synctest::cloudFor(*cluster, account.role, account.password);
  synctest::Device a(tmp.path() / "A", cloud, "pdf", {}, true);
  synctest::Device b(tmp.path() / "B", cloud);
  a.sync->setSyncAll(true);
  ASSERT_EQ(a.sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_EQ(b.sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(a.sync->isWatchingFolder());
  auto fetchB = [&](auto pred) {
    return synctest::pump([&] {
      if (!b.sync->engine().isFetchRequestRunning()) b.sync->engine().requestFetch();
      return pred();
    });
  };
  auto idOnA = [&](const std::string& rel) -> std::optional<vsync::UUID> {
    try {
      if (auto row = a.sync->store().row(rel)) return row->docID;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  };

  // Copied in from outside.
  const std::string v1 = synctest::pdfBytes("copied in");
  synctest::writeFile(tmp.path() / "elsewhere.pdf", v1);
  std::filesystem::copy_file(tmp.path() / "elsewhere.pdf", a.docs() / "Copied.pdf");
  ASSERT_TRUE(synctest::pump([&] { return idOnA("Copied.pdf").has_value(); })) << "A did not notice the copy";
  const vsync::UUID id = *idOnA("Copied.pdf");
  ASSERT_TRUE(fetchB([&] { return synctest::readFile(b.docs() / "Copied.pdf") == v1; }));

  // Edited in place by another program.
  const std::string v2 = synctest::pdfBytes("edited outside, longer than before");
  synctest::writeFile(a.docs() / "Copied.pdf", v2);
  ASSERT_TRUE(fetchB([&] { return synctest::readFile(b.docs() / "Copied.pdf") == v2; }));

  // Deleted outside: A keeps the document in the cloud, B keeps its file.
  ASSERT_TRUE(synctest::pump([&] { return a.row(id).syncedHash == a.row(id).contentHash && a.row(id).pendingMask == 0; }));
  std::filesystem::remove(a.docs() / "Copied.pdf");
  ASSERT_TRUE(synctest::pump([&] { return a.row(id).bytesState == BS::cloudOnly; })) << "A did not notice the deletion";
  // The line is written just after the row is stored, on the synchroniser's thread.
  EXPECT_TRUE(synctest::pump(
      [&] { return a.logged("\u00ABCopied\u00BB is no longer on this device \u2014 still in the cloud"); }));
  EXPECT_EQ(synctest::readFile(b.docs() / "Copied.pdf"), v2);
}

}  // namespace

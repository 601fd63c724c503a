// The recent-files store: recording, the list on disk, refreshing against the
// file system, removing, clearing and opening.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/recents/recent_files.h"
#include "platform/core/serial_queue.h"
#include "platform/tolvendi/text.h"
#include "tests/app/recents/recents_test_util.h"
#include "tests/platform/platform_test_util.h"

namespace {

using recentstest::Fixture;
using recentstest::ids;
using vsync::VXMRecentFiles;

TEST(RecentFilesRecord, AddressesThatAreNoFileOrInTheTrashChangeNothing) {
  Fixture f;
  auto store = f.make();
  const std::string data = (f.home / ".local/share").string();
  // Puts the user's data folder under the test's home, so that .local/share/Trash there is taken
  // for the Trash.
  test::ScopedEnv xdg("XDG_DATA_HOME", data);
  struct Case {
    std::string url;
    std::string line;
  } cases[] = {
      {"https://example.com/a.pdf", "not recorded https://example.com/a.pdf (open) — not a file URL"},
      {"relative/a.pdf", "not a file URL"},
      {f.file(".Trash/a.pdf").string(), "not recorded «a.pdf» (open) — it is in the Trash"},
      {f.file("usb/.Trash-1000/files/b.pdf").string(), "«b.pdf» (open) — it is in the Trash"},
      {f.file(".local/share/Trash/files/c.pdf").string(), "«c.pdf» (open) — it is in the Trash"},
  };
  for (const Case& c : cases) {
    // The log is shared by the cases, so the growth is checked, not the total: "not a file URL"
    // also occurs in the line of the https case.
    const auto before = test::logged(c.line).size();
    store->recordHere(c.url, "open");
    EXPECT_TRUE(store->entries().empty()) << c.url;
    EXPECT_EQ(test::logged(c.line).size(), before + 1) << c.url;
  }
}

TEST(RecentFilesRecord, SamePathPreviousAndLimit) {
  Fixture f;
  // Gives a picture for whatever file is asked, so recordings get a thumbnail without real PDFs.
  f.pictures = [](const std::filesystem::path&, int, std::string*) { return recentstest::picture(8, 8); };
  auto store = f.make();
  const auto a = f.file("A/notes.pdf"), b = f.file("B/notes.pdf");
  store->recordHere(a.string(), "open");
  // The picture comes after the recording; the thumb read below is there only once the store has
  // settled.
  ASSERT_TRUE(recentstest::settle(*store));
  ASSERT_TRUE(store->entries().at(0).thumb);
  const auto firstThumb = store->entries().at(0).thumb;
  const auto firstDate = store->entries().at(0).date;
  store->recordHere(b.string(), "open");
  // Recording a listed path again moves its entry to the front instead of adding a second one.
  store->recordHere(a.string(), "Save", std::nullopt, false);
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_EQ(ids(*store), (std::vector<std::string>{a.string(), b.string()}));
  EXPECT_EQ(store->entries()[0].thumb, firstThumb);  // kept from the first recording
  // Not strictly greater: the two recordings may fall on the same moment.
  EXPECT_GE(store->entries()[0].date, firstDate);
  // Two of a name are told apart by their folders.
  EXPECT_EQ(store->items()[0].place, "~/A");
  EXPECT_EQ(store->items()[1].place, "~/B");

  // A move: the former entry goes, the new one takes its picture.
  const auto moved = f.home / "C/notes.pdf";
  std::filesystem::create_directories(moved.parent_path());
  std::filesystem::rename(a, moved);
  // The last argument names the former path. Its entry is replaced by the new one at the front, so
  // the list stays at two.
  store->recordHere(moved.string(), "moved from " + a.parent_path().string(), a.string());
  EXPECT_EQ(ids(*store), (std::vector<std::string>{moved.string(), b.string()}));
  EXPECT_EQ(store->entries()[0].thumb, firstThumb);

  // The 21st drops the oldest with its picture file.
  ASSERT_TRUE(recentstest::settle(*store));
  // The last entry is b, the oldest. Its picture's name has to be noted now, since the entry is
  // gone after the loop.
  const auto oldestThumb = f.thumbs() / *store->entries().back().thumb;
  ASSERT_TRUE(std::filesystem::exists(oldestThumb));
  // Two entries and 19 more make 21, one above the limit of 20, so exactly b is dropped.
  for (int i = 0; i < 19; ++i) store->recordHere(f.file("many/" + std::to_string(i) + ".pdf").string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_EQ(store->entries().size(), 20u);
  EXPECT_EQ(store->entries().back().path, moved.string());  // b fell off
  EXPECT_FALSE(std::filesystem::exists(oldestThumb));
  const auto back = VXMRecentFiles::decodeEntries(test::slurp(f.json()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 20u);
  // The file on disk is newest first as well: the last one recorded, number 18, leads.
  EXPECT_EQ(back->front().path, f.home.string() + "/many/18.pdf");
}

TEST(RecentFilesRecord, FromAnotherThreadReachesTheListThroughTheMainQueue) {
  test::TempHome home;
  const auto file = home.path() / "t.pdf";
  test::spit(file, "%PDF-1.4\n");
  VXMRecentFiles& shared = VXMRecentFiles::shared();
  // record may return before the list has changed, so even after the join the test pumps the main
  // queue rather than reading the list at once.
  std::thread([&] { VXMRecentFiles::record(file.string(), "open"); }).join();
  EXPECT_TRUE(recentstest::pump([&] { return !shared.entries().empty() && shared.entries()[0].path == file.string(); }));
}

// The limits match a signed 64-bit count of nanoseconds from 1970, about 292 years each way: 1970
// + 292 = 2262 and 1970 - 292 = 1678.
TEST(RecentFilesStore, DatesAreReadWithinWhatAMomentHolds) {
  EXPECT_TRUE(VXMRecentFiles::parseDate("2262-01-01T00:00:00Z"));
  EXPECT_TRUE(VXMRecentFiles::parseDate("1700-06-01T00:00:00Z"));
  // Past about 2262 (or before 1678) no moment holds the date: it is none.
  for (const char* far : {"9999-12-31T23:59:59Z", "2263-01-01T00:00:00Z", "0000-01-01T00:00:00Z"})
    EXPECT_FALSE(VXMRecentFiles::parseDate(far)) << far;
}

TEST(RecentFilesStore, WrittenFormReadsBack) {
  Fixture f;
  auto store = f.make();
  const auto a = f.file("a.pdf");
  store->recordHere(a.string(), "open");
  const std::string text = test::slurp(f.json());
  // Keys sorted, one member a line, whole seconds in UTC.
  const auto bookmark = text.find("\"bookmark\": \""), date = text.find("\"date\": \""), path = text.find("\"path\": \"");
  ASSERT_NE(bookmark, std::string::npos);
  EXPECT_LT(bookmark, date);
  EXPECT_LT(date, path);
  // The marker "date": " with its quotes is 9 characters long, and a moment such as
  // 2026-01-02T03:04:05Z takes 20. A fraction of a second would push the Z out of the 20 and fail
  // the check below.
  const std::string when = text.substr(date + 9, 20);
  EXPECT_TRUE(VXMRecentFiles::parseDate(when)) << when;
  EXPECT_EQ(when.back(), 'Z');
  // A second store on the same folder reads what the first one wrote.
  auto again = f.make();
  ASSERT_EQ(again->entries().size(), 1u);
  EXPECT_EQ(again->entries()[0].bookmark, store->entries()[0].bookmark);
  EXPECT_EQ(ids(*again), ids(*store));
}

TEST(RecentFilesStore, UnreadableFileStartsEmptyAndIsLeftUntilAChange) {
  // In turn: no JSON, an entry without a path, one without a date, a date with a fraction, a date
  // with a space for the T, and an object where the array belongs. One bad entry makes the whole
  // list unreadable.
  const std::string cases[] = {
      "not json",
      R"([{"date": "2026-01-02T03:04:05Z"}])",
      R"([{"path": "/x.pdf"}])",
      R"([{"path": "/x.pdf", "date": "2026-01-02T03:04:05.250Z"}])",
      R"([{"path": "/x.pdf", "date": "2026-01-02 03:04:05"}])",
      R"({"path": "/x.pdf"})",
  };
  for (const std::string& text : cases) {
    Fixture f;
    std::filesystem::create_directories(f.storeFolder);
    // Written before the store is made, because the file is read on construction.
    test::spit(f.json(), text);
    // Offers something to seed from, to show that an unreadable file is not treated like a missing
    // one.
    f.log->platformList = {f.file("seed.pdf").string()};
    const auto before = test::logged("recents: recents.json unreadable — starting a new list").size();
    auto store = f.make();
    EXPECT_TRUE(store->entries().empty()) << text;  // and not seeded
    EXPECT_EQ(test::logged("recents: recents.json unreadable — starting a new list").size(), before + 1) << text;
    // A refresh that changes nothing must not write, or the unreadable text would be lost before
    // the user has done anything.
    store->refresh();
    EXPECT_EQ(test::slurp(f.json()), text);
    store->recordHere(f.file("a.pdf").string(), "open");
    EXPECT_EQ(VXMRecentFiles::decodeEntries(test::slurp(f.json()))->size(), 1u) << text;
  }
}

// A list on disk whose picture names reach out of the thumbnails folder (a
// damaged file, another program's writing): the entries keep no picture, and
// removing them deletes nothing outside the folder.
TEST(RecentFilesStore, PictureNamesOutsideTheThumbnailsFolderAreNoPictures) {
  Fixture f;
  std::filesystem::create_directories(f.storeFolder);
  // A real file outside the thumbnails folder; if a picture name were followed on removal, this is
  // what would be deleted.
  const auto victim = f.file("keep/victim.pdf");
  const auto a = f.file("a.pdf"), b = f.file("b.pdf"), c = f.file("c.pdf");
  const std::string date = "2026-01-02T03:04:05Z";
  nlohmann::json list = nlohmann::json::array();
  // Three ways out: an absolute path, which replaces the folder when std::filesystem joins the
  // two, a relative path that climbs up, and the parent folder itself.
  for (const auto& [path, thumb] : {std::pair{a, victim.string()}, std::pair{b, std::string("../../keep/victim.pdf")},
                                    std::pair{c, std::string("..")}})
    list.push_back({{"path", path.string()}, {"date", date}, {"thumb", thumb}, {"thumbDate", date}});
  test::spit(f.json(), list.dump());
  const auto decoded = VXMRecentFiles::decodeEntries(list.dump());
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 3u);
  // The picture's date goes with its name; one without the other would describe a picture that is
  // not there.
  for (const auto& e : *decoded) EXPECT_FALSE(e.thumb || e.thumbDate) << e.path;
  auto store = f.make();
  ASSERT_EQ(store->entries().size(), 3u);
  for (const auto& p : {a, b, c}) store->remove(p.string());
  // Wait first, so that a deletion still under way would be seen by the check on the victim.
  store->waitForWrites();
  EXPECT_TRUE(store->entries().empty());
  EXPECT_TRUE(std::filesystem::exists(victim));
}

// With a writer queue (the shared store's) the caller never writes: the seed
// and each later list land on the queue, whole and in order, and
// waitForWrites returns once the last is in the file.
TEST(RecentFilesStore, AWriterQueueWritesTheListsInTheOrderMade) {
  Fixture f;
  f.writer = std::make_shared<platform::SerialQueue>("recents-test");
  std::promise<void> gate;
  // Holds the queue until the gate opens, so the writes asked for below pile up behind it. share()
  // makes the future copyable, and with it the lambda.
  f.writer->async([opened = gate.get_future().share()] { opened.wait(); });
  const auto a = f.file("a.pdf"), b = f.file("b.svg"), c = f.file("c.pdf");
  f.log->platformList = {a.string()};
  auto store = f.make();
  store->recordHere(b.string(), "opened");
  store->recordHere(c.string(), "opened");
  store->remove(b.string());
  // The list in memory is already right while the queue stands still: a from the seed, b and c put
  // in front, b taken out again.
  ASSERT_EQ(ids(*store), (std::vector<std::string>{c.string(), a.string()}));
  EXPECT_FALSE(std::filesystem::exists(f.json())) << "the caller wrote the list itself";
  gate.set_value();
  store->waitForWrites();
  // The file must equal the newest list; a write landing out of order would leave b in it or c
  // out.
  EXPECT_EQ(test::slurp(f.json()), VXMRecentFiles::encodeEntries(store->entries()));
  EXPECT_FALSE(test::logged("recents: store created — 1 entr(ies)").empty());
}

TEST(RecentFilesStore, SeedingBringsOverTheLandedList) {
  Fixture f;
  const auto a = f.file("a.pdf"), b = f.file("b.svg");
  f.log->platformList = {a.string(), "https://example.com/x.pdf", "file://" + b.string(), a.string(),
                         (f.home / "gone.pdf").string()};
  auto store = f.make();
  ASSERT_EQ(ids(*store), (std::vector<std::string>{a.string(), b.string()}));
  // Seeded entries have no opening times of their own, so dates one second apart keep the
  // platform's order, newest first.
  EXPECT_EQ(store->entries()[0].date - store->entries()[1].date, std::chrono::seconds(1));
  EXPECT_TRUE(store->entries()[0].bookmark);
  EXPECT_EQ(VXMRecentFiles::decodeEntries(test::slurp(f.json()))->size(), 2u);
  EXPECT_FALSE(test::logged("recents: seed skipped " + (f.home / "gone.pdf").string() + " — no bookmark").empty());

  // Nothing to bring over: the store is written all the same.
  Fixture empty;
  auto none = empty.make();
  // An empty list is still a list: with the file there, the next start does not seed again.
  EXPECT_EQ(test::slurp(empty.json()), "[]\n");

  // More than 20: the first 20.
  Fixture many;
  for (int i = 0; i < 25; ++i) many.log->platformList.push_back(many.file(std::to_string(i) + ".pdf").string());
  EXPECT_EQ(many.make()->entries().size(), 20u);
}

TEST(RecentFilesRefresh, GoneMovedMissingVolumeAndDuplicates) {
  Fixture f;
  auto store = f.make();
  const auto deleted = f.file("deleted.pdf"), trashed = f.file("trashed.pdf"), renamed = f.file("old name.pdf");
  const auto kept = f.file("kept.pdf");
  for (const auto& p : {deleted, trashed, renamed, kept}) store->recordHere(p.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  // Entries are newest first and deleted.pdf was recorded first, so it is at index 3. The name is
  // noted before the refresh removes the entry.
  const auto deletedThumb = f.thumbs() / *store->entries()[3].thumb;
  std::filesystem::remove(deleted);
  std::filesystem::create_directories(f.home / ".Trash");
  // The file still exists under its new path, but a file in the Trash counts as gone.
  std::filesystem::rename(trashed, f.home / ".Trash/trashed.pdf");
  std::filesystem::rename(renamed, f.home / "new name.pdf");
  // kept.pdf was recorded last and is at index 0. Only its picture is removed, so the entry must
  // stay and lose just thumb and thumbDate.
  std::filesystem::remove(f.thumbs() / *store->entries()[0].thumb);  // kept.pdf's picture
  store->refresh();
  // The renamed file keeps its place in the list and takes the new path, found through its
  // bookmark.
  EXPECT_EQ(ids(*store), (std::vector<std::string>{kept.string(), (f.home / "new name.pdf").string()}));
  EXPECT_FALSE(std::filesystem::exists(deletedThumb));
  EXPECT_FALSE(store->entries()[0].thumb);
  EXPECT_FALSE(store->entries()[0].thumbDate);
  EXPECT_FALSE(test::logged("recents: forgotten «deleted.pdf» — the file is gone or in the Trash (" +
                            deleted.string() + ")")
                   .empty());
  // All of it was written.
  auto reread = f.make();
  EXPECT_EQ(ids(*reread), ids(*store));
  EXPECT_FALSE(reread->entries()[0].thumb);

  // Entries written by hand: one on an absent volume, one without a bookmark,
  // and two that resolve to one file.
  const std::string stick = "/mnt/vxm-absent-volume-" + std::to_string(::getpid()) + "/report.pdf";
  // The bookmark of kept.pdf, given to two entries below so that both lead to one file.
  const auto bm = *store->entries()[0].bookmark;
  std::vector<VXMRecentFiles::Entry> list(4);
  list[0].path = stick;
  list[0].bookmark = "{\"v\":1,\"path\":\"" + stick + "\",\"dev\":1,\"ino\":1}";
  list[1].path = (f.home / "missing.pdf").string();
  list[2].path = kept.string();
  list[2].bookmark = bm;
  list[3].path = (f.home / "elsewhere.pdf").string();
  list[3].bookmark = bm;  // resolves to kept.pdf as well
  test::spit(f.json(), VXMRecentFiles::encodeEntries(list));
  auto hand = f.make();
  // Four entries become three: of the two leading to kept.pdf the first stays. The stick's file
  // and the one without a bookmark cannot be found, yet they are kept and shown as not available
  // rather than forgotten.
  ASSERT_EQ(ids(*hand), (std::vector<std::string>{stick, (f.home / "missing.pdf").string(), kept.string()}));
  EXPECT_FALSE(hand->items()[0].available);
  EXPECT_FALSE(hand->items()[1].available);
  EXPECT_TRUE(hand->items()[2].available);
  // Opening an entry that is not available must end in an alert that leaves the cause open, since
  // the volume may come back.
  hand->open(hand->items()[0]);
  ASSERT_EQ(f.log->alerts.size(), 1u);
  EXPECT_EQ(f.log->alerts[0].first, "“report.pdf” can’t be opened.");
  EXPECT_EQ(f.log->alerts[0].second,
            "The file was moved, deleted, or is on a volume that is not available right now.");
}

TEST(RecentFilesRefresh, PlacesAndVolumes) {
  // The home must match whole folder names: "/home/user2/A" begins with the letters of "/home/u"
  // but does not lie inside it.
  struct Case {
    std::string folder, home, place;
  } cases[] = {
      {"/home/u", "/home/u", "~"},
      {"/home/u/Documents/A", "/home/u", "~/Documents/A"},
      {"/home/user2/A", "/home/u", "/home/user2/A"},
      {"/srv/files", "/home/u", "/srv/files"},
  };
  for (const Case& c : cases) EXPECT_EQ(VXMRecentFiles::placeText(c.folder, c.home), c.place) << c.folder;
  // The process number makes it unlikely that a volume of this name is mounted.
  const std::string absent = "vxm-absent-" + std::to_string(::getpid());
  // The volume's folder is the first below /mnt, but the second below /media and /run/media, where
  // the user's name comes first. A path under /tmp belongs to no volume, and /mnt itself names
  // none.
  EXPECT_TRUE(VXMRecentFiles::isOnMissingVolume("/mnt/" + absent + "/a.pdf"));
  EXPECT_TRUE(VXMRecentFiles::isOnMissingVolume("/media/u/" + absent + "/a.pdf"));
  EXPECT_TRUE(VXMRecentFiles::isOnMissingVolume("/run/media/u/" + absent + "/a.pdf"));
  EXPECT_FALSE(VXMRecentFiles::isOnMissingVolume("/tmp/" + absent + "/a.pdf"));
  EXPECT_FALSE(VXMRecentFiles::isOnMissingVolume("/mnt"));
}

TEST(RecentFilesChange, RemoveAndClear) {
  Fixture f;
  auto store = f.make();
  const auto a = f.file("a.pdf"), b = f.file("b.pdf");
  store->recordHere(a.string(), "open");
  store->recordHere(b.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  // b was recorded last, so it is at index 0; its picture's name must be read before the removal.
  const auto bThumb = f.thumbs() / *store->entries()[0].thumb;
  int published = 0;
  // Registered after the recordings have settled, so the count covers only what follows.
  store->observeItems([&] { ++published; });
  store->remove(b.string());
  EXPECT_EQ(ids(*store), (std::vector<std::string>{a.string()}));
  EXPECT_FALSE(std::filesystem::exists(bThumb));
  EXPECT_EQ(published, 1);
  // Removing an unlisted path and refreshing an unchanged list must both leave observers alone.
  store->remove("/not/listed.pdf");
  store->refresh();
  EXPECT_EQ(published, 1);  // nothing changed, nobody woken

  f.log->platformList = {a.string()};
  store->clear();
  EXPECT_TRUE(store->items().empty());
  // Clearing writes an empty list instead of deleting the file; the file is what stops the next
  // start from seeding.
  EXPECT_EQ(test::slurp(f.json()), "[]\n");
  EXPECT_EQ(f.log->clears, 1);
  EXPECT_TRUE(std::filesystem::is_empty(f.thumbs()));
  // The platform's list is filled again, so a store that did seed would show b here.
  f.log->platformList = {b.string()};
  EXPECT_TRUE(f.make()->entries().empty());  // not seeded again
}

TEST(RecentFilesChange, Open) {
  Fixture f;
  auto store = f.make();
  const auto a = f.file("a.pdf"), gone = f.file("gone.pdf");
  store->recordHere(gone.string(), "open");
  store->recordHere(a.string(), "open");
  // The item is copied while the file still exists, the way a menu may hold one that has since
  // gone out of date. Index 1, as a.pdf was recorded later.
  const auto goneItem = store->items()[1];
  store->open(store->items()[0]);
  ASSERT_EQ(f.log->opened.size(), 1u);
  EXPECT_EQ(f.log->opened[0], a);

  // With the first member true the user cancelled: nothing is presented. With false, as below, the
  // message is presented, and the log line joins both texts.
  f.log->openAnswer = vsync::VXMRecentOpenError{true, "cancelled", ""};
  store->open(store->items()[0]);
  EXPECT_TRUE(f.log->presented.empty());
  f.log->openAnswer = vsync::VXMRecentOpenError{false, "The file is damaged.", "Try another copy."};
  store->open(store->items()[0]);
  EXPECT_EQ(f.log->presented, (std::vector<std::string>{"The file is damaged."}));
  EXPECT_FALSE(test::logged("recents: open of a.pdf failed — The file is damaged. Try another copy.").empty());

  std::filesystem::remove(gone);
  store->open(goneItem);
  // Still the three openings of a.pdf: for the missing file the store checks first and never calls
  // the opener.
  EXPECT_EQ(f.log->opened.size(), 3u);
  ASSERT_EQ(f.log->alerts.size(), 1u);
  EXPECT_EQ(f.log->alerts[0].first, "“gone.pdf” can’t be opened.");
  // Differs from the text for an absent volume: here the folder is reachable and the file is
  // plainly not in it.
  EXPECT_EQ(f.log->alerts[0].second, "The file is no longer there: it was moved to the Trash or deleted.");
}

}  // namespace

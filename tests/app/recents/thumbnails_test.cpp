// Pictures of the recent files: when they are asked for, how they are stored
// and read back, and that an older request never replaces a newer picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/recents/file_thumbnail.h"
#include "app/recents/recent_files.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "tests/app/recents/recents_test_util.h"
#include "tests/platform/platform_test_util.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using recentstest::Fixture;
using vsync::VXMFileThumbnail;
using vsync::VXMRecentFiles;

// Width and height of a stored PNG.
std::pair<int, int> thumbnailsTestPngSize(const std::filesystem::path& file) {
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeFromFileName(file.string()));
  if (!codec) return {0, 0};
  return {codec->width(), codec->height()};
}

TEST(RecentThumbnails, AskedOnceForAnOpenAgainAfterEverySave) {
  Fixture f;
  std::atomic<int> asked{0};
  f.pictures = [&](const std::filesystem::path&, int side, std::string*) {
    EXPECT_EQ(side, 256);
    ++asked;
    return recentstest::picture(20 + asked, 10);
  };
  auto store = f.make();
  const auto a = f.file("a.pdf");
  store->recordHere(a.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_EQ(asked, 1);
  const auto name = VXMRecentFiles::thumbnailFileName(a.string());
  EXPECT_EQ(name.size(), 36u);
  EXPECT_EQ(store->entries()[0].thumb, name);
  EXPECT_EQ(thumbnailsTestPngSize(f.thumbs() / name), std::make_pair(21, 10));
  const auto firstImage = store->thumbnailImage(store->items()[0]);
  ASSERT_TRUE(firstImage);
  EXPECT_EQ(firstImage->width(), 21);

  store->recordHere(a.string(), "open");  // has one: nothing asked
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_EQ(asked, 1);

  const auto before = *store->entries()[0].thumbDate;
  store->recordHere(a.string(), "Save", std::nullopt, true);
  platform::MainQueue::shared().advance(0.4);
  platform::MainQueue::shared().drain();
  EXPECT_EQ(asked, 1);  // half a second after the save
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(store->entries()[0].thumb, name);
  EXPECT_GT(*store->entries()[0].thumbDate, before);
  const auto second = store->thumbnailImage(store->items()[0]);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->width(), 22);  // the new file, not the cached picture
}

TEST(RecentThumbnails, NoPictureLeavesTheEntryWithoutOne) {
  Fixture f;
  int asked = 0;
  f.pictures = [&](const std::filesystem::path&, int, std::string* e) {
    ++asked;
    *e = "not a PDF, SVG drawing or image";
    return gfx::ImageRef();
  };
  auto store = f.make();
  const auto a = f.file("notes.txt");
  store->recordHere(a.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_FALSE(store->entries()[0].thumb);
  EXPECT_FALSE(test::logged("DEBUG recents: no QuickLook thumbnail for notes.txt — not a PDF, SVG drawing or image").empty());
  store->recordHere(a.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(store->thumbnailImage(store->items()[0]));
  EXPECT_EQ(store->cachedImageCount(), 0u);
}

// A save right after an open: the open's picture is slow and comes back last;
// it must not replace the picture of the saved content.
TEST(RecentThumbnails, AnOlderRequestNeverWins) {
  Fixture f;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  f.pictures = [&, released](const std::filesystem::path&, int, std::string*) {
    if (++calls == 1) {
      released.wait();
      return recentstest::picture(11, 11);  // stale
    }
    return recentstest::picture(22, 22);
  };
  auto store = f.make();
  const auto a = f.file("a.pdf");
  store->recordHere(a.string(), "open");
  platform::MainQueue::shared().drain();  // the first request starts and stalls
  ASSERT_TRUE(recentstest::pump([&] { return calls == 1; }));
  store->recordHere(a.string(), "Save", std::nullopt, true);
  ASSERT_TRUE(recentstest::pump([&] { return store->picturesInFlight() == 1; }));
  ASSERT_EQ(thumbnailsTestPngSize(f.thumbs() / *store->entries()[0].thumb), std::make_pair(22, 22));
  release.set_value();
  ASSERT_TRUE(recentstest::settle(*store));
  EXPECT_EQ(thumbnailsTestPngSize(f.thumbs() / *store->entries()[0].thumb), std::make_pair(22, 22));
  // The stale picture, written aside off the main thread, is not left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.thumbs()), std::filesystem::directory_iterator()), 1);
}

// A process killed after a picture was written off the main thread, before
// the main thread renamed it into place: what it left beside goes the next
// time that file's picture is written. The killed process is a death test's
// child on the parent's folder (handed down through the environment, the
// child running the test again from its start).
TEST(RecentThumbnailsDeathTest, APictureAKilledProcessLeftGoesWithTheNextOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kHanded = "VXM_TEST_THUMBNAIL_KILLED_ROOT";
  std::optional<test::TempFolder> parentRoot;
  std::filesystem::path root;
  if (const char* handed = std::getenv(kHanded)) {
    root = handed;
  } else {
    parentRoot.emplace();
    root = parentRoot->path();
    ::setenv(kHanded, root.c_str(), 1);
  }
  const auto storeFolder = root / "store";
  const auto doc = root / "home" / "a.pdf";
  const auto earlier = root / "home" / "b.pdf";  // its picture made first, so a.pdf's is not the session's first
  const auto make = [&] {
    VXMRecentFiles::Options o;
    o.storeFolder = storeFolder;
    o.homeFolder = (root / "home").string();
    o.pictures = [](const std::filesystem::path&, int, std::string*) { return recentstest::picture(40, 30); };
    return std::make_unique<VXMRecentFiles>(std::move(o));
  };
  const auto thumbs = storeFolder / "Thumbnails";
  const auto count = [&] {
    std::error_code ec;
    return std::distance(std::filesystem::directory_iterator(thumbs, ec), std::filesystem::directory_iterator());
  };
  if (parentRoot) {
    std::filesystem::create_directories(doc.parent_path());
    test::spit(doc, "x");
    test::spit(earlier, "y");
  }
  EXPECT_EXIT(
      {
        auto store = make();
        store->recordHere(earlier.string(), "open");
        if (!recentstest::settle(*store) || count() != 1) std::_Exit(2);
        store->recordHere(doc.string(), "open");
        platform::MainQueue::shared().drain();  // the request starts: its picture is written in the background
        // Ended once the picture stands there, before the main thread renames it.
        for (int i = 0; i < 20000 && count() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::_Exit(count() == 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  ::unsetenv(kHanded);
  ASSERT_EQ(count(), 2) << "the killed process left b.pdf's picture and a.pdf's, not yet renamed";
  for (const auto& e : std::filesystem::directory_iterator(thumbs)) test::age(e.path(), 600);

  auto store = make();
  store->recordHere(doc.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(thumbs)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{VXMRecentFiles::thumbnailFileName(doc.string()),
                                          VXMRecentFiles::thumbnailFileName(earlier.string())}));
}

// Pictures made in the background that land in one turn: the list is
// written and published once, on the next turn, and the pictures in flight
// count until then.
TEST(RecentThumbnails, PicturesLandingTogetherArePublishedOnce) {
  Fixture f;
  auto store = f.make();
  int published = 0;
  store->observeItems([&] { ++published; });
  auto& queue = platform::MainQueue::shared();
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) store->recordHere(f.file(name).string(), "open");
  ASSERT_EQ(store->picturesInFlight(), 3);
  queue.drain();  // the three requests start
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (queue.pending() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(queue.pending(), 3u);  // all three made, none taken in yet
  published = 0;
  queue.drain();
  for (const auto& e : store->entries()) EXPECT_TRUE(e.thumb) << e.path;
  EXPECT_EQ(published, 0);
  EXPECT_EQ(store->picturesInFlight(), 1);
  queue.drain();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(store->picturesInFlight(), 0);
  for (const auto& i : store->items()) {
    EXPECT_TRUE(i.thumbURL) << i.id;
    EXPECT_TRUE(store->cachedThumbnailImage(i)) << i.id;
  }
  const auto stored = VXMRecentFiles::decodeEntries(test::slurp(f.json()));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 3u);
  for (const auto& e : *stored) EXPECT_TRUE(e.thumb) << e.path;
}

TEST(RecentThumbnails, AdoptCacheAndMovedPaths) {
  Fixture f;
  f.pictures = [](const std::filesystem::path&, int, std::string*) { return gfx::ImageRef(); };
  auto store = f.make();
  const auto a = f.file("a.pdf");
  store->recordHere(a.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  store->adoptThumbnail(recentstest::picture(34, 34), "/not/listed.pdf");
  EXPECT_TRUE(std::filesystem::is_empty(f.thumbs()));
  store->adoptThumbnail(recentstest::picture(34, 34), a.string());
  ASSERT_TRUE(store->items()[0].thumbURL);
  const auto date = store->entries()[0].thumbDate;
  store->adoptThumbnail(recentstest::picture(68, 68), a.string());  // has one now
  EXPECT_EQ(store->entries()[0].thumbDate, date);
  EXPECT_EQ(thumbnailsTestPngSize(*store->items()[0].thumbURL), std::make_pair(34, 34));

  // After a move the old file stays until a picture is stored under the new name.
  const auto oldFile = *store->items()[0].thumbURL;
  const auto b = f.home / "b.pdf";
  std::filesystem::rename(a, b);
  store->recordHere(b.string(), "moved", a.string());
  EXPECT_TRUE(std::filesystem::exists(oldFile));
  store->storeThumbnail(recentstest::picture(5, 5), b.string());
  EXPECT_FALSE(std::filesystem::exists(oldFile));
  EXPECT_EQ(store->entries()[0].thumb, VXMRecentFiles::thumbnailFileName(b.string()));

  // The cache is emptied as a whole once it holds more than 64 pictures
  // (a store read back from disk starts with none decoded).
  store.reset();
  store = f.make();
  VXMRecentFiles::Item item = store->items()[0];
  for (int i = 0; i < 65; ++i) {
    item.thumbDate = VXMRecentFiles::Date(std::chrono::seconds(1000 + i));
    ASSERT_TRUE(store->thumbnailImage(item));
  }
  EXPECT_EQ(store->cachedImageCount(), 65u);
  item.thumbDate = VXMRecentFiles::Date(std::chrono::seconds(5000));
  ASSERT_TRUE(store->thumbnailImage(item));
  EXPECT_EQ(store->cachedImageCount(), 1u);
  item.thumbURL.reset();
  EXPECT_FALSE(store->thumbnailImage(item));
  EXPECT_EQ(store->cachedImageCount(), 1u);
}

// Views that must draw at once: a stored picture is in memory as soon as it
// is stored; one only on disk is read off the main thread, and a read that a
// newer picture overtook hands over nothing.
TEST(RecentThumbnails, DecodedForViewsOnlyWhileTheItemsOwn) {
  Fixture f;
  f.pictures = [](const std::filesystem::path&, int, std::string*) { return recentstest::picture(30, 20); };
  auto store = f.make();
  const auto a = f.file("a.pdf");
  store->recordHere(a.string(), "open");
  ASSERT_TRUE(recentstest::settle(*store));
  ASSERT_TRUE(store->cachedThumbnailImage(store->items()[0]));
  EXPECT_EQ(store->cachedThumbnailImage(store->items()[0])->width(), 30);

  store.reset();
  store = f.make();  // read back: nothing decoded yet
  const VXMRecentFiles::Item item = store->items()[0];
  ASSERT_TRUE(item.thumbURL);
  EXPECT_FALSE(store->cachedThumbnailImage(item));
  int calls = 0;
  gfx::ImageRef got;
  store->loadThumbnailImage(item, [&](gfx::ImageRef image) {
    ++calls;
    got = image;
  });
  EXPECT_EQ(calls, 0);  // never on the caller's turn
  ASSERT_TRUE(recentstest::pump([&] { return calls == 1; }));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->width(), 30);
  EXPECT_EQ(store->cachedThumbnailImage(item), got);

  // Overtaken: a newer picture is stored while the old one is being read.
  store.reset();
  store = f.make();
  const VXMRecentFiles::Item old = store->items()[0];
  calls = 0;
  got = recentstest::picture(1, 1);
  store->loadThumbnailImage(old, [&](gfx::ImageRef image) {
    ++calls;
    got = image;
  });
  store->storeThumbnail(recentstest::picture(44, 20), a.string());
  ASSERT_TRUE(recentstest::pump([&] { return calls == 1; }));
  EXPECT_FALSE(got);
  EXPECT_FALSE(store->cachedThumbnailImage(old));
  ASSERT_TRUE(store->cachedThumbnailImage(store->items()[0]));
  EXPECT_EQ(store->cachedThumbnailImage(store->items()[0])->width(), 44);
}

TEST(FileThumbnail, PdfSvgAndImagesFit256) {
  test::TempFolder dir;
  const auto pdf = dir.path() / "a.pdf";
  test::spit(pdf, synctest::pdfBytes("hello"));
  const auto svg = dir.path() / "b.svg";
  test::spit(svg, R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#f00"/></svg>)");
  const auto png = dir.path() / "c.png";
  {
    auto big = recentstest::picture(1000, 500);
    test::spit(png, *VXMFileThumbnail::encodePNG(big));
  }
  const auto txt = dir.path() / "d.txt";
  test::spit(txt, "plain words");
  struct Case {
    std::filesystem::path file;
    int w, h;
  } cases[] = {{pdf, 198, 256}, {svg, 256, 128}, {png, 256, 128}};
  for (const Case& c : cases) {
    std::string error;
    auto image = VXMFileThumbnail::make(c.file, 256, &error);
    ASSERT_TRUE(image) << c.file << " " << error;
    EXPECT_EQ(image->width(), c.w) << c.file;
    EXPECT_EQ(image->height(), c.h) << c.file;
  }
  // The SVG is drawn: its middle is red.
  auto drawn = VXMFileThumbnail::make(svg, 256);
  gfx::PixmapView px;
  ASSERT_TRUE(drawn->peekPixels(&px));
  EXPECT_EQ(px.row(64)[128] & 0x00FFFFFF, 0x00FF0000u);
  std::string error;
  EXPECT_FALSE(VXMFileThumbnail::make(txt, 256, &error));
  EXPECT_EQ(error, "not a PDF, SVG drawing or image");
  EXPECT_FALSE(VXMFileThumbnail::make(dir.path() / "missing.pdf", 256, &error));
}

}  // namespace

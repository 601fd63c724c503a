/*
 * Makes bookmarks of files in a temporary folder, then changes either the folder or the bookmark's
 * text and resolves again. The first test follows a file through a rename and its removal; the
 * second edits single values in a good bookmark. A bookmark that cannot be read or followed gives
 * no result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/recents/file_bookmark.h"
#include "tests/platform/platform_test_util.h"

namespace {

void writeBookmarkedFile(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are on disk before a
  // bookmark is made.
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(FileBookmark, FindsARenameInItsFolder) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "Away.pdf";
  writeBookmarkedFile(file, "bytes");
  const auto mark = vsync::QuendrixBookmark::make(file);
  ASSERT_TRUE(mark);
  auto r = vsync::QuendrixBookmark::resolve(*mark);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url, file);
  EXPECT_FALSE(r->stale);
  std::filesystem::rename(file, tmp.path() / "Renamed.pdf");
  // A lookup by path alone would find this file and call it a match; the bookmark has to follow
  // the renamed one.
  writeBookmarkedFile(file, "another file under the old name");
  r = vsync::QuendrixBookmark::resolve(*mark);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url, tmp.path() / "Renamed.pdf");
  EXPECT_TRUE(r->stale);
  std::filesystem::remove(tmp.path() / "Renamed.pdf");
  EXPECT_FALSE(vsync::QuendrixBookmark::resolve(*mark));
  EXPECT_FALSE(vsync::QuendrixBookmark::resolve("not a bookmark"));
}

// A bookmark reads only with version 1 and whole, non-negative device and
// inode numbers: a version that wraps to 1 as an int, or numbers that are
// floats, leave it unread.
TEST(FileBookmark, ReadsOnlyVersionOneWithWholeNumbers) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "Kept.pdf";
  writeBookmarkedFile(file, "bytes");
  const auto mark = vsync::QuendrixBookmark::make(file);
  ASSERT_TRUE(mark);
  ASSERT_TRUE(vsync::QuendrixBookmark::resolve(*mark));
  const auto with = [&](const std::string& key, const std::string& value) {
    const auto at = mark->find("\"" + key + "\":");
    EXPECT_NE(at, std::string::npos) << key;
    // Skips the key, its two quotes and the colon (for "v" that is 1 + 3 = 4 characters) and ends
    // at the next comma or brace.
    const auto from = at + key.size() + 3, to = mark->find_first_of(",}", from);
    return mark->substr(0, from) + value + mark->substr(to);
  };
  struct Case {
    const char* key;
    const char* value;
  };
  // 4294967297 is 2^32 + 1, which is 1 once cut to 32 bits.
  for (const Case& c : {Case{"v", "4294967297"}, Case{"v", "1e300"}, Case{"v", "\"1\""}, Case{"dev", "1e300"},
                        Case{"ino", "-1.5"}, Case{"ino", "-1"}}) {
    const std::string changed = with(c.key, c.value);
    EXPECT_FALSE(vsync::QuendrixBookmark::resolve(changed)) << changed;
  }
}

}  // namespace

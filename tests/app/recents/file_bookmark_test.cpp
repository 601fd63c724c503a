#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/recents/file_bookmark.h"
#include "tests/platform/platform_test_util.h"

namespace {

void writeBookmarkedFile(const std::filesystem::path& file, const std::string& bytes) {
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
  writeBookmarkedFile(file, "another file under the old name");
  r = vsync::QuendrixBookmark::resolve(*mark);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url, tmp.path() / "Renamed.pdf");
  EXPECT_TRUE(r->stale);
  std::filesystem::remove(tmp.path() / "Renamed.pdf");
  EXPECT_FALSE(vsync::QuendrixBookmark::resolve(*mark));
  EXPECT_FALSE(vsync::QuendrixBookmark::resolve("not a bookmark"));
}

}  // namespace

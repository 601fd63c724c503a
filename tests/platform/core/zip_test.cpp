// The single-entry ZIP of feedback attachments, read back by unzip and by
// Python's zipfile: names in UTF-8, deflated or stored, and the refusals.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/core/run_program.h"
#include "platform/core/zip.h"

namespace {

// Runs a program and answers its exit code and standard output.
std::pair<int, std::string> zipTestRun(std::vector<std::string> argv) {
  platform::RunOptions options;
  options.argv = std::move(argv);
  const platform::RunResult r = platform::run_program(options);
  return {r.started ? r.exit_code : -1, r.out};
}

std::string zipTestWrite(const std::string& bytes) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vxm_zip_" + std::to_string(::getpid()) + ".zip")).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

constexpr const char* kZipReader =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "assert z.testzip() is None\n"
    "for i in z.infolist():\n"
    "    print(i.filename, i.compress_type, i.file_size, i.flag_bits & 0x800, len(z.read(i)), i.date_time[0] >= 1980)\n";

}  // namespace

TEST(FeedbackZip, OneEntryReadBackByUnzipAndPython) {
  struct Case {
    std::string name, data;
    int method;  // 8 deflated, 0 stored
  };
  std::string noise;
  uint32_t x = 2463534242u;
  for (int i = 0; i < 4000; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise += char(x & 0xFF);
  }
  const std::vector<Case> cases = {
      {"report.pdf", std::string(20000, 'a') + "%%EOF", 8},
      {"citt\xC3\xA0 \xE2\x80\x94 scan.pdf", "short", 0},  // deflate would grow it
      {"noise.bin", noise, 0},
      {"empty.txt", "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> zip = makeSingleFileZip(c.name, c.data);
    ASSERT_TRUE(zip) << c.name;
    EXPECT_EQ(zip->substr(0, 4), "PK\x03\x04");
    const std::string path = zipTestWrite(*zip);
    EXPECT_EQ(zipTestRun({"unzip", "-tq", path}).first, 0) << c.name;
    const auto [rc, out] = zipTestRun({"python3", "-c", kZipReader, path});
    EXPECT_EQ(rc, 0) << c.name;
    EXPECT_EQ(out, c.name + " " + std::to_string(c.method) + " " + std::to_string(c.data.size()) + " 2048 " +
                       std::to_string(c.data.size()) + " True\n");
    const auto [rc2, content] = zipTestRun({"unzip", "-p", path});
    EXPECT_EQ(rc2, 0);
    EXPECT_EQ(content, c.data) << c.name;
    std::filesystem::remove(path);
  }
}

TEST(FeedbackZip, Refusals) {
  EXPECT_FALSE(makeSingleFileZip("", "data"));
  EXPECT_FALSE(makeSingleFileZip(std::string(65536, 'n'), "data"));
  EXPECT_TRUE(makeSingleFileZip(std::string(65535, 'n'), "data"));
  // Only the length is looked at before the refusal.
  const char tiny[1] = {0};
  EXPECT_FALSE(makeSingleFileZip("big.pdf", std::string_view(tiny, 4294967280ull)));
}

TEST(FeedbackZip, ListedWithItsNameTimeAndPermissions) {
  const std::time_t before = std::time(nullptr);
  const std::optional<std::string> zip = makeSingleFileZip("report \xC3\xA9t\xC3\xA9.pdf", std::string(5000, 'x'));
  ASSERT_TRUE(zip);
  const std::string path = zipTestWrite(*zip);
  const auto [rc, listing] = zipTestRun({"unzip", "-l", path});
  ASSERT_EQ(rc, 0) << listing;
  EXPECT_NE(listing.find("report \xC3\xA9t\xC3\xA9.pdf"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" 1 file"), std::string::npos) << listing;
  // The entry's time is the time of writing, to the minute unzip shows
  // (either side of a minute's turn).
  bool timeShown = false;
  for (std::time_t t : {before, before + 60, before - 60}) {
    std::tm local{};
    localtime_r(&t, &local);
    for (const char* form : {"%Y-%m-%d %H:%M", "%m-%d-%Y %H:%M"}) {
      char stamp[32];
      std::strftime(stamp, sizeof stamp, form, &local);
      timeShown = timeShown || listing.find(stamp) != std::string::npos;
    }
  }
  EXPECT_TRUE(timeShown) << listing;
  const auto [rc2, info] = zipTestRun({"zipinfo", path});
  ASSERT_EQ(rc2, 0) << info;
  EXPECT_NE(info.find("-rw-r--r--"), std::string::npos) << info;
  EXPECT_NE(info.find(" defN "), std::string::npos) << info;
  std::filesystem::remove(path);
}

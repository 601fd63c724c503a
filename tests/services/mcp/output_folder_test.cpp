// Writes go through a folder opened once: a folder swapped for a link in the
// middle of an export cannot send a page anywhere else, and a file is
// replaced only by a file of its own kind (a PDF only when qpdf opens it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mcp/output_folder.h"
#include "services/mcp/server.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class TwelvePages : public mcptest::ToolFixture {
 protected:
  std::string fixtureBytes() override { return mcptest::pagesPdf(12, "0 0 1 rg 72 72 200 200 re f"); }
  void SetUp() override {
    ToolFixture::SetUp();
    fs::create_directories(dir / "pages");
    char tmpl[] = "/tmp/vxm-mcp-outside-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    outside = tmpl;
    open();
  }
  void TearDown() override {
    fs::remove_all(outside);
    ToolFixture::TearDown();
  }
  fs::path outside;  // in no allowed folder
};

// Page 1 is written, then the folder is moved away and a link to a folder
// outside every allowed one put in its place (between two pages, where the
// export looks for a cancellation). Pages 2 to 12 still go to the folder
// that was checked; none goes through the link.
TEST_F(TwelvePages, AFolderSwappedMidExportCannotRedirectAPage) {
  const fs::path pages = dir / "pages", moved = dir / "pages-moved";
  bool swapped = false;
  server.stdioClient().cancellation.poll = [&] {
    if (swapped || namesIn(pages).empty()) return;
    fs::rename(pages, moved);
    fs::create_directory_symlink(outside, pages);
    swapped = true;
  };
  const json reply = json::parse(ok("export_image", {{"path", pages.string()}, {"format", "png"}, {"dpi", 18}}));
  server.stdioClient().cancellation.poll = nullptr;
  ASSERT_TRUE(swapped);
  EXPECT_EQ(reply["files"].size(), 12u);
  EXPECT_TRUE(namesIn(outside).empty()) << reply;
  EXPECT_EQ(namesIn(moved).size(), 12u);
  // A later call checks the path afresh: the link leads outside, refused.
  const std::string refused = refusal("export_image", {{"path", pages.string()}, {"format", "png"}, {"dpi", 18}});
  EXPECT_NE(refused.find("is outside the folders"), std::string::npos) << refused;
  EXPECT_TRUE(namesIn(outside).empty());
}

// A folder whose path holds a link after the path check is not opened: the
// descriptor names only a folder reached without one.
TEST(McpOutputFolder, OpensOnlyFoldersReachedWithoutALink) {
  char tmpl[] = "/tmp/vxm-mcp-folder-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  const fs::path base = tmpl;
  fs::create_directories(base / "real" / "inner");
  fs::create_directory_symlink(base / "real", base / "link");
  EXPECT_THROW(OutputFolder::open(base / "link" / "inner"), std::system_error);
  EXPECT_THROW(OutputFolder::open(base / "link"), std::system_error);
  const auto made = OutputFolder::open(base / "real" / "new" / "deeper", true);
  EXPECT_TRUE(fs::is_directory(base / "real" / "new" / "deeper"));
  EXPECT_FALSE(made->write("a.txt", {"one ", "two"}));
  EXPECT_EQ(pdftest::read_file(base / "real" / "new" / "deeper" / "a.txt"), "one two");
  // Written beside and renamed over: only the file, no leftover.
  EXPECT_EQ(namesIn(base / "real" / "new" / "deeper"), std::vector<std::string>{"a.txt"});
  // A file changed after its check is not replaced.
  const OutputFolder::Entry checked = made->entry("a.txt");
  ASSERT_FALSE(made->write("a.txt", "three"));
  EXPECT_EQ(made->write("a.txt", "four", &checked), std::errc::file_exists);
  EXPECT_EQ(pdftest::read_file(base / "real" / "new" / "deeper" / "a.txt"), "three");
  fs::remove_all(base);
}

// A server killed while it wrote left its hidden file beside the target; the
// next write into that folder removes it (a running writer's stays).
TEST(McpOutputFolder, AWriteRemovesWhatAKilledServerLeft) {
  char tmpl[] = "/tmp/vxm-mcp-folder-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  const fs::path base = tmpl;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string killed = ".vxm-write-" + std::to_string(child) + "-0-0badf00d.tmp";
  const std::string running = ".vxm-write-" + std::to_string(::getppid()) + "-0-0badf00d.tmp";
  for (const std::string& name : {killed, running}) {
    std::ofstream(base / name, std::ios::binary) << "half a page";
    const struct timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, (base / name).c_str(), hour_ago, 0);
  }
  ASSERT_FALSE(OutputFolder::open(base)->write("page-1.png", "png bytes"));
  EXPECT_EQ(namesIn(base), (std::vector<std::string>{running, "page-1.png"}));
  fs::remove_all(base);
}

class Replacing : public mcptest::ToolFixture {};

// A text whose first kilobyte holds "%PDF-" is no PDF: none of the PDF
// writes replaces it. A PDF that qpdf opens, even one damaged, is replaced.
TEST_F(Replacing, OnlyAFileQpdfOpensAsAPdfIsReplacedByAPdf) {
  open();
  const std::string text = "Minutes of the meeting\n%PDF-1.7 was the version discussed.\n";
  const fs::path notes = dir / "notes.txt";
  write(notes, text);
  const std::string refused =
      notes.string() + " exists and is not a PDF file; a write never replaces a file of another kind. Choose another "
                       "name, or remove the file first.";
  const std::pair<const char*, json> writes[] = {
      {"save", {{"path", notes.string()}}},
      {"extract_pages", {{"pages", {0}}, {"path", notes.string()}}},
      {"export_pdf", {{"path", notes.string()}}},
      {"export_optimized", {{"path", notes.string()}}},
  };
  for (const auto& [tool, args] : writes) EXPECT_EQ(refusal(tool, args), refused) << tool;
  EXPECT_EQ(pdftest::read_file(notes), text);
  // Another PDF, and one whose cross-reference table is broken, are PDFs.
  write(dir / "other.pdf", mcptest::pagesPdf(1, ""));
  std::string damaged = mcptest::pagesPdf(2, "");
  damaged.replace(damaged.rfind("startxref") + 10, 3, "999");
  write(dir / "damaged.pdf", damaged);
  for (const char* name : {"other.pdf", "damaged.pdf"})
    for (const auto& [tool, args] : writes) {
      json a = args;
      a["path"] = (dir / name).string();
      EXPECT_FALSE(call(tool, a).isError) << tool << " over " << name;
      EXPECT_EQ(pdftest::qpdf_check(pdftest::read_file(dir / name)), 0) << tool << " over " << name;
    }
}

}  // namespace
}  // namespace mcp

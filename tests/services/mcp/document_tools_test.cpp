// The document and history tools over a small PDF built in code: replies and
// refusals as the client reads them, the document effect, one step per edit
// and its undo, saving (atomically) and reopening.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "models/pdf/pdf_model.h"
#include "platform/core/files.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "services/mcp/server.h"

namespace mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ToolReply {
  std::string text;
  bool isError = false;
};

class DocumentTools : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxm-mcp-doc-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir = tmpl;
    pdftest::Options o;
    o.pages = 3;
    original = pdftest::make_pdf(o);
    write(dir / "a.pdf", original);
    addBuiltToolGroups(server);
  }
  void TearDown() override { fs::remove_all(dir); }

  static void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  ToolReply call(const std::string& name, json args = json::object()) {
    const json r = server.toolsCall(1, json{{"name", name}, {"arguments", std::move(args)}});
    return {r["result"]["content"][0]["text"].get<std::string>(), r["result"]["isError"].get<bool>()};
  }
  std::string open() { return call("open_pdf", {{"path", (dir / "a.pdf").string()}}).text; }
  std::string refusal(const std::string& name, json args = json::object()) {
    const ToolReply r = call(name, std::move(args));
    EXPECT_TRUE(r.isError) << name << ": " << r.text;
    return r.text;
  }

  fs::path dir;
  std::string original;
  VXMMCPServer server;
};

TEST_F(DocumentTools, EveryToolButOpenNeedsADocumentFirst) {
  for (const char* name : {"page_text", "find_text", "save", "page_add", "page_delete", "page_duplicate", "page_move",
                           "page_rotate", "extract_pages", "undo", "redo"})
    EXPECT_EQ(refusal(name, {{"page", "x"}}), "No PDF is open. Call open_pdf first.") << name;
}

TEST_F(DocumentTools, OpenReadsOnlyRegularFiles) {
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(refusal("open_pdf"), "open_pdf requires a `path`.");
  EXPECT_EQ(refusal("open_pdf", {{"path", ""}}), "open_pdf requires a `path`.");
  EXPECT_EQ(refusal("open_pdf", {{"path", 7}}), "open_pdf requires a `path`.");
  for (const std::string& path : {(dir / "missing.pdf").string(), dir.string(), fifo, std::string("/dev/zero")})
    EXPECT_EQ(refusal("open_pdf", {{"path", path}}),
              "Cannot read file at " + path +
                  ". In a sandboxed build only paths under /tmp and /private/tmp are reachable headless.");
  EXPECT_FALSE(server.model);
}

TEST_F(DocumentTools, OpenReplacesTheDocumentOnlyOnSuccess) {
  EXPECT_EQ(open(), "Opened " + (dir / "a.pdf").string() + " — 3 page(s).");
  pdftest::Options locked;
  locked.encrypted = true;
  locked.encryption.user = "u";
  locked.encryption.owner = "o";
  write(dir / "locked.pdf", pdftest::make_pdf(locked));
  write(dir / "junk.pdf", "not a pdf");
  EXPECT_EQ(refusal("open_pdf", {{"path", (dir / "locked.pdf").string()}}),
            "This PDF is encrypted and needs a password.");
  EXPECT_TRUE(refusal("open_pdf", {{"path", (dir / "junk.pdf").string()}}).starts_with("Could not open the PDF: "));
  EXPECT_EQ(server.currentPath, (dir / "a.pdf").string());
  EXPECT_EQ(server.currentData, original);

  const char* oldHome = std::getenv("HOME");
  const std::string saved = oldHome ? oldHome : "";
  ::setenv("HOME", dir.c_str(), 1);
  EXPECT_EQ(call("open_pdf", {{"path", "~/a.pdf"}}).text, "Opened " + (dir / "a.pdf").string() + " — 3 page(s).");
  ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(DocumentTools, PageTextAndPageChecks) {
  open();
  const ToolReply text = call("page_text", {{"page", "1"}});
  EXPECT_FALSE(text.isError);
  EXPECT_NE(text.text.find("Page 1"), std::string::npos) << text.text;
  EXPECT_EQ(refusal("page_text"), "page_text requires a 0-based `page` index.");
  EXPECT_EQ(refusal("page_text", {{"page", 3}}), "page 3 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("page_duplicate", {{"page", -1}}), "page -1 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("page_move", {{"from", 0}}), "page_move requires 0-based `from` and `to`.");
  EXPECT_EQ(refusal("page_move", {{"from", 0}, {"to", 3}}), "`to` 3 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal("page_delete", {{"pages", json::array()}}),
            "pages must be a non-empty array of 0-based page indexes.");
  EXPECT_EQ(refusal("page_rotate", {{"pages", {0}}}),
            "page_rotate requires `degrees`: a delta in multiples of 90 (+90 = a quarter turn clockwise, -90 the "
            "other way, 180 either).");
  EXPECT_EQ(refusal("page_rotate", {{"pages", {0}}, {"degrees", 45}}),
            "page_rotate was refused (the delta must be a non-zero multiple of 90 that actually changes something). "
            "Nothing was recorded.");
  EXPECT_EQ(refusal("extract_pages", {{"pages", {0}}}), "extract_pages requires an output `path` (.pdf).");
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");
  EXPECT_EQ(server.model->pageCount(), 3);
}

TEST_F(DocumentTools, FindTextReportsGlyphRangesAsJson) {
  open();
  EXPECT_EQ(refusal("find_text"), "find_text requires a non-empty `query`.");
  EXPECT_EQ(refusal("find_text", {{"query", ""}}), "find_text requires a non-empty `query`.");
  EXPECT_EQ(refusal("find_text", {{"query", "x"}, {"page", 5}}), "page 5 is out of range (document has 3 page(s)).");
  EXPECT_EQ(call("find_text", {{"query", "absent"}}).text, R"({"count":0,"matches":[]})");
  const json all = json::parse(call("find_text", {{"query", "PAGE"}}).text);
  ASSERT_EQ(all["count"], 3);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(all["matches"][p]["page"], p);
    EXPECT_EQ(all["matches"][p]["text"], "Page");
    EXPECT_EQ(all["matches"][p]["length"], 4);
  }
  const std::string one = call("find_text", {{"query", "page 1"}, {"page", "1"}}).text;
  EXPECT_TRUE(one.starts_with(R"({"count":1,"matches":[{"length":6,"location":)")) << one;
  EXPECT_TRUE(one.ends_with(R"(,"page":1,"text":"Page 1"}]})")) << one;
}

TEST_F(DocumentTools, EachEditIsOneStepThatUndoRestores) {
  open();
  struct Edit {
    const char* tool;
    json args;
    const char* reply;
    int pagesAfter;
  };
  const Edit edits[] = {
      {"page_add", json::object(), "Added a page after index 2. Document now has 4 page(s).", 4},
      {"page_delete", {{"pages", {1, 1}}}, "Deleted 2 page(s). Document now has 2 page(s).", 2},
      {"page_duplicate", {{"page", 0}}, "Duplicated page 0. Document now has 4 page(s).", 4},
      {"page_move", {{"from", 0}, {"to", 2}}, "Moved page 0 to 2.", 3},
      {"page_rotate", {{"pages", {2, 0}}, {"degrees", 90}},
       "Rotated 2 page(s) by 90° — one labelled step. Current rotation — 2: 90°, 0: 90°.", 3},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.tool);
    const ToolReply r = call(e.tool, e.args);
    EXPECT_FALSE(r.isError) << r.text;
    EXPECT_EQ(r.text, e.reply);
    EXPECT_EQ(server.model->pageCount(), e.pagesAfter);
    const ToolReply u = call("undo");
    EXPECT_FALSE(u.isError) << u.text;
    EXPECT_TRUE(u.text.starts_with("Undid ")) << u.text;
    EXPECT_EQ(server.model->pageCount(), 3);
    EXPECT_EQ(server.model->pageRotationForPageIndex(0), 0);
    EXPECT_EQ(refusal("undo"), "Nothing to undo.");  // exactly one step
    EXPECT_TRUE(call("redo").text.starts_with("Redid "));
    EXPECT_EQ(server.model->pageCount(), e.pagesAfter);
    call("undo");
  }
}

TEST_F(DocumentTools, SaveWritesAtomicallyAndReopens) {
  open();
  call("page_rotate", {{"pages", {1}}, {"degrees", 180}});
  // A failing write leaves the file as it was.
  server.setFileWriter([](const fs::path&, std::string_view) { return std::make_error_code(std::errc::no_space_on_device); });
  const std::string path = (dir / "a.pdf").string();
  EXPECT_EQ(refusal("save"), "Could not write " + path + ": " + std::make_error_code(std::errc::no_space_on_device).message() +
                                 ". In a sandboxed build only paths under /tmp and /private/tmp are writable headless.");
  EXPECT_EQ(pdftest::read_file(path), original);
  server.setFileWriter([](const fs::path& p, std::string_view b) { return platform::write_file_atomic(p, b); });

  const ToolReply saved = call("save");
  EXPECT_FALSE(saved.isError) << saved.text;
  const std::string bytes = pdftest::read_file(path);
  EXPECT_EQ(saved.text, "Saved " + std::to_string(bytes.size()) + " byte(s) to " + path + ".");
  EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
  VXMPdfModelError error;
  auto reopened = VXMPdfModel::initWithData(bytes, &error);
  ASSERT_TRUE(reopened) << error.description;
  EXPECT_EQ(reopened->pageRotationForPageIndex(1), 180);

  // Saving elsewhere keeps the opened path for the next save without a path.
  const std::string other = (dir / "b.pdf").string();
  EXPECT_FALSE(call("save", {{"path", other}}).isError);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(server.currentPath, path);
  EXPECT_EQ(server.currentData, original);
}

TEST_F(DocumentTools, ExtractWritesTheListedPagesAndLeavesTheDocument) {
  open();
  const std::string out = (dir / "x.pdf").string();
  const ToolReply r = call("extract_pages", {{"pages", {2, 2, 0}}, {"path", out}});
  ASSERT_FALSE(r.isError) << r.text;
  const std::string bytes = pdftest::read_file(out);
  EXPECT_EQ(r.text, "Extracted 3 page(s) → " + out + " (" + std::to_string(bytes.size()) +
                        " bytes). The open document is untouched.");
  VXMPdfModelError error;
  auto extracted = VXMPdfModel::initWithData(bytes, &error);
  ASSERT_TRUE(extracted);
  EXPECT_EQ(extracted->pageCount(), 3);
  EXPECT_EQ(server.model->pageCount(), 3);
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");
  server.setFileWriter([](const fs::path&, std::string_view) { return std::make_error_code(std::errc::permission_denied); });
  EXPECT_EQ(refusal("extract_pages", {{"pages", {0}}, {"path", out}}),
            "Could not write " + out + ": " + std::make_error_code(std::errc::permission_denied).message() +
                ". In a sandboxed build only /tmp and /private/tmp are writable headless.");
  EXPECT_EQ(pdftest::read_file(out), bytes);
}

}  // namespace
}  // namespace mcp

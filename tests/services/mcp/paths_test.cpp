// Where the tools may read and write: only inside the allowed folders (the
// open document's, the client's roots, the setting's), whatever the path
// spells ("..", "~", symbolic links); a write never replaces a file of
// another kind, a folder or a link that points nowhere, and never happens
// for an empty or mistyped path.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/pdf_test_util.h"
#include "services/mcp/server.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(McpPaths, ResolutionAndContainment) {
  char tmpl[] = "/tmp/vxm-mcp-paths-XXXXXX";
  // mkdtemp fills in the X's of the array it is given, so `tmpl` must be writable and `base` is
  // taken from it after the call.
  ASSERT_TRUE(::mkdtemp(tmpl));
  const fs::path base = tmpl;
  fs::create_directory(base / "inside");
  // A link inside the folder that leads out of it: a path through `out` reads as inside while its
  // file is in /etc.
  fs::create_directory_symlink("/etc", base / "inside" / "out");
  EXPECT_EQ(resolvedPath((base / "inside" / ".." / "inside" / "a.pdf").string()), base / "inside" / "a.pdf");
  EXPECT_EQ(resolvedPath((base / "inside" / "out" / "passwd").string()), fs::path("/etc/passwd"));
  // `new` does not exist, and the climb is still worked out: new/.. is inside, the next .. is
  // base, the third is /tmp, which leaves /tmp/x.
  EXPECT_EQ(resolvedPath((base / "inside" / "new" / ".." / ".." / ".." / "x").string()), fs::path("/tmp/x"));
  // The trailing slash has to go, because fs::path compares "inside/" and "inside" as different
  // paths.
  EXPECT_EQ(resolvedPath((base / "inside/").string()), base / "inside");
  const char* home = std::getenv("HOME");
  if (home && *home) {
    // weakly_canonical, unlike canonical, accepts a last part that does not exist, so x.pdf need
    // not be in the home folder.
    EXPECT_EQ(resolvedPath("~/x.pdf"), fs::weakly_canonical(fs::path(home) / "x.pdf"));
  }
  EXPECT_TRUE(liesInside("/a/b/c.pdf", "/a/b"));
  EXPECT_TRUE(liesInside("/a/b", "/a/b"));
  // Containment goes by whole path parts, not by leading text: "/a/bc/d.pdf" begins with "/a/b",
  // yet bc is another folder. A folder counts as inside itself, its parent does not.
  EXPECT_FALSE(liesInside("/a/bc/d.pdf", "/a/b"));
  EXPECT_FALSE(liesInside("/a", "/a/b"));
  // remove_all deletes the link `out` itself and does not follow it, so /etc is left alone.
  fs::remove_all(base);
}

TEST(McpPaths, KindsOfFiles) {
  // A PDF is told by its structure, not by a marker near its start.
  EXPECT_TRUE(isPdfByStructure(mcptest::pagesPdf(1, "")));
  EXPECT_FALSE(isPdfByStructure("notes\n%PDF-1.7\nnot a PDF, only its marker\n"));
  EXPECT_FALSE(isPdfByStructure("%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n"));  // no catalog
  EXPECT_FALSE(isPdfByStructure(""));
  // The PDF marker gives no kind here, in keeping with the rule above that structure decides what
  // a PDF is.
  EXPECT_EQ(sniffedFileKind("%PDF-1.7\n", ""), std::nullopt);
  EXPECT_EQ(sniffedFileKind("\x89PNG\r\n\x1a\n....", ""), FileKind::png);
  EXPECT_EQ(sniffedFileKind("\xFF\xD8\xFF\xE0", ""), FileKind::jpeg);
  // The length is given because the fourth byte is a zero: built from the bare literal, the string
  // would end after "II*".
  EXPECT_EQ(sniffedFileKind(std::string("II*\0", 4), ""), FileKind::tiff);
  // Word and Excel files are both ZIP archives and start with the same four bytes, so the entry
  // names have to tell them apart: word/ gives docx, xl/ gives no kind.
  EXPECT_EQ(sniffedFileKind("PK\x03\x04[Content_Types].xml", "...word/document.xml..."), FileKind::docx);
  EXPECT_EQ(sniffedFileKind("PK\x03\x04xl/workbook.xml", "xl/"), std::nullopt);
  EXPECT_EQ(sniffedFileKind("plain text", ""), std::nullopt);
}

TEST(McpPaths, RootsAreTheLocalFoldersOfFileURIs) {
  const json result = json::parse(R"({"roots":[
    {"uri":"file:///tmp/a%20b","name":"spaced"},
    {"uri":"file://localhost/tmp/c/"},
    {"uri":"file://elsewhere/tmp/d"},
    {"uri":"https://example.com/"},
    {"uri":"file:///tmp/e%00f"},
    {"name":"no uri"}]})");
  // Two of the six entries survive: %20 is decoded to a space, and localhost counts as this
  // machine and loses its trailing slash. Another host, another scheme, an encoded zero byte and a
  // missing uri are skipped without failing the list.
  EXPECT_EQ(rootFolders(result), (std::vector<fs::path>{"/tmp/a b", "/tmp/c"}));
  // A result with no `roots` at all is an error, unlike a list with unusable entries.
  EXPECT_THROW(rootFolders(json::object()), std::runtime_error);
}

// Adds a second folder that no setting, root or open document allows, so that each test has
// somewhere real to be refused.
class PathRules : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    char tmpl[] = "/tmp/vxm-mcp-elsewhere-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    elsewhere = tmpl;
    // The outside file has the same bytes as the fixture's own PDF, so a refusal to open it comes
    // from where it lies, not from what it holds.
    write(elsewhere / "other.pdf", original);
  }
  void TearDown() override {
    fs::remove_all(elsewhere);
    ToolFixture::TearDown();
  }
  // The refusal of a path outside the fixture's folder, allowed by the
  // setting (or, once a document is open, as the document's folder).
  std::string outside(const std::string& given, const std::string& resolved = "") const {
    // The reason quoted for the folder changes once a document is open, so this must be called in
    // the same state as the refusal it is compared with.
    const std::string origin = server.model() ? "the folder of a document this client opened" : "Settings ▸ MCP Server ▸ Allowed Folders";
    // The resolved path appears in brackets when it differs from the one given, as for a link or a
    // path with "..". A path already in its final form is shown once.
    return "`path` " + given + (resolved.empty() ? "" : " (" + resolved + ")") +
           " is outside the folders this server may read and write: " + dir.string() + " (" + origin +
           "). Add the folder in Settings ▸ MCP Server ▸ Allowed Folders, or declare it as a root of the client.";
  }
  fs::path elsewhere;
};

TEST_F(PathRules, NothingIsReachableWithoutAnAllowedFolder) {
  // With no document open and no client roots, removing the setting leaves all three sources of
  // allowed folders empty.
  server.allowedFolderSetting = nullptr;
  EXPECT_EQ(refusal("open_pdf", {{"path", path()}}),
            "`path` " + path() +
                " is refused: this server may read and write only inside allowed folders, and there is none yet — no "
                "document is open, the client declared no roots, and Settings ▸ MCP Server ▸ Allowed Folders is "
                "empty. Add the folder in Settings ▸ MCP Server ▸ Allowed Folders, or declare it as a root of the "
                "client.");
  EXPECT_FALSE(server.model());
}

TEST_F(PathRules, ReadsOutsideAreRefusedHoweverThePathIsSpelt) {
  const std::string other = (elsewhere / "other.pdf").string();
  EXPECT_EQ(refusal("open_pdf", {{"path", other}}), outside(other));
  // Starts in the allowed folder and climbs out; the two folders share a parent, so it ends at the
  // same other.pdf.
  const std::string climbing = (dir / ".." / elsewhere.filename() / "other.pdf").string();
  EXPECT_EQ(refusal("open_pdf", {{"path", climbing}}), outside(climbing, other));
  // The link's own name lies in the allowed folder, so a check of the name alone would let this
  // read through.
  fs::create_symlink(elsewhere / "other.pdf", dir / "link.pdf");
  EXPECT_EQ(refusal("open_pdf", {{"path", (dir / "link.pdf").string()}}),
            outside((dir / "link.pdf").string(), other));
  EXPECT_FALSE(server.model());
  open();
  for (const char* tool : {"insert_pages", "place_image"})
    EXPECT_EQ(refusal(tool, {{"page", 0}, {"path", other}}), outside(other)) << tool;
  // The message names the argument that held the path, so tools that take `audio_path` or
  // `signature_path` do not say `path`.
  EXPECT_TRUE(refusal("add_sound_annotation", {{"page", 0}, {"audio_path", "/etc/passwd"}})
                  .starts_with("`audio_path` /etc/passwd is outside the folders"));
  EXPECT_TRUE(refusal("signature_appearance", {{"page", 0}, {"rect", {0, 0, 50, 50}}, {"signature_path", other}})
                  .starts_with("`signature_path` " + other + " is outside the folders"));
  // None of the refused calls may leave an edit behind in the open document.
  EXPECT_TRUE(server.model()->atOriginalState());
}

TEST_F(PathRules, TheOpenDocumentsFolderStaysAllowed) {
  open();
  // The order matters: opening needs the setting, and clearing it afterwards leaves the document's
  // folder as the one source of permission.
  server.allowedFolderSetting = nullptr;
  ok("save", {{"path", (dir / "copy.pdf").string()}});
  EXPECT_EQ(pdftest::qpdf_check(pdftest::read_file(dir / "copy.pdf")), 0);
  const std::string refused = refusal("save", {{"path", (elsewhere / "copy.pdf").string()}});
  EXPECT_NE(refused.find(dir.string() + " (the folder of a document this client opened)"), std::string::npos) << refused;
  EXPECT_FALSE(fs::exists(elsewhere / "copy.pdf"));
}

TEST_F(PathRules, WritesNeverReplaceAnotherKindOrHappenWithoutAPath) {
  open();
  write(dir / "notes.txt", "keep me");
  write(dir / "picture.png", "\x89PNG\r\n\x1a\nkeep");
  write(dir / "empty.pdf", "");
  fs::create_directory(dir / "folder.pdf");
  // The target is missing and also lies outside the allowed folder; the expected refusal is the
  // one about the dangling link.
  fs::create_symlink(elsewhere / "made-through-a-link.pdf", dir / "dangling.pdf");
  const std::string notPdf = " exists and is not a PDF file; a write never replaces a file of another kind. Choose "
                             "another name, or remove the file first.";
  // Each case pairs a call with its whole refusal. The kind expected follows the tool, so the
  // fixture's own PDF at path() is a file of another kind for render_page and export_docx. An
  // empty `path` is refused, while leaving it out means the opened file.
  const std::pair<std::pair<const char*, json>, std::string> cases[] = {
      {{"save", {{"path", (dir / "notes.txt").string()}}}, (dir / "notes.txt").string() + notPdf},
      {{"save", {{"path", (dir / "picture.png").string()}}}, (dir / "picture.png").string() + notPdf},
      {{"save", {{"path", ""}}},
       "save `path` is empty: give a file, or leave `path` out to save to the opened file."},
      {{"save", {{"path", 12345}}}, "`path` must be a string, not 12345."},
      {{"export_pdf", {{"path", (dir / "notes.txt").string()}}}, (dir / "notes.txt").string() + notPdf},
      {{"extract_pages", {{"pages", {0}}, {"path", (dir / "folder.pdf").string()}}},
       (dir / "folder.pdf").string() + " is a folder; a PDF file is not written over it."},
      {{"export_optimized", {{"path", (dir / "dangling.pdf").string()}}},
       (dir / "dangling.pdf").string() + " is a symbolic link that points nowhere; nothing is written through it."},
      {{"render_page", {{"page", 0}, {"path", path()}}},
       path() + " exists and is not a PNG file; a write never replaces a file of another kind. Choose another name, "
                "or remove the file first."},
      {{"export_docx", {{"path", path()}}},
       path() + " exists and is not a Word (.docx) file; a write never replaces a file of another kind. Choose "
                "another name, or remove the file first."},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(refusal(call.first, call.second), message) << call.first;
  // Contents are compared, not mere existence, so a file emptied before the refusal would be
  // caught.
  EXPECT_EQ(pdftest::read_file(dir / "notes.txt"), "keep me");
  EXPECT_EQ(pdftest::read_file(dir / "picture.png"), "\x89PNG\r\n\x1a\nkeep");
  EXPECT_EQ(pdftest::read_file(path()), original);
  EXPECT_FALSE(fs::exists(elsewhere / "made-through-a-link.pdf"));
  // An empty file and a file of the same kind are replaced.
  ok("save", {{"path", (dir / "empty.pdf").string()}});
  ok("render_page", {{"page", 0}, {"path", (dir / "page.png").string()}, {"dpi", 18}});
  // The first render creates page.png; this one finds a PNG there and may replace it.
  ok("render_page", {{"page", 1}, {"path", (dir / "page.png").string()}, {"dpi", 18}});
  EXPECT_EQ(pdftest::read_file(dir / "empty.pdf").substr(0, 5), "%PDF-");
}

TEST_F(PathRules, FolderWritesStayInside) {
  open();
  // `sub` does not exist: sub/.. comes back to the fixture's folder, and the second .. leaves it.
  const std::string climbing = (dir / "sub" / ".." / ".." / elsewhere.filename()).string();
  const std::string refused = refusal("export_image", {{"path", climbing}, {"format", "png"}, {"dpi", 18}});
  EXPECT_TRUE(refused.starts_with("`path` " + climbing + " (" + elsewhere.string() + ") is outside")) << refused;
  EXPECT_FALSE(fs::exists(elsewhere / "doc-p1.png"));
  // export_image is given a folder and makes the file name itself, so the rule on other kinds must
  // also hold for the name it makes, here doc-p1.png.
  write(dir / "doc-p1.png", "a text, not a picture");
  const std::string over = refusal("export_image", {{"path", dir.string()}, {"format", "png"}, {"dpi", 18}});
  EXPECT_EQ(over, (dir / "doc-p1.png").string() +
                      " exists and is not a PNG file; a write never replaces a file of another kind. Choose another "
                      "name, or remove the file first.");
  EXPECT_EQ(pdftest::read_file(dir / "doc-p1.png"), "a text, not a picture");
}

// Over the stdio loop: a client that offers roots is asked for them when a
// tool first needs a file, its other messages wait meanwhile, and its roots
// are what the tools may reach.
TEST_F(PathRules, TheClientsRootsAreAskedForOverStdio) {
  server.allowedFolderSetting = nullptr;
  // In each pipe, index 0 is the end to read and index 1 the end to write.
  int toServer[2], fromServer[2];
  ASSERT_EQ(::pipe(toServer), 0);
  ASSERT_EQ(::pipe(fromServer), 0);
  std::thread loop([&] {
    // Runs until its input ends. Closing the write end afterwards gives the reader an end of file
    // instead of an endless wait.
    server.serveStdio(toServer[0], fromServer[1]);
    ::close(fromServer[1]);
  });
  // The FILE takes over the descriptor, so the fclose at the end closes fromServer[0] and no
  // separate close is needed.
  FILE* replies = ::fdopen(fromServer[0], "r");
  const auto send = [&](const json& message) {
    // One message is one line: dump() without an indent escapes line breaks inside strings, so the
    // added one is the sole separator.
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(::write(toServer[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  const auto next = [&] {
    char* line = nullptr;
    std::size_t size = 0;
    const ssize_t n = ::getline(&line, &size, replies);
    // At the end of the stream this gives a null value, so a missing reply fails the checks
    // instead of the parser.
    const json value = n > 0 ? json::parse(std::string(line, static_cast<std::size_t>(n))) : json();
    ::free(line);
    return value;
  };
  const auto call = [](int id, const char* tool, json args) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", std::move(args)}}}};
  };
  send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
        {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", {{"roots", {{"listChanged", true}}}}}}}});
  EXPECT_EQ(next()["id"], 1);
  send(call(2, "open_pdf", {{"path", path()}}));
  // The server's own request arrives before the answer to call 2, which cannot go on without the
  // roots.
  const json ask = next();
  ASSERT_EQ(ask["method"], "roots/list") << ask;
  send({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "ping"}});  // waits for the call in progress
  // `r` is declared as a root but its parent is not, so x.pdf beside it stays out of reach.
  fs::create_directory(elsewhere / "r");
  send({{"jsonrpc", "2.0"},
        {"id", ask["id"]},
        {"result", {{"roots", {{{"uri", "file://" + dir.string()}}, {{"uri", "file://" + (elsewhere / "r").string()}}}}}}});
  json opened = next();
  EXPECT_EQ(opened["id"], 2);
  EXPECT_EQ(opened["result"]["content"][0]["text"], "Opened " + path() + " — 3 page(s).");
  // The ping was sent before the roots were, yet its answer follows that of call 2.
  EXPECT_EQ(next()["id"], 3);
  // The list is kept until the client says it changed; then it is asked again.
  send(call(4, "save", {{"path", (elsewhere / "x.pdf").string()}}));
  json refused = next();
  // The next message is already the answer to call 4, with no second roots/list before it, which
  // shows the list was kept.
  EXPECT_EQ(refused["id"], 4);
  EXPECT_NE(refused["result"]["content"][0]["text"].get<std::string>().find((elsewhere / "r").string() + " (a root the client declared)"),
            std::string::npos)
      << refused;
  // A notification has no id and gets no answer; the new roots/list comes with the next call that
  // needs a file.
  send({{"jsonrpc", "2.0"}, {"method", "notifications/roots/list_changed"}});
  send(call(5, "save", {{"path", (elsewhere / "x.pdf").string()}}));
  const json again = next();
  ASSERT_EQ(again["method"], "roots/list");
  send({{"jsonrpc", "2.0"}, {"id", again["id"]}, {"error", {{"code", -32601}, {"message", "no roots here"}}}});
  // A client that fails to list its roots does not stall the call: it is refused, and the refusal
  // quotes the client's error.
  refused = next();
  EXPECT_NE(refused["result"]["content"][0]["text"].get<std::string>().find(
                "The client's roots could not be listed: the client answered roots/list with the error \"no roots "
                "here\"."),
            std::string::npos)
      << refused;
  ::close(toServer[1]);
  // Closing the server's input just before this is what ends the loop; joining first would wait
  // forever.
  loop.join();
  std::fclose(replies);
  ::close(toServer[0]);
  // Neither refused save, under the kept list or after the failed one, may have created the file.
  EXPECT_FALSE(fs::exists(elsewhere / "x.pdf"));
}

}  // namespace
}  // namespace mcp

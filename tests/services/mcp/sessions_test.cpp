// Clients apart: each works on the documents it opened and writes only in
// its own roots and the folders of its documents; two clients that open the
// same file share it; a client that goes away leaves its unsaved changes for
// the next one that opens the file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "services/mcp/server.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class Sessions : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    // No folder of the setting: each client reaches its own roots only.
    server.allowedFolderSetting = nullptr;
    w = dir / "w";
    w2 = dir / "w2";
    fs::create_directories(w);
    fs::create_directories(w2);
    write(w / "b.pdf", mcptest::pagesPdf(3, "BT /F1 12 Tf 72 700 Td (B page %d) Tj ET"));
    write(w2 / "a.pdf", mcptest::pagesPdf(3, "BT /F1 12 Tf 72 700 Td (A page %d) Tj ET"));
    rooted(a, w2);
    rooted(b, w);
  }
  static void rooted(ClientContext& client, const fs::path& root) {
    client.roots.offered = client.roots.current = true;
    client.roots.folders = {fs::weakly_canonical(root)};
  }
  mcptest::ToolReply as(ClientContext& client, const std::string& name, json args = json::object()) {
    VXMMCPServer::ClientScope scope(client);
    return call(name, std::move(args));
  }
  std::string okAs(ClientContext& client, const std::string& name, json args = json::object()) {
    const mcptest::ToolReply r = as(client, name, std::move(args));
    EXPECT_FALSE(r.isError) << name << ": " << r.text;
    return r.text;
  }
  std::string refusedAs(ClientContext& client, const std::string& name, json args = json::object()) {
    const mcptest::ToolReply r = as(client, name, std::move(args));
    EXPECT_TRUE(r.isError) << name << ": " << r.text;
    return r.text;
  }
  std::shared_ptr<VXMPdfModel> modelOf(ClientContext& client) {
    VXMMCPServer::ClientScope scope(client);
    return server.model();
  }

  fs::path w, w2;
  ClientContext a, b;
};

// Client A (root w2) and client B (root w): A's page deletion and save
// leave B's document and file alone, A cannot write into w, and A's note is
// not in B's list.
TEST_F(Sessions, TwoClientsOnTwoFoldersStayApart) {
  const std::string bFile = (w / "b.pdf").string(), aFile = (w2 / "a.pdf").string();
  const std::string bBytes = pdftest::read_file(bFile);
  okAs(b, "open_pdf", {{"path", bFile}});
  okAs(a, "open_pdf", {{"path", aFile}});
  EXPECT_NE(modelOf(a), modelOf(b));
  okAs(a, "page_delete", {{"pages", {0}}});
  okAs(a, "add_note", {{"page", 0}, {"text", "A's note"}});
  okAs(a, "save", json::object());
  EXPECT_EQ(modelOf(b)->pageCount(), 3);
  EXPECT_EQ(pdftest::read_file(bFile), bBytes);
  EXPECT_EQ(pdftest::qpdf_check(pdftest::read_file(aFile)), 0);
  // B's folder is not A's to write in, though B has a document open there.
  EXPECT_NE(refusedAs(a, "save", {{"path", (w / "from-a.pdf").string()}}).find("is outside the folders"),
            std::string::npos);
  EXPECT_NE(refusedAs(a, "open_pdf", {{"path", bFile}}).find("is outside the folders"), std::string::npos);
  EXPECT_FALSE(fs::exists(w / "from-a.pdf"));
  EXPECT_EQ(okAs(b, "page_text", {{"page", 0}}).find("B page 0"), 0u);
  EXPECT_EQ(okAs(b, "list_notes", {{"page", 0}}).find("A's note"), std::string::npos);
  EXPECT_NE(okAs(a, "list_notes", {{"page", 0}}).find("A's note"), std::string::npos);
  // B's undo has nothing of A's to take back.
  EXPECT_EQ(refusedAs(b, "undo"), "Nothing to undo.");
}

// Two clients opening the same file in the same state work on one
// document, as two windows of one document would; their calls take turns.
TEST_F(Sessions, TheSameFileIsOneDocument) {
  rooted(a, dir);
  rooted(b, dir);
  okAs(a, "open_pdf", {{"path", path()}});
  okAs(a, "add_note", {{"page", 1}, {"text", "shared"}});
  const std::string opened = okAs(b, "open_pdf", {{"path", path()}});
  EXPECT_NE(opened.find("Another client has it open with unsaved changes (the last: \"Add Note\")"), std::string::npos)
      << opened;
  EXPECT_EQ(modelOf(a), modelOf(b));
  EXPECT_NE(okAs(b, "list_notes", {{"page", 1}}).find("shared"), std::string::npos);
  EXPECT_EQ(server.openDocumentCount(), 1u);
}

// A client whose session ends with unsaved changes leaves them to the next
// client that opens the file; one without changes leaves nothing behind.
TEST_F(Sessions, AClientThatGoesAwayLeavesItsChangesForTheNext) {
  rooted(a, dir);
  rooted(b, dir);
  okAs(a, "open_pdf", {{"path", path()}});
  okAs(a, "add_note", {{"page", 2}, {"text", "left behind"}});
  server.endClient(a);
  EXPECT_EQ(server.openDocumentCount(), 1u);  // kept
  const std::string opened = okAs(b, "open_pdf", {{"path", path()}});
  EXPECT_NE(opened.find("It carries unsaved changes (the last: \"Add Note\") that a client whose session ended left "
                        "unsaved: save keeps them, undo takes them back."),
            std::string::npos)
      << opened;
  EXPECT_NE(okAs(b, "list_notes", {{"page", 2}}).find("left behind"), std::string::npos);
  okAs(b, "save", json::object());
  server.endClient(b);
  EXPECT_EQ(server.openDocumentCount(), 0u);  // saved: nothing to keep
  EXPECT_NE(pdftest::read_file(path()), original);
}

// The documents held are bounded: the one kept longest for a next client
// makes room (the log says what went with it); when every document is some
// client's, an open_pdf is refused.
TEST_F(Sessions, TheDocumentsHeldAreBounded) {
  server.setMaxDocuments(2);
  std::vector<std::string> logged;
  server.logLine = [&](const std::string& line) { logged.push_back(line); };
  ClientContext c;
  for (ClientContext* client : {&a, &b, &c}) rooted(*client, dir);
  okAs(a, "open_pdf", {{"path", path()}});
  okAs(a, "add_note", {{"page", 0}, {"text", "kept a while"}});
  server.endClient(a);  // kept for a next client
  okAs(b, "open_pdf", {{"path", (w / "b.pdf").string()}});
  okAs(c, "open_pdf", {{"path", (w2 / "a.pdf").string()}});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "MCP: " + path() +
                           " was released with unsaved changes (the last: \"Add Note\") that a client whose session "
                           "ended left unsaved, to make room for another document.");
  ClientContext d;
  rooted(d, dir);
  EXPECT_EQ(refusedAs(d, "open_pdf", {{"path", path()}}),
            "The server holds 2 documents open for its clients already; end a session (or open the same file another "
            "client has open) first. Nothing was opened.");
  // The same file another client has open is no new document.
  okAs(d, "open_pdf", {{"path", (w / "b.pdf").string()}});
  EXPECT_EQ(server.openDocumentCount(), 2u);
}

// The stdio session ends with its input. Nothing is saved without save, so
// its unsaved changes go; the log says which.
TEST_F(Sessions, TheEndOfStdioInputLogsWhatWasLeftUnsaved) {
  std::vector<std::string> logged;
  server.logLine = [&](const std::string& line) { logged.push_back(line); };
  rooted(server.stdioClient(), dir);
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const std::string input =
      json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
           {"params", {{"name", "open_pdf"}, {"arguments", {{"path", path()}}}}}}.dump() + "\n" +
      json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
           {"params", {{"name", "add_note"}, {"arguments", {{"page", 0}, {"text", "unsaved"}}}}}}.dump() + "\n";
  ASSERT_EQ(::write(in[1], input.data(), input.size()), ssize_t(input.size()));
  ::close(in[1]);
  std::thread drain([&] {
    char buf[4096];
    while (::read(out[0], buf, sizeof buf) > 0) {
    }
  });
  server.serveStdio(in[0], out[1]);
  ::close(out[1]);
  drain.join();
  ::close(in[0]);
  ::close(out[0]);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "MCP: the stdio client's input ended with unsaved changes in " + path() +
                           " (the last: \"Add Note\"); they were not saved, since the server writes a document only "
                           "when its client calls save.");
  EXPECT_EQ(pdftest::read_file(path()), original);
}

// Opening another file lets the document before go, and says when its
// unsaved changes go with it.
TEST_F(Sessions, OpeningAnotherFileSaysWhatItDiscards) {
  rooted(a, dir);
  okAs(a, "open_pdf", {{"path", path()}});
  okAs(a, "add_note", {{"page", 0}, {"text", "dropped"}});
  const std::string next = okAs(a, "open_pdf", {{"path", (w2 / "a.pdf").string()}});
  EXPECT_TRUE(next.ends_with("The document open before (" + path() +
                             ") was closed with its unsaved changes (the last: \"Add Note\") discarded, as opening "
                             "another file does."))
      << next;
  EXPECT_EQ(server.openDocumentCount(), 1u);
  // The folder of a document opened before stays this client's to use.
  okAs(a, "extract_pages", {{"pages", {0}}, {"path", (dir / "pieces.pdf").string()}});
}

}  // namespace
}  // namespace mcp

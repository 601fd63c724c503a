// The tool tests' fixture: a server with every built group, a temporary
// folder holding a PDF, and calls answered as the client reads them. The
// PDF has three pages of text, a sticky note, a form (a text field and a
// checkbox), two bookmarks, a link and a tagged structure with a language.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcptest {

struct ToolReply {
  std::string text;
  bool isError = false;
};

// Page 0 "Hello world" (one glyph a character) with the note (13), the text
// field "name" (14) and the checkbox "agree" (15); page 1 "Page one text"
// with a web link (16); page 2 "hello again, Hello". Outline: "Intro" (page
// 0) and "Chapter" (page 2). Structure: Document > P (21, on page 0, /Alt
// "old alt"); /Lang en-US.
inline std::string richPdf() {
  const std::string box = "q 0 0 0 RG 1 1 12 12 re S Q";
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /AcroForm << /Fields [14 0 R 15 0 R] /DA (/Helv 0 Tf 0 g) "
      "/DR << /Font << /Helv 3 0 R >> >> >> /StructTreeRoot 19 0 R /MarkInfo << /Marked true >> /Lang (en-US) >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R "
      "/Annots [13 0 R 14 0 R 15 0 R] /StructParents 0 >>",
      pdftest::stream_obj("", "/P << /MCID 0 >> BDC BT /F1 24 Tf 72 700 Td (Hello world) Tj ET EMC"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R "
      "/Annots [16 0 R] >>",
      pdftest::stream_obj("", "BT /F1 24 Tf 72 700 Td (Page one text) Tj ET"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R >>",
      pdftest::stream_obj("", "BT /F1 24 Tf 72 700 Td (hello again, Hello) Tj ET"),
      "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>",
      "<< /Title (Intro) /Parent 10 0 R /Next 12 0 R /Dest [4 0 R /XYZ 0 792 0] >>",
      "<< /Title (Chapter) /Parent 10 0 R /Prev 11 0 R /Dest [8 0 R /Fit] >>",
      "<< /Type /Annot /Subtype /Text /Rect [400 700 420 720] /Contents (Check this) /T (Reviewer) /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [72 600 272 620] /DA (/Helv 12 Tf 0 g) /F 4 "
      "/P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [72 560 86 574] /F 4 /P 4 0 R "
      "/AP << /N << /Yes 17 0 R /Off 18 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Link /Rect [72 690 260 720] /Border [0 0 0] /A << /S /URI /URI "
      "(https://example.com/) >> >>",
      pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 14 14]", box + " q 0 g 3 3 8 8 re f Q"),
      pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 14 14]", box),
      "<< /Type /StructTreeRoot /K [20 0 R] >>",
      "<< /Type /StructElem /S /Document /P 19 0 R /K [21 0 R] >>",
      "<< /Type /StructElem /S /P /P 20 0 R /Pg 4 0 R /K 0 /Alt (old alt) >>",
  });
}

// make_pdf's pages with their content ("%d" the page index), turn and crop
// box (empty: none).
inline std::string pagesPdf(int pages, const std::string& content, int rotate = 0, const std::string& crop = "") {
  pdftest::Options o;
  o.pages = pages;
  o.content = content;
  o.rotate = rotate;
  o.crop = crop;
  return pdftest::make_pdf(o);
}

class ToolFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxm-mcp-tools-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir = tmpl;
    original = fixtureBytes();
    write(path(), original);
    mcp::addBuiltToolGroups(server);
    // The tools read and write in the fixture's folder (the setting's one
    // folder); the tests of the path rules set their own.
    server.allowedFolderSetting = [this] { return std::vector<std::string>{dir.string()}; };
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  virtual std::string fixtureBytes() { return richPdf(); }
  std::string path() const { return (dir / "doc.pdf").string(); }
  static void write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  ToolReply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    const nlohmann::json r = server.toolsCall(1, nlohmann::json{{"name", name}, {"arguments", std::move(args)}});
    return {r["result"]["content"][0]["text"].get<std::string>(), r["result"]["isError"].get<bool>()};
  }
  std::string open() { return call("open_pdf", {{"path", path()}}).text; }
  // The text of a call that must be refused.
  std::string refusal(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    const ToolReply r = call(name, std::move(args));
    EXPECT_TRUE(r.isError) << name << ": " << r.text;
    return r.text;
  }
  // The text of a call that must succeed.
  std::string ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    const ToolReply r = call(name, std::move(args));
    EXPECT_FALSE(r.isError) << name << ": " << r.text;
    return r.text;
  }
  // Saved to a file of its own, checked by qpdf and opened in a fresh model.
  std::shared_ptr<VXMPdfModel> saveAndReopen() {
    const std::string out = (dir / "saved.pdf").string();
    const ToolReply saved = call("save", {{"path", out}});
    EXPECT_FALSE(saved.isError) << saved.text;
    const std::string bytes = pdftest::read_file(out);
    EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
    VXMPdfModelError error;
    auto model = VXMPdfModel::initWithData(bytes, &error);
    EXPECT_TRUE(model) << error.description;
    return model;
  }

  std::filesystem::path dir;
  std::string original;
  mcp::VXMMCPServer server;
};

}  // namespace mcptest

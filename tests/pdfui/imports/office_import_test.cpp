// The Office import: page setup rules, cutting at form feeds, what is
// approximated, and whole imports of small documents through our reader and
// the document converter (skipped where LibreOffice is missing), with the
// converter's failures through its seam.
#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTextTable>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../app/controller/controller_test_util.h"
#include "pdf/core/doc.h"
#include "pdfui/imports/office_import.h"
#include "pdfui/imports/office_layout.h"
#include "platform/core/run_program.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using VXMOfficeImport::Approximation;
using VXMOfficeImport::Failure;
using VXMOfficeImport::PageSetup;

const std::string kWordNs = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string wordDocument(const std::string& body) {
  return "<w:document" + kWordNs + "><w:body>" + body + "</w:body></w:document>";
}

struct OfficeFolder {
  fs::path dir;
  OfficeFolder() {
    char tmpl[] = "/tmp/vxm-office-test-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~OfficeFolder() { fs::remove_all(dir); }
  fs::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
};

bool haveConverter() {
  platform::RunOptions o;
  o.argv = {"sh", "-c", "command -v soffice"};
  return platform::run_program(o).ok();
}

std::string pdfText(const std::string& pdf) {
  OfficeFolder f;
  const fs::path file = f.write("out.pdf", pdf);
  platform::RunOptions o;
  o.argv = {"pdftotext", file.string(), "-"};
  const platform::RunResult r = platform::run_program(o);
  return r.ok() ? r.out : std::string();
}

std::pair<double, double> firstPageSize(const std::string& pdf) {
  pdfm::Doc doc;
  if (!pdfm::Doc::open(doc, pdf, "").ok || doc.page_order.empty()) return {0, 0};
  const pdfm::Box& box = doc.rows[size_t(doc.page_order[0])].media_box;
  return {box.width(), box.height()};
}

std::string failureOf(const fs::path& file) {
  try {
    VXMOfficeImport::run(file);
  } catch (const Failure& e) {
    return e.description();
  }
  return "imported";
}

TEST(OfficeImport, PageSetupRules) {
  using VXMDocxReader::Margins;
  using VXMDocxReader::PaperSize;
  // Our reader: paper only when both sides reach 72, margins as they are.
  EXPECT_EQ(VXMOfficeImport::pageSetupOfReader(PaperSize{50, 50}, std::nullopt), PageSetup{});
  EXPECT_EQ(VXMOfficeImport::pageSetupOfReader(PaperSize{595, 842}, Margins{10, 20, 30, 40}),
            (PageSetup{595, 842, 20, 40, 10, 30}));
  // The converter's answer: sides that leave less than 36 points become 72.
  EXPECT_EQ(VXMOfficeImport::pageSetupOfConverted(PaperSize{612, 792}, Margins{72, 300, 72, 300}), PageSetup{});
  EXPECT_EQ(VXMOfficeImport::pageSetupOfConverted(PaperSize{612, 792}, Margins{400, 10, 400, 10}),
            (PageSetup{612, 792, 10, 10, 72, 72}));
  EXPECT_EQ(VXMOfficeImport::pageSetupOfConverted(PaperSize{1, 500}, Margins{-5, 0, 20, 0}),
            (PageSetup{612, 792, 0, 0, 72, 20}));
}

TEST(OfficeImport, FormFeedsCutPiecesAndEmptyPiecesAreDropped) {
  VXMStyledText text;
  text.append("First\n\f\fSecond\n\f", VXMTextAttributes{});
  const std::vector<VXMStyledText> pieces = VXMOfficeImport::piecesAtFormFeeds(text);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].text, "First\n");
  EXPECT_EQ(pieces[1].text, "Second\n");
  EXPECT_TRUE(VXMOfficeImport::piecesAtFormFeeds(VXMStyledText{}).empty());
}

TEST(OfficeImport, ApproximationsOfTablesAndAttachments) {
  VXMStyledText onlyAttachment;
  onlyAttachment.append("\xEF\xBF\xBC", {});
  EXPECT_EQ(VXMOfficeImport::approximationsOf(onlyAttachment, false),
            std::vector<Approximation>{Approximation::embeddedObjects});
  VXMStyledText cell;
  cell.append("x\n", {});
  VXMParagraphStyle inCell;
  inCell.block = VXMTextTableBlock{};
  cell.setParagraphStyle(0, 2, inCell);
  EXPECT_EQ(VXMOfficeImport::approximationsOf(cell, true),
            (std::vector<Approximation>{Approximation::tables, Approximation::embeddedObjects}));
  EXPECT_EQ(VXMOfficeImport::rawValue(Approximation::embeddedObjects), "embedded objects");
  EXPECT_EQ(VXMOfficeImport::approximationFromRaw("tables"), Approximation::tables);
  EXPECT_FALSE(VXMOfficeImport::approximationFromRaw("Tables"));
}

TEST(OfficeImport, TablesBecomeQtTablesWithSpans) {
  VXMStyledText t;
  t.tables.push_back(VXMTextTable{3, true});
  auto cellPara = [&](const std::string& s, int row, int col, int span) {
    const size_t start = t.length();
    t.append(s + "\n", {});
    VXMParagraphStyle style;
    style.block = VXMTextTableBlock{0, row, 1, col, span};
    t.setParagraphStyle(start, t.length(), style);
  };
  cellPara("wide", 0, 0, 2);
  cellPara("right", 0, 2, 1);
  cellPara("next", 1, 0, 1);
  QTextDocument doc;
  VXMOfficeImport::buildTextDocument(doc, t, 1);
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::NextBlock);
  QTextTable* table = c.currentTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 3);
  EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
  EXPECT_EQ(table->cellAt(0, 2).firstCursorPosition().block().text(), "right");
  EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(), "next");
}

TEST(OfficeImport, WordDocumentThroughOurReader) {
  OfficeFolder f;
  // A 50 × 50 point paper is not taken; the extension is read in any case.
  const fs::path file = f.write(
      "Small.DOCX", ziptest::docx(wordDocument("<w:p><w:r><w:t>Alpha words</w:t></w:r></w:p>"
                                               "<w:p><w:r><w:br w:type=\"page\"/><w:t>Beta words</w:t></w:r></w:p>"
                                               "<w:sectPr><w:pgSz w:w=\"1000\" w:h=\"1000\"/></w:sectPr>")));
  const VXMOfficeImport::Report report = VXMOfficeImport::run(file);
  EXPECT_EQ(report.pageCount, 2);
  EXPECT_EQ(firstPageSize(report.pdf), std::make_pair(612.0, 792.0));
  EXPECT_GE(report.textCharacters, int64_t(std::string("Alpha wordsBeta words").size()));
  EXPECT_TRUE(report.approximations.empty());
  const std::string text = pdfText(report.pdf);
  EXPECT_NE(text.find("Alpha words"), std::string::npos) << text;
  EXPECT_LT(text.find("Alpha words"), text.find("Beta words"));
}

TEST(OfficeImport, UnsupportedKindsAndUnreadableFiles) {
  OfficeFolder f;
  EXPECT_EQ(failureOf(f.write("notes.Txt", "hello")),
            "The system Office reader could not read this document. Unsupported file kind \u201CTxt\u201D.");
}

TEST(OfficeImport, ConverterSeamFailuresAreRefusals) {
  OfficeFolder f;
  const fs::path rtf = f.write("doc.rtf", "{\\rtf1 text\\par}");
  VXMOfficeImport::Converter saved = VXMOfficeImport::converter();
  VXMOfficeImport::converter().program = (f.dir / "no-such-converter").string();
  EXPECT_EQ(failureOf(rtf), "The system Office reader could not read this document. The document converter is not "
                            "installed (" + (f.dir / "no-such-converter").string() + ").");
  // A converter past its time limit is stopped (its process group killed).
  const fs::path stub = f.write("slow-converter", "#!/bin/sh\nsleep 30\n");
  fs::permissions(stub, fs::perms::owner_all);
  VXMOfficeImport::converter().program = stub.string();
  VXMOfficeImport::converter().timeLimit = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf(rtf), "The system Office reader could not read this document. The document converter took "
                            "longer than 0 seconds and was stopped.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // One that writes more than its limit.
  const fs::path big = f.write("big-converter",
                               "#!/bin/sh\nfor a; do out=$a; done\nmkdir -p \"$(dirname \"$out\")/out\"\n"
                               "head -c 200000 /dev/zero > \"$(dirname \"$out\")/out/input.docx\"\n");
  fs::permissions(big, fs::perms::owner_all);
  VXMOfficeImport::converter() = saved;
  VXMOfficeImport::converter().program = big.string();
  VXMOfficeImport::converter().maxOutputBytes = 100000;
  EXPECT_NE(failureOf(rtf).find("The document converter"), std::string::npos);
  VXMOfficeImport::converter() = saved;
}

TEST(OfficeImport, ConverterReadsRTFAndWhatOurReaderRefuses) {
  if (!haveConverter()) GTEST_SKIP() << "LibreOffice's converter is not installed";
  OfficeFolder f;
  // 300-point side margins on a 612-point paper are laid out with 72.
  const fs::path rtf = f.write("two.rtf",
                               "{\\rtf1\\ansi\\paperw12240\\paperh15840\\margl6000\\margr6000"
                               "{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 First page words.\\par\\page "
                               "Second page words.\\par}");
  const VXMOfficeImport::ReadDocument read = VXMOfficeImport::readDocument(rtf);
  EXPECT_TRUE(read.byConverter);
  EXPECT_EQ(read.setup, PageSetup{});
  const VXMOfficeImport::Report report = VXMOfficeImport::run(rtf);
  EXPECT_EQ(report.pageCount, 2);
  const std::string text = pdfText(report.pdf);
  EXPECT_LT(text.find("First page words."), text.find("Second page words.")) << text;

  // A package whose main part our fixed-name reader does not find.
  const std::string body = wordDocument("<w:p><w:r><w:t>Renamed main part</w:t></w:r></w:p>");
  const std::string package =
      ziptest::build({{"[Content_Types].xml",
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/word/main.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                      {"_rels/.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/officeDocument\" Target=\"word/main.xml\"/></Relationships>"},
                      {"word/main.xml", body}})
          .bytes;
  const VXMOfficeImport::Report damaged = VXMOfficeImport::run(f.write("renamed.docx", package));
  EXPECT_NE(pdfText(damaged.pdf).find("Renamed main part"), std::string::npos);

  // Read without error into no text at all.
  EXPECT_EQ(failureOf(f.write("empty.rtf", "{\\rtf1\\ansi }")), "The document contains no text or graphics to convert.");
}

}  // namespace

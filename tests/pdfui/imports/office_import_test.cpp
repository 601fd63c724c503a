// The Office import: page setup rules, cutting at form feeds, what is
// approximated, and whole imports of small documents through our reader and
// the document converter (skipped where LibreOffice is missing), with the
// converter's failures through its seam.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

bool havePdftotext() {
  platform::RunOptions o;
  o.argv = {"sh", "-c", "command -v pdftotext"};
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

// A converter stopped at its limit cannot remove the socket its office
// process made in /tmp for its single-instance link: the import removes
// what it left, and keeps a socket someone listens on (an office the user
// started meanwhile).
TEST(OfficeImport, AConverterStoppedAtItsLimitLeavesNoSocketBehind) {
  OfficeFolder f;
  const std::string prefix = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_vxm-test-" + std::to_string(getpid());
  const std::string left = prefix + "-left", live = prefix + "-live";
  const fs::path started = f.dir / "started", go = f.dir / "go";
  const fs::path stub = f.write("stopped-converter",
                                "#!/bin/sh\n: > '" + started.string() + "'\n"
                                "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n"
                                "python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' '" +
                                    left + "'\nsleep 30\n");
  fs::permissions(stub, fs::perms::owner_all);
  const VXMOfficeImport::Converter saved = VXMOfficeImport::converter();
  VXMOfficeImport::converter().program = stub.string();
  VXMOfficeImport::converter().timeLimit = std::chrono::milliseconds(4000);

  // The user's own office, started while the converter runs, listening.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  std::thread user([&] {
    for (int i = 0; i < 600 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, live.c_str(), sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) listen(listener, 1);
    std::ofstream{go};
  });
  const std::string failure = failureOf(f.write("doc.rtf", "{\\rtf1 text\\par}"));
  user.join();
  VXMOfficeImport::converter() = saved;
  EXPECT_NE(failure.find("was stopped"), std::string::npos) << failure;
  std::error_code ec;
  EXPECT_TRUE(fs::exists(started));
  EXPECT_FALSE(fs::exists(left, ec)) << "the stopped converter's socket was left in /tmp";
  EXPECT_TRUE(fs::exists(live, ec)) << "a socket someone listens on was removed";
  close(listener);
  fs::remove(left, ec);
  fs::remove(live, ec);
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

namespace {

// The words of a PDF with their page and box, as pdftotext places them.
struct PlacedWord {
  int page = 0;
  std::string text;
  double x = 0, y = 0;
};
std::vector<PlacedWord> placedWords(const std::string& pdf) {
  OfficeFolder f;
  const fs::path file = f.write("placed.pdf", pdf);
  platform::RunOptions o;
  o.argv = {"pdftotext", "-bbox", file.string(), "-"};
  const platform::RunResult r = platform::run_program(o);
  std::vector<PlacedWord> out;
  int page = -1;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    const size_t w = line.find("<word ");
    if (w == std::string::npos) continue;
    auto attribute = [&](const char* name) {
      const size_t at = line.find(std::string(name) + "=\"", w);
      return at == std::string::npos ? 0.0 : std::stod(line.substr(at + std::strlen(name) + 2));
    };
    const size_t open = line.find('>', w), close = line.find("</word>", open);
    out.push_back({page, line.substr(open + 1, close - open - 1), attribute("xMin"), attribute("yMin")});
  }
  return out;
}

const PlacedWord& wordNamed(const std::vector<PlacedWord>& words, const std::string& text) {
  static const PlacedWord none{-1, "", 0, 0};
  for (const PlacedWord& w : words)
    if (w.text == text) return w;
  return none;
}

// A paragraph of the text in a style.
void appendParagraph(VXMStyledText& t, const std::string& s, const VXMParagraphStyle& style) {
  const size_t start = t.length();
  t.append(s + "\n", VXMTextAttributes{});
  t.setParagraphStyle(start, t.length(), style);
}

}  // namespace

// Qt scales the space between paragraphs, tab positions and a table's
// padding from pixels of 96 an inch to the paint device itself, and takes
// side indents in the device's units: each length reaches the page at its
// size in points, and between two paragraphs the larger of their spaces
// stands (the office suite's way with Word documents).
TEST(OfficeImport, LengthsReachThePageAtTheirSizeInPoints) {
  if (!havePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
  VXMStyledText t;
  VXMParagraphStyle after20, before30, list, indented;
  after20.paragraphSpacing = 20;
  before30.spaceBefore = 30;
  list.headIndent = 36;
  list.firstLineHeadIndent = 18;
  list.tabStops = {36};
  indented.headIndent = 50;
  indented.firstLineHeadIndent = 50;
  appendParagraph(t, "Alpha", after20);
  appendParagraph(t, "Bravo\u2028Charlie", before30);
  appendParagraph(t, "-\tDelta", list);
  appendParagraph(t, "Echo", indented);
  t.tables.push_back(VXMTextTable{2, true});
  VXMParagraphStyle cell;
  cell.block = VXMTextTableBlock{0, 0, 1, 0, 1};
  appendParagraph(t, "Foxtrot", cell);
  cell.block->column = 1;
  appendParagraph(t, "Golf", cell);

  const VXMOfficeImport::PageSetup setup;  // 612 x 792, 72 on every side
  const std::vector<PlacedWord> words = placedWords(VXMOfficeImport::printPiece(t, setup));
  const PlacedWord &alpha = wordNamed(words, "Alpha"), &bravo = wordNamed(words, "Bravo"),
                   &charlie = wordNamed(words, "Charlie"), &delta = wordNamed(words, "Delta"),
                   &echo = wordNamed(words, "Echo"), &foxtrot = wordNamed(words, "Foxtrot"),
                   &golf = wordNamed(words, "Golf");
  for (const PlacedWord* w : {&alpha, &bravo, &charlie, &delta, &echo, &foxtrot, &golf})
    ASSERT_EQ(w->page, 0) << "a word is missing or off the first page";
  const double line = charlie.y - bravo.y;
  EXPECT_GT(line, 10);
  EXPECT_LT(line, 20);
  EXPECT_NEAR(alpha.x, 72, 1);
  EXPECT_NEAR(alpha.y, 72, 2);
  EXPECT_NEAR(bravo.y - alpha.y, line + 30, 1) << "the larger space, at its size";
  EXPECT_NEAR(delta.x, 72 + 36, 1) << "the tab stop";
  EXPECT_NEAR(echo.x, 72 + 50, 1) << "the indent";
  // The table spans the text width; its cells' text stands in from the
  // border by the padding.
  EXPECT_NEAR(foxtrot.x, 72 + 3.5, 1.5);
  EXPECT_GT(golf.x, 72 + 200);
  EXPECT_LT(foxtrot.y - echo.y, 2 * line + 10);
}

// Every line of text is on one page of the PDF: a line at the top of a page
// is not also on the page before, and one at the foot not on the next; the
// same where a paragraph of several lines moved whole to the next page.
TEST(OfficeImport, EachLineIsOnItsOwnPageOnly) {
  if (!havePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
  VXMOfficeImport::PageSetup small;
  small.paperWidth = small.paperHeight = 300;
  small.left = small.right = small.top = small.bottom = 40;
  struct Case {
    const char* what;
    int paragraphs;
    int wordsEach;  // a paragraph's words: 1 a line; more wrap over several lines
  };
  for (const Case c : {Case{"one-line paragraphs", 150, 1}, Case{"paragraphs of several lines", 40, 0}}) {
    SCOPED_TRACE(c.what);
    VXMStyledText t;
    std::vector<std::string> expected;
    for (int i = 0; i < c.paragraphs; ++i) {
      const int words = c.wordsEach ? c.wordsEach : 6 + (i * 7) % 40;
      std::string text;
      for (int w = 0; w < words; ++w) {
        expected.push_back("w" + std::to_string(expected.size()));
        text += (w ? " " : "") + expected.back();
      }
      appendParagraph(t, text, VXMParagraphStyle{});
    }
    const std::vector<PlacedWord> words = placedWords(VXMOfficeImport::printPiece(t, small));
    ASSERT_EQ(words.size(), expected.size());
    int lastPage = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].text, expected[i]);
      EXPECT_GE(words[i].page, lastPage);
      EXPECT_GE(words[i].y, 40 - 1);
      EXPECT_LE(words[i].y, 260);
      lastPage = words[i].page;
    }
    EXPECT_GT(lastPage, 3);
  }
}

// A paragraph that would leave its first line alone at the foot of a page,
// or (of three lines) its last alone at the top of the next, moves whole.
TEST(OfficeImport, ParagraphsKeepTheirLinesTogetherAtPageBreaks) {
  auto layOut = [](int oneLiners, int lines, std::vector<int>* pagesOfLast) {
    VXMStyledText t;
    for (int i = 0; i < oneLiners; ++i) appendParagraph(t, "one", VXMParagraphStyle{});
    std::string last = "first";
    for (int i = 1; i < lines; ++i) last += "\u2028more";
    appendParagraph(t, last, VXMParagraphStyle{});
    QTextDocument doc;
    VXMOfficeImport::buildTextDocument(doc, t, 1);
    const double pageHeight = 200;
    doc.setPageSize(QSizeF(400, pageHeight));
    VXMOfficeImport::keepParagraphLinesTogether(doc, pageHeight);
    const QTextBlock block = doc.lastBlock();
    pagesOfLast->clear();
    for (int i = 0; i < block.layout()->lineCount(); ++i)
      pagesOfLast->push_back(int((block.layout()->position().y() + block.layout()->lineAt(i).y()) / pageHeight));
    return doc.pageCount();
  };
  // How many one-line paragraphs a page holds.
  std::vector<int> pages;
  int perPage = 0;
  for (int n = 1; n < 100; ++n) {
    layOut(n, 1, &pages);
    if (pages[0] > 0) break;
    perPage = n + 1;
  }
  ASSERT_GT(perPage, 3);
  layOut(perPage - 1, 3, &pages);  // one line would stand at the foot
  EXPECT_EQ(pages, (std::vector<int>{1, 1, 1}));
  layOut(perPage - 2, 3, &pages);  // the last line alone at the top
  EXPECT_EQ(pages, (std::vector<int>{1, 1, 1}));
  layOut(perPage - 3, 3, &pages);  // it fits
  EXPECT_EQ(pages, (std::vector<int>{0, 0, 0}));
  layOut(perPage - 2, 6, &pages);  // two and four: nothing to mend
  EXPECT_EQ(pages, (std::vector<int>{0, 0, 1, 1, 1, 1}));
}

namespace {

// A converter that prints every document as `pdf` (the three-page fixture
// unless given) and notes its arguments, one line a run, in `log`.
fs::path printingConverter(const OfficeFolder& f, const fs::path& log, fs::path pdf = {}) {
  if (pdf.empty()) pdf = fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/three-pages.pdf";
  const fs::path stub = f.write("printing-converter",
                                "#!/bin/sh\nout=; filter=; prev=\n"
                                "for a; do [ \"$prev\" = --outdir ] && out=$a; [ \"$prev\" = --convert-to ] && filter=$a; "
                                "prev=$a; done\necho \"$@\" >> '" + log.string() + "'\n"
                                "[ \"$filter\" = pdf ] && cp '" + pdf.string() + "' \"$out/input.pdf\"\nexit 0\n");
  fs::permissions(stub, fs::perms::owner_all);
  return stub;
}

std::vector<std::string> logLines(const fs::path& log) {
  std::ifstream in(log);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string profileOf(const std::string& arguments) {
  const size_t at = arguments.find("-env:UserInstallation=");
  return at == std::string::npos ? std::string() : arguments.substr(at, arguments.find(' ', at) - at);
}

}  // namespace

// A Word document our reader reads in full is laid out by us; one that holds
// what our reader leaves out, or that it refuses, is printed by the
// converter; when the converter fails on one our reader did read, its text is
// laid out after all. Conversions share one profile.
TEST(OfficeImport, TheConverterLaysOutWhatOurReaderLeavesOut) {
  OfficeFolder f;
  const fs::path log = f.dir / "converter.log";
  VXMOfficeImport::Converter saved = VXMOfficeImport::converter();
  VXMOfficeImport::converter().program = printingConverter(f, log).string();

  const fs::path plain = f.write("plain.docx", ziptest::docx(wordDocument("<w:p><w:r><w:t>Plain words</w:t></w:r></w:p>")));
  EXPECT_EQ(VXMOfficeImport::roadFor(plain), VXMOfficeImport::Road::reader);
  const VXMOfficeImport::Report ours = VXMOfficeImport::run(plain);
  EXPECT_EQ(ours.pageCount, 1);
  EXPECT_TRUE(logLines(log).empty()) << "our reader's road runs no converter";

  const fs::path pictured = f.write(
      "pictured.docx", ziptest::docx(wordDocument("<w:p><w:r><w:t>With a picture</w:t></w:r>"
                                                  "<w:r><w:drawing><w:inline/></w:drawing></w:r></w:p>")));
  EXPECT_EQ(VXMOfficeImport::roadFor(pictured), VXMOfficeImport::Road::converter);
  const VXMOfficeImport::Report printed = VXMOfficeImport::run(pictured);
  EXPECT_EQ(printed.pageCount, 3) << "the converter's PDF";
  EXPECT_EQ(printed.approximations, std::vector<Approximation>{Approximation::embeddedObjects});
  const fs::path refused = f.write("refused.docx", ziptest::build({{"word/other.xml", "<x/>"}}).bytes);
  EXPECT_EQ(VXMOfficeImport::run(refused).pageCount, 3);
  const std::vector<std::string> runs = logLines(log);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].find("--convert-to pdf"), std::string::npos) << runs[0];
  EXPECT_FALSE(profileOf(runs[0]).empty());
  EXPECT_EQ(profileOf(runs[0]), profileOf(runs[1])) << "one profile for the process";

  // What the converter prints of a document our reader refuses is empty
  // without text or pictures.
  const fs::path blank = f.write("blank.pdf",
                                 "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                                 "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                                 "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]>> endobj\n"
                                 "trailer <</Root 1 0 R>>\n%%EOF\n");
  VXMOfficeImport::converter().program = printingConverter(f, log, blank).string();
  EXPECT_EQ(failureOf(refused), "The document contains no text or graphics to convert.");

  // Without the converter, our reader's text of the pictured document.
  VXMOfficeImport::converter().program = (f.dir / "no-such-converter").string();
  const VXMOfficeImport::Report fallback = VXMOfficeImport::run(pictured);
  EXPECT_EQ(fallback.pageCount, 1);
  if (havePdftotext()) { EXPECT_NE(pdfText(fallback.pdf).find("With a picture"), std::string::npos); }
  EXPECT_THROW(VXMOfficeImport::run(refused), VXMOfficeImport::Failure);
  VXMOfficeImport::converter() = saved;
}

// The documents of the measuring corpus that take each road, beside
// LibreOffice's own conversion: the same pages, each with the same words in
// the same order.
TEST(OfficeImport, LaysOutLikeTheOfficeSuite) {
  if (!haveConverter()) GTEST_SKIP() << "LibreOffice's converter is not installed";
  if (!havePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
  platform::RunOptions probe;
  probe.argv = {"/usr/bin/python3", "-c", "import docx"};
  if (!platform::run_program(probe).ok()) GTEST_SKIP() << "python3-docx is not installed";
  OfficeFolder f;
  platform::RunOptions make;
  const fs::path generator =
      fs::path(VXM_FIXTURES_DIR).parent_path().parent_path() / "tools/docx_fidelity/make_docx_corpus.py";
  make.argv = {"/usr/bin/python3", generator.string(), f.dir.string(), "--only", "simple", "house_lists"};
  make.time_limit = std::chrono::minutes(2);
  ASSERT_TRUE(platform::run_program(make).ok());
  const fs::path reference = f.dir / "reference", profile = f.dir / "profile";
  platform::RunOptions convert;
  convert.argv = {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile.string(),
                  "--convert-to", "pdf", "--outdir", reference.string(), (f.dir / "simple.docx").string(),
                  (f.dir / "house_lists.docx").string()};
  convert.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + f.dir.string(), "LANG=C.UTF-8",
                                                 "SAL_USE_VCLPLUGIN=svp"};
  convert.time_limit = std::chrono::minutes(5);
  ASSERT_TRUE(platform::run_program(convert).ok());
  auto pageWords = [&](const std::string& pdf) {
    std::vector<std::vector<std::string>> out;
    for (const PlacedWord& w : placedWords(pdf)) {
      if (size_t(w.page) >= out.size()) out.resize(size_t(w.page) + 1);
      // Bullets are the fonts' business (LibreOffice's are a symbol font's):
      // words are what holds a letter or a digit.
      if (std::any_of(w.text.begin(), w.text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        out[size_t(w.page)].push_back(w.text);
    }
    return out;
  };
  for (const auto& [name, road] : {std::pair{"simple", VXMOfficeImport::Road::converter},
                                   std::pair{"house_lists", VXMOfficeImport::Road::reader}}) {
    const fs::path docx = f.dir / (std::string(name) + ".docx");
    EXPECT_EQ(VXMOfficeImport::roadFor(docx), road) << name;
    std::ifstream in(reference / (std::string(name) + ".pdf"), std::ios::binary);
    const std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pageWords(VXMOfficeImport::run(docx).pdf), pageWords(theirs)) << name;
  }
}

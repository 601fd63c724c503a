// File ▸ Page Setup… and Print… as a user meets them, printing to PDF files
// that outside readers check: a drawing on one sheet fitted and centred, a
// landscape Page Setup giving a landscape sheet, a PDF's chosen pages in the
// chosen order replaced by the model's extraction (text stays text), the
// window answering while a job's sheets are drawn, and Qt's own print dialog
// driven to a file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <future>
#include <sstream>

#include "../pdfui_test_util.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "pdfui/export/print_commands.h"
#include "platform/core/print_queue.h"

namespace {

using namespace pdfuitest;

// Print jobs answered by `answer` (which sets the printer up); the jobs seen.
struct PrintDialogs {
  std::function<bool(QPrinter&)> answer;
  int runs = 0;
  std::string paneTitle;  // the options pane's title, "" without one
  std::function<void(QWidget&)> fillPane;
  std::function<bool(QPrinter&, QWidget*)> saved = vxm::pdfui::printDialogRunner();
  explicit PrintDialogs(std::function<bool(QPrinter&)> a, std::function<void(QWidget&)> f = {})
      : answer(std::move(a)), fillPane(std::move(f)) {
    vxm::pdfui::printDialogRunner() = [this](QPrinter& p, QWidget* optionsPane) {
      ++runs;
      paneTitle = optionsPane ? optionsPane->windowTitle().toStdString() : std::string();
      if (optionsPane && fillPane) fillPane(*optionsPane);
      return answer(p);
    };
  }
  ~PrintDialogs() { vxm::pdfui::printDialogRunner() = saved; }
};

std::function<bool(QPrinter&)> print_test_to_file(const path& file) {
  return [file](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(file.string()));
    return true;
  };
}

// The job printing to `file` ended: its sheets drawn, the file complete.
bool print_test_printed(const path& file) {
  return waitFor([&] { return std::filesystem::exists(file) && vxm::pdfui::printJobsRunning() == 0; }, 60);
}

QWidget* print_test_progress() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QStringLiteral("vxm.sheet.progress") && top->isVisible()) return top;
  return nullptr;
}

struct DrawingWindow : docwin::OpenWindow {
  DrawingWindow(const std::string& name, const std::string& svg) : OpenWindow((vxm::pdfui::registerPdfUi(), name), svg) {
    if (doc) PdfWindow::settleFor(1.0);
  }
};

// The box of the pixels of a page (drawn at 72 dpi) that are not white: x0 y0 x1 y1.
std::array<int, 4> print_test_ink(const path& pdf, const path& dir) {
  const path prefix = dir / "ink";
  EXPECT_TRUE(peerOK({"pdftoppm", "-png", "-r", "72", "-singlefile", pdf.string(), prefix.string()}));
  const std::string png = docwin::slurp(prefix.string() + ".png");
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  if (!codec) return {-1, -1, -1, -1};
  std::vector<uint32_t> px(size_t(codec->width()) * codec->height());
  codec->decode(px.data(), size_t(codec->width()) * 4);
  std::array<int, 4> box{codec->width(), codec->height(), -1, -1};
  for (int y = 0; y < codec->height(); ++y)
    for (int x = 0; x < codec->width(); ++x)
      if ((px[size_t(y) * codec->width() + x] & 0xFFFFFF) != 0xFFFFFF) {
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
      }
  return box;
}

const char* const kPrintTestBlock =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">"
    "<rect x=\"0\" y=\"0\" width=\"400\" height=\"300\" fill=\"#2040c0\"/>"
    "<g id=\"vxm_guides_layer\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"900\" fill=\"#ff0000\"/></g></svg>";

TEST(PrintDrawing, OneSheetFittedAndCentredThenLandscapeAfterPageSetup) {
  if (!havePeer("pdfinfo") || !havePeer("pdftoppm")) GTEST_SKIP() << "no pdfinfo or pdftoppm";
  DrawingWindow w("Block.svg", kPrintTestBlock);
  ASSERT_TRUE(w.doc);
  const path portrait = w.dir.path / "portrait.pdf", landscape = w.dir.path / "landscape.pdf";
  {
    PrintDialogs dialogs(print_test_to_file(portrait));
    w.choose({"File", "Print\u2026"});
    ASSERT_TRUE(print_test_printed(portrait));
    EXPECT_EQ(dialogs.runs, 1);
  }
  std::string info = peer({"pdfinfo", portrait.string()});
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
  // 400 x 300 fitted to the 576 x 756 printable area: 576 x 432, centred.
  std::array<int, 4> ink = print_test_ink(portrait, w.dir.path);
  EXPECT_NEAR(ink[0], 18, 2);
  EXPECT_NEAR(ink[2], 593, 2);
  EXPECT_NEAR(ink[1], 180, 2);
  EXPECT_NEAR(ink[3], 611, 2);
  {
    std::function<bool(QPrinter&)> saved = vxm::pdfui::pageSetupRunner();
    vxm::pdfui::pageSetupRunner() = [](QPrinter& p) { return p.setPageOrientation(QPageLayout::Landscape); };
    w.choose({"File", "Page Setup\u2026"});
    vxm::pdfui::pageSetupRunner() = saved;
  }
  {
    PrintDialogs dialogs(print_test_to_file(landscape));
    w.choose({"File", "Print\u2026"});
    ASSERT_TRUE(print_test_printed(landscape));
  }
  info = peer({"pdfinfo", landscape.string()});
  EXPECT_NE(info.find("792 x 612 pts"), std::string::npos) << "Page Setup reaches the drawing's print: " << info;
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());
}

// A drawing printed to a file keeps its vectors and its text: pdftotext
// reads the words, pdfimages finds no image but the blurred square's own
// (no raster of the sheet), and the shapes are where the fit puts them.
TEST(PrintDrawing, VectorsAndTextStayAndOnlyTheFilterIsRasterised) {
  if (!havePeer("pdftotext") || !havePeer("pdfimages") || !havePeer("pdftoppm")) GTEST_SKIP() << "no poppler tools";
  DrawingWindow w("Poster.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">"
                  "<defs><filter id=\"soft\"><feGaussianBlur stdDeviation=\"4\"/></filter></defs>"
                  "<rect x=\"20\" y=\"20\" width=\"360\" height=\"120\" fill=\"#2040c0\"/>"
                  "<text x=\"40\" y=\"200\" font-family=\"DejaVu Sans\" font-size=\"32\">Summer Concert</text>"
                  "<rect x=\"300\" y=\"200\" width=\"60\" height=\"60\" fill=\"#c02040\" filter=\"url(#soft)\"/>"
                  "</svg>");
  ASSERT_TRUE(w.doc);
  const path file = w.dir.path / "poster.pdf";
  {
    PrintDialogs dialogs(print_test_to_file(file));
    w.choose({"File", "Print\u2026"});
    ASSERT_TRUE(print_test_printed(file));
  }
  EXPECT_TRUE(peerOK({"qpdf", "--check", file.string()}) || !havePeer("qpdf"));
  const std::string text = peer({"pdftotext", file.string(), "-"});
  EXPECT_NE(text.find("Summer Concert"), std::string::npos) << text;
  // "page num type width height color comp bpc enc interp object ID x-ppi
  // y-ppi ..." then one row per image: the blurred square alone, its extent
  // (pixels over pixels an inch) a sixth of the sheet's width.
  const std::string images = peer({"pdfimages", "-list", file.string()});
  std::istringstream rows(images);
  std::string row;
  int count = 0;
  for (std::getline(rows, row); std::getline(rows, row);) {
    if (row.find("image") == std::string::npos && row.find("smask") == std::string::npos) continue;
    std::istringstream cells(row);
    std::string page, num, type, color, comp, bpc, enc, interp, object, id;
    double width = 0, height = 0, xppi = 0, yppi = 0;
    cells >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >> xppi >> yppi;
    if (type != "image") continue;
    ++count;
    ASSERT_GT(xppi, 0) << row;
    EXPECT_LT(width / xppi * 72, 150) << row;
    EXPECT_LT(height / yppi * 72, 150) << row;
  }
  EXPECT_LE(count, 1) << images;
  // The blue band fitted as the block of the test above is: 1.44 points a unit, centred.
  std::array<int, 4> ink = print_test_ink(file, w.dir.path);
  EXPECT_NEAR(ink[0], 18 + 20 * 1.44, 2);
  EXPECT_NEAR(ink[1], 180 + 20 * 1.44, 2);
}

// To a printer, the same vector sheet is handed to the print system's lp
// program (here one of the test's own on PATH, which keeps what it gets):
// one file, the copies asked for, the words readable in it.
TEST(PrintDrawing, APrinterIsHandedTheVectorSheet) {
  if (!havePeer("pdftotext")) GTEST_SKIP() << "no pdftotext";
  DrawingWindow w("Poster.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
                  "<text x=\"40\" y=\"200\" font-family=\"DejaVu Sans\" font-size=\"32\">Winter Recital</text></svg>");
  ASSERT_TRUE(w.doc);
  const path bin = w.dir.path / "bin", got = w.dir.path / "spooled.pdf", args = w.dir.path / "args";
  std::filesystem::create_directories(bin);
  {
    std::ofstream lp(bin / "lp");
    lp << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args.string() << "'\n"
       << "for last; do :; done\ncp \"$last\" '" << got.string() << "'\n";
  }
  std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
  const std::string before = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + before).c_str(), 1);
  {
    PrintDialogs dialogs([](QPrinter& p) {
      p.setOutputFileName(QString());
      p.setCopyCount(2);
      return true;
    });
    w.choose({"File", "Print\u2026"});
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(got) && vxm::pdfui::printJobsRunning() == 0; }, 60));
  }
  setenv("PATH", before.c_str(), 1);
  const std::string argv = docwin::slurp(args.string());
  EXPECT_NE(argv.find("-n\n2\n"), std::string::npos) << argv;
  EXPECT_NE(argv.find("--\n"), std::string::npos) << argv;
  EXPECT_NE(peer({"pdftotext", got.string(), "-"}).find("Winter Recital"), std::string::npos);
}

// Where the print system has no lp program the sheet goes to its library
// (here a stand-in of the test's own): the same vector sheet, never pixels,
// with the document's name and the copies chosen, on the default printer.
TEST(PrintDrawing, WithoutLpThePrintSystemsLibraryIsHandedTheVectorSheet) {
  if (!havePeer("pdftotext") || !havePeer("pdfimages")) GTEST_SKIP() << "no pdftotext or pdfimages";
  DrawingWindow w("Poster.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
                  "<text x=\"40\" y=\"200\" font-family=\"DejaVu Sans\" font-size=\"32\">Winter Recital</text></svg>");
  ASSERT_TRUE(w.doc);
  const path noLp = w.dir.path / "bin", got = w.dir.path / "spooled.pdf";
  std::filesystem::create_directories(noLp);
  const std::string before = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string library = platform::print_queue_library();
  platform::print_queue_library() = VXM_PRINT_QUEUE_STANDIN;
  setenv("VXM_PRINT_STANDIN_OUT", got.c_str(), 1);
  setenv("PATH", noLp.c_str(), 1);
  {
    PrintDialogs dialogs([](QPrinter& p) {
      p.setOutputFileName(QString());
      p.setCopyCount(3);
      return true;
    });
    w.choose({"File", "Print\u2026"});
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(got) && vxm::pdfui::printJobsRunning() == 0; }, 60));
  }
  setenv("PATH", before.c_str(), 1);
  unsetenv("VXM_PRINT_STANDIN_OUT");
  platform::print_queue_library() = library;
  const std::string job = docwin::slurp(got.string() + ".job");
  EXPECT_EQ(job.substr(0, job.find('\n')), "Standin-Default") << job;
  EXPECT_NE(job.find("\nPoster\ncopies=3\n"), std::string::npos) << job;
  EXPECT_NE(peer({"pdftotext", got.string(), "-"}).find("Winter Recital"), std::string::npos);
  const std::string images = peer({"pdfimages", "-list", got.string()});
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << "no image, only the list's head: " << images;
}

TEST(PrintDrawing, ACancelledDialogPrintsNothing) {
  DrawingWindow w("Block.svg", kPrintTestBlock);
  ASSERT_TRUE(w.doc);
  PrintDialogs dialogs([](QPrinter&) { return false; });
  w.choose({"File", "Print\u2026"});
  PdfWindow::settleFor();
  EXPECT_EQ(dialogs.runs, 1);
  // The document's own print action reaches the same command.
  EXPECT_FALSE(w.doc->printDocument());
  PdfWindow::settleFor();
  EXPECT_EQ(dialogs.runs, 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.dir.path), {}), 1);
}

TEST(PrintPdf, APageTurnsAQuarterOnlyAgainstTheSheet) {
  const struct {
    double pw, ph, sw, sh;
    bool turns;
  } cases[] = {
      {792, 612, 612, 792, true},   {612, 792, 792, 612, true},  {612, 792, 612, 792, false},
      {792, 612, 792, 612, false},  {500, 500, 612, 792, false}, {792, 612, 600, 600, false},
      {0, 612, 612, 792, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vxm::pdfui::printPageTurns(c.pw, c.ph, c.sw, c.sh), c.turns) << c.pw << "x" << c.ph << " on " << c.sw << "x" << c.sh;
}

TEST(PrintOptions, TheRangeClampsAndTheJobPagesFollowTheSetTheParityAndTheOrder) {
  using vxm::pdfui::VXMPdfPrintOptions;
  using vxm::pdfui::VXMPdfPrintPageSet;
  using vxm::pdfui::VXMPdfPrintParity;
  const struct {
    int64_t from, to, count, wantFrom, wantTo;
  } ranges[] = {{0, 0, 10, 1, 10}, {12, 3, 10, 3, 10}, {5, 99, 10, 5, 10}, {7, 4, 0, 1, 1}, {-3, 2, 10, 1, 2}};
  for (const auto& r : ranges) {
    VXMPdfPrintOptions o;
    o.range_from = r.from, o.range_to = r.to;
    o.clampRange(r.count);
    EXPECT_EQ(std::make_pair(o.range_from, o.range_to), std::make_pair(r.wantFrom, r.wantTo))
        << r.from << "-" << r.to << " of " << r.count;
  }
  using P = std::vector<int32_t>;
  const struct {
    VXMPdfPrintPageSet set;
    int64_t from, to;
    VXMPdfPrintParity parity;
    bool reversed;
    std::vector<int64_t> selected;
    int64_t count;
    P pages;
  } jobs[] = {
      {VXMPdfPrintPageSet::all, 1, 1, VXMPdfPrintParity::even, false, {}, 5, P{1, 3}},
      {VXMPdfPrintPageSet::all, 1, 1, VXMPdfPrintParity::odd, true, {}, 5, P{4, 2, 0}},
      {VXMPdfPrintPageSet::selected, 1, 1, VXMPdfPrintParity::all, false, {4, 1, 1, 9, -2}, 5, P{1, 4}},
      {VXMPdfPrintPageSet::range, 4, 2, VXMPdfPrintParity::all, false, {}, 5, P{1, 2, 3}},
      {VXMPdfPrintPageSet::range, 0, 99, VXMPdfPrintParity::even, true, {}, 5, P{3, 1}},
      {VXMPdfPrintPageSet::selected, 1, 1, VXMPdfPrintParity::all, false, {7, 9}, 5, P{}},
      {VXMPdfPrintPageSet::all, 1, 1, VXMPdfPrintParity::all, false, {}, 0, P{}},
  };
  for (const auto& j : jobs) {
    VXMPdfPrintOptions o;
    o.page_set = j.set, o.range_from = j.from, o.range_to = j.to, o.parity = j.parity, o.reverse_order = j.reversed;
    const VXMPdfPrintOptions before = o;
    EXPECT_EQ(o.jobPages(j.count, j.selected), j.pages) << int(j.set) << " " << j.from << "-" << j.to;
    EXPECT_EQ(o.range_from, before.range_from) << "the options are not changed";
  }
}

TEST(PrintOptions, SummaryItemsAndPageScales) {
  using vxm::pdfui::VXMPdfPrintOptions;
  using Items = std::vector<std::pair<std::string, std::string>>;
  VXMPdfPrintOptions o;
  EXPECT_EQ(o.summaryItems(0), (Items{{"Pages", "All"}, {"Scale", "Fit to printable area"}, {"Annotations", "Printed"}}));
  o.page_set = vxm::pdfui::VXMPdfPrintPageSet::range, o.range_from = 2, o.range_to = 7;
  o.parity = vxm::pdfui::VXMPdfPrintParity::odd, o.reverse_order = true;
  o.scaling = vxm::pdfui::VXMPdfPrintScaling::custom, o.scale_percent = 62.5;
  o.print_annotations = false, o.duplex = vxm::pdfui::VXMPdfPrintDuplex::longEdge;
  EXPECT_EQ(o.summaryItems(3), (Items{{"Pages", "2 to 7, odd only, reversed"},
                                      {"Scale", "62%"},
                                      {"Annotations", "Not printed"},
                                      {"Two-Sided", "Long-edge binding"}}));
  // A 200 x 100 pt page on a 600 x 800 pt sheet whose printable area is 500 x 700.
  const struct {
    vxm::pdfui::VXMPdfPrintScaling scaling;
    double pageW, percent, want;
  } scales[] = {
      {vxm::pdfui::VXMPdfPrintScaling::fitPrintable, 200, 100, 1.0},   // never enlarged
      {vxm::pdfui::VXMPdfPrintScaling::fitPrintable, 1000, 100, 0.5},  // shrunk into 500 wide
      {vxm::pdfui::VXMPdfPrintScaling::actualSize, 1000, 100, 1.0},
      {vxm::pdfui::VXMPdfPrintScaling::fitPaper, 200, 100, 3.0},
      {vxm::pdfui::VXMPdfPrintScaling::custom, 200, 250, 2.5},
      {vxm::pdfui::VXMPdfPrintScaling::custom, 200, 5000, 10.0},
  };
  for (const auto& c : scales) {
    VXMPdfPrintOptions s;
    s.scaling = c.scaling, s.scale_percent = c.percent;
    EXPECT_DOUBLE_EQ(vxm::pdfui::printPageScale(s, c.pageW, 100, 500, 700, 600, 800), c.want)
        << int(c.scaling) << " " << c.pageW;
  }
}

// A PDF file the printer wrote is whole only as written: cut short
// anywhere, or with a stretch lost or doubled before its end (as when the
// disk refused a write), it is not.
TEST(PrintedFile, WholeOnlyAsThePrinterWroteIt) {
  (void)ctltest::app();
  docwin::TempDir dir;
  const path file = dir.path / "two.pdf";
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    QPainter painter(&printer);
    painter.fillRect(QRect(100, 100, 2000, 1000), Qt::blue);
    painter.drawText(QPoint(300, 3000), QStringLiteral("first sheet"));
    printer.newPage();
    painter.drawText(QPoint(300, 3000), QStringLiteral("second sheet"));
  }
  const std::string pdf = docwin::slurp(file);
  ASSERT_TRUE(vxm::pdfui::printedPdfIsWhole(pdf));
  const size_t xref = pdf.rfind("\nxref\n") + 1, tail = pdf.rfind("startxref"), middle = pdf.size() / 2;
  const struct {
    const char* what;
    std::string bytes;
  } torn[] = {
      {"empty", ""},
      {"its last byte gone", pdf.substr(0, pdf.size() - 1)},
      {"cut before the table", pdf.substr(0, xref)},
      {"cut in the middle", pdf.substr(0, middle)},
      {"a stretch lost in the middle", pdf.substr(0, middle) + pdf.substr(middle + 512)},
      {"a stretch doubled in the middle", pdf.substr(0, middle + 64) + pdf.substr(middle)},
      {"a stretch lost in the table", pdf.substr(0, xref + 30) + pdf.substr(xref + 50)},
      {"the trailer's end lost", pdf.substr(0, tail - 3) + pdf.substr(tail)},
      {"the trailer lost", pdf.substr(0, xref + 30) + pdf.substr(tail)},
  };
  for (const auto& t : torn) EXPECT_FALSE(vxm::pdfui::printedPdfIsWhole(t.bytes)) << t.what;
}

// The pane as a user edits it: typing a bound chooses the range, typing a
// percentage chooses the custom scale, a selection that lies outside the
// document turns the summary into the warning.
TEST(PrintOptions, ThePaneEditsTheDocumentsOptions) {
  (void)ctltest::app();
  vxm::pdfui::VXMPdfPrintOptions options;
  options.clampRange(8);
  vxm::pdfui::VXMPdfPrintAccessoryController pane(options, 8, {1, 5});
  EXPECT_EQ(pane.view->windowTitle(), "PDF Options");
  EXPECT_EQ(pane.radio_selected->text(), "Selected pages (2)");
  EXPECT_EQ(pane.label_summary->text(), "8 of 8 pages will be printed.");
  EXPECT_FALSE(pane.field_from->isEnabled());
  pane.field_to->setText(QStringLiteral("5"));
  pane.control_changed(pane.field_to);
  EXPECT_EQ(options.page_set, vxm::pdfui::VXMPdfPrintPageSet::range);
  EXPECT_EQ(std::make_pair(options.range_from, options.range_to), std::make_pair(int64_t(1), int64_t(5)));
  EXPECT_TRUE(pane.field_from->isEnabled());
  pane.popup_parity->setCurrentIndex(2);
  pane.control_changed(pane.popup_parity);
  EXPECT_EQ(pane.label_summary->text(), "2 of 8 pages will be printed.");
  pane.field_percent->setText(QStringLiteral("abc"));
  pane.control_changed(pane.field_percent);
  EXPECT_EQ(options.scaling, vxm::pdfui::VXMPdfPrintScaling::custom);
  EXPECT_EQ(options.scale_percent, 100);
  EXPECT_EQ(pane.field_percent->text(), "abc") << "text being typed stays";
  pane.popup_duplex->setCurrentIndex(3);
  pane.control_changed(pane.popup_duplex);
  EXPECT_EQ(options.duplex, vxm::pdfui::VXMPdfPrintDuplex::shortEdge);
  vxm::pdfui::VXMPdfPrintAccessoryController outside(options, 8, {9, 12});
  outside.radio_selected->click();
  EXPECT_EQ(options.page_set, vxm::pdfui::VXMPdfPrintPageSet::selected);
  EXPECT_EQ(outside.label_summary->text(), "No page matches this choice \u2014 the whole document will be printed.");
  vxm::pdfui::VXMPdfPrintAccessoryController none(options, 8, {});
  EXPECT_EQ(none.radio_selected->text(), "Selected pages (none selected)");
  EXPECT_FALSE(none.radio_selected->isEnabled());
}

TEST(PrintPdf, EvenPagesReversedWithoutAnnotationsBecomeTheModelsExtraction) {
  if (!havePeer("pdfinfo") || !havePeer("pdftotext") || !havePeer("qpdf")) GTEST_SKIP() << "no poppler or qpdf";
  PdfWindow w("Report.pdf", textPages(5, "Page"));
  ASSERT_TRUE(w.doc);
  const path out = w.dir.path / "printed.pdf";
  PrintDialogs dialogs(
      [&](QPrinter& p) {
        print_test_to_file(out)(p);
        p.setResolution(72);
        return true;
      },
      [](QWidget& pane) {
        // As a user does: the last page typed, even pages, reversed, no annotations.
        auto* to = pane.findChild<QLineEdit*>(QStringLiteral("vxm.print.to"));
        to->selectAll();
        QTest::keyClicks(to, QStringLiteral("4"));
        auto* parity = pane.findChild<QComboBox*>(QStringLiteral("vxm.print.parity"));
        parity->setCurrentIndex(2);
        Q_EMIT parity->activated(2);
        pane.findChild<QCheckBox*>(QStringLiteral("vxm.print.reverse"))->click();
        pane.findChild<QCheckBox*>(QStringLiteral("vxm.print.annotations"))->click();
      });
  const size_t mark = ctltest::logMark();
  w.choose({"File", "Print\u2026"});
  ASSERT_TRUE(print_test_printed(out));
  EXPECT_EQ(dialogs.paneTitle, "PDF Options");
  EXPECT_EQ(ctltest::logLinesWith("CO-1450: rewrote Save-as-PDF printed.pdf with a text-preserving extraction "
                                  "(2 page(s), annotations=false)",
                                  mark),
            1);
  EXPECT_TRUE(peerOK({"qpdf", "--check", out.string()}));
  EXPECT_NE(peer({"pdfinfo", out.string()}).find("Pages:           2"), std::string::npos);
  // The fixture counts its pages from 0: page 4 reads "Page 3", page 2 "Page 1".
  EXPECT_NE(pageText(out, 1).find("Page 3"), std::string::npos) << "page 4 first";
  EXPECT_NE(pageText(out, 2).find("Page 1"), std::string::npos) << "then page 2";
  EXPECT_FALSE(w.edited());
}

// The window goes on answering while a job's sheets are drawn: held before
// its second sheet, the job leaves the event loop running, with the progress
// sheet over the document window at "Page 1 of 3"; let go, it ends with every
// sheet in the file and the progress gone.
TEST(PrintPdf, TheWindowAnswersWhileTheSheetsAreDrawn) {
  if (!havePeer("pdfinfo") || !havePeer("pdftotext")) GTEST_SKIP() << "no poppler";
  PdfWindow w("Three.pdf", textPages(3, "Sheet"));
  ASSERT_TRUE(w.doc);
  const path out = w.dir.path / "held.pdf";
  struct Hold {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::shared_ptr<std::atomic<int>> reached = std::make_shared<std::atomic<int>>(-1);
    Hold() {
      vxm::pdfui::printSheetStarts() = [reached = reached, released = released](int64_t sheet) {
        *reached = int(sheet);
        if (sheet == 1) released.wait_for(std::chrono::seconds(60));
      };
    }
    void letGo() {
      if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready) release.set_value();
    }
    ~Hold() {
      letGo();
      waitFor([] { return vxm::pdfui::printJobsRunning() == 0; }, 60);
      vxm::pdfui::printSheetStarts() = nullptr;
    }
  } hold;
  PrintDialogs dialogs([&](QPrinter& p) {
    print_test_to_file(out)(p);
    p.setResolution(72);
    return true;
  });
  w.choose({"File", "Print\u2026"});
  EXPECT_EQ(vxm::pdfui::printJobsRunning(), 1) << "the command returned with its job under way";
  auto progressText = [] {
    QWidget* progress = print_test_progress();
    auto* label = progress ? progress->findChild<QLabel*>(QStringLiteral("vxm.sheet.progress.label")) : nullptr;
    return label ? label->text().toStdString() : std::string();
  };
  ASSERT_TRUE(waitFor([&] { return *hold.reached == 1 && progressText() == "Page 1 of 3"; }, 60))
      << "held at sheet " << *hold.reached << ", progress \"" << progressText() << "\"";
  EXPECT_EQ(print_test_progress()->windowTitle().toStdString(), "Printing\u2026");
  EXPECT_EQ(print_test_progress()->parentWidget(), w.doc->windowController()->window());
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  EXPECT_TRUE(waitFor([&] { return ticked; }, 30)) << "the event loop runs while the job is held";
  EXPECT_EQ(vxm::pdfui::printJobsRunning(), 1);
  hold.letGo();
  ASSERT_TRUE(print_test_printed(out));
  EXPECT_EQ(*hold.reached, 2);
  EXPECT_FALSE(print_test_progress()) << "the progress goes with the job";
  EXPECT_NE(peer({"pdfinfo", out.string()}).find("Pages:           3"), std::string::npos);
  EXPECT_NE(pageText(out, 3).find("Sheet 2"), std::string::npos);
}

// Qt's own dialog, driven as a user would: the PDF file printer chosen, a
// file name typed, Print pressed.
TEST(PrintPdf, QtsPrintDialogPrintsToAFile) {
  if (!havePeer("pdftotext")) GTEST_SKIP() << "no pdftotext";
  PdfWindow w("Letter.pdf", textPages(2, "Letter"));
  ASSERT_TRUE(w.doc);
  const path out = w.dir.path / "dialog.pdf";
  bool driven = false, optionsTab = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dialog || driven) return;
    driven = true;
    optionsTab = dialog->findChild<QWidget*>(QStringLiteral("vxm.print.pdfOptions")) != nullptr;
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    if (printers) {
      const int file = printers->findText(QStringLiteral("Print to File (PDF)"));
      if (file >= 0) printers->setCurrentIndex(file);
    }
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
      name->setText(QString::fromStdString(out.string()));
    dialog->printer()->setResolution(72);
    dialog->accept();
  });
  poll.start(50);
  w.choose({"File", "Print\u2026"});
  ASSERT_TRUE(print_test_printed(out));
  EXPECT_TRUE(driven);
  EXPECT_TRUE(optionsTab) << "the dialog carries the PDF Options tab";
  EXPECT_NE(pageText(out, 2).find("Letter 1"), std::string::npos);
}

}  // namespace

// File ▸ Export PDF…, PNG…, TIFF… and JPEG… as a user meets them, through the
// real menus of real windows (the panels answered through their seam), each
// file checked by an outside reader: sizes from points × dpi ÷ 72, PDFs that
// qpdf and pdftotext read, TIFF pages and layer tags, JPEG pages of a typed
// range in order; refusals and cancelled panels write nothing, an export
// never marks the document edited, and a failed write keeps the earlier file.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <csignal>
#include <sys/resource.h>

#include "../pdfui_test_util.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "pdfui/export/image_export_commands.h"
#include "app/window/base_vc.h"

namespace {

using namespace pdfuitest;

// The errors the window presents, for the test's life.
struct PresentedErrors {
  std::vector<std::string> seen;
  // Initialised before the constructor body runs, so this holds the presenter that stood before
  // the test, ready for the destructor to put back.
  std::function<void(const std::string&, QWidget*)> saved = VXMBaseVC::errorPresenter();
  PresentedErrors() {
    // The lambda keeps a pointer to this object, so the object must stay where it was made while
    // its presenter is installed; a copy would still record into the first one.
    VXMBaseVC::errorPresenter() = [this](const std::string& text, QWidget*) { seen.push_back(text); };
  }
  ~PresentedErrors() { VXMBaseVC::errorPresenter() = saved; }
};

// A drawing window with the commands registered.
struct DrawingWindow : docwin::OpenWindow {
  // The comma expression registers the commands while the base's first argument is being
  // evaluated. The base is built before anything in this class, so a call in the body would come
  // after the window had already opened.
  DrawingWindow(const std::string& name, const std::string& svg) : OpenWindow((vxm::pdfui::registerPdfUi(), name), svg) {
    // A document that did not open leaves doc null and skips the wait; the tests assert w.doc
    // first, before they use the window.
    if (doc) PdfWindow::settleFor(1.0);
  }
  bool edited() const { return doc->windowController()->isWindowModified(); }
};

// ASSERT_TRUE returns from this helper only. A missing popup marks the test as failed, but the
// panel callback that called it carries on with its next line.
void image_export_test_pick(QWidget& accessory, const char* name, int index) {
  auto* popup = accessory.findChild<QComboBox*>(QString::fromUtf8(name));
  ASSERT_TRUE(popup) << name;
  popup->setCurrentIndex(index);
}

// "W H" of an image as ImageMagick reads it (its first frame).
std::string image_export_test_size(const path& file) {
  // The "[0]" suffix picks the first frame; without it identify would print one size per frame,
  // run together, for a file with several.
  return peer({"identify", "-format", "%w %h", file.string() + "[0]"});
}

TEST(ImageExportDrawing, PngAndPdfOfTheArtwork) {
  if (!havePeer("identify") || !havePeer("qpdf") || !havePeer("pdfinfo")) GTEST_SKIP() << "no identify, qpdf or pdfinfo";
  DrawingWindow w("Poster.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  PresentedErrors errors;
  const path png = w.dir.path / "Poster.png";
  {
    // Index 2 of the resolution popup is 300 dpi, as the log line and the pixel size below
    // confirm.
    SavePanels panels(png.string(), [](QWidget& a) { image_export_test_pick(a, "vxm.export.dpi", 2); });
    // Taken before the menu is chosen, so that the count below covers the lines of this export
    // alone.
    const size_t mark = ctltest::logMark();
    w.choose({"File", "Export PNG\u2026"});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(png); }, 30));
    ASSERT_EQ(panels.seen.size(), 1u);
    EXPECT_EQ(panels.seen[0].proposedName, "Poster.png");
    EXPECT_EQ(panels.seen[0].message, "Export a PNG of the artwork");
    EXPECT_EQ(ctltest::logLinesWith("Exported PNG (300 DPI) to " + png.string(), mark), 1);
  }
  // 400 × 300 ÷ 72 is 1666.67, which rounds to 1667 pixels; 300 × 300 ÷ 72 is exactly 1250.
  EXPECT_EQ(image_export_test_size(png), "1667 1250") << "400 x 300 points at 300 dpi";
  const path pdf = w.dir.path / "Poster.pdf";
  {
    SavePanels panels(pdf.string());
    w.choose({"File", "Export PDF\u2026"});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(pdf); }, 30));
    EXPECT_EQ(panels.seen.at(0).message, "Export a vector PDF of the artwork");
  }
  EXPECT_TRUE(peerOK({"qpdf", "--check", pdf.string()}));
  // The PDF page keeps the artwork's size in points, so no resolution enters into this check.
  EXPECT_NE(peer({"pdfinfo", pdf.string()}).find("400 x 300 pts"), std::string::npos);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(errors.seen.empty()) << errors.seen.front();
  EXPECT_FALSE(w.edited());
}

TEST(ImageExportDrawing, TiffIsLayeredByObjectUnlessFlattened) {
  if (!havePeer("tiffinfo")) GTEST_SKIP() << "no tiffinfo";
  DrawingWindow w("Poster.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  PresentedErrors errors;
  const path layered = w.dir.path / "Layered.tiff", flat = w.dir.path / "Flat.tiff";
  {
    // No callback touches the options here, so this export shows what the panel preselects: layers
    // on and 150 dpi.
    SavePanels panels(layered.string());
    w.choose({"File", "Export TIFF\u2026"});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(layered); }, 30));
  }
  const std::string layeredInfo = peer({"tiffinfo", layered.string()});
  EXPECT_NE(layeredInfo.find("Adobe Photoshop Document Data Block"), std::string::npos) << "tag 37724";
  // 400 × 150 ÷ 72 is 833.33, rounded to 833, and 300 × 150 ÷ 72 is 625.
  EXPECT_NE(layeredInfo.find("Image Width: 833 Image Length: 625"), std::string::npos) << "150 dpi preselected";
  {
    SavePanels panels(flat.string(), [](QWidget& a) {
      // Index 0 is 72 dpi, where one point becomes one pixel, hence the 400 by 300 expected below;
      // index 0 of the layers popup is the flattened choice.
      image_export_test_pick(a, "vxm.export.dpi", 0);
      image_export_test_pick(a, "vxm.export.layers", 0);
    });
    w.choose({"File", "Export TIFF\u2026"});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(flat); }, 30));
  }
  const std::string flatInfo = peer({"tiffinfo", flat.string()});
  EXPECT_EQ(flatInfo.find("Adobe Photoshop Document Data Block"), std::string::npos);
  EXPECT_NE(flatInfo.find("Image Width: 400 Image Length: 300"), std::string::npos) << flatInfo.substr(0, 400);
  EXPECT_TRUE(errors.seen.empty());
}

TEST(ImageExportDrawing, GuidesNeverReachTheImage) {
  // The only shape sits in the guides layer and covers the whole page, so a guide that leaked into
  // the export would colour the pixels tested below.
  const std::string guidesOnly =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">"
      "<g id=\"vxm_guides_layer\"><rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#ff0000\"/></g></svg>";
  DrawingWindow w("Guides.svg", guidesOnly);
  ASSERT_TRUE(w.doc);
  const path png = w.dir.path / "Guides.png";
  SavePanels panels(png.string(), [](QWidget& a) { image_export_test_pick(a, "vxm.export.dpi", 0); });
  w.choose({"File", "Export PNG\u2026"});
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(png); }, 30));
  const std::string bytes = docwin::slurp(png);
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  ASSERT_TRUE(codec);
  // One 32-bit value per pixel, with rows of width × 4 bytes as passed to decode. Widening to
  // size_t before multiplying keeps the product out of int range limits.
  std::vector<uint32_t> px(size_t(codec->width()) * codec->height());
  ASSERT_NE(codec->decode(px.data(), size_t(codec->width()) * 4), gfx::DecodeResult::Error);
  // The top byte of each pixel is its alpha. An opaque red guide would leave 0xFF there, whichever
  // order the colour bytes below it have.
  EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t p) { return p >> 24 == 0; })) << "nothing drawn";
}

TEST(ImageExportDrawing, CancelWritesNothingAndJpegIsForPdfOnly) {
  DrawingWindow w("Poster.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  PresentedErrors errors;
  {
    // An empty optional stands for the user cancelling the panel.
    SavePanels panels(std::nullopt);
    w.choose({"File", "Export PNG\u2026"});
    w.choose({"File", "Export PDF\u2026"});
    PdfWindow::settleFor();
    // Both commands did ask, so the silence and the missing files below come from the cancel and
    // not from menu items that did nothing.
    EXPECT_EQ(panels.seen.size(), 2u);
  }
  EXPECT_TRUE(errors.seen.empty()) << "a cancelled panel is silent";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.dir.path), {}), 1) << "only the drawing";
  // Calls the command directly instead of through the menu; the refusal is presented before the
  // call returns, so no wait is needed.
  vxm::pdfui::x_export_jpeg(*w.doc->doc_gui);
  EXPECT_EQ(errors.seen, std::vector<std::string>{"JPEG export is available for PDF documents only."});
}

// The earlier file stays whole when the new one cannot be written in full
// (the process may write only a few bytes to any file).
TEST(ImageExportDrawing, AFailedWriteKeepsTheEarlierFile) {
  DrawingWindow w("Poster.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  PresentedErrors errors;
  const path png = w.dir.path / "Poster.png";
  const std::string earlier(512, 'x');
  docwin::spit(png, earlier);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignored, a write past the limit fails with an
  // error the export can report, so this has to come before the limit is lowered.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays as it was, which lets an unprivileged
  // process raise the soft one again afterwards.
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  {
    SavePanels panels(png.string(), [](QWidget& a) { image_export_test_pick(a, "vxm.export.dpi", 3); });
    w.choose({"File", "Export PNG\u2026"});
    // The result is not asserted here, so a timeout still reaches the two lines that restore the
    // process; the assertion on the errors follows them.
    waitFor([&] { return !errors.seen.empty(); }, 30);
  }
  // The limit goes back before the signal handler. In the other order, a write in between could
  // meet the small limit with the default action in force.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(errors.seen.size(), 1u);
  EXPECT_NE(errors.seen[0].find("\u201cPoster.png\u201d could not be written"), std::string::npos) << errors.seen[0];
  EXPECT_EQ(docwin::slurp(png), earlier);
  // The two entries are the drawing and the earlier PNG, so a temporary file left behind would
  // make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.dir.path), {}), 2) << "no piece left beside it";
}

TEST(ImageExportPdf, PagesAsPngAndTiffFilesAndARebuiltCopy) {
  if (!havePeer("identify") || !havePeer("qpdf") || !havePeer("tiffinfo")) GTEST_SKIP() << "no identify, qpdf or tiffinfo";
  PdfWindow w("Report.pdf", textPages(3, "Page"));
  ASSERT_TRUE(w.doc);
  PresentedErrors errors;
  const path folder = w.dir.path / "out";
  std::filesystem::create_directory(folder);
  {
    SavePanels panels(folder.string(), [](QWidget& a) { image_export_test_pick(a, "vxm.export.dpi", 2); });
    w.choose({"File", "Export TIFF\u2026"});
    // Waits for the last page's file, since with several pages the first file says nothing about
    // the rest.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder / "Report-p3.tiff"); }, 60));
    ASSERT_EQ(panels.seen.size(), 1u);
    EXPECT_TRUE(panels.seen[0].chooseFolder);
    EXPECT_EQ(panels.seen[0].message,
              "Export the 3 pages as TIFF files (Report-p1.tiff \u2026 Report-p3.tiff) into the chosen folder");
  }
  for (int page = 1; page <= 3; ++page) {
    const path file = folder / ("Report-p" + std::to_string(page) + ".tiff");
    // A letter page is 612 by 792 points: 612 × 300 ÷ 72 is 2550 and 792 × 300 ÷ 72 is 3300.
    EXPECT_EQ(image_export_test_size(file), "2550 3300") << "a letter page at 300 dpi";
    EXPECT_NE(peer({"tiffinfo", file.string()}).find("Resolution: 300, 300 pixels/inch"), std::string::npos);
  }
  const path copy = w.dir.path / "Copy.pdf";
  {
    SavePanels panels(copy.string());
    w.choose({"File", "Export PDF\u2026"});
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(copy); }, 30));
  }
  EXPECT_TRUE(peerOK({"qpdf", "--check", copy.string()}));
  EXPECT_NE(pageText(copy, 3).find("Page 2"), std::string::npos) << "pages counted from 0 in the fixture";
  EXPECT_TRUE(errors.seen.empty()) << errors.seen.front();
  EXPECT_FALSE(w.edited());
}

// The counterpart of the three-page export: with a single page the panel asks for a file name, not
// a folder, and the name carries no "-p1".
TEST(ImageExportPdf, OnePagePngAsksForAFile) {
  if (!havePeer("identify")) GTEST_SKIP() << "no identify";
  PdfWindow w("Single.pdf", textPages(1, "Only"));
  ASSERT_TRUE(w.doc);
  const path png = w.dir.path / "Single.png";
  SavePanels panels(png.string());
  w.choose({"File", "Export PNG\u2026"});
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(png); }, 30));
  ASSERT_EQ(panels.seen.size(), 1u);
  EXPECT_FALSE(panels.seen[0].chooseFolder);
  EXPECT_EQ(panels.seen[0].proposedName, "Single.png");
  EXPECT_EQ(panels.seen[0].message, "Export a PNG of the page");
  EXPECT_EQ(image_export_test_size(png), "1275 1650") << "a letter page at 150 dpi";
}

TEST(ImageExportPdf, JpegPagesOfATypedRangeInOrder) {
  if (!havePeer("identify")) GTEST_SKIP() << "no identify";
  PdfWindow w("Book.pdf", textPages(10, "Page"));
  ASSERT_TRUE(w.doc);
  PresentedErrors errors;
  const std::string range = "The page range is not valid. Use numbers between 1 and 10, like \u201c1-3, 5\u201d.";
  // Three ways to be refused: spaces around the dash, pages past the tenth, and no number at all.
  // A space after a comma is accepted, as the range further down shows.
  for (const char* text : {"1 - 3", "12-20", "a"}) {
    SCOPED_TRACE(text);
    const path folder = w.dir.path / "bad";
    // The same folder serves all three rounds; create_directories accepts one that already exists.
    std::filesystem::create_directories(folder);
    SavePanels panels(folder.string(), [text](QWidget& a) {
      image_export_test_pick(a, "vxm.jpeg.pages", 2);
      a.findChild<QLineEdit*>(QStringLiteral("vxm.jpeg.range"))->setText(QString::fromUtf8(text));
    });
    errors.seen.clear();
    w.choose({"File", "Export JPEG\u2026"});
    // Checked straight after the menu returns: a bad range is refused at once, before any page is
    // rendered.
    EXPECT_EQ(errors.seen, std::vector<std::string>{range});
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  errors.seen.clear();
  const path folder = w.dir.path / "jpeg";
  std::filesystem::create_directory(folder);
  bool rangeShown = false;
  SavePanels panels(folder.string(), [&](QWidget& a) {
    image_export_test_pick(a, "vxm.jpeg.pages", 2);
    auto* field = a.findChild<QLineEdit*>(QStringLiteral("vxm.jpeg.range"));
    // Read after the popup has moved to Range…. isHidden reports the widget's own hidden flag, so
    // it does not depend on the panel being on screen.
    rangeShown = !field->isHidden();
    // A backwards span counts as its pages in ascending order and a repeated page is dropped:
    // "5-3" gives 3, 4, 5, then 1 follows, and the second 3 adds nothing. That makes four files,
    // with page 1 written last.
    field->setText(QStringLiteral("5-3, 1, 3"));
    image_export_test_pick(a, "vxm.jpeg.dpi", 0);
  });
  const size_t mark = ctltest::logMark();
  w.choose({"File", "Export JPEG\u2026"});
  EXPECT_TRUE(rangeShown) << "Range… shows the field";
  ASSERT_TRUE(waitFor([&] { return ctltest::logLinesWith("Exported 4 JPEG page(s) at 72 DPI, q=0.85", mark) == 1; }));
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Book-p1.jpg", "Book-p3.jpg", "Book-p4.jpg", "Book-p5.jpg"}));
  // Written one after the other in the range's order.
  auto written = [&](const char* name) { return std::filesystem::last_write_time(folder / name); };
  // Less-or-equal, because two files written in quick succession can carry the same time stamp.
  EXPECT_LE(written("Book-p3.jpg"), written("Book-p4.jpg"));
  EXPECT_LE(written("Book-p4.jpg"), written("Book-p5.jpg"));
  EXPECT_LE(written("Book-p5.jpg"), written("Book-p1.jpg"));
  EXPECT_EQ(image_export_test_size(folder / "Book-p1.jpg"), "612 792");
  // A page of little text on white has a mean close to 1. Transparent areas flattened to black
  // would pull it far below 0.98, and identify prints 1 when the comparison holds.
  EXPECT_EQ(peer({"identify", "-format", "%[fx:mean>0.98]", (folder / "Book-p1.jpg").string() + "[0]"}), "1")
      << "transparent page areas come out white";
  EXPECT_TRUE(errors.seen.empty()) << errors.seen.front();
}

// Pages render a few at once; a page that does not (4 of 6: 5,000 points
// wide is past 20,000 pixels at 300 dpi) ends the run with the pages before
// it written and none after it, and its message shown once.
TEST(ImageExportPdf, APageThatDoesNotRenderEndsTheRunAfterThePagesBeforeIt) {
  // Object 1 is the catalog and object 2 the page tree, so the loop's page i becomes object i + 3,
  // matching the Kids list from 3 to 8.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 >>"};
  // Page i = 3, the fourth, is 5000 points wide: 5000 × 300 ÷ 72 is about 20,833 pixels. The
  // others come to about 417 and would render.
  for (int i = 0; i < 6; ++i)
    objects.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ") + (i == 3 ? "5000" : "100") +
                      " 100] >>");
  PdfWindow w("Strip.pdf", pdftest::raw_pdf(objects));
  ASSERT_TRUE(w.doc);
  PresentedErrors errors;
  const path folder = w.dir.path / "jpeg";
  std::filesystem::create_directory(folder);
  SavePanels panels(folder.string(), [&](QWidget& a) {
    image_export_test_pick(a, "vxm.jpeg.pages", 1);
    image_export_test_pick(a, "vxm.jpeg.dpi", 2);
  });
  const size_t mark = ctltest::logMark();
  w.choose({"File", "Export JPEG\u2026"});
  ASSERT_TRUE(waitFor([&] { return !errors.seen.empty(); }));
  // Leaves time for a second message or a later page's file to turn up, so the exact comparisons
  // below would catch either.
  PdfWindow::settleFor(0.5);
  EXPECT_EQ(errors.seen, std::vector<std::string>{"Could not render page 4 of the document."});
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  // Pages 5 and 6 are small enough to render, so their absence shows that the run stopped and did
  // not merely skip page 4.
  EXPECT_EQ(files, (std::vector<std::string>{"Strip-p1.jpg", "Strip-p2.jpg", "Strip-p3.jpg"}));
  // The closing log line belongs to a completed run, so one that ended early must not write it.
  EXPECT_EQ(ctltest::logLinesWith("Exported", mark), 0);
}

TEST(ImageExportPdf, JpegOptionsFollowTheirControls) {
  vxm::pdfui::VXMJPEGOptions options;
  EXPECT_TRUE(options.range->isHidden());
  EXPECT_EQ(options.resolution(), 150);
  EXPECT_DOUBLE_EQ(options.qualityValue(), 0.85);
  options.quality->setValue(40);
  EXPECT_EQ(options.qualityLabel->text(), QStringLiteral("40"));
  // The arguments are the current page, counted from 0, and the number of pages; with all pages
  // chosen the current page has no effect.
  EXPECT_EQ(options.selectedPageIndexes(4, 10)->size(), 10u) << "all pages at first";
  options.pages->setCurrentIndex(0);
  // Index 0 exports the current page alone, clamped into the document: 14 of 10 pages becomes the
  // last index, 9, and -2 becomes 0.
  EXPECT_EQ(options.selectedPageIndexes(14, 10), (std::vector<int64_t>{9}));
  EXPECT_EQ(options.selectedPageIndexes(-2, 10), (std::vector<int64_t>{0}));
  options.pages->setCurrentIndex(2);
  EXPECT_FALSE(options.range->isHidden());
  options.range->setText(QStringLiteral("2, 1"));
  // Typed numbers count from 1 and the indexes from 0, so "2, 1" becomes 1 then 0, in the typed
  // order and not sorted.
  EXPECT_EQ(options.selectedPageIndexes(0, 10), (std::vector<int64_t>{1, 0}));
}

}  // namespace

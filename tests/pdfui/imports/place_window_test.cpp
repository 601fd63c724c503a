// File ▸ Place… and signature placing on PDF pages in a real window: the
// panel answered through the controller's file chooser, pictures checked
// with pdfimages, pdftotext and the model's history, Undo back to the bytes
// as opened.
#include <gtest/gtest.h>

#include <QToolButton>
#include <QUrl>
#include <ctime>

#include "../pdfui_test_util.h"
#include "../signature_library_scope.h"
#include "app/controller/menu_services.h"
#include "app/window/action_bar.h"
#include "gfx/codec.h"
#include "pdfui/imports/signature_placing.h"
#include "platform/qt/user_defaults.h"

namespace {

using pdfuitest::Alerts;
using pdfuitest::PdfWindow;
namespace fs = std::filesystem;

// Every pixel gets the same value, so only the dimensions tell one picture from another. Rows are
// packed, which makes the stride w * 4 bytes, and the encoded bytes come back as a string so that
// docwin::spit can write them as a file.
std::string placePng(int w, int h) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFF1030C0u);
  std::vector<uint8_t> out;
  gfx::encodePNG(gfx::PixmapView{pixels.data(), w, h, size_t(w) * 4}, &out);
  return {out.begin(), out.end()};
}

// The panel answers with the file for the scope's life.
struct ChosenFile {
  decltype(VXMDocManager::imageFileChooser()) saved = VXMDocManager::imageFileChooser();
  std::vector<std::string> messages;
  explicit ChosenFile(const fs::path& file) {
    // The path is captured by copy because the constructor's parameter may be a temporary, as it
    // is in the JPEG test. The prompt is recorded through this so a test can check both its
    // wording and how often the panel was asked.
    VXMDocManager::imageFileChooser() = [this, file](const std::string& message, const std::vector<std::string>&,
                                                     QWidget*) {
      messages.push_back(message);
      return std::optional<std::string>(file.string());
    };
  }
  ~ChosenFile() { VXMDocManager::imageFileChooser() = saved; }
};

struct PlaceWindow : PdfWindow {
  // On the band's Edit tab, whose tool picks page objects (the placed one is selected).
  PlaceWindow() : PdfWindow("doc.pdf", pdfuitest::textPages(1, "Placing")) {
    // A constructor cannot use the ASSERT macros, so a missing document or action bar just ends it
    // early. The tests therefore assert w.model() before doing anything else.
    if (!doc) return;
    auto* actions = doc->windowController()->findChild<VXMPdfActionBarSUI*>();
    if (!actions) return;
    // The tab is found by its visible text, so renaming the button would leave the window on its
    // first tab without any failure here.
    for (QToolButton* b : actions->findChildren<QToolButton*>())
      if (b->text() == "Edit") QTest::mouseClick(b, Qt::LeftButton);
    settleFor();
  }
  // A member initialiser runs after the PdfWindow base is built and before the constructor body,
  // so these bytes are read before the Edit tab is clicked. The Undo checks compare against them.
  const std::string opened = docwin::slurp(file);
  // Goes through the document's own Undo and then settles, so that a following saved() sees the
  // finished result.
  void undo() {
    doc->doc_gui->documentUndo();
    settleFor();
  }
};

TEST(Place, AnOrientedJPEGIsPlacedUprightAtItsSize) {
  Alerts alerts;
  PlaceWindow w;
  ASSERT_TRUE(w.model());
  ChosenFile chosen(fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/photo-orientation6-300dpi.jpg");
  w.choose({"File", "Place\u2026"});
  PlaceWindow::settleFor();
  EXPECT_TRUE(alerts.seen.empty()) << (alerts.seen.empty() ? "" : alerts.seen[0].informative);
  // Comparing the whole vector also proves that the panel was asked exactly once.
  EXPECT_EQ(chosen.messages, std::vector<std::string>{"Choose a graphic to place on the current page"});
  EXPECT_EQ(w.model()->undoLabel(), "Place Image");
  // 200 × 400 upright pixels at 300 per inch: 48 × 96 points in the middle of the page.
  const std::optional<VXMPdfObjectInfo>& picked = w.canvas()->pdfObjects().pdfObjInfo;
  ASSERT_TRUE(picked);
  // At 72 points per inch, 200 / 300 * 72 = 48 and 400 / 300 * 72 = 96. Ignoring the orientation
  // tag would swap the two.
  EXPECT_NEAR(picked->art.width, 48, 0.5);
  EXPECT_NEAR(picked->art.height, 96, 0.5);
  const std::string saved = w.saved();
  const std::string list = pdfuitest::peer({"pdfimages", "-list", w.file.string()});
  // The embedded image itself is 200 by 400, so the pixels are stored upright instead of being
  // turned by the page. The match includes the column spacing pdfimages prints.
  EXPECT_NE(list.find("   200   400  rgb     3   8  jpeg"), std::string::npos) << list;
  // The resolution follows from the placed size: 200 pixels over 48 points is 200 / 48 * 72 = 300
  // per inch, and the same holds for the height.
  EXPECT_NE(list.find("300   300"), std::string::npos) << list;
  w.undo();
  // The bytes must be equal, not merely the look of the page: one Undo has to take back everything
  // the placement added.
  EXPECT_EQ(w.saved(), w.opened);
}

TEST(Place, PostScriptConvertsAndRefusalsSayWhy) {
  Alerts alerts;
  PlaceWindow w;
  ASSERT_TRUE(w.model());
  const fs::path eps = w.dir.path / "badge.eps";
  // A small but complete program whose filled rectangle covers its whole bounding box of 100 by
  // 50.
  docwin::spit(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n0 0.5 0 setrgbcolor 0 0 100 50 rectfill\n"
                    "showpage\n%%EOF\n");
  {
    ChosenFile chosen(eps);
    w.choose({"File", "Place\u2026"});
    PlaceWindow::settleFor();
  }
  EXPECT_TRUE(alerts.seen.empty()) << (alerts.seen.empty() ? "" : alerts.seen[0].informative);
  // Converted PostScript is named differently in the history from the JPEG, which is recorded as
  // "Place Image".
  EXPECT_EQ(w.model()->undoLabel(), "Place Graphic");
  // qpdf reads the file on disk, so the document has to be saved first.
  w.saved();
  EXPECT_TRUE(pdfuitest::peerOK({"qpdf", "--check", w.file.string()}));

  const fs::path text = w.dir.path / "notes.txt";
  // The bytes are a good PNG under a .txt name, so the refusal shows that placeable contents do
  // not make up for an extension that is not taken.
  docwin::spit(text, placePng(4, 4));
  {
    ChosenFile chosen(text);
    w.choose({"File", "Place\u2026"});
  }
  // One Alerts object collects for the whole test, so the count grows with each refusal and the
  // newest is the last element. ASSERT is needed because the element is indexed next.
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "Nothing was placed");
  EXPECT_EQ(alerts.seen[0].informative, "A PDF document can place PNG, JPEG, TIFF and raster images, SVG, PDF and "
                                        "EPS; \u201Cnotes.txt\u201D is none of those.");
  const fs::path broken = w.dir.path / "broken.ps";
  // The extension and the %! header mark this as PostScript, but the string opened by the
  // parenthesis never ends. It therefore gets past the check of the file's kind and fails in
  // conversion, with a message of its own.
  docwin::spit(broken, "%!PS\nthis is not postscript (\n");
  {
    ChosenFile chosen(broken);
    w.choose({"File", "Place\u2026"});
  }
  ASSERT_EQ(alerts.seen.size(), 2u);
  EXPECT_EQ(alerts.seen[1].informative, "The PostScript in \u201Cbroken.ps\u201D could not be converted.");
  EXPECT_EQ(w.model()->undoLabel(), "Place Graphic") << "the refusals changed nothing";
}

// A library of one signature picture (4:1) in the window's folder.
struct Library {
  fs::path file;
  // An optional, so that it can be made in the constructor body once the picture is on disk, and
  // then lives as long as the Library.
  std::optional<pdfuitest::SignatureLibraryScope> scope;
  Library(const fs::path& dir, double defaultWidth, std::optional<double> fitted = std::nullopt) {
    file = dir / "SIG-1.png";
    // The 4:1 shape fixes the heights the tests rely on: 224 wide is 56 high, and 180 wide is 45
    // high.
    docwin::spit(file, placePng(400, 100));
    VXMSignatureItem item;
    item.file = "SIG-1.png";
    item.name = "Signature";
    item.defaultWidth = defaultWidth;
    item.lastFittedWidth = fitted;
    scope.emplace(dir, std::vector<VXMSignatureItem>{item});
  }
};

TEST(Signatures, ASpotWithADateBoxIsOnePlaceSignatureStep) {
  Alerts alerts;
  PlaceWindow w;
  ASSERT_TRUE(w.model());
  Library library(w.dir.path, 224);
  std::tm day{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 4 March 2025, looked for below as
  // "3/4/25". Noon keeps a shift of an hour from changing the day.
  day.tm_year = 125, day.tm_mon = 2, day.tm_mday = 4, day.tm_hour = 12;
  vxm::pdfui::signatureClockOverride() = std::mktime(&day);
  // With the setting absent the date is still expected on the page, so this covers the default.
  w.doc->doc_gui->userDefaults().remove("VXMSignatureAutoDate");
  // The first rectangle is the date box and the second the signature's spot, which ends at x = 300
  // where the date box begins. The page is counted from 0 here, while pageText below asks for the
  // same page as 1.
  const bool placed = vxm_menu_services::placeSignatureInSpot()(*w.doc->doc_gui, library.file.string(), 0,
                                                                 gfx::Rect::XYWH(300, 600, 100, 20),
                                                                 gfx::Rect::XYWH(60, 600, 240, 60));
  PlaceWindow::settleFor();
  // The override outlives the test, so it is put back before the checks, where a failing ASSERT
  // would return early.
  vxm::pdfui::signatureClockOverride() = 0;
  EXPECT_TRUE(placed);
  EXPECT_TRUE(alerts.seen.empty()) << (alerts.seen.empty() ? "" : alerts.seen[0].informative);
  EXPECT_EQ(w.model()->undoLabel(), "Place Signature");
  // Inset 2: 236 available, the item's 224 wide at 4:1, fitted and remembered.
  ASSERT_TRUE(w.canvas()->pdfObjects().pdfObjInfo);
  // The height allows exactly the same width: 60 - 2 * 2 = 56, and 56 * 4 = 224, so neither side
  // cuts the picture down.
  EXPECT_NEAR(w.canvas()->pdfObjects().pdfObjInfo->art.width, 224, 0.5);
  // The library item started without a fitted width, so this value can only come from the
  // placement.
  EXPECT_EQ(VXMSignatureStore::shared().items()[0].lastFittedWidth, 224);
  w.saved();
  EXPECT_NE(pdfuitest::pageText(w.file, 1).find("3/4/25"), std::string::npos) << pdfuitest::pageText(w.file, 1);
  // A single Undo must take back the picture and the date together.
  w.undo();
  EXPECT_EQ(w.saved(), w.opened);
}

TEST(Signatures, WithoutTheDateSettingAndTooSmallSpots) {
  Alerts alerts;
  PlaceWindow w;
  ASSERT_TRUE(w.model());
  Library library(w.dir.path, 224);
  w.doc->doc_gui->userDefaults().set_boolean("VXMSignatureAutoDate", false);
  // A spot 1 wide has nothing left after an inset of 2 on both sides (1 - 4 = -3), so the call
  // returns false and raises one alert.
  EXPECT_FALSE(vxm_menu_services::placeSignatureInSpot()(*w.doc->doc_gui, library.file.string(), 0,
                                                          gfx::Rect::XYWH(300, 600, 100, 20),
                                                          gfx::Rect::XYWH(60, 600, 1, 40)));
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].informative, "That signing spot is too small to hold a signature.");
  EXPECT_TRUE(vxm_menu_services::placeSignatureInSpot()(*w.doc->doc_gui, library.file.string(), 0,
                                                         gfx::Rect::XYWH(300, 600, 100, 20),
                                                         gfx::Rect::XYWH(60, 600, 240, 60)));
  PlaceWindow::settleFor();
  w.doc->doc_gui->userDefaults().remove("VXMSignatureAutoDate");
  // A date box was passed, but with the setting off only the picture is placed, and the step
  // carries the plain picture's name.
  EXPECT_EQ(w.model()->undoLabel(), "Place Image");
  const fs::path gif = w.dir.path / "sig.gif";
  // The file exists and begins with a GIF signature, so the refusal is about its kind and not
  // about a missing file.
  docwin::spit(gif, "GIF89a");
  vxm_menu_services::placeSignatureFile()(*w.doc->doc_gui, gif.string(), gfx::Point{0, 0});
  ASSERT_EQ(alerts.seen.size(), 2u);
  EXPECT_EQ(alerts.seen[1].informative, "\u201Csig.gif\u201D is not a signature this library can place.");
}

TEST(Signatures, DroppedAtAPointStayInsideThePage) {
  Alerts alerts;
  PlaceWindow w;
  ASSERT_TRUE(w.model());
  Library library(w.dir.path, 180);
  const std::optional<VXMDocManager::NavigatorGeometry> g = w.doc->doc_gui->navigatorGeometry();
  ASSERT_TRUE(g);
  // The page's x and y are its position among the laid out pages. The placed object's coordinates
  // include them, so the checks below subtract them.
  const auto page = w.doc->doc_gui->pdf_model->pageChromeList().at(0);
  // 20 points from the page's left edge, half way down: the left edge lands at 0.
  const gfx::Point view{(page.at("x") + 20 - g->visible.left) * g->pointsPerUnit,
                        (page.at("y") + 396 - g->visible.top) * g->pointsPerUnit};
  // The view point is the page position less the visible corner, times the scale. Centred on it, a
  // picture 180 wide would start at 20 - 90 = -70, so it has to be shifted right to stay on the
  // page.
  vxm_menu_services::placeSignatureFile()(*w.doc->doc_gui, library.file.string(), view);
  PlaceWindow::settleFor();
  EXPECT_TRUE(alerts.seen.empty()) << (alerts.seen.empty() ? "" : alerts.seen[0].informative);
  ASSERT_TRUE(w.canvas()->pdfObjects().pdfObjInfo);
  EXPECT_NEAR(w.canvas()->pdfObjects().pdfObjInfo->art.x - page.at("x"), 0, 0.5);
  EXPECT_NEAR(w.canvas()->pdfObjects().pdfObjInfo->art.width, 180, 0.5);
  // Beside the pages: the middle of the current page.
  vxm_menu_services::placeSignatureFile()(*w.doc->doc_gui, library.file.string(), gfx::Point{-50000, -50000});
  PlaceWindow::settleFor();
  ASSERT_TRUE(w.canvas()->pdfObjects().pdfObjInfo);
  // The page is 612 by 792 points, so the left edge is expected at (612 - 180) / 2 = 216 and the
  // top at (792 - 45) / 2 = 373.5.
  EXPECT_NEAR(w.canvas()->pdfObjects().pdfObjInfo->art.x - page.at("x"), (612 - 180) / 2.0, 0.5);
  EXPECT_NEAR(w.canvas()->pdfObjects().pdfObjInfo->art.y - page.at("y"), (792 - 45) / 2.0, 0.5);
}

}  // namespace

// The sign walk in a real PDF window: Edit ▸ Sign Every Signing Spot… over a
// page with two spots (a printed one with a Date box, then a signature
// field), driven by the keys; the saved copy read by pdfimages and
// pdftotext, undo back to the bytes as opened; a page inserted mid-walk.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <ctime>
#include <sstream>

#include "../pdfui_test_util.h"
#include "../signature_library_scope.h"
#include "pdfui/imports/signature_placing.h"
#include "pdfui/signatures/sign_walk.h"
#include "signature_fixtures.h"

namespace {

using pdfuitest::Alerts;
using pdfuitest::PdfWindow;
namespace fs = std::filesystem;

std::string walk_text(double x, double y, const std::string& text) {
  return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}
std::string walk_rule(double x0, double x1, double y) {
  return "0.5 w " + std::to_string(x0) + " " + std::to_string(y) + " m " + std::to_string(x1) + " " +
         std::to_string(y) + " l S\n";
}

// One letter page: "Signature of" on a rule with "Date" on a rule beside it
// near the top, and an empty signature field lower down.
std::string walk_page() {
  const std::string content = walk_text(72, 600, "Signature of") + walk_rule(135, 300, 599) +
                              walk_text(330, 600, "Date") + walk_rule(355, 455, 599);
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R"
      " /Resources << /Font << /F1 6 0 R >> >> /Annots [7 0 R] >>",
      "<< /Fields [7 0 R] >>",
      pdftest::stream_obj("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /FT /Sig /T (Approval) /Type /Annot /Subtype /Widget /P 3 0 R /Rect [72 300 272 340] /F 4 >>",
  });
}

// A drawn signature: a dark stroke on transparent, 4:1.
std::string walk_drawn_png() {
  sigtest::Picture p(200, 50);
  for (int x = 10; x < 190; ++x)
    for (int y = 20; y < 30; ++y) p.at(x, y) = sigtest::argb(255, 10, 10, 10);
  return p.png();
}

struct WalkWindow : PdfWindow {
  fs::path libraryFolder;
  std::optional<pdfuitest::SignatureLibraryScope> library;
  WalkWindow() : PdfWindow("spots.pdf", walk_page()) {
    libraryFolder = dir.path / "Signatures";
    fs::create_directories(libraryFolder);
    VXMSignatureItem drawn;
    drawn.id = VXMSignatureStore::newItemID();
    drawn.file = drawn.id + ".png";
    drawn.name = "Drawn Signature";
    drawn.sourceRaw = "drawn";
    drawn.addedAt = std::time(nullptr);
    sigtest::spit(libraryFolder / drawn.file, walk_drawn_png());
    library.emplace(libraryFolder, std::vector<VXMSignatureItem>{drawn});
  }
  ~WalkWindow() { VXMSignWalk::shared().stopWalk(); }
  void key(Qt::Key k) {
    QWidget* hud = VXMSignWalk::shared().hud();
    ASSERT_TRUE(hud);
    QTest::keyClick(hud, k);
    settleFor();
  }
  void undo() {
    doc->doc_gui->documentUndo();
    settleFor();
  }
};

TEST(SignWalkWindow, ReturnReturnSignsBothSpotsAsTwoSteps) {
  if (!pdfuitest::havePeer("pdfimages") || !pdfuitest::havePeer("pdftotext")) GTEST_SKIP() << "poppler-utils";
  Alerts alerts;
  WalkWindow w;
  ASSERT_TRUE(w.model());
  std::tm day{};
  day.tm_year = 125, day.tm_mon = 2, day.tm_mday = 4, day.tm_hour = 12;
  vxm::pdfui::signatureClockOverride() = std::mktime(&day);
  const std::string opened = docwin::slurp(w.file);

  w.choose({"Edit", "Sign Every Signing Spot\u2026"});
  VXMSignWalk& walk = VXMSignWalk::shared();
  ASSERT_TRUE(walk.running()) << (alerts.seen.empty() ? "" : alerts.seen[0].message);
  ASSERT_EQ(walk.stops().size(), 2u);
  EXPECT_TRUE(walk.stops()[0].dateBox) << "the printed spot, higher on the page, comes first";
  EXPECT_TRUE(walk.stops()[1].digital);
  EXPECT_EQ(walk.hud()->findChild<QLabel*>("headline")->text().toStdString(), "Signature 1 of 2");
  EXPECT_EQ(walk.hud()->findChild<QLabel*>("asset")->text().toStdString(),
            "Placing: \u201CDrawn Signature\u201D + today's date");
  const VXMSignWalk::Stop first = walk.stops()[0], second = walk.stops()[1];

  w.key(Qt::Key_Return);
  EXPECT_EQ(walk.index(), 1);
  EXPECT_NE(walk.detailText().find("form field: a picture, not a digital signature"), std::string::npos);
  w.key(Qt::Key_Return);
  vxm::pdfui::signatureClockOverride() = 0;
  EXPECT_FALSE(walk.running());
  EXPECT_FALSE(walk.hud());
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "Finished walking 2 signing spots");
  EXPECT_EQ(alerts.seen[0].informative, "2 signed, 0 skipped. Each one is its own undo step.");

  // A Save To copy holds both pictures and the date in the Date box.
  const fs::path copy = w.dir.path / "copy.pdf";
  const std::string saved = w.saved();
  sigtest::spit(copy, saved);
  EXPECT_EQ(pdfuitest::peer({"qpdf", "--check", copy.string()}).find("No syntax or stream encoding errors") !=
                std::string::npos,
            true);
  const std::string images = pdfuitest::peer({"pdfimages", "-list", copy.string()});
  int rows = 0;
  std::istringstream lines(images);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string page, num, type;
    if (cells >> page >> num >> type && type == "image") ++rows;
  }
  EXPECT_EQ(rows, 2) << images;
  const std::string bbox = pdfuitest::peer({"pdftotext", "-bbox", copy.string(), "-"});
  const size_t date = bbox.find(">3/4/25<");
  ASSERT_NE(date, std::string::npos) << bbox;
  // The date's word lies inside the Date box (page space, y down).
  const size_t open = bbox.rfind("<word", date);
  double xMin = 0, yMin = 0;
  ASSERT_EQ(std::sscanf(bbox.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\"", &xMin, &yMin), 2);
  EXPECT_GE(xMin, first.dateBox->left - 1);
  EXPECT_LE(xMin, first.dateBox->right);
  EXPECT_GE(yMin, first.dateBox->top - 12);
  EXPECT_LE(yMin, first.dateBox->bottom);
  // The selected object is the last picture, fitted into the field (200 x 40, less its margin).
  ASSERT_TRUE(w.canvas()->pdfObjects().pdfObjInfo);
  EXPECT_NEAR(second.pageRect.width(), 200, 0.5);
  EXPECT_LE(w.canvas()->pdfObjects().pdfObjInfo->art.width, second.pageRect.width() - 3);
  EXPECT_LE(w.canvas()->pdfObjects().pdfObjInfo->art.height, second.pageRect.height() - 3);
  EXPECT_GT(w.canvas()->pdfObjects().pdfObjInfo->art.width, 100);

  w.undo();
  EXPECT_TRUE(w.model()->canUndo()) << "two steps";
  w.undo();
  EXPECT_FALSE(w.model()->canUndo());
  EXPECT_EQ(w.saved(), opened) << "undoing both gives the bytes as opened";
}

TEST(SignWalkWindow, KeysAndAPageInsertedMidWalk) {
  Alerts alerts;
  WalkWindow w;
  ASSERT_TRUE(w.model());
  VXMSignWalk& walk = VXMSignWalk::shared();
  w.choose({"Edit", "Sign Every Signing Spot\u2026"});
  ASSERT_TRUE(walk.running());
  w.key(Qt::Key_Left);
  EXPECT_EQ(walk.index(), 0) << "← at the first stop does nothing";
  w.key(Qt::Key_Right);
  EXPECT_EQ(walk.index(), 1);
  EXPECT_EQ(walk.skipped(), 1);
  w.key(Qt::Key_Left);
  EXPECT_EQ(walk.index(), 0);
  // Shift+Return is not the walk's.
  QTest::keyClick(walk.hud(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(walk.placed(), 0);

  // A page before the spots moves them: the walk stops and says so.
  ASSERT_TRUE(w.model()->pageAddAfterIndex(-1, 612, 792));
  w.settleFor();
  w.key(Qt::Key_Return);
  EXPECT_FALSE(walk.running());
  EXPECT_EQ(walk.placed(), 0) << "nothing placed on the shifted page";
  ASSERT_FALSE(alerts.seen.empty());
  EXPECT_EQ(alerts.seen.back().message, "The document's pages changed during the walk, so it stopped.");
  EXPECT_EQ(alerts.seen.back().informative, "Everything already placed stays.");
}

// The walk's own placement is not a change of the pages: ← goes back to the
// spot just signed, and the walk goes on.
TEST(SignWalkWindow, BackAfterAPlacementReturnsToTheSignedSpot) {
  Alerts alerts;
  WalkWindow w;
  ASSERT_TRUE(w.model());
  VXMSignWalk& walk = VXMSignWalk::shared();
  w.choose({"Edit", "Sign Every Signing Spot\u2026"});
  ASSERT_TRUE(walk.running());
  w.key(Qt::Key_Return);
  ASSERT_EQ(walk.placed(), 1);
  ASSERT_EQ(walk.index(), 1);
  w.key(Qt::Key_Left);
  EXPECT_TRUE(walk.running()) << (alerts.seen.empty() ? "" : alerts.seen.back().message);
  EXPECT_EQ(walk.index(), 0);
  EXPECT_TRUE(alerts.seen.empty());
  walk.stopWalk();
}

TEST(SignWalkWindow, ADocumentWithoutSpotsGetsTheAlertAndNoPanel) {
  Alerts alerts;
  PdfWindow w("plain.pdf", pdfuitest::textPages(1, "Nothing to sign"));
  ASSERT_TRUE(w.doc);
  VXMSignWalk::shared().start(w.doc->doc_gui);
  EXPECT_FALSE(VXMSignWalk::shared().running());
  EXPECT_FALSE(VXMSignWalk::shared().hud());
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "No signing spots were found in this document");
  EXPECT_TRUE(VXMSignWalk::stopsForDocument(w.doc->doc_gui.get()).empty());
  QAction* item = docwin::menuItem({QStringLiteral("Edit"), QStringLiteral("Sign Every Signing Spot\u2026")});
  ASSERT_TRUE(item);
  VXMResponderChain::validate(item);
  EXPECT_FALSE(item->isEnabled()) << "no stop, no walk";
}

}  // namespace

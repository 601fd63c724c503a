// The Signatures palette as a user meets it: Window ▸ Signatures on a PDF,
// the creation dialogs driven with QTest (drawing with the mouse, the
// installed faces, a photo), imports through the file dialog and by drops,
// a tile's drag, the ink locks, and a click that fills a waiting spot.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "../pdfui_test_util.h"
#include "../signature_library_scope.h"
#include "app/controller/menu_services.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "pdfui/signatures/signature_create.h"
#include "pdfui/signatures/signatures_palette_view.h"
#include "signature_fixtures.h"

namespace {

using pdfuitest::Alerts;
using pdfuitest::Dialogs;
using pdfuitest::PdfWindow;
namespace fs = std::filesystem;

// A PDF window with a signature library in its own temporary folder and a palette manager shared
// for as long as the test runs. Tests open the palette with `show()` and then work on the root
// widget it returns.
struct PaletteWindow : PdfWindow {
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  fs::path folder;
  // Optional so that a test can replace the library with `emplace` once it has written files into
  // the folder.
  std::optional<pdfuitest::SignatureLibraryScope> library;
  explicit PaletteWindow(std::vector<VXMSignatureItem> items = {},
                         const std::string& bytes = pdfuitest::textPages(1, "Sign me"))
      : PdfWindow("palette.pdf", bytes) {
    folder = dir.path / "Signatures";
    fs::create_directories(folder);
    // The folder has to exist by now, and the library has to be in place before a palette is shown
    // over it.
    library.emplace(folder, std::move(items));
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    // Shared so that the menu command opens its panel in this manager, where `show()` then looks
    // for it.
    VXMPaletteManager::setShared(manager);
    if (doc) manager->setActiveDoc(doc->doc_gui);
    settleFor();
  }
  // Hides the palette and lets pending events run while the manager is still shared and the
  // library still in place; the members are destroyed only after this body.
  ~PaletteWindow() {
    VXMSignSpotRequest::shared().clear();
    if (manager) manager->hidePalette("Signatures");
    settleFor();
    VXMPaletteManager::setShared(nullptr);
  }
  // Goes through the real menu, then unwraps panel, chrome and root. Returns null if the panel did
  // not open or holds another kind of widget, so callers assert the result first.
  VXMSignaturesPaletteRoot* show() {
    choose({QStringLiteral("Window"), QStringLiteral("Signatures")});
    settleFor();
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Signatures");
    if (!panel) return nullptr;
    auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body());
    return chrome ? qobject_cast<VXMSignaturesPaletteRoot*>(chrome->body()) : nullptr;
  }
  // Compares the whole text, including the single ellipsis character. Callers use the result
  // unchecked, so a changed menu title has to be changed in the tests too.
  static QAction* menuItem(VXMSignaturesPaletteRoot* root, const QString& text) {
    for (QAction* a : root->addMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  // Settles first so that tiles due after a change of the library exist, and searches the widget
  // tree anew on each call. Fetch the tiles again after a change instead of keeping old pointers.
  std::vector<VXMSignatureTile*> tiles(VXMSignaturesPaletteRoot* root) {
    settleFor(0.1);
    auto list = root->findChildren<VXMSignatureTile*>();
    return {list.begin(), list.end()};
  }
};

// Writes the picture and returns the item that names it, but adds nothing to the store; the caller
// passes the items to a library scope. The file is called after the ID, as in the library itself.
VXMSignatureItem palette_item(const fs::path& folder, const std::string& name, const std::string& ext,
                              const std::string& bytes) {
  VXMSignatureItem it;
  it.id = VXMSignatureStore::newItemID();
  it.file = it.id + "." + ext;
  it.name = name;
  sigtest::spit(folder / it.file, bytes);
  return it;
}

TEST(SignaturesPaletteWindow, DrawingWithTheMouseAddsATransparentTile) {
  Alerts alerts;
  PaletteWindow w;
  VXMSignaturesPaletteRoot* root = w.show();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->findChild<QLabel*>("emptyState"));
  EXPECT_EQ(root->findChild<QLabel*>("footer")->text().toStdString(),
            "Signatures are images placed on the page \u2014 graphic, not cryptographic.");
  EXPECT_FALSE(PaletteWindow::menuItem(root, "Initials from a Signature\u2026")->isEnabled());

  // Installed before the menu item is triggered, because it has to answer the dialog while that
  // runs. It returns false for a dialog of another type and otherwise whether the dialog was
  // accepted.
  Dialogs dialogs([](QDialog& d) {
    auto* draw = dynamic_cast<VXMSignatureDrawDialog*>(&d);
    if (!draw) return false;
    EXPECT_FALSE(draw->addButton()->isEnabled()) << "nothing drawn yet";
    VXMSignatureCanvasView* canvas = draw->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(40, 60));
    // A zigzag of 26 moves: x = 50 gives y = 70, x = 70 gives 90, and x = 80 falls back to 60. It
    // leaves a long stroke with clear space around it.
    for (int x = 50; x <= 300; x += 10) QTest::mouseMove(canvas, QPoint(x, 60 + (x % 40)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(300, 90));
    EXPECT_TRUE(draw->addButton()->isEnabled());
    draw->addButton()->click();
    return d.result() == QDialog::Accepted;
  });
  PaletteWindow::menuItem(root, "Draw Signature\u2026")->trigger();
  w.settleFor();
  ASSERT_EQ(VXMSignatureStore::shared().items().size(), 1u);
  const VXMSignatureItem item = VXMSignatureStore::shared().items()[0];
  EXPECT_EQ(item.name, "Drawn Signature");
  EXPECT_EQ(item.sourceRaw, "drawn");
  EXPECT_EQ(item.defaultWidth, 160);
  // Read back from the file, so this checks what was stored and not what the canvas showed.
  const std::optional<VXMSignatureRGBA> px = sigtest::rgba(sigtest::slurp(w.folder / item.file));
  ASSERT_TRUE(px);
  // Four bytes a pixel with alpha last, so byte 3 is the alpha of the top left pixel.
  EXPECT_EQ(px->bytes[3], 0) << "the corner is transparent";
  int ink = 0;
  // Counts the nearly opaque pixels by stepping through the alpha bytes alone. The bound of 100 is
  // low on purpose of tolerance: the exact number depends on how the stroke is smoothed.
  for (size_t i = 3; i < px->bytes.size(); i += 4) ink += px->bytes[i] > 200;
  EXPECT_GT(ink, 100);
  const std::vector<VXMSignatureTile*> tiles = w.tiles(root);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_TRUE(root->findChild<QWidget*>("itemSettings")) << "the new item is selected";
  EXPECT_TRUE(alerts.seen.empty());
}

TEST(SignaturesPaletteWindow, TheTypeDialogListsTheInstalledFaces) {
  if (VXMSignatureTypeFaces::installed().empty()) GTEST_SKIP() << "no packaged handwriting face installed";
  Alerts alerts;
  PaletteWindow w;
  VXMSignaturesPaletteRoot* root = w.show();
  ASSERT_TRUE(root);
  // Kept outside the handler, since the dialog is not there to be asked once the menu item has
  // returned.
  std::vector<VXMSignatureTypeFaces::Face> listed;
  Dialogs dialogs([&](QDialog& d) {
    auto* type = dynamic_cast<VXMSignatureTypeDialog*>(&d);
    if (!type) return false;
    listed = type->listedFaces();
    EXPECT_FALSE(type->addButton()->isEnabled()) << "initials start empty";
    QTest::keyClicks(type->nameField(), "   ");
    EXPECT_FALSE(type->addButton()->isEnabled()) << "blanks keep Add disabled";
    // Typed after the three blanks, so the field now holds "   A L ". The item's name below is "A
    // L": the ends are trimmed, the blank inside stays.
    QTest::keyClicks(type->nameField(), "A L ");
    EXPECT_TRUE(type->addButton()->isEnabled());
    type->addButton()->click();
    return d.result() == QDialog::Accepted;
  });
  PaletteWindow::menuItem(root, "Type Initials\u2026")->trigger();
  w.settleFor();
  EXPECT_EQ(listed, VXMSignatureTypeFaces::installed());
  // Counts the faces a second way, from the candidates that report themselves installed, so the
  // list is not compared with `installed()` alone.
  std::vector<std::string> packaged;
  for (const auto& f : VXMSignatureTypeFaces::candidates())
    if (VXMSignatureTypeFaces::isInstalled(f.postScript)) packaged.push_back(f.postScript);
  ASSERT_EQ(listed.size(), packaged.size());
  ASSERT_EQ(VXMSignatureStore::shared().items().size(), 1u);
  const VXMSignatureItem item = VXMSignatureStore::shared().items()[0];
  EXPECT_EQ(item.name, "A L");
  EXPECT_EQ(item.kindRaw, "initials");
  EXPECT_EQ(item.defaultWidth, 44);
  // The handler picked no face, so the first one listed is used.
  EXPECT_EQ(item.typedFace, listed.front().postScript);
}

// A photo of blue strokes on cream paper with a few specks of dust.
QImage palette_photo() {
  QImage photo(300, 200, QImage::Format_ARGB32_Premultiplied);
  photo.fill(QColor(245, 236, 210));
  QPainter p(&photo);
  p.setPen(QPen(QColor(20, 40, 150), 5, Qt::SolidLine, Qt::RoundCap));
  // The two strokes cross near x = 93, y = 109, so the ink is one connected shape and cannot be
  // counted as a stray blob.
  p.drawLine(30, 120, 270, 80);
  p.drawLine(60, 60, 120, 150);
  // Without a pen the rectangles cover just 1 and 2 pixels; the pen of width 5 would turn the dust
  // into blots.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 40, 150));
  p.drawRect(10, 10, 1, 1);
  p.drawRect(280, 180, 2, 1);
  return photo;
}

TEST(SignaturesPaletteWindow, APhotoKeepsItsBlueInkOrStaysAsItIs) {
  Alerts alerts;
  PaletteWindow w;
  VXMSignaturesPaletteRoot* root = w.show();
  ASSERT_TRUE(root);
  const fs::path photo = w.dir.path / "Pen on cream.png";
  ASSERT_TRUE(palette_photo().save(QString::fromStdString(photo.string())));
  // The runner is one function for the whole process, so it is saved here and put back after the
  // last import.
  auto savedPanels = signatureOpenPanelRunner();
  signatureOpenPanelRunner() = [&](QFileDialog&) { return std::vector<std::string>{photo.string()}; };
  std::string ledger;
  // The handler holds this by reference: setting it to true later makes the same handler press the
  // other button.
  bool keep = false;
  Dialogs dialogs([&](QDialog& d) {
    auto* dialog = dynamic_cast<VXMSignaturePhotoDialog*>(&d);
    if (!dialog) return false;
    // Read before the click, which ends the dialog.
    ledger = dialog->ledger()->text().toStdString();
    (keep ? dialog->keepButton() : dialog->addButton())->click();
    return d.result() == QDialog::Accepted;
  });
  PaletteWindow::menuItem(root, "From Photo\u2026")->trigger();
  w.settleFor();
  EXPECT_EQ(ledger.rfind("Ink kept: ", 0), 0u) << ledger;
  // Two blobs are the two specks of dust; the strokes are not among them.
  EXPECT_NE(ledger.find("Despeckled: 2 stray blobs"), std::string::npos) << ledger;
  ASSERT_EQ(VXMSignatureStore::shared().items().size(), 1u);
  const VXMSignatureItem inked = VXMSignatureStore::shared().items()[0];
  EXPECT_EQ(inked.name, "Pen on cream");
  EXPECT_EQ(inked.sourceRaw, "photo");
  const std::optional<VXMSignatureRGBA> ink = sigtest::rgba(sigtest::slurp(w.folder / inked.file));
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->bytes[3], 0) << "the paper became transparent";
  // All that is left is the one blue, so the picture counts as a single colour.
  EXPECT_EQ(signatureIsMonochrome(sigtest::slurp(w.folder / inked.file)), VXMMonochrome::yes);

  keep = true;
  PaletteWindow::menuItem(root, "From Photo\u2026")->trigger();
  w.settleFor();
  signatureOpenPanelRunner() = savedPanels;
  ASSERT_EQ(VXMSignatureStore::shared().items().size(), 2u);
  const std::optional<VXMSignatureRGBA> kept =
      sigtest::rgba(sigtest::slurp(w.folder / VXMSignatureStore::shared().items()[1].file));
  ASSERT_TRUE(kept);
  // The full width of the photo: nothing was cropped when it was kept.
  EXPECT_EQ(kept->width, 300);
  EXPECT_EQ(kept->bytes[3], 255) << "kept as it is: the paper stays";
  EXPECT_TRUE(alerts.seen.empty());
}

TEST(SignaturesPaletteWindow, ImportsThroughThePanelAndByDrops) {
  Alerts alerts;
  PaletteWindow w;
  VXMSignaturesPaletteRoot* root = w.show();
  ASSERT_TRUE(root);
  const std::string png = sigtest::Picture(8, 4, sigtest::argb(255, 0, 0, 0)).png();
  const fs::path a = w.dir.path / "a.png", b = w.dir.path / "b.png", svg = w.dir.path / "c.svg";
  sigtest::spit(a, png);
  sigtest::spit(b, png);
  sigtest::spit(svg, "<svg/>");
  auto savedPanels = signatureOpenPanelRunner();
  std::string message;
  // Stands in for the user's choice and never shows the panel. The SVG is handed back directly, so
  // its refusal comes from the import itself and not from a file filter.
  signatureOpenPanelRunner() = [&](QFileDialog& panel) {
    message = panel.windowTitle().toStdString();
    return std::vector<std::string>{a.string(), svg.string()};
  };
  PaletteWindow::menuItem(root, "Import Signature\u2026")->trigger();
  w.settleFor();
  signatureOpenPanelRunner() = savedPanels;
  EXPECT_NE(message.find("a vector PDF works best"), std::string::npos);
  // The refused SVG does not hold back the PNG chosen with it.
  ASSERT_EQ(VXMSignatureStore::shared().items().size(), 1u);
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "Signature not imported");
  EXPECT_EQ(alerts.seen[0].informative.rfind("\u201Cc.svg\u201D is not a signature", 0), 0u);

  // Two PNGs dropped on the palette: both imported.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a.string())),
                QUrl::fromLocalFile(QString::fromStdString(b.string()))});
  // Events are sent straight to the root, with no real drag. `sendEvent` returns only after
  // delivery, so the mime data on the stack lives long enough for both events.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(root, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(root, &drop);
  w.settleFor();
  // One from the panel and two from the drop. The first file was already imported through the
  // panel, and dropping it again still adds an item of its own.
  EXPECT_EQ(VXMSignatureStore::shared().items().size(), 3u);
  EXPECT_EQ(w.tiles(root).size(), 3u);
}

TEST(SignaturesPaletteWindow, ATileDragsItsFileAndAPdfLocksTheInk) {
  Alerts alerts;
  PaletteWindow w0;  // only for the folder
  const fs::path folder = w0.folder;
  const VXMSignatureItem pdf = palette_item(folder, "Vector", "pdf", pdfuitest::textPages(1, "ink"));
  const VXMSignatureItem raster =
      palette_item(folder, "Raster", "png", sigtest::Picture(8, 4, sigtest::argb(255, 0, 0, 0)).png());
  // Destroys the empty library scope before building the new one. It comes before `show()`, so the
  // palette opens with both items.
  w0.library.emplace(folder, std::vector<VXMSignatureItem>{pdf, raster});
  VXMSignaturesPaletteRoot* root = w0.show();
  ASSERT_TRUE(root);
  std::vector<VXMSignatureTile*> tiles = w0.tiles(root);
  ASSERT_EQ(tiles.size(), 2u);
  // No drag takes over the data here, so the test owns it and has to delete it.
  std::unique_ptr<QMimeData> mime(tiles[0]->makeDragData());
  ASSERT_EQ(mime->urls().size(), 1);
  const fs::path dragged = mime->urls()[0].toLocalFile().toStdString();
  EXPECT_EQ(dragged.parent_path(), folder) << "a file inside the library folder";
  EXPECT_EQ(dragged.filename().string(), pdf.file);
  // Making the drag data also selects the tile; this gives the settings for that item time to
  // appear.
  w0.settleFor();
  // The drag selected the PDF: every swatch but Original is locked, with the reason.
  ASSERT_TRUE(root->findChild<QWidget*>("itemSettings"));
  for (VXMSignatureInk ink : kVXMSignatureInks) {
    // Swatches are found by object name, "ink:" followed by the raw value stored in the item, as
    // in "ink:blue" below.
    auto* swatch = root->findChild<QToolButton*>(QString::fromStdString("ink:" + signatureInkRaw(ink)));
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->isEnabled(), ink == VXMSignatureInk::original) << signatureInkRaw(ink);
    // The reason is on each swatch, also on Original, which stays enabled.
    EXPECT_NE(swatch->toolTip().toStdString().find("vector PDF"), std::string::npos);
  }
  EXPECT_TRUE(root->findChild<QLabel*>("inkLockReason"));

  // The raster one takes Blue from its swatch.
  root->model().select(raster.id);
  w0.settleFor(0.1);
  // Looked up after the selection changed and the palette settled, so this is the swatch of the
  // raster item's settings.
  auto* blue = root->findChild<QToolButton*>("ink:blue");
  ASSERT_TRUE(blue);
  EXPECT_TRUE(blue->isEnabled());
  blue->click();
  // Read at once, without settling: the click itself has to reach the store.
  EXPECT_EQ(VXMSignatureStore::shared().itemWithID(raster.id)->inkRaw, "blue");

  // The raster tile's drag dropped on the page lands there as one step.
  w0.settleFor(0.1);
  VXMSignatureTile* rasterTile = nullptr;
  // Searched by ID among freshly fetched tiles, because the ink has changed since the first list
  // was taken.
  for (VXMSignatureTile* t : w0.tiles(root))
    if (t->item().id == raster.id) rasterTile = t;
  ASSERT_TRUE(rasterTile);
  std::unique_ptr<QMimeData> drop(rasterTile->makeDragData());
  ASSERT_EQ(drop->urls().size(), 1);
  // Choosing an ink changed the library but not the document. Without this check the undo below
  // could come from something earlier.
  EXPECT_FALSE(w0.model()->canUndo());
  const QPoint middle = w0.canvas()->rect().center();
  // Calls the placing step directly with the dragged path, at the middle of the canvas in its own
  // coordinates.
  w0.doc->doc_gui->placeDroppedFiles({drop->urls()[0].toLocalFile().toStdString()}, gfx::Point{double(middle.x()),
                                                                                              double(middle.y())});
  w0.settleFor();
  // On failure, prints the reason from the first alert, if there was one.
  EXPECT_TRUE(w0.model()->canUndo()) << (alerts.seen.empty() ? "" : alerts.seen[0].informative);
  EXPECT_TRUE(alerts.seen.empty());
}

TEST(SignaturesPaletteWindow, AClickOnATileFillsTheWaitingSpot) {
  Alerts alerts;
  PaletteWindow w0;
  // The picture is 4 to 1, the same shape as the spot of 200 by 50 armed below.
  const VXMSignatureItem sig =
      palette_item(w0.folder, "Mine", "png", sigtest::Picture(40, 10, sigtest::argb(255, 0, 0, 0)).png());
  w0.library.emplace(w0.folder, std::vector<VXMSignatureItem>{sig});
  VXMSignaturesPaletteRoot* root = w0.show();
  ASSERT_TRUE(root);
  // Page 0 here is page 1 in the banner.
  w0.doc->doc_gui->armSignSpot(QVariantMap{{"page", 0}, {"pageRect", QRectF(72, 300, 200, 50)}});
  w0.settleFor();
  auto* banner = root->findChild<QLabel*>("bannerMessage");
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->text().toStdString(), "Which signature? Click one to place it on the signing spot on page 1.");
  std::vector<VXMSignatureTile*> tiles = w0.tiles(root);
  ASSERT_EQ(tiles.size(), 1u);
  // Press and release at the same point inside the tile, so it is a click and not the start of a
  // drag.
  QTest::mouseClick(tiles[0], Qt::LeftButton, {}, QPoint(10, 10));
  w0.settleFor();
  EXPECT_TRUE(w0.model()->canUndo()) << (alerts.seen.empty() ? "" : alerts.seen[0].informative);
  // Filling the spot ends the request, so another click would not place the signature there again.
  EXPECT_FALSE(VXMSignSpotRequest::shared().waiting());
  EXPECT_FALSE(root->findChild<QLabel*>("bannerMessage")) << "the banner went with the request";
  // The width it was fitted to is remembered in the stored item, not only on the page.
  EXPECT_EQ(VXMSignatureStore::shared().itemWithID(sig.id)->lastFittedWidth.has_value(), true);
}

}  // namespace

// The Swatches palette in a real document window (QTest, offscreen) on a
// drawing that stores two CMYK swatches: Window ▸ Swatches shows them after
// the untombed defaults; a click paints the selected shape's fill as one
// undo step and its usage goes from 0 to 1; a swatch dropped on another
// shape paints it; the tint menu at 60 and a drag reorder land in the file;
// a deleted swatch leaves the saved library, its keys go to the tombs and it
// stays gone after reopening; Swatch Options with Cancel gives the bytes
// back; New Swatch makes a CMYK and a CSS spot swatch; undoing every step
// gives the bytes as opened; xmllint reads every saved file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_placement.h"
#include "app/palettes/palette_window_manager.h"
#include "app/shell/app_delegate.h"
#include "app/shell/new_document_controller.h"
#include "app/values/colour/colour_values.h"
#include "app/window/panel_view_models.h"
#include "app/window/view_controller.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/palettes.h"
#include "palettes/swatches/new_swatch_dialog.h"
#include "palettes/swatches/swatch_dialogs.h"
#include "palettes/swatches/swatches_palette.h"
#include "platform/core/perf_trace.h"
#include "platform/core/run_program.h"
#include "platform/tolvendi/text.h"
#include "scene/paint/swatch_library.h"
#include "tests/app/document/document_window_util.h"

namespace swatcheswindowtest {

using docwin::OpenWindow;
using docwin::settle;
using vxm::palettes::VXMSwatchesPaletteView;

std::string windowTestHex(double c, double m, double y, double k) {
  const VXMColorValue rgb = rgbFromCMYK(c / 100, m / 100, y / 100, k / 100);
  return hexStringFromRGB(rgb.r, rgb.g, rgb.b);
}

// Two stored CMYK swatches (no default among them).
std::string windowTestDrawing() {
  const nlohmann::json library = nlohmann::json::array(
      {{{"id", "BR"}, {"name", "Brand Red"}, {"hex", windowTestHex(0, 90, 80, 5)}, {"c", 0}, {"m", 90}, {"y", 80}, {"k", 5}},
       {{"id", "BT"}, {"name", "Brand Teal"}, {"hex", windowTestHex(80, 0, 40, 0)}, {"c", 80}, {"m", 0}, {"y", 40}, {"k", 0}}});
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" width=\"400\" "
         "height=\"300\" viewBox=\"0 0 400 300\" se:swatches=\"" +
         tolvendi::to_base64(library.dump()) +
         "\">\n"
         "  <rect id=\"a\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#d02020\"/>\n"
         "  <circle id=\"b\" cx=\"280\" cy=\"180\" r=\"60\" fill=\"#2040c0\"/>\n"
         "</svg>\n";
}

// The stored attribute of the root, decoded.
std::string windowTestStore(const std::string& saved, const std::string& name) {
  const size_t at = saved.find(name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2, to = saved.find('"', from);
  return svgscene::base64_decode_lenient(saved.substr(from, to - from));
}

bool windowTestLints(const std::filesystem::path& file) {
  platform::RunOptions lint;
  lint.argv = {"xmllint", "--noout", file.string()};
  return platform::run_program(lint).ok();
}

// Runs `act` once the swatch dialog it opens is up (the dialog runs modally).
void windowTestWhenModal(std::function<void(QDialog*)> act) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, tries, poll] {
    if (QDialog* d = vxm::palettes::currentSwatchModal().data(); d && d->isVisible()) return act(d);
    if (++*tries < 200) QTimer::singleShot(10, *poll);
  };
  QTimer::singleShot(10, *poll);
}

struct SwatchesWindow {
  std::string bytes = windowTestDrawing();
  OpenWindow w{"swatches.svg", bytes};
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  SwatchesWindow() {
    vxm::palettes::registerPaletteBodies();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    platform::UserDefaults::standard().set_string("VXMSwatchesViewMode", "name");
    if (!w.doc) return;
    manager->setActiveDoc(w.doc->doc_gui);
    w.choose({"Window", "Swatches"});
    settle();
  }
  ~SwatchesWindow() {
    manager->hidePalette("Swatches");
    VXMPaletteManager::setShared(nullptr);
    settle();
  }
  std::shared_ptr<VXMDocManager> ctl() const { return w.doc->doc_gui; }
  VXMSkiaModel& model() const { return *ctl()->current_skia_engine()->skia_model(); }
  VXMSwatchesPaletteView* palette() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Swatches");
    return panel ? panel->findChild<VXMSwatchesPaletteView*>() : nullptr;
  }
  void select(const char* elementId) {
    w.canvas()->applySelectionNids({model().masterNidsForElementIds({elementId}).at(0)});
    settle();
  }
  std::string nid(const char* elementId) const { return model().masterNidsForElementIds({elementId}).at(0); }
  // A click on the swatch's row at its place in the palette.
  void click(const std::string& id, Qt::KeyboardModifiers mods = {}) {
    vxm::palettes::VXMSwatchCollection* c = palette()->collection();
    const QRect r = c->itemRect(c->indexOf(id));
    ASSERT_TRUE(r.isValid()) << id;
    QTest::mouseClick(c, Qt::LeftButton, mods, r.center());
    QTest::qWait(QApplication::doubleClickInterval() + 60);
    settle();
  }
  std::string save() {
    w.trigger("saveDocument:");
    EXPECT_TRUE(windowTestLints(w.file));
    return docwin::slurp(w.file);
  }
  std::vector<std::string> storedIds(const std::string& saved) const {
    std::vector<std::string> out;
    for (const nlohmann::json& s : nlohmann::json::parse(windowTestStore(saved, "se:swatches"), nullptr, false))
      out.push_back(s.value("id", ""));
    return out;
  }
  std::string fillOf(const std::string& saved, const char* elementId) const {
    const size_t at = saved.find(std::string("id=\"") + elementId + "\"");
    const size_t fill = saved.find("fill=\"", at);
    return saved.substr(fill + 6, 7);
  }
};

// The palettes a document's boot brings back are made and shown right after
// its first frame, not before it: then at their saved places and bound to
// the document.
TEST(SwatchesWindow, ThePalettesTheBootBringsBackComeRightAfterTheFirstFrame) {
  docwin::menu();
  docwin::TempDir dir;
  const std::filesystem::path file = dir.path / "palettes.svg";
  docwin::spit(file, windowTestDrawing());
  vxm::palettes::registerPaletteBodies();
  platform::UserDefaults paletteDefaults{""};
  paletteDefaults.set_boolean(vxm::palettes::paletteVisibleKey("Swatches"), true);
  const QRect saved(40, 70, 240, 420);
  paletteDefaults.set_string(vxm::palettes::paletteFrameKey("Swatches"), vxm::palettes::storedFrameText(saved));
  // A place the user dragged it to (one placed by default gives way to the window's bars).
  paletteDefaults.set_boolean(vxm::palettes::paletteMovedKey("Swatches"), true);
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(paletteDefaults);
  manager->setScreensForTesting({QRectF(0, 0, 1920, 1080)});
  VXMPaletteManager::setShared(manager);
  struct RestorePalettes {
    ~RestorePalettes() { VXMPaletteManager::setShared(nullptr); }
  } restorePalettes;
  vxm_perf_clear();
  vxm_perf_set_enabled(true);
  std::shared_ptr<Document> doc;
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      file.string(), true, [&](std::shared_ptr<Document> d, bool, std::exception_ptr) { doc = std::move(d); });
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->viewController()->skia_view()->showsDocumentFrame());
  EXPECT_FALSE(manager->isPaletteVisible("Swatches")) << "shown before the first frame";
  auto framed = [] {
    std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
    events.resize(vxm_perf_copy_since(events.data(), events.size(), 0));
    return std::any_of(events.begin(), events.end(),
                       [](const VXMPerfEvent& e) { return std::string(e.name) == "document first frame"; });
  };
  ASSERT_TRUE(QTest::qWaitForWindowExposed(doc->windowController(), 30000));
  (void)QTest::qWaitFor(framed, 30000);
  vxm_perf_set_enabled(false);
  ASSERT_TRUE(framed());
  settle();
  EXPECT_TRUE(manager->isPaletteVisible("Swatches")) << "the first frame brings the palettes back";
  vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Swatches");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->pos(), saved.topLeft()) << "at its saved place";
  auto* view = panel->findChild<VXMSwatchesPaletteView*>();
  ASSERT_TRUE(view) << "the palette's content is the document's";
  EXPECT_TRUE(view->isEnabled());
  EXPECT_TRUE(view->isVisible());
  manager->hidePalette("Swatches");
  doc->close();
  settle();
}

TEST(SwatchesWindow, ShowsTheLibraryAppliesAndCountsUsage) {
  SwatchesWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMSwatchesPaletteView* p = t.palette();
  ASSERT_TRUE(p) << "Window > Swatches shows the palette";
  EXPECT_TRUE(p->isVisible());
  const std::vector<VXMSwatch>& list = p->vm().swatches();
  ASSERT_EQ(list.size(), 43u) << "the 41 defaults, then the two stored swatches";
  EXPECT_EQ(list[0].name, "[None]");
  EXPECT_EQ(list[41].id, "BR");
  EXPECT_EQ(list[42].id, "BT");
  for (VXMSwatchesPaletteView::VXMSwatchTarget target :
       {VXMSwatchesPaletteView::VXMSwatchTarget::fill, VXMSwatchesPaletteView::VXMSwatchTarget::stroke})
    EXPECT_TRUE(p->targetSegment(target)->isVisible());
  EXPECT_FALSE(p->newButton()->icon().isNull());
  EXPECT_FALSE(p->optionsButton()->icon().isNull());

  const std::string opened = t.save();
  EXPECT_EQ(opened, t.bytes) << "opening and saving changes nothing";
  t.select("a");
  const int64_t cursor = t.model().undoCursor();
  EXPECT_EQ(p->vm().usage().count("BR") ? p->vm().usage().at("BR") : 0, 0);
  t.click("BR");
  EXPECT_EQ(t.model().undoCursor(), cursor + 1) << "one undo step";
  EXPECT_EQ(p->vm().usage().at("BR"), 1) << "the usage went from 0 to 1";
  EXPECT_EQ(p->selectedID(), "BR");
  std::string saved = t.save();
  EXPECT_EQ(t.fillOf(saved, "a"), list[41].hex);

  // A swatch dropped on the circle paints it.
  ASSERT_TRUE(t.w.canvas()->onSwatchDragProbe && t.w.canvas()->onSwatchDragProbe("BT"));
  EXPECT_FALSE(t.w.canvas()->onSwatchDragProbe("nope"));
  t.w.canvas()->onDropSwatch("BT", t.nid("b"));
  settle();
  saved = t.save();
  EXPECT_EQ(t.fillOf(saved, "b"), p->vm().swatches()[42].hex);
  EXPECT_EQ(p->vm().usage().at("BT"), 1);

  // A default the file does not hold yet: stored first, then applied.
  const VXMSwatch cyan = p->vm().swatches()[8];
  ASSERT_EQ(cyan.name, "Cyan");
  t.click(cyan.id);
  saved = t.save();
  EXPECT_EQ(t.fillOf(saved, "b"), cyan.hex);
  EXPECT_NE(saved.find("se:fill-swatch=\"" + cyan.id + "\""), std::string::npos) << "the circle names the swatch";
  const std::vector<std::string> stored = t.storedIds(saved);
  EXPECT_NE(std::find(stored.begin(), stored.end(), cyan.id), stored.end()) << "the library holds it";

  // Undoing every step gives the bytes as opened.
  while (t.model().undoCursor() > cursor) t.w.trigger("undo:");
  EXPECT_EQ(t.save(), opened);
}

TEST(SwatchesWindow, TintReorderAndDeleteLandInTheFile) {
  SwatchesWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMSwatchesPaletteView* p = t.palette();
  ASSERT_TRUE(p);
  t.select("a");
  t.click("BR");
  // The tint menu at 60: the fill is the swatch at 60 %.
  const int index = p->tintMenu()->findData(60.0);
  ASSERT_GE(index, 0);
  p->tintMenu()->setCurrentIndex(index);
  Q_EMIT p->tintMenu()->activated(index);
  settle();
  VXMSwatch red;
  for (const VXMSwatch& s : p->vm().swatches())
    if (s.id == "BR") red = s;
  std::string saved = t.save();
  EXPECT_EQ(t.fillOf(saved, "a"), red.tintedHex(60));

  // A drag of Brand Teal onto Brand Red reorders the library.
  vxm::palettes::VXMSwatchCollection* c = p->collection();
  QMimeData mime;
  mime.setText("BT");
  const QPoint onto = c->itemRect(c->indexOf("BR")).center();
  QDragEnterEvent enter(onto, Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(c, &enter);
  QDragMoveEvent move(onto, Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(c, &move);
  EXPECT_EQ(p->dropTargetID(), "BR");
  QDropEvent drop(QPointF(onto), Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(c, &drop);
  settle();
  EXPECT_FALSE(p->dropTargetID());
  saved = t.save();
  std::vector<std::string> ids = t.storedIds(saved);
  const auto bt = std::find(ids.begin(), ids.end(), "BT");
  ASSERT_NE(bt, ids.end());
  ASSERT_NE(bt + 1, ids.end());
  EXPECT_EQ(*(bt + 1), "BR") << "Brand Teal now stands before Brand Red";

  // Delete Brand Teal from the bottom bar (the tint back at 100 first).
  const int full = p->tintMenu()->findData(100.0);
  p->tintMenu()->setCurrentIndex(full);
  Q_EMIT p->tintMenu()->activated(full);
  settle();
  t.click("BT");
  ASSERT_EQ(p->selectedID(), "BT");
  QTest::mouseClick(p->deleteButton(), Qt::LeftButton);
  settle();
  for (const VXMSwatch& s : p->vm().swatches()) EXPECT_NE(s.id, "BT") << "the reload after the edit keeps it deleted";
  saved = t.save();
  ids = t.storedIds(saved);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "BT"), 0) << "gone from the saved library";
  const std::string tombs = windowTestStore(saved, "se:swatch-tombs");
  EXPECT_NE(tombs.find("n:c|b|brand teal"), std::string::npos) << tombs;
  EXPECT_NE(tombs.find(windowTestHex(80, 0, 40, 0)), std::string::npos) << tombs;
  // Reopened, it stays gone.
  const std::filesystem::path copy = t.w.dir.path / "reopened.svg";
  docwin::spit(copy, saved);
  OpenWindow again("reopened.svg", saved);
  ASSERT_TRUE(again.doc);
  settle();
  for (const VXMSwatch& s : again.doc->doc_gui->panelState().svg_swatches_vm.swatches())
    EXPECT_NE(s.name, "Brand Teal");
  EXPECT_EQ(again.doc->doc_gui->panelState().svg_swatches_vm.swatches().size(), t.palette()->vm().swatches().size());
}

TEST(SwatchesWindow, SwatchOptionsCancelGivesTheBytesBackAndNewSwatchAddsRecords) {
  SwatchesWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMSwatchesPaletteView* p = t.palette();
  ASSERT_TRUE(p);
  t.select("a");
  t.click("BR");
  const std::string before = t.save();
  const int64_t cursor = t.model().undoCursor();
  // Swatch Options: a preview in the document, then Cancel.
  bool previewed = false;
  windowTestWhenModal([&](QDialog* d) {
    auto* options = d->findChild<vxm::palettes::VXMSwatchOptionsView*>();
    ASSERT_TRUE(options);
    EXPECT_EQ(d->windowTitle(), "Swatch Options");
    EXPECT_TRUE(options->cmykBox()->isChecked());
    options->picker()->model().commitHex("#00FF00");
    settle();
    previewed = t.w.canvas() && docwin::drawingText(t.w).find("#00FF00") != std::string::npos;
    QTest::mouseClick(options->picker()->cancelButton(), Qt::LeftButton);
  });
  QTest::mouseClick(p->optionsButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(vxm::palettes::currentSwatchModal());
  EXPECT_TRUE(previewed) << "the edited colour previews on the document";
  EXPECT_EQ(t.model().undoCursor(), cursor);
  EXPECT_EQ(t.save(), before) << "Cancel gives back the original bytes";

  // New Swatch: CMYK 0/100/100/0 from the picker's fields.
  windowTestWhenModal([&](QDialog* d) {
    auto* dialog = d->findChild<vxm::palettes::VXMNewSwatchDialog*>();
    ASSERT_TRUE(dialog);
    const char* values[] = {"0", "100", "100", "0"};
    for (int i = 0; i < 4; ++i) {
      QLineEdit* field = dialog->picker()->numberField(9 + i);
      field->setFocus();
      QCoreApplication::processEvents();
      field->selectAll();
      QTest::keyClicks(field, values[i]);
    }
    QTest::mouseClick(dialog->picker()->okButton(), Qt::LeftButton);
  });
  QTest::mouseClick(p->newButton(), Qt::LeftButton);
  settle();
  // New Swatch: a spot colour of the CSS library.
  windowTestWhenModal([&](QDialog* d) {
    auto* dialog = d->findChild<vxm::palettes::VXMNewSwatchDialog*>();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->modelSegment(vxm::palettes::VXMNewSwatchModel::spot), Qt::LeftButton);
    dialog->setSourceID("css");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    dialog->spotFindField()->setText("rebecca");
    ASSERT_EQ(dialog->filteredSpotColors().size(), 1u);
    dialog->chooseSpot(dialog->filteredSpotColors()[0]);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  });
  QTest::mouseClick(p->newButton(), Qt::LeftButton);
  settle();
  const std::string saved = t.save();
  const nlohmann::json library = nlohmann::json::parse(windowTestStore(saved, "se:swatches"));
  bool cmyk = false, spot = false;
  for (const nlohmann::json& s : library) {
    if (s.value("c", -1.0) == 0 && s.value("m", -1.0) == 100 && s.value("y", -1.0) == 100 && s.value("k", -1.0) == 0 &&
        s.value("name", "") == "C=0 M=100 Y=100 K=0")
      cmyk = true;
    if (s.value("name", "") == "rebeccapurple" && s.value("hex", "") == "#663399" &&
        s.value("spotLibrary", "") == "CSS / X11 Named Colors")
      spot = true;
  }
  EXPECT_TRUE(cmyk) << library.dump();
  EXPECT_TRUE(spot) << library.dump();
}

TEST(SwatchesWindow, APressOnTheSwatchAreaDoesNotMoveThePalette) {
  SwatchesWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMSwatchesPaletteView* p = t.palette();
  ASSERT_TRUE(p);
  p->setViewMode(vxm::palettes::VXMSwatchesViewMode::small);
  settle();
  QWidget* window = p->window();
  const QPoint before = window->pos();
  vxm::palettes::VXMSwatchCollection* c = p->collection();
  const QPoint empty(c->width() - 3, c->height() - 3);
  QTest::mousePress(c, Qt::LeftButton, {}, empty);
  QMouseEvent move(QEvent::MouseMove, QPointF(empty - QPoint(60, 60)), c->mapToGlobal(QPointF(empty - QPoint(60, 60))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c, &move);
  QTest::mouseRelease(c, Qt::LeftButton, {}, empty - QPoint(60, 60));
  settle();
  EXPECT_EQ(window->pos(), before);
  EXPECT_EQ(platform::UserDefaults::standard().string("VXMSwatchesViewMode"), "small");
  platform::UserDefaults::standard().set_string("VXMSwatchesViewMode", "name");
}

// The find field's glass (a desktop theme picture when the theme has one) is
// filled once the launch's first frame is out, in a row laid out around a
// blank of its size until then: the palette's window shows the glass, and the
// row keeps the place the blank gave it.
TEST(SwatchesWindow, TheFindGlassShowsTheGlassInThePlaceItsBlankHeld) {
  SwatchesWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMSwatchesPaletteView* p = t.palette();
  ASSERT_TRUE(p);
  QLabel* glass = p->findGlass();
  ASSERT_TRUE(glass);
  VXMAppDelegate::noteLaunchFrameShown();
  settle();
  const QPixmap expected = vxm::icons::icon("magnifyingglass").pixmap(10, 10);
  ASSERT_FALSE(expected.isNull());
  EXPECT_EQ(glass->pixmap().toImage(), expected.toImage()) << "the glass is filled";
  EXPECT_EQ(glass->pixmap().deviceIndependentSize(), QSizeF(10, 10)) << "the blank held the glass's size";
  QImage shown(p->window()->size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  p->window()->render(&shown);
  const QRect at(glass->mapTo(p->window(), QPoint()), glass->size());
  bool drawn = false;
  for (int y = at.top(); y <= at.bottom() && !drawn; ++y)
    for (int x = at.left(); x <= at.right() && !drawn; ++x)
      drawn = shown.pixelColor(x, y) != shown.pixelColor(at.topLeft() + QPoint(-1, 0));
  EXPECT_TRUE(drawn) << "the palette's window shows the glass";
}

}  // namespace swatcheswindowtest

namespace swatcheswindowtest {

// A CMYK PDF of the shared corpus: the palette lists its inks; a click on
// the magenta ink with a run of page text selected recolours that text: the
// saved file passes qpdf, paints it with the process magenta, and its page
// changes where the text is and nowhere else; with nothing selected the
// click answers "Colour not applied" and changes nothing.
TEST(SwatchesWindow, OnACmykPdfTheInksRecolourTheSelectedText) {
  const std::filesystem::path source = std::filesystem::path(VXM_SHARED_DIR) / "corpora/pdf/pdfjs__issue18032.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no shared corpus at " << source;
  for (const char* tool : {"qpdf", "pdftoppm"}) {
    platform::RunOptions which;
    which.argv = {"sh", "-c", std::string("command -v ") + tool};
    if (!platform::run_program(which).ok()) GTEST_SKIP() << tool << " missing";
  }
  vxm::palettes::registerPaletteBodies();
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
  VXMPaletteManager::setShared(manager);
  platform::UserDefaults::standard().set_string("VXMSwatchesViewMode", "name");
  OpenWindow w("inks.pdf", docwin::slurp(source));
  ASSERT_TRUE(w.doc);
  settle();
  ctltest::advance(2.5);
  settle();
  manager->setActiveDoc(w.doc->doc_gui);
  w.choose({"Window", "Swatches"});
  settle();
  vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Swatches");
  VXMSwatchesPaletteView* p = panel ? panel->findChild<VXMSwatchesPaletteView*>() : nullptr;
  ASSERT_TRUE(p);
  for (int i = 0; i < 1500 && p->vm().swatches().empty(); ++i) {
    QTest::qWait(20);
    settle();
  }
  std::vector<std::string> ids;
  for (const VXMSwatch& s : p->vm().swatches()) ids.push_back(s.id);
  for (const char* ink : {"pdfprocess:cyan", "pdfprocess:magenta", "pdfprocess:yellow", "pdfprocess:black"})
    EXPECT_NE(std::find(ids.begin(), ids.end(), ink), ids.end()) << ink << " listed";
  auto click = [&](const std::string& id) {
    vxm::palettes::VXMSwatchCollection* c = p->collection();
    const QRect r = c->itemRect(c->indexOf(id));
    ASSERT_TRUE(r.isValid()) << id;
    QTest::mouseClick(c, Qt::LeftButton, {}, r.center());
    QTest::qWait(QApplication::doubleClickInterval() + 60);
    settle();
    ctltest::advance(0.5);
    settle();
  };
  // The first page at 72 dpi.
  auto pageImage = [&w](const std::filesystem::path& pdf, const char* name) {
    const std::filesystem::path out = w.dir.path / name;
    platform::RunOptions render;
    render.argv = {"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", pdf.string(), out.string()};
    EXPECT_TRUE(platform::run_program(render).ok());
    return QImage((out.string() + ".png").c_str());
  };

  // Nothing selected: the alert, answered here.
  std::vector<std::string> alerts;
  auto kept = VXMSwatchesVM::alertPresenter();
  VXMSwatchesVM::alertPresenter() = [&](const std::string& title, const std::string&) { alerts.push_back(title); };
  click("pdfprocess:magenta");
  EXPECT_EQ(alerts, std::vector<std::string>{"Colour not applied"});
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());

  const QImage before = pageImage(source, "before");
  w.doc->doc_gui->pdf_model->setTextSelectionPageIndex(0, 0, 12);
  settle();
  click("pdfprocess:magenta");
  EXPECT_EQ(alerts.size(), 1u) << "no second alert";
  EXPECT_TRUE(w.doc->windowController()->isWindowModified()) << "the text took the ink";
  w.trigger("saveDocument:");
  settle();
  platform::RunOptions qpdf;
  qpdf.argv = {"qpdf", "--check", w.file.string()};
  const platform::RunResult check = platform::run_program(qpdf);
  // (The corpus file itself checks with warnings, status 3.)
  EXPECT_TRUE(check.ok() || check.exit_code == 3) << check.out << check.err;
  platform::RunOptions qdf;
  qdf.argv = {"qpdf", "--qdf", "--object-streams=disable", w.file.string(), (w.dir.path / "saved.qdf").string()};
  const platform::RunResult expanded = platform::run_program(qdf);
  EXPECT_TRUE(expanded.started && (expanded.exit_code == 0 || expanded.exit_code == 3));
  EXPECT_NE(docwin::slurp(w.dir.path / "saved.qdf").find("\n0 1 0 0 k\n"), std::string::npos)
      << "the text is painted with the process magenta";
  // The page shows the text in its new colour (the file's blend modes mix it
  // with what lies under it), and only there.
  const QImage after = pageImage(w.file, "after");
  ASSERT_EQ(after.size(), before.size());
  QRect changed;
  int n = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (std::abs(qGray(after.pixel(x, y)) - qGray(before.pixel(x, y))) > 60) {
        ++n;
        changed |= QRect(x, y, 1, 1);
      }
  EXPECT_GT(n, 20) << "the recoloured text shows in the page";
  EXPECT_LT(changed.width() * changed.height(), before.width() * before.height() / 20) << "nothing else changed";
  VXMSwatchesVM::alertPresenter() = kept;
  manager->hidePalette("Swatches");
  VXMPaletteManager::setShared(nullptr);
  settle();
}

}  // namespace swatcheswindowtest

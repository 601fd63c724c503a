// The Pathfinder palette in a real drawing window (offscreen): shown from the
// Window menu, its cells follow the selection's operands, Unite makes one
// path in one undo step, and the controller's menu validation agrees.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "app/controller/doc_manager.h"
#include "app/menus/menu_item.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_root.h"
#include "palettes/palettes.h"
#include "palettes/tools/pathfinder_view.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using vxm::palettes::VXMPathfinderPaletteView;

// Square a covers 10 to 110 and b covers 60 to 160 both ways, so they overlap from 60 to 110. The
// triangle c lies apart as a third operand, and the text t is the object without geometry.
const char* const kPathfinderDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"a\" x=\"10\" y=\"10\" width=\"100\" height=\"100\" fill=\"#d02020\"/>\n"
    "  <rect id=\"b\" x=\"60\" y=\"60\" width=\"100\" height=\"100\" fill=\"#d02020\"/>\n"
    "  <path id=\"c\" d=\"M300 10 L340 10 L340 50 Z\" fill=\"#2040c0\"/>\n"
    "  <text id=\"t\" x=\"300\" y=\"250\" font-size=\"20\">Hi</text>\n"
    "</svg>\n";

// The destructor's body runs before the members are destroyed, so the palette is hidden and the
// shared manager released while the window still exists.
struct PathfinderWindow {
  OpenWindow w{"pathfinder.svg", kPathfinderDrawing};
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  PathfinderWindow() {
    vxm::palettes::registerPaletteBodies();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    // A constructor cannot end a test with an assertion, so a document that failed to open is
    // passed over here and each test checks w.doc itself.
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
    settle();
  }
  ~PathfinderWindow() {
    manager->hidePalette("Pathfinder");
    VXMPaletteManager::setShared(nullptr);
    settle();
  }
  std::shared_ptr<VXMDocManager> ctl() const { return w.doc->doc_gui; }
  VXMSkiaModel& model() const { return *ctl()->current_skia_engine()->skia_model(); }
  // Turns element ids into the nids the canvas works with; an unknown id throws at at(0). The
  // settle lets the palette ask for the new operands and get its answer before the caller looks at
  // the cells.
  void select(std::initializer_list<std::string> ids) {
    std::vector<std::string> nids;
    for (const std::string& id : ids) nids.push_back(model().masterNidsForElementIds({id}).at(0));
    w.canvas()->applySelectionNids(nids);
    settle();
  }
  // Opens the palette from the menu as a user would, then looks through the chrome and the
  // document root to the view. It returns null if the panel or the expected view is not there, so
  // callers must check the result.
  VXMPathfinderPaletteView* show() {
    w.choose({"Window", "Pathfinder"});
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Pathfinder");
    if (!panel) return nullptr;
    EXPECT_TRUE(manager->isPaletteVisible("Pathfinder"));
    QWidget* body = panel->body();
    if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
    if (auto* root = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(body)) body = root->content();
    return dynamic_cast<VXMPathfinderPaletteView*>(body);
  }
  // Asks the controller about a menu item that is in no menu, with the operation carried as the
  // item's data. This shows whether the menu rules agree with the palette's cells for the same
  // selection.
  bool validates(const char* action, const char* op) {
    std::unique_ptr<QAction> item(vxmMakeItem("x", action));
    item->setData(QString::fromUtf8(op));
    return ctl()->validateMenuItem(item.get());
  }
};

// Evaluates the expression on the saved file with an outside tool. The trailing newline is cut off
// so that a count can be compared as plain text such as "0".
std::string pathfinder_xmllint(const std::filesystem::path& file, const std::string& xpath) {
  platform::RunOptions run;
  run.argv = {"xmllint", "--xpath", xpath, file.string()};
  std::string out = platform::run_program(run).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

int pathfinder_enabled(const VXMPathfinderPaletteView& view) {
  int on = 0;
  for (auto* c : view.cells()) on += c->isEnabled();
  return on;
}

}  // namespace

TEST(PathfinderWindow, CellsFollowTheOperandsAndUniteMakesOnePath) {
  PathfinderWindow t;
  ASSERT_TRUE(t.w.doc);
  // Keeps the file's bytes from before any edit, for the comparison after the undo.
  const std::string original = docwin::slurp(t.w.file);
  t.select({"a", "b"});
  VXMPathfinderPaletteView* view = t.show();
  ASSERT_TRUE(view);
  settle();
  ASSERT_EQ(view->cells().size(), 9u);
  EXPECT_EQ(pathfinder_enabled(*view), 9);
  EXPECT_EQ(view->status()->text(), "2 objects selected.");
  EXPECT_TRUE(t.validates("x_pathfinder:", "unite"));
  EXPECT_TRUE(t.validates("x_pathfinder_ex:", "divide"));

  // A third operand turns off Divide alone, in the palette and in the menu alike; Intersect still
  // takes three.
  t.select({"a", "b", "c"});
  EXPECT_EQ(pathfinder_enabled(*view), 8);
  EXPECT_FALSE(view->cell("divide")->isEnabled());
  EXPECT_EQ(view->cell("divide")->toolTip().toStdString(),
            view->cell("divide")->op().blurb + " \u2014 Divide works on exactly two objects");
  EXPECT_EQ(view->status()->text(), "3 objects selected.");
  EXPECT_FALSE(t.validates("x_pathfinder_ex:", "divide"));
  EXPECT_TRUE(t.validates("x_pathfinder:", "intersect"));

  // The triangle could be combined, but the text cannot, and one operand without geometry is
  // enough to turn off every cell.
  t.select({"t", "c"});
  EXPECT_EQ(pathfinder_enabled(*view), 0);
  EXPECT_EQ(view->status()->text(), "One of the selected objects has no geometry to combine.");
  EXPECT_FALSE(t.validates("x_pathfinder:", "unite"));

  t.select({"a"});
  EXPECT_EQ(view->status()->text(), "Select at least two objects, or a group holding two or more.");

  // Unite from the palette: one path in place of the two squares, one step.
  t.select({"a", "b"});
  ASSERT_TRUE(view->cell("unite")->isEnabled());
  const int64_t before = t.model().undoCursor();
  QTest::mouseClick(view->cell("unite"), Qt::LeftButton);
  settle();
  EXPECT_EQ(t.model().undoCursor(), before + 1);
  t.w.trigger("saveDocument:");
  // local-name() is needed because the drawing has a default namespace, in which a plain name test
  // for rect would match nothing.
  EXPECT_EQ(pathfinder_xmllint(t.w.file, "count(//*[local-name()='rect'])"), "0");
  // The two paths are the new union and the triangle c, which was not selected and must survive.
  EXPECT_EQ(pathfinder_xmllint(t.w.file, "count(//*[local-name()='path'])"), "2");
  // The status follows the new selection of one path.
  EXPECT_EQ(view->status()->text(), "Select at least two objects, or a group holding two or more.");

  // The file draws as the union: both squares' own corners filled, the
  // corners outside both bare.
  const std::filesystem::path png = t.w.dir.path / "union.png";
  platform::RunOptions run;
  run.argv = {"rsvg-convert", "-o", png.string(), t.w.file.string()};
  ASSERT_EQ(platform::run_program(run).exit_code, 0);
  const QImage img(QString::fromStdString(png.string()));
  // One pixel per drawing unit, so the points below can be read directly as drawing coordinates.
  ASSERT_EQ(img.size(), QSize(400, 300));
  // (30, 30) lies in a alone, (140, 140) in b alone and (85, 85) in the overlap, where a result
  // that cut the shared part out would be bare. (140, 30) and (30, 140) lie inside the box around
  // both squares but in neither, so a mere bounding rectangle would fail there.
  EXPECT_GT(qAlpha(img.pixel(30, 30)), 200);
  EXPECT_GT(qAlpha(img.pixel(140, 140)), 200);
  EXPECT_GT(qAlpha(img.pixel(85, 85)), 200);
  EXPECT_EQ(qAlpha(img.pixel(140, 30)), 0);
  EXPECT_EQ(qAlpha(img.pixel(30, 140)), 0);

  // A single undo must bring back both squares, and saving must then give the original file byte
  // for byte.
  t.w.trigger("undo:");
  t.w.trigger("saveDocument:");
  EXPECT_EQ(docwin::slurp(t.w.file), original);
}

TEST(PathfinderWindow, WithoutADocumentEveryCellExplainsItself) {
  PathfinderWindow t;
  ASSERT_TRUE(t.w.doc);
  t.manager->setActiveDoc(nullptr);
  settle();
  // The palette is shown through the manager with no active document, so the view starts without
  // one instead of losing it while open.
  t.manager->setPaletteVisible("Pathfinder", nullptr, QRect());
  settle();
  vxm::palettes::VXMPalettePanel* panel = t.manager->existingPanel("Pathfinder");
  ASSERT_TRUE(panel);
  QWidget* body = panel->body();
  if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
  auto* root = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(body);
  // Here the document root has to be present, whereas show() merely looks through it if it is
  // there.
  ASSERT_TRUE(root);
  auto* view = dynamic_cast<VXMPathfinderPaletteView*>(root->content());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status()->text(), "Open a document to use the Pathfinder.");
  EXPECT_EQ(pathfinder_enabled(*view), 0);
  // Only the ending is compared: the blurb in front of it differs from one operation to the next.
  EXPECT_TRUE(view->cell("crop")->toolTip().endsWith(QString::fromUtf8(" \u2014 no document is open")));
  EXPECT_EQ(view->width(), 182);
}

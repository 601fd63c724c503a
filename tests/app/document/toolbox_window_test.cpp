// The toolbox over a real drawing in its window: a clicked cell is the tool of
// the document and of its canvas, the eraser's size from its popover is the
// width an eraser stroke cuts, and the eyedropper's choices decide what a pick
// copies into the saved file. Also a palette field's Ctrl+Z before the
// document's.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/brush_size_slot.h"
#include "app/toolbox/eyedropper_slot.h"
#include "app/toolbox/tools_palette.h"
#include "gfx/surface.h"
#include "scene/render/renderer.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;

const char* const kToolboxWindowDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"big\" x=\"0\" y=\"0\" width=\"200\" height=\"200\" fill=\"#ff0000\"/>\n"
    "  <rect id=\"src\" x=\"300\" y=\"0\" width=\"50\" height=\"50\" fill=\"#0000ff\" stroke=\"#00ff00\" "
    "stroke-width=\"7\"/>\n"
    "  <rect id=\"dst\" x=\"300\" y=\"100\" width=\"50\" height=\"50\" fill=\"#808080\" stroke=\"#000000\" "
    "stroke-width=\"2\"/>\n"
    "</svg>\n";

// The window's document made the active one of a real palette manager over
// the standard user defaults (where the application keeps the tool sizes),
// with the toolbox shown over it.
struct ToolboxWindow {
  OpenWindow w{"tools.svg", kToolboxWindowDrawing};
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  std::unique_ptr<vxm::toolbox::VXMToolsPaletteRoot> root;

  ToolboxWindow() {
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (!w.doc) return;
    manager->setActiveDoc(w.doc->doc_gui);
    root = std::make_unique<vxm::toolbox::VXMToolsPaletteRoot>(*manager);
    root->show();
    settle();
  }
  ~ToolboxWindow() {
    root.reset();
    VXMPaletteManager::setShared(nullptr);
  }
  VXMSkiaModel& model() const { return *w.doc->doc_gui->current_skia_engine()->skia_model(); }
  std::string nid(const char* id) const { return model().masterNidsForElementIds({id}).at(0); }
  void select(const char* id) {
    w.canvas()->applySelectionNids({nid(id)});
    settle();
  }
  // The saved file drawn by the scene renderer at one pixel per unit.
  std::unique_ptr<gfx::Surface> savedPicture() {
    w.trigger("saveDocument:");
    VXMSkiaModel saved;
    EXPECT_TRUE(saved.loadMasterSVG(docwin::slurp(w.file)));
    auto s = gfx::Surface::MakeRaster(400, 300);
    s->getCanvas()->clear(0xFFFFFFFF);
    svgscene::SceneRenderer renderer(saved.masterScene().get());
    renderer.draw(s->getCanvas(), svgscene::Rect{});
    return s;
  }
};

bool toolbox_window_red(gfx::Surface& s, int x, int y) { return (s.getPixel(x, y) & 0xFFFFFFu) == 0xFF0000u; }

}  // namespace

TEST(ToolboxWindow, ACellsToolTheErasersSizeAndTheEyedroppersChoicesReachTheDrawing) {
  ToolboxWindow t;
  ASSERT_TRUE(t.w.doc);
  ASSERT_EQ(t.root->cellCount(), 24);
  std::shared_ptr<VXMDocManager> ctl = t.w.doc->doc_gui;

  // A click on a cell: the document's tool and the canvas's.
  QTest::mouseClick(t.root->cell(vxm_tool::tool_ellipse), Qt::LeftButton);
  settle();
  EXPECT_EQ(ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_ellipse);
  EXPECT_EQ(t.w.canvas()->activeTool, "ellipse");

  // The eraser's popover: 12.5 is stored as 13, and a stroke through the
  // drawing cuts a band 13 wide (6.5 either side of the stroke at y = 100).
  auto* eraser = qobject_cast<vxm::toolbox::VXMBrushSizeToolSlot*>(t.root->cell(vxm_tool::tool_eraser));
  ASSERT_NE(eraser, nullptr);
  QTest::mouseDClick(eraser, Qt::LeftButton);
  ASSERT_NE(eraser->popover(), nullptr);
  QCoreApplication::processEvents();
  eraser->sizeField()->selectAll();
  QTest::keyClicks(eraser->sizeField(), "12.5");
  QTest::keyClick(eraser->sizeField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(platform::UserDefaults::standard().real("VXMEraserSize"), 13.0);
  ASSERT_TRUE(t.w.canvas()->onNativeEraseStroke);
  t.w.canvas()->onNativeEraseStroke({gfx::Point{-20, 100}, gfx::Point{220, 100}});
  settle();
  {
    const std::unique_ptr<gfx::Surface> saved = t.savedPicture();
    for (const auto& [y, red] : std::vector<std::pair<int, bool>>{
             {92, true}, {94, false}, {100, false}, {105, false}, {107, true}}) {
      EXPECT_EQ(toolbox_window_red(*saved, 100, y), red) << "row " << y;
    }
  }

  // The eyedropper: "Stroke weight" unticked is sent at once, and a pick then
  // copies the source's paints but leaves the target's stroke width.
  auto* dropper = qobject_cast<vxm::toolbox::VXMEyedropperToolSlot*>(t.root->cell(vxm_tool::tool_eyedropper));
  ASSERT_NE(dropper, nullptr);
  QTest::mouseDClick(dropper, Qt::LeftButton);
  ASSERT_NE(dropper->popover(), nullptr);
  auto* weight = dropper->popover()->findChild<QCheckBox*>("VXMEyedropperPicksStrokeWeight");
  ASSERT_NE(weight, nullptr);
  ASSERT_TRUE(weight->isChecked());
  weight->click();
  settle();
  t.select("dst");
  ASSERT_TRUE(t.w.canvas()->onNativeEyedropper);
  t.w.canvas()->onNativeEyedropper(t.nid("src"));
  settle();
  t.w.trigger("saveDocument:");
  const std::string saved = docwin::slurp(t.w.file);
  const size_t dst = saved.find("id=\"dst\"");
  ASSERT_NE(dst, std::string::npos) << saved;
  const std::string element = saved.substr(saved.rfind('<', dst), saved.find('>', dst) - saved.rfind('<', dst));
  EXPECT_NE(element.find("fill=\"#0000ff\""), std::string::npos) << element;
  EXPECT_NE(element.find("stroke=\"#00ff00\""), std::string::npos) << element;
  EXPECT_NE(element.find("stroke-width=\"2\""), std::string::npos) << element;
  weight->click();  // back as it was for later tests
  settle();
}

TEST(ToolboxWindow, CtrlZInAPaletteFieldUndoesItsTypingThenTheDocumentsEditAndTheSaveGivesTheBytesBack) {
  vxm::palettes::PaletteWindowManager::registerBody("Align", [](vxm::palettes::PaletteWindowManager&) {
    auto* body = new QWidget;
    auto* field = new QLineEdit(body);
    field->setObjectName("toolbox-window-field");
    (new QVBoxLayout(body))->addWidget(field);
    return body;
  });
  ToolboxWindow t;
  ASSERT_TRUE(t.w.doc);
  const std::string original = docwin::slurp(t.w.file);
  t.select("big");
  QTest::keyClick(t.w.canvas(), Qt::Key_Delete);
  settle();
  ASSERT_EQ(docwin::drawingText(t.w).find("id=\"big\""), std::string::npos);

  t.manager->setPaletteVisible("Align", t.w.doc->windowController(), QRect());
  settle();
  vxm::palettes::VXMPalettePanel* panel = t.manager->existingPanel("Align");
  ASSERT_NE(panel, nullptr);
  auto* field = panel->findChild<QLineEdit*>("toolbox-window-field");
  ASSERT_NE(field, nullptr);
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 30000));
  field->setFocus();
  QTest::keyClicks(field, "42");

  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_EQ(field->text(), "") << "the field's own typing first";
  EXPECT_EQ(docwin::drawingText(t.w).find("id=\"big\""), std::string::npos);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_NE(docwin::drawingText(t.w).find("id=\"big\""), std::string::npos) << "then the document's edit";
  t.w.trigger("saveDocument:");
  EXPECT_EQ(docwin::slurp(t.w.file), original);

  // A click 4 points below the edited field ends its editing and hands the
  // keyboard to the canvas; 2 points beside it does not.
  field->setFocus();
  const QPoint right = field->mapTo(panel, QPoint(field->width() - 1, field->height() / 2));
  QTest::mouseClick(panel, Qt::LeftButton, {}, right + QPoint(2, 0));
  settle();
  EXPECT_TRUE(field->hasFocus());
  const QPoint below = field->mapTo(panel, QPoint(field->width() / 2, field->height() - 1));
  QTest::mouseClick(panel, Qt::LeftButton, {}, below + QPoint(0, 4));
  settle();
  EXPECT_FALSE(field->hasFocus());
  EXPECT_TRUE(t.w.canvas()->hasFocus());
  t.manager->hidePalette("Align");
}

TEST(ToolboxWindow, ActivatingAnotherDocumentsWindowMakesItActiveAndSwapsTheGrid) {
  ToolboxWindow t;
  ASSERT_TRUE(t.w.doc);
  OpenWindow pdf("page.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(pdf.doc);
  pdf.activate();
  settle();
  EXPECT_TRUE(t.manager->isActiveDoc(pdf.doc->doc_gui.get()));
  ASSERT_EQ(t.root->cellCount(), 19);
  for (vxm_tool tool : {vxm_tool::tool_pdf_highlight, vxm_tool::tool_pdf_object, vxm_tool::tool_note})
    EXPECT_TRUE(t.root->cell(tool)->isEnabled()) << vxm_tool_raw_value(tool);
  EXPECT_EQ(pdf.doc->doc_gui->panelState().svg_layers_vm.js(), pdf.doc->doc_gui->activeEngine());

  t.w.activate();
  settle();
  EXPECT_TRUE(t.manager->isActiveDoc(t.w.doc->doc_gui.get()));
  EXPECT_EQ(t.root->cellCount(), 24);
  EXPECT_EQ(t.w.doc->doc_gui->panelState().svg_layers_vm.js(), t.w.doc->doc_gui->activeEngine());
}

// The toolbox over the palette manager's active document: the drawing's 24
// cells, a PDF document's 19, the greyed 19 without a document, the grid
// swapped when the active document changes, and a click choosing the tool.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QTest>
#include <QToolButton>

#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/toolbox/tools_palette.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;
using vxm::toolbox::VXMToolsPaletteRoot;

struct Toolbox {
  platform::UserDefaults defaults{""};
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  std::unique_ptr<VXMToolsPaletteRoot> root;
  Toolbox() {
    app();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
    VXMPaletteManager::setShared(manager);
    root = std::make_unique<VXMToolsPaletteRoot>(*manager);
    root->show();
  }
  ~Toolbox() {
    root.reset();
    VXMPaletteManager::setShared(nullptr);
  }
  // Row and column of a tool's cell in the grid.
  std::pair<int, int> place(vxm_tool tool) const {
    QToolButton* cell = root->cell(tool);
    auto* grid = static_cast<QGridLayout*>(cell->parentWidget()->layout());
    int row = -1, column = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(cell), &row, &column, &rs, &cs);
    return {row, column};
  }
};

TEST(Toolbox, WithoutADocumentThePdfToolsAreGreyedAndSayWhy) {
  Toolbox t;
  ASSERT_EQ(t.root->cellCount(), 19);
  for (vxm_tool tool : vxm::toolbox::pdfTools()) {
    QToolButton* cell = t.root->cell(tool);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_EQ(cell->toolTip(), "Open a PDF to use this tool");
  }
}

TEST(Toolbox, ADrawingShows24CellsInA67PointColumnAndAPdfDocument19) {
  Toolbox t;
  Fixture drawing;
  t.manager->setActiveDoc(drawing.ctl);
  EXPECT_EQ(t.root->cellCount(), 24);
  EXPECT_EQ(t.root->findChild<QWidget*>()->width(), 67);
  EXPECT_EQ(t.place(vxm_tool::tool_selection), std::make_pair(0, 0));
  EXPECT_EQ(t.place(vxm_tool::tool_direct_select), std::make_pair(0, 1));
  EXPECT_EQ(t.place(vxm_tool::tool_path), std::make_pair(1, 0));
  EXPECT_EQ(t.place(vxm_tool::tool_fhpath), std::make_pair(1, 1));
  EXPECT_EQ(t.place(vxm_tool::tool_zoom), std::make_pair(11, 1));
  EXPECT_EQ(t.root->cell(vxm_tool::tool_rect_frame), nullptr);
  EXPECT_TRUE(t.root->cell(vxm_tool::tool_scissor)->isEnabled());
  EXPECT_EQ(t.root->cell(vxm_tool::tool_scissor)->objectName(), "vxm.tool.scissor");
  EXPECT_EQ(t.root->cell(vxm_tool::tool_fhpath)->toolTip(),
            "Free Hand (double-click to show/hide the Brushes palette)");

  // Another active document swaps the grid at once.
  Fixture pdf;
  pdf.ctl->current_pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
  t.manager->setActiveDoc(pdf.ctl);
  EXPECT_EQ(t.root->cellCount(), 19);
  for (vxm_tool tool : vxm::toolbox::pdfTools()) EXPECT_TRUE(t.root->cell(tool)->isEnabled());
  t.manager->setActiveDoc(drawing.ctl);
  EXPECT_EQ(t.root->cellCount(), 24);
}

TEST(Toolbox, AClickMakesTheToolCurrentAndChecksItsCell) {
  Toolbox t;
  Fixture drawing;
  drawing.ctl->svg_tool_sui_vm.svg_gui_delegatex = drawing.ctl;
  t.manager->setActiveDoc(drawing.ctl);
  QToolButton* rect = t.root->cell(vxm_tool::tool_rect);
  QTest::mouseClick(rect, Qt::LeftButton);
  EXPECT_EQ(drawing.ctl->svg_tool_sui_vm.currentTool(), vxm_tool::tool_rect);
  EXPECT_TRUE(rect->isChecked());
  EXPECT_EQ(rect->accessibleDescription(), "selected");
  EXPECT_FALSE(t.root->cell(vxm_tool::tool_selection)->isChecked());

  // The engine refuses a PDF tool: the document keeps its tool.
  Fixture pdf;
  pdf.ctl->current_pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
  pdf.ctl->ensureToolAvailable(vxm_tool::tool_scissor);
  EXPECT_NE(pdf.ctl->svg_tool_sui_vm.currentTool(), vxm_tool::tool_scissor);
}

}  // namespace

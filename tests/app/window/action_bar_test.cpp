// The band's tools row over a real document controller (offscreen): it shows
// the selected tab's tools, enabled only for a document whose engine runs
// them, a click makes the tool current, and the tabs give way while the
// document's find bar is open.
#include "app/pdfui/pdf_find_bar.h"
#include "app/window/action_bar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <set>

#include "app/controller/palette_models.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/pdf_tools_bar.h"
#include "tests/app/controller/controller_test_util.h"
#include "tests/app/settings/isolated_folders.h"

namespace {

// The band of one controller's window, shown.
struct ActionBarBand {
  ctltest::Fixture f;
  VXMActionBarTabState tab{f.defaults};
  VXMWindowActiveState active;
  VXMPagesSidebarState sidebar{f.defaults};
  std::unique_ptr<VXMPdfActionBarSUI> bar;
  std::vector<std::string> sent;

  explicit ActionBarBand(std::shared_ptr<VXMEditorEngine> engine) {
    vxmIsolateAppFolders();
    f.ctl->current_pdf_engine = std::move(engine);
    f.ctl->panelState().svg_bottom_panel_sui_vm.svg_gui_delegatex = f.ctl;
    f.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = f.ctl;
    bar = std::make_unique<VXMPdfActionBarSUI>(f.ctl->panelState().svg_tool_sui_vm,
                                               f.ctl->panelState().svg_bottom_panel_sui_vm, tab, active, sidebar);
    bar->sendAction = [this](std::string_view action) { sent.emplace_back(action); };
    bar->resize(1200, bar->height());
    bar->show();
  }
  // The tools of the row's tool buttons, in the row's order.
  std::vector<std::string> toolButtons() const {
    std::vector<std::string> tools;
    for (QToolButton* b : bar->toolsRow()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
      const QString name = b->objectName();
      if (name.startsWith("tool:")) tools.push_back(name.mid(5).toStdString());
    }
    return tools;
  }
  QToolButton* toolButton(const std::string& tool) const {
    return bar->toolsRow()->findChild<QToolButton*>(QString::fromStdString("tool:" + tool));
  }
};

// Runs what the row posted (the tab's tool made current) and lets the
// buttons of an earlier build go.
void action_bar_settle() {
  QCoreApplication::processEvents();
  ctltest::drain();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST(ActionBarToolsRow, ShowsTheTabsToolsAndAClickMakesTheToolCurrent) {
  ActionBarBand pdf(std::make_shared<vxm::toolbox::VXMPdfToolsEngine>());
  EXPECT_EQ(pdf.bar->height(), 88);
  for (VXMActionBarTab t : {VXMActionBarTab::annotate, VXMActionBarTab::edit, VXMActionBarTab::fillSign}) {
    QTest::mouseClick(pdf.bar->tabButton(t), Qt::LeftButton);
    action_bar_settle();
    EXPECT_EQ(pdf.toolButtons(), vxmToolsForTab(t)) << vxmRawValue(t);
  }
  QTest::mouseClick(pdf.bar->tabButton(VXMActionBarTab::annotate), Qt::LeftButton);
  action_bar_settle();
  QToolButton* highlight = pdf.toolButton("pdfhighlight");
  ASSERT_NE(highlight, nullptr);
  EXPECT_TRUE(highlight->isEnabled());
  // The tab's own tool was made current when the tab came back.
  EXPECT_EQ(pdf.f.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_pdf_annot_select);
  QTest::mouseClick(highlight, Qt::LeftButton);
  action_bar_settle();
  EXPECT_EQ(pdf.f.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_pdf_highlight);
  // The row marks the tool the document now has.
  ASSERT_NE(pdf.toolButton("pdfhighlight"), nullptr);
  EXPECT_EQ(pdf.toolButton("pdfhighlight")->styleSheet().contains("background: white"), true);

  // An engine that runs none of the tools: the row is there, dimmed.
  ActionBarBand drawing(std::make_shared<ctltest::RecordingEngine>());
  ASSERT_FALSE(drawing.toolButtons().empty());
  for (const std::string& tool : drawing.toolButtons()) EXPECT_FALSE(drawing.toolButton(tool)->isEnabled()) << tool;
}

// In a band narrower than its rows, the tabs and the tools keep their whole
// names, in order; what does not fit is cut at the row's right end.
TEST(ActionBarToolsRow, ANarrowBandCutsItsRowsNotTheNames) {
  ActionBarBand pdf(std::make_shared<vxm::toolbox::VXMPdfToolsEngine>());
  pdf.bar->resize(420, pdf.bar->height());
  action_bar_settle();
  // Each starts past the end of the one before it.
  int right = -1;
  for (VXMActionBarTab t : kVXMActionBarTabs) {
    QToolButton* tab = pdf.bar->tabButton(t);
    EXPECT_GE(tab->width(), tab->sizeHint().width()) << vxmRawValue(t);
    EXPECT_GT(tab->x(), right) << vxmRawValue(t);
    right = tab->geometry().right();
  }
  right = -1;
  for (const std::string& tool : pdf.toolButtons()) {
    QToolButton* b = pdf.toolButton(tool);
    EXPECT_GE(b->width(), b->sizeHint().width()) << tool;
    EXPECT_GT(b->x(), right) << tool;
    right = b->geometry().right();
  }
  EXPECT_GT(right, pdf.bar->width()) << "the last tool reaches past the right end";
}

// A clicked tab takes the selected look and the others lose it, whichever tab
// was selected before (a click checks the button before the tab changes).
TEST(ActionBarToolsRow, TheClickedTabAloneLooksSelected) {
  ActionBarBand pdf(std::make_shared<vxm::toolbox::VXMPdfToolsEngine>());
  const auto looksSelected = [&](VXMActionBarTab t) {
    return pdf.bar->tabButton(t)->styleSheet().contains("background: rgba(255,255,255,77)");
  };
  for (VXMActionBarTab clicked : {VXMActionBarTab::fillSign, VXMActionBarTab::edit, VXMActionBarTab::edit,
                                  VXMActionBarTab::annotate}) {
    QTest::mouseClick(pdf.bar->tabButton(clicked), Qt::LeftButton);
    action_bar_settle();
    ASSERT_EQ(pdf.tab.tab(), clicked);
    for (VXMActionBarTab t : kVXMActionBarTabs) {
      EXPECT_EQ(looksSelected(t), t == clicked) << vxmRawValue(t) << " after " << vxmRawValue(clicked);
      EXPECT_EQ(pdf.bar->tabButton(t)->isChecked(), t == clicked) << vxmRawValue(t);
    }
  }
}

TEST(ActionBarToolsRow, TabsGiveWayWhileTheFindBarIsOpen) {
  ActionBarBand pdf(std::make_shared<vxm::toolbox::VXMPdfToolsEngine>());
  QToolButton* edit = pdf.bar->tabButton(VXMActionBarTab::edit);
  ASSERT_TRUE(edit->isVisible());
  VXMPdfFindVM& find = pdf.f.ctl->find_vm();
  find.visible = true;
  Q_EMIT find.changed();
  EXPECT_FALSE(edit->isVisible());
  // The bar shows expanded in place of its magnifier.
  EXPECT_FALSE(pdf.bar->findButton()->isVisible());
  ASSERT_TRUE(pdf.bar->findBar()->field());
  EXPECT_TRUE(pdf.bar->findBar()->field()->isVisible());
  find.closeBar();
  EXPECT_TRUE(edit->isVisible());
  EXPECT_TRUE(pdf.bar->findButton()->isVisible());
  EXPECT_EQ(pdf.bar->findBar()->field(), nullptr);
}

// The row posts the tab's tool and the fill-and-sign mode; a window closed
// before they run leaves them nothing to touch.
TEST(ActionBarToolsRow, PostedWorkOutlivingTheWindowDoesNothing) {
  ctltest::Fixture f;
  vxmIsolateAppFolders();
  f.ctl->current_pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
  const vxm_tool before = f.ctl->panelState().svg_tool_sui_vm.currentTool();
  {
    auto bottom = std::make_unique<SVGBottomPanelVM>();
    auto tool = std::make_unique<SVGToolVM>();
    bottom->svg_gui_delegatex = f.ctl;
    VXMActionBarTabState tab(f.defaults);
    VXMWindowActiveState active;
    VXMPagesSidebarState sidebar(f.defaults);
    auto bar = std::make_unique<VXMPdfActionBarSUI>(*tool, *bottom, tab, active, sidebar);
    bar->sendAction = [](std::string_view) {};
    bar->show();
    QTest::mouseClick(bar->tabButton(VXMActionBarTab::fillSign), Qt::LeftButton);
    bar.reset();
    tool.reset();
    bottom.reset();
  }
  action_bar_settle();
  EXPECT_EQ(f.ctl->panelState().svg_tool_sui_vm.currentTool(), before);
}

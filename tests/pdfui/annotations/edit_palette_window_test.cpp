// The Edit palette as a user meets it over a PDF window (Window ▸ Edit, or
// shown by a page-object pick): a pencil stroke drawn on the canvas listed
// and restyled (a width of 3 saves /BS /W 3, Dashed saves /D [4 2]), a
// line's fill section dimmed, a markup deleted meanwhile shown in the
// refusal banner, the page object's fill changed by a preset (its pixels)
// and its opacity sent once when a drag ends, and the modes.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "annotations_test_util.h"
#include "app/controller/palette_models.h"
#include "app/window/action_bar.h"
#include "app/window/action_bar_state.h"
#include "app/window/pdf_tools_bar.h"
#include "app/window/undo_gated_canvas_view.h"
#include "canvas/view/skia_view.h"
#include "palettes/common/palette_root.h"
#include "palettes/text/text_palette.h"
#include "pdf/render_util.h"
#include "pdfui/annotations/edit_palette_view.h"

namespace {

using namespace annotstest;
using vxm::pdfui::VXMEditPaletteRoot;

// The canvas driven with the mouse at points of page 1 (PDF coordinates, y up).
struct EditCanvas {
  PaletteWindow& w;
  double clock = 1000;
  QPointF page(double x, double y) const {
    const auto chrome = w.ctl().pdf_model->pageChromeList().at(0);
    const gfx::Point d = w.canvas()->cameraMatrix().mapPoint({chrome.at("x") + x, chrome.at("y") + 792 - y});
    const double bs = w.canvas()->backingScale();
    return {d.x / bs, d.y / bs};
  }
  void mouse(QEvent::Type type, QPointF p) {
    const bool press = type == QEvent::MouseButtonPress, release = type == QEvent::MouseButtonRelease;
    clock += press ? 1000 : 10;
    QMouseEvent e(type, p, w.canvas()->mapToGlobal(p), press || release ? Qt::LeftButton : Qt::NoButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    e.setTimestamp(quint64(clock));
    QCoreApplication::sendEvent(w.canvas(), &e);
  }
  void drag(std::initializer_list<QPointF> points) {
    const QPointF* p = points.begin();
    mouse(QEvent::MouseButtonPress, *p);
    for (++p; p != points.end(); ++p) mouse(QEvent::MouseMove, *p);
    mouse(QEvent::MouseButtonRelease, *(points.end() - 1));
    pdfuitest::PdfWindow::settleFor();
  }
  void click(QPointF p) {
    mouse(QEvent::MouseButtonPress, p);
    mouse(QEvent::MouseButtonRelease, p);
    pdfuitest::PdfWindow::settleFor();
  }
  // The tool picked on the window's PDF tools bar, as a user picks it.
  void tool(const char* raw) {
    auto* bar = w.doc->windowController()->findChild<VXMPdfToolsOverlaySUI*>();
    ASSERT_TRUE(bar);
    // The tab that holds the tool, clicked on the band.
    auto* band = w.doc->windowController()->findChild<VXMPdfActionBarSUI*>();
    ASSERT_TRUE(band);
    for (VXMActionBarTab tab : kVXMActionBarTabs) {
      const std::vector<std::string> tools = vxmToolsForTab(tab);
      if (std::find(tools.begin(), tools.end(), raw) == tools.end()) continue;
      const QString name = QString::fromUtf8(vxmRawValue(tab).data(), int(vxmRawValue(tab).size())).replace(u'&', "&&");
      for (QToolButton* b : band->findChildren<QToolButton*>())
        if (b->text() == name && !b->isChecked()) QTest::mouseClick(b, Qt::LeftButton);
      break;
    }
    pdfuitest::PdfWindow::settleFor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* button = bar->findChild<QToolButton*>(QString("tool:") + raw);
    ASSERT_TRUE(button) << raw;
    QTest::mouseClick(button, Qt::LeftButton);
    pdfuitest::PdfWindow::settleFor();
    ASSERT_EQ(w.canvas()->activeTool, raw);
  }
};

std::string edit_page() {
  pdftest::Options o;
  o.content = "0.2 0.4 0.9 rg 300 300 120 80 re f";
  return pdftest::make_pdf(o);
}

TEST(EditPaletteWindow, PencilStrokeRestyledAndLineFillDimmed) {
  PaletteWindow w(edit_page());
  ASSERT_TRUE(w.doc);
  auto* root = w.show<VXMEditPaletteRoot>("Edit");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->mode(), VXMEditPaletteRoot::Mode::noMarkups);
  EXPECT_TRUE(root->message().startsWith("No drawing markup on this page yet.\n"));
  EditCanvas c{w};
  c.tool("pdfpencil");
  c.drag({c.page(100, 600), c.page(140, 620), c.page(180, 600), c.page(220, 640)});
  ASSERT_EQ(root->mode(), VXMEditPaletteRoot::Mode::markups);
  ASSERT_EQ(root->chips().size(), 1u);
  EXPECT_EQ(root->chips()[0]->text(), "Pencil");
  EXPECT_EQ(root->chips()[0]->toolTip(), "Drawn in this session");

  root->widthSlider()->setValue(30);  // 3.0 pt, sent as the slider reports it
  EXPECT_EQ(root->model().pickedRow()->width, 3);
  QTest::mouseClick(root->borderButton(1), Qt::LeftButton);  // Dashed
  EXPECT_EQ(root->model().pickedRow()->dash, (std::vector<double>{4, 2}));
  EXPECT_TRUE(root->borderButton(1)->isChecked());
  EXPECT_FALSE(root->fillSection()->isEnabled());  // ink has no interior
  w.saved();
  const auto inks = ofSubtype(savedAnnotations(w.file).at(0), "/Ink");
  ASSERT_EQ(inks.size(), 1u);
  const nlohmann::json bs = inks[0].value("/BS", nlohmann::json::object());
  EXPECT_EQ(bs.value("/W", 0.0), 3);
  EXPECT_EQ(numbers(bs.value("/D", nlohmann::json::array())), (std::vector<double>{4, 2}));

  // A line: its fill section is dimmed, "No fill" drawn selected, nothing acts.
  c.tool("pdfline");
  c.drag({c.page(100, 400), c.page(200, 350), c.page(300, 300)});
  ASSERT_EQ(root->chips().size(), 2u);
  QTest::mouseClick(root->chips()[1], Qt::LeftButton);
  ASSERT_EQ(root->model().pickedRow()->kind, "line");
  EXPECT_FALSE(root->fillSection()->isEnabled());
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(root->fillSection()->graphicsEffect());
  ASSERT_TRUE(dim);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.35);
  EXPECT_FALSE(root->fillSwatches()->selectedPreset());
  const int64_t before = root->model().restyles();
  QTest::mouseClick(root->noFillButton(), Qt::LeftButton);
  EXPECT_EQ(root->model().restyles(), before);

  // The markup deleted elsewhere: the next restyle shows the document's refusal.
  const int64_t line = root->model().pickedRow()->objNum;
  ASSERT_TRUE(w.ctl().pdf_model->deleteAnnotationForPageIndex(0, line));
  QTest::mouseClick(root->borderButton(2), Qt::LeftButton);
  EXPECT_TRUE(root->bannerShown());
  EXPECT_EQ(root->banner()->text(), "No drawing markup with that object number on this page.");
  EXPECT_EQ(root->model().rows().size(), 1u);  // re-read: the first row is picked again
  QTest::mouseClick(root->chips()[0], Qt::LeftButton);
  EXPECT_FALSE(root->bannerShown());  // choosing a row clears it
}

TEST(EditPaletteWindow, PageObjectFillPresetChangesItsPixels) {
  PaletteWindow w(edit_page());
  ASSERT_TRUE(w.doc);
  auto* root = w.show<VXMEditPaletteRoot>("Edit");
  ASSERT_TRUE(root);
  EditCanvas c{w};
  c.tool("pdfobject");
  c.click(c.page(360, 340));
  ASSERT_TRUE(VXMEditSelectionState::shared().pageObjectSelected());
  ASSERT_EQ(root->mode(), VXMEditPaletteRoot::Mode::pageObject);
  QTest::mouseClick(root->objectFillSwatches()->buttons()[2], Qt::LeftButton);  // the green preset
  pdfuitest::PdfWindow::settleFor();
  EXPECT_FALSE(root->bannerShown()) << root->banner()->text().toStdString();
  // Dragging the opacity slider sends one request, when the user lets go.
  QSlider* opacity = root->objectOpacitySlider();
  const int64_t paints = root->model().paints();
  opacity->setSliderDown(true);
  for (int v : {90, 70, 50, 40}) opacity->setValue(v);
  pdfuitest::PdfWindow::settleFor();
  EXPECT_EQ(root->model().paints(), paints) << "nothing sent while dragging";
  opacity->setSliderDown(false);
  pdfuitest::PdfWindow::settleFor();
  EXPECT_EQ(root->model().paints(), paints + 1);
  EXPECT_FALSE(root->bannerShown()) << root->banner()->text().toStdString();
  EXPECT_DOUBLE_EQ(root->selectionAlpha(), 0.4);
  EXPECT_TRUE(VXMEditSelectionState::shared().pageObjectSelected()) << "the pick outlives its own paint";
  // The green at 40 % over the white page.
  const std::string saved = w.saved();
  const pdftest::Picture p = pdftest::render_page("pdftoppm", saved, 72);
  ASSERT_TRUE(p.ok());
  const unsigned char* px = p.at(360, 792 - 340);
  EXPECT_NEAR(px[0], 255 - 0.4 * (255 - 0.18 * 255), 3);
  EXPECT_NEAR(px[1], 255 - 0.4 * (255 - 0.49 * 255), 3);
  EXPECT_NEAR(px[2], 255 - 0.4 * (255 - 0.30 * 255), 3);
  const unsigned char* outside = p.at(200, 792 - 200);
  EXPECT_GT(outside[0], 240);
  // The arrow keys still move the object the palette painted: its pick was
  // not dropped as taken before a change of the page.
  ASSERT_TRUE(w.canvas()->pdfObjects().pdfObjInfo);
  const double left = w.canvas()->pdfObjects().pdfObjInfo->rect.x;
  QTest::keyClick(w.canvas(), Qt::Key_Right);
  pdfuitest::PdfWindow::settleFor();
  ASSERT_TRUE(w.canvas()->pdfObjects().pdfObjInfo) << "the pick was dropped";
  EXPECT_GT(w.canvas()->pdfObjects().pdfObjInfo->rect.x, left);
}

TEST(EditPaletteWindow, AFirstPickBringsThePaletteAndStaysPicked) {
  PaletteWindow w(edit_page());
  ASSERT_TRUE(w.doc);
  EditCanvas c{w};
  c.tool("pdfobject");
  ASSERT_FALSE(w.manager->isPaletteVisible("Edit"));
  const QPointF at = c.page(360, 340);
  const int width = w.canvas()->width();
  c.click(at);
  EXPECT_TRUE(w.manager->isPaletteVisible("Edit")) << "a first pick shows the Edit palette";
  EXPECT_TRUE(w.canvas()->pdfObjects().pdfObjInfo) << "showing the palette keeps the pick";
  EXPECT_TRUE(VXMEditSelectionState::shared().pageObjectSelected());
  // Shown mid-click, it leaves the canvas as it was: the page stays under the pointer.
  EXPECT_EQ(w.canvas()->width(), width);
  EXPECT_EQ(c.page(360, 340), at);
}

TEST(EditPaletteWindow, ModesFollowTheDocumentAndTheTools) {
  {
    docwin::OpenWindow drawing("drawing.svg", docwin::kDrawing);
    auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    manager->setActiveDoc(drawing.doc->doc_gui);
    VXMEditPaletteRoot root(*manager);
    root.show();
    pdfuitest::PdfWindow::settleFor();
    EXPECT_EQ(root.mode(), VXMEditPaletteRoot::Mode::noPdf);
    EXPECT_EQ(root.message(), "Open a PDF to edit what is on its pages.");
    drawing.doc->doc_gui->ensureToolAvailable(vxm_tool::tool_text);
    pdfuitest::PdfWindow::settleFor();
    EXPECT_EQ(root.mode(), VXMEditPaletteRoot::Mode::noPdf);  // no PDF: even with the text tool
    VXMPaletteManager::setShared(nullptr);
  }
  PaletteWindow w(edit_page());
  auto* root = w.show<VXMEditPaletteRoot>("Edit");
  ASSERT_TRUE(root);
  EditCanvas c{w};
  c.tool("text");
  EXPECT_EQ(root->mode(), VXMEditPaletteRoot::Mode::text);
  // Text mode shows the Text palette's sections, bound to the document's own
  // selection model.
  auto* text = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(root->textPalette());
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(text->boundModel(), &w.doc->doc_gui->panelState().svg_info_panel_sui_vm);
  auto* sections = qobject_cast<vxm::palettes::VXMTextPaletteView*>(text->content());
  ASSERT_TRUE(sections);
  EXPECT_TRUE(sections->character() && sections->paragraph());
  c.tool("pdfannotselect");
  EXPECT_EQ(root->mode(), VXMEditPaletteRoot::Mode::noMarkups);
}

}  // namespace

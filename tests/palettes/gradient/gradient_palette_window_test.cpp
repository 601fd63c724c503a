// The Gradient palette in a real document window on a rectangle filled with
// a linear gradient, driven as a user drives it (QTest, offscreen), on the
// main queue's test clock: the stops load, a stop drag is one undo step
// 180 ms later, stops are added and removed on the bar, a typed inner radius
// and a mesh count reach the drawing, a stop's and a mesh corner's colour
// are picked in the floating picker (OK keeps, Cancel gives back), Undo and
// Save give the file's bytes back, and the saved linear and radial cases draw in rsvg-convert with
// their colours. Opened from Window ▸ Gradient and by a double click on the
// shape.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs/number_fields.h"
#include "app/dialogs/object_dialog_frame.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/colour/colour_picker_panel.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/colour/picker_controls.h"
#include "palettes/common/palette_root.h"
#include "palettes/gradient/gradient_kind_row.h"
#include "palettes/gradient/gradient_model.h"
#include "palettes/gradient/gradient_palette_view.h"
#include "palettes/gradient/gradient_stop_bar.h"
#include "palettes/palettes.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"

namespace gradientwindowtest {

using docwin::OpenWindow;
using docwin::settle;
namespace fs = std::filesystem;
using vxm::palettes::VXMGradientPaletteView;

const char* const kGradientWindowDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">\n"
    "  <defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
    "<stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient></defs>\n"
    "  <rect id=\"a\" x=\"0\" y=\"0\" width=\"200\" height=\"100\" fill=\"url(#g)\"/>\n"
    "</svg>\n";

// The drawing in its window, the rectangle selected, the Gradient palette on screen.
struct GradientWindow {
  OpenWindow w{"gradient.svg", kGradientWindowDrawing};
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  GradientWindow() {
    vxm::palettes::registerPaletteBodies();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (!w.doc) return;
    manager->setActiveDoc(w.doc->doc_gui);
    w.canvas()->applySelectionNids({model().masterNidsForElementIds({"a"}).at(0)});
    settle();
  }
  ~GradientWindow() {
    manager->hidePalette("Gradient");
    VXMPaletteManager::setShared(nullptr);
    settle();
  }
  std::shared_ptr<VXMDocManager> ctl() const { return w.doc->doc_gui; }
  VXMSkiaModel& model() const { return *ctl()->current_skia_engine()->skia_model(); }
  VXMGradientPaletteView* palette() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Gradient");
    if (!panel) return nullptr;
    QWidget* body = panel->body();
    if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
    if (auto* root = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(body)) body = root->content();
    return qobject_cast<VXMGradientPaletteView*>(body);
  }
  VXMGradientPaletteView* show() {
    w.choose({"Window", "Gradient"});
    settle();
    return palette();
  }
  // Turns of the main queue over `seconds` of its clock.
  void wait(double seconds) {
    settle();
    platform::MainQueue::shared().advance(seconds);
    settle();
  }
  std::string saved() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
  int64_t steps() const { return model().undoCursor(); }
};

// The controller's floating picker, when one is open.
vxm::palettes::VXMColorPickerPanel* gradientWindowPicker(const GradientWindow& t) {
  return qobject_cast<vxm::palettes::VXMColorPickerPanel*>(t.ctl()->panelState().color_window.data());
}

// A drag across the open picker's field, from its right to its left, ending at height y.
void gradientWindowDragField(vxm::palettes::VXMColorPickerView* picker, int y = 60) {
  vxm::palettes::VXMModelField* field = picker->field();
  QTest::mousePress(field, Qt::LeftButton, {}, QPoint(200, 20));
  for (int x = 200; x >= 40; x -= 40) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), field->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &move);
  }
  QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(40, y));
  settle();
}

void gradientWindowMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// The drawing rsvg-convert makes of a file, its pixel at (x, y).
QColor gradientWindowDrawnAt(const fs::path& file, int x, int y) {
  const fs::path png = file.parent_path() / (file.stem().string() + ".png");
  platform::RunOptions run;
  run.argv = {"rsvg-convert", "-o", png.string(), file.string()};
  const platform::RunResult r = platform::run_program(run);
  EXPECT_TRUE(r.ok()) << r.err;
  return QImage(QString::fromStdString(png.string())).pixelColor(x, y);
}

TEST(GradientPaletteWindow, AStopDragOnTheBarIsOneUndoStepThatUndoTakesBack) {
  GradientWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMGradientPaletteView* p = t.show();
  ASSERT_TRUE(p) << "Window ▸ Gradient shows the palette";
  ASSERT_EQ(p->model().vm().stops().size(), 2u);
  EXPECT_EQ(p->model().vm().stops()[0].color, "#FF0000") << "the selection's stops loaded";
  EXPECT_EQ(p->model().vm().stops()[1].color, "#0000FF");
  t.wait(1.1);
  const int64_t start = t.steps();

  // Drag the red stop from 0 to the middle of the bar.
  vxm::palettes::VXMGradientBarView* bar = p->ramp()->bar();
  const QPointF from(bar->markerX(0), 26), to(bar->markerX(0.5), 30);
  gradientWindowMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int i = 1; i <= 5; ++i)
    gradientWindowMouse(bar, QEvent::MouseMove, from + (to - from) * (i / 5.0), Qt::LeftButton);
  gradientWindowMouse(bar, QEvent::MouseButtonRelease, to, Qt::NoButton);
  settle();
  EXPECT_EQ(t.steps(), start) << "nothing before 180 ms";
  t.wait(0.17);
  EXPECT_EQ(t.steps(), start);
  t.wait(0.02);
  EXPECT_EQ(t.steps(), start + 1) << "one undo step 180 ms after the drag";
  const std::string dragged = t.saved();
  EXPECT_NE(dragged.find("offset=\"0.5\""), std::string::npos) << dragged;

  t.w.trigger("undo:");
  settle();
  EXPECT_EQ(t.saved(), kGradientWindowDrawing) << "undo and save give the file's bytes";
}

TEST(GradientPaletteWindow, StopsAreAddedAndRemovedOnTheBar) {
  GradientWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMGradientPaletteView* p = t.show();
  ASSERT_TRUE(p);
  t.wait(1.1);
  const int64_t start = t.steps();
  vxm::palettes::VXMGradientBarView* bar = p->ramp()->bar();
  // A double click on an empty place adds a stop there, committed at once.
  const QPoint middle(int(bar->markerX(0.5)), 10);
  QTest::mouseDClick(bar, Qt::LeftButton, {}, middle);
  settle();
  ASSERT_EQ(p->model().vm().stops().size(), 3u);
  EXPECT_EQ(p->model().vm().selected(), p->model().vm().stops().back().id);
  t.wait(0.2);
  EXPECT_EQ(t.steps(), start + 1);
  EXPECT_EQ(p->stopCaption()->text(), "Stop 2 of 3");
  // Dragging it far below the bar and letting go removes it.
  const QPointF at(bar->markerX(p->model().vm().stops().back().offset), 26);
  gradientWindowMouse(bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
  gradientWindowMouse(bar, QEvent::MouseMove, at + QPointF(0, 60), Qt::LeftButton);
  EXPECT_TRUE(bar->pendingDelete()) << "armed: faded";
  gradientWindowMouse(bar, QEvent::MouseButtonRelease, at + QPointF(0, 60), Qt::NoButton);
  settle();
  EXPECT_EQ(p->model().vm().stops().size(), 2u);
  t.wait(0.2);
  EXPECT_EQ(t.steps(), start + 2);
  // The gradient the shape now names has no stop left at the middle (an
  // earlier step's definition may stay unused in the defs).
  const std::string saved = t.saved();
  const size_t ref = saved.find("fill=\"url(#");
  ASSERT_NE(ref, std::string::npos) << saved;
  const std::string id = saved.substr(ref + 11, saved.find(')', ref) - ref - 11);
  const size_t def = saved.find("id=\"" + id + "\"");
  ASSERT_NE(def, std::string::npos) << saved;
  const size_t open = saved.rfind("<linearGradient", def);
  const std::string named = saved.substr(open, saved.find("</linearGradient>", def) - open);
  EXPECT_EQ(named.find("offset=\"0.5\""), std::string::npos) << named;
  // The commands row's add and the delete's refusal at two stops.
  EXPECT_FALSE(p->stopCommand("delete")->isEnabled());
  QTest::mouseClick(p->stopCommand("add"), Qt::LeftButton);
  settle();
  EXPECT_EQ(p->model().vm().stops().size(), 3u);
  EXPECT_TRUE(p->stopCommand("delete")->isEnabled());
}

TEST(GradientPaletteWindow, ConicalInnerAndMeshCountsReachTheDrawing) {
  GradientWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMGradientPaletteView* p = t.show();
  ASSERT_TRUE(p);
  t.wait(1.1);
  QTest::mouseClick(p->kindRow()->tile("conical"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(p->rowShown("inner"));
  EXPECT_TRUE(p->rowShown("note.conical"));
  EXPECT_FALSE(p->rowShown("note.radial"));
  QLineEdit* inner = p->percentField(0);
  inner->setFocus();
  inner->selectAll();
  QTest::keyClicks(inner, "25");
  QTest::keyClick(inner, Qt::Key_Return);
  settle();
  EXPECT_EQ(p->model().vm().conicalInner(), 25);
  t.wait(0.2);
  const std::string conical = t.saved();
  EXPECT_NE(conical.find("<radialGradient"), std::string::npos) << conical;
  // The conical's own record: focus x and y, inner radius, centre x and y, outer radius.
  const size_t at = conical.find("data-vxm-conical=\"");
  ASSERT_NE(at, std::string::npos) << conical;
  std::string record = conical.substr(at + 18, conical.find('"', at + 18) - at - 18);
  std::replace(record.begin(), record.end(), ',', ' ');
  std::istringstream numbers(record);
  std::vector<std::string> values{std::istream_iterator<std::string>(numbers), {}};
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[2], "0.25") << "Inner 25 writes the inner radius";
  EXPECT_EQ(values[5], "0.5") << "Outer 50";

  // The mesh: a count change re-applies the mesh the selection has.
  QTest::mouseClick(p->kindRow()->tile("mesh"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(p->rowShown("mesh"));
  EXPECT_FALSE(p->rowShown("ramp"));
  EXPECT_FALSE(p->addPresetAction()->isEnabled());
  QTest::mouseClick(p->applyButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(p->meshCorners().size(), 9u);
  const int64_t before = t.steps();
  p->meshStepper(false)->step(+1);
  settle();
  EXPECT_EQ(p->meshCountLabel(false)->text(), "Rows 3");
  EXPECT_EQ(p->meshCorners().size(), 12u);
  EXPECT_EQ(t.steps(), before + 1) << "the mesh was made again with 3 rows";
}

TEST(GradientPaletteWindow, StopAndCornerColoursArePickedInTheColourPicker) {
  GradientWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMGradientPaletteView* p = t.show();
  ASSERT_TRUE(p);
  t.wait(1.1);
  const int64_t start = t.steps();

  // The selected stop's swatch opens the picker on its colour; a drag and OK
  // give the stop its new colour as one undo step.
  QTest::mouseClick(p->stopColorButton(), Qt::LeftButton);
  settle();
  vxm::palettes::VXMColorPickerPanel* picker = gradientWindowPicker(t);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->windowTitle(), "Gradient Stop");
  EXPECT_EQ(picker->picker()->model().currentHex(), "#FF0000");
  gradientWindowDragField(picker->picker());
  const std::string picked = picker->picker()->model().currentHex();
  ASSERT_NE(picked, "#FF0000");
  QTest::mouseClick(picker->picker()->okButton(), Qt::LeftButton);
  t.wait(0.2);
  EXPECT_FALSE(t.ctl()->panelState().color_window);
  EXPECT_EQ(p->model().vm().stops()[0].color, picked);
  EXPECT_EQ(t.steps(), start + 1) << "the pick is one undo step";
  const std::string stopped = t.saved();
  EXPECT_NE(stopped.find("offset=\"0\" stop-color=\"" + picked + "\""), std::string::npos) << stopped;

  // A cancelled pick leaves the drawing as it was.
  t.wait(1.1);
  QTest::mouseClick(p->stopColorButton(), Qt::LeftButton);
  settle();
  picker = gradientWindowPicker(t);
  ASSERT_TRUE(picker);
  gradientWindowDragField(picker->picker());
  QTest::keyClick(picker->picker(), Qt::Key_Escape);
  t.wait(0.2);
  EXPECT_EQ(p->model().vm().stops()[0].color, picked);
  EXPECT_EQ(t.saved(), stopped) << "Cancel gives the stop's colour back";

  // A mesh corner: "Mesh Corner" on the corner's colour; every colour of
  // the drag reaches the drawing at once and OK keeps the last; Cancel puts
  // the earlier colour back in the palette and in the drawing.
  QTest::mouseClick(p->kindRow()->tile("mesh"), Qt::LeftButton);
  settle();
  QTest::mouseClick(p->applyButton(), Qt::LeftButton);
  t.wait(1.1);
  ASSERT_FALSE(p->meshCorners().empty());
  const std::string cornerBefore = p->model().vm().meshColors()[0][0];
  const std::string meshed = t.saved();
  QTest::mouseClick(p->meshCorners()[0], Qt::LeftButton);
  settle();
  picker = gradientWindowPicker(t);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->windowTitle(), "Mesh Corner");
  EXPECT_EQ(picker->picker()->model().currentHex(), cornerBefore);
  gradientWindowDragField(picker->picker());
  const std::string corner = picker->picker()->model().currentHex();
  ASSERT_NE(corner, cornerBefore);
  QTest::keyClick(picker->picker(), Qt::Key_Return);
  t.wait(0.2);
  EXPECT_FALSE(t.ctl()->panelState().color_window);
  EXPECT_EQ(p->model().vm().meshColors()[0][0], corner);
  const std::string cornered = t.saved();
  EXPECT_NE(cornered.find("stop-color=\"" + corner + "\""), std::string::npos) << cornered;

  t.wait(1.1);
  QTest::mouseClick(p->meshCorners()[0], Qt::LeftButton);
  settle();
  picker = gradientWindowPicker(t);
  ASSERT_TRUE(picker);
  gradientWindowDragField(picker->picker(), 120);
  ASSERT_NE(picker->picker()->model().currentHex(), corner);
  QTest::keyClick(picker->picker(), Qt::Key_Escape);
  t.wait(0.2);
  EXPECT_EQ(p->model().vm().meshColors()[0][0], corner);
  EXPECT_EQ(t.saved(), cornered) << "Cancel gives the corner's colour back";
  EXPECT_NE(cornered, meshed);
}

TEST(GradientPaletteWindow, SavedLinearAndRadialCasesDrawWithTheirColours) {
  GradientWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMGradientPaletteView* p = t.show();
  ASSERT_TRUE(p);
  t.wait(1.1);
  QTest::mouseClick(p->applyButton(), Qt::LeftButton);
  settle();
  t.saved();
  const QColor left = gradientWindowDrawnAt(t.w.file, 2, 50), right = gradientWindowDrawnAt(t.w.file, 197, 50);
  EXPECT_GT(left.red(), 230);
  EXPECT_LT(left.blue(), 25);
  EXPECT_GT(right.blue(), 230);
  EXPECT_LT(right.red(), 25);

  QTest::mouseClick(p->kindRow()->tile("radial"), Qt::LeftButton);
  t.wait(0.2);
  const std::string radial = t.saved();
  EXPECT_NE(radial.find("<radialGradient"), std::string::npos) << radial;
  const QColor centre = gradientWindowDrawnAt(t.w.file, 100, 50), corner = gradientWindowDrawnAt(t.w.file, 1, 1);
  EXPECT_GT(centre.red(), 200) << "red in the middle";
  EXPECT_LT(centre.blue(), 60);
  EXPECT_GT(corner.blue(), 200) << "blue at the edge";
  EXPECT_LT(corner.red(), 60);
}

TEST(GradientPaletteWindow, ADoubleClickOnTheShapeOpensThePalette) {
  GradientWindow t;
  ASSERT_TRUE(t.w.doc);
  EXPECT_FALSE(t.manager->isPaletteVisible("Gradient"));
  t.ctl()->handleEditorAction("open:gradient");
  settle();
  EXPECT_TRUE(t.manager->isPaletteVisible("Gradient"));
  ASSERT_TRUE(t.palette());
  EXPECT_EQ(t.palette()->model().vm().stops()[1].color, "#0000FF");
  // The palette's menu offers "Add a Preset".
  auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(t.manager->existingPanel("Gradient")->body());
  ASSERT_TRUE(chrome);
  bool offered = false;
  for (QAction* a : chrome->optionsMenu()->actions()) offered = offered || a->text() == "Add a Preset";
  EXPECT_TRUE(offered);
}

}  // namespace gradientwindowtest

// In this desktop's font every caption of the geometry rows shows its whole
// text ("Spread" was cut to "Sprea" in a frame measured for another font),
// and the captions share one width, so the rows' controls line up.
TEST(GradientPaletteWindow, EveryCaptionShowsItsWholeText) {
  using gradientwindowtest::GradientWindow;
  using vxm::palettes::VXMGradientPaletteView;
  GradientWindow t;
  ASSERT_TRUE(t.w.doc);
  VXMGradientPaletteView* p = t.show();
  ASSERT_TRUE(p);
  const QList<QLabel*> captions = p->findChildren<QLabel*>(QStringLiteral("vxm.gradient.caption"));
  QStringList texts;
  for (const QLabel* c : captions) texts << c->text();
  EXPECT_TRUE(texts.contains("Spread")) << texts.join(", ").toStdString();
  for (const QLabel* c : captions) {
    SCOPED_TRACE(c->text().toStdString());
    EXPECT_LE(c->fontMetrics().horizontalAdvance(c->text()), c->contentsRect().width());
    EXPECT_EQ(c->width(), captions.front()->width());
  }
}

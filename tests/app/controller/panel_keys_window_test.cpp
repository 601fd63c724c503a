// The canvas bound to the drawing engine's model through the document
// controller: Shift+O and Shift+P pressed on the canvas widget step through
// the current layer's objects, on the canvas's selection and in the selection
// panel's record; an opacity drag through the panel's delegate is one undo
// step holding its last value, and undo through the canvas gives back the
// file's bytes. Offscreen platform.
#include <QFile>
#include <QTest>

#include "controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace ctltest {
namespace {

std::string panel_keys_fixture(const std::string& name) {
  QFile f(QString::fromStdString(std::string(VXM_FIXTURES_DIR) + "/engines/" + name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

struct PanelKeysWindow : Fixture {
  VXMUndoGatedCanvasView canvas;
  std::string original = panel_keys_fixture("drawing.svg");

  PanelKeysWindow() {
    doc->text = original;
    canvas.setSceneMode(true);
    canvas.resize(400, 300);
    ctl->bootNative(&canvas);
    drain();
  }
  std::shared_ptr<VXMSkiaEngine> engine() { return ctl->current_skia_engine(); }
  VXMSkiaModel& model() { return *engine()->skia_model(); }
  // The element ids of the model's selection (what the canvas shows selected).
  std::vector<std::string> selectedIds() {
    std::vector<std::string> ids;
    for (uint64_t nid : model().masterScene()->selection())
      if (const svgscene::Node* n = model().masterScene()->find(nid)) ids.push_back(n->attr("id"));
    return ids;
  }
  // The id of the element the selection panel describes.
  std::string panelId() {
    const std::shared_ptr<const SVGSelectedPanel>& panel = ctl->panelState().svg_info_panel_sui_vm.svg_panel();
    if (!panel || !panel->svgElement || !panel->svgElement->attributes) return "(none)";
    return panel->svgElement->attributes->id.value_or("(no id)");
  }
  void key(Qt::Key k) {
    QTest::keyClick(&canvas, k, Qt::ShiftModifier);
    drain();
  }
  std::string saved() {
    std::optional<std::string> text;
    engine()->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = std::move(t); });
    return text.value_or("(no text)");
  }
};

TEST(PanelKeysWindow, ShiftOAndShiftPStepThroughTheCurrentLayerAndWrap) {
  PanelKeysWindow w;
  ASSERT_TRUE(w.model().hasMaster());
  struct Step {
    Qt::Key key;
    const char* selected;
  } steps[] = {
      {Qt::Key_O, "r1"},  // nothing selected: the first
      {Qt::Key_O, "r2"},
      {Qt::Key_P, "r1"},
      {Qt::Key_P, "e1"},  // before the first: the last
      {Qt::Key_O, "r1"},  // after the last: the first
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.selected);
    w.key(s.key);
    EXPECT_EQ(w.selectedIds(), std::vector<std::string>{s.selected});
    EXPECT_EQ(w.panelId(), s.selected);
  }
  EXPECT_EQ(w.model().undoCursor(), 0) << "stepping changes no document";
  EXPECT_EQ(w.saved(), w.original);
}

TEST(PanelKeysWindow, AnOpacityDragIsOneStepAndUndoGivesTheBytesBack) {
  PanelKeysWindow w;
  w.key(Qt::Key_O);
  w.key(Qt::Key_O);
  ASSERT_EQ(w.selectedIds(), std::vector<std::string>{"r2"});
  w.ctl->bindInfoPanelDelegate();
  const std::shared_ptr<SVGInfoPanelVMProtocol> panel = w.ctl->panelState().svg_info_panel_sui_vm.panelDelegate();
  ASSERT_TRUE(panel);
  panel->svg_begin_undo("opacity");
  for (int i = 1; i <= 10; ++i) panel->svg_change_attribute("opacity", 100 - 5 * i, false);
  drain();
  EXPECT_EQ(w.model().undoCursor(), 0) << "the drag itself leaves no step";
  panel->svg_end_undo();
  drain();
  EXPECT_EQ(w.model().undoCursor(), 1);
  const std::string saved = w.saved();
  EXPECT_NE(saved.find("opacity=\"0.5\""), std::string::npos) << saved;
  ASSERT_TRUE(w.canvas.onDocumentUndo);
  w.canvas.onDocumentUndo();
  drain();
  EXPECT_EQ(w.model().undoCursor(), 0);
  EXPECT_EQ(w.saved(), w.original);
}

// After an edit, once the window has settled (the palettes' deferred
// refreshes, the undo titles and the capability queries of a new record read
// the drawing), a sync step over the unchanged drawing answers from what the
// step before sent: the same record reaches the panel.
TEST(PanelKeysWindow, ASettledWindowsSyncStepOverAnUnchangedDrawingSendsTheSameRecord) {
  PalettesScope scope;
  PanelKeysWindow w;
  scope.palettes->setActiveDoc(w.ctl);
  scope.palettes->visible = {"Layers", "Links"};
  w.key(Qt::Key_O);
  ASSERT_EQ(w.selectedIds(), std::vector<std::string>{"r1"});
  w.engine()->js_move_selection_a(3, 4, nullptr);
  drain();
  advance(0.5);
  for (int settle = 0; settle < 2; ++settle) {
    w.engine()->syncAfterEdit("commit");
    advance(0.5);
  }
  const std::shared_ptr<const SVGSelectedPanel> record = w.ctl->panelState().svg_info_panel_sui_vm.svg_panel();
  ASSERT_TRUE(record);
  const uint64_t from_memo = w.engine()->syncStepsFromMemo();
  w.engine()->syncAfterEdit("commit");
  EXPECT_EQ(w.engine()->syncStepsFromMemo(), from_memo + 1) << "the step itself";
  advance(0.5);
  EXPECT_EQ(w.ctl->panelState().svg_info_panel_sui_vm.svg_panel(), record);
}

}  // namespace
}  // namespace ctltest

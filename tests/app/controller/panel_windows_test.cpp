// What the selection panels reach through the document controller: the
// colour picker's stand-in (one at a time, seeded from the initial colour,
// commits as sRGB components) and a slider drag through the window's
// selection information model to the controller's drawing engine.
#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>

#include "controller_test_util.h"
#include "engines/core/engine_values.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

using namespace ctltest;

namespace {

void deleteLaterRuns() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::string saved(VXMSkiaEngine& engine) {
  std::optional<std::string> text;
  engine.js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = std::move(t); });
  return text.value_or("(no text)");
}

// Qt keeps 16 bits a component.
void expectColour(const VXMColor& got, const VXMColor& want) {
  EXPECT_NEAR(got.red, want.red, 1e-4);
  EXPECT_NEAR(got.green, want.green, 1e-4);
  EXPECT_NEAR(got.blue, want.blue, 1e-4);
  EXPECT_NEAR(got.alpha, want.alpha, 1e-4);
}

}  // namespace

TEST(PanelWindows, TheColourPickerIsOneAtATimeAndCommitsSRGB) {
  Fixture f;
  struct Case {
    const char* initial;
    QColor seed;
  } cases[] = {{"#ff0000", QColor(255, 0, 0)}, {"", QColor(0, 0, 0)}, {"none", QColor(0, 0, 0)},
               {"not a colour", QColor(0, 0, 0)}};
  QPointer<QColorDialog> previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    f.ctl->showColorPickerPanel(c.initial, "Stroke Color", "stroke", nullptr, [](const VXMColor&) {});
    deleteLaterRuns();
    EXPECT_FALSE(previous) << "the open picker closes first";
    QColorDialog* picker = f.ctl->color_picker_panel;
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowTitle(), "Stroke Color");
    EXPECT_EQ(picker->currentColor().rgba(), c.seed.rgba());
    previous = picker;
  }

  std::vector<VXMColor> commits, changes;
  f.ctl->showColorPickerPanel("#123456", "Fill Color", "fill", [&](const VXMColor& c) { changes.push_back(c); },
                              [&](const VXMColor& c) { commits.push_back(c); });
  QColorDialog* picker = f.ctl->color_picker_panel;
  ASSERT_TRUE(picker);
  picker->setCurrentColor(QColor(0, 51, 255));
  Q_EMIT picker->colorSelected(QColor::fromHsv(0, 255, 255, 128));  // a colour of another model: sent as RGB
  ASSERT_EQ(commits.size(), 1u);
  expectColour(commits[0], VXMColor{1, 0, 0, 128 / 255.0});
  ASSERT_FALSE(changes.empty());
  expectColour(changes.back(), VXMColor{0, 0.2, 1, 1});
  picker->close();
  deleteLaterRuns();
}

TEST(PanelWindows, ASliderDragThroughThePanelModelIsOneUndoStep) {
  Fixture f;
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><g><title>L</title>"
      "<rect id=\"a\" x=\"1\" y=\"1\" width=\"9\" height=\"9\"/></g></svg>";
  std::shared_ptr<VXMSkiaEngine> engine = f.ctl->current_skia_engine();
  engine->bootMaster(text);
  drain();
  VXMSkiaModel& model = *engine->skia_model();
  const std::string start = saved(*engine);
  model.masterScene()->set_selection(model.masterNodeIdsForNids(model.masterNidsForElementIds({"a"})));
  f.ctl->bindInfoPanelDelegate();
  std::shared_ptr<SVGInfoPanelVMProtocol> panel = f.ctl->svg_info_panel_sui_vm.panelDelegate();
  ASSERT_TRUE(panel);

  panel->svg_begin_undo("opacity");
  for (int i = 1; i <= 10; ++i) panel->svg_change_attribute("opacity", 5.0 * i, false);  // percent
  panel->svg_end_undo();
  drain();
  EXPECT_EQ(model.undoCursor(), 1);
  EXPECT_NE(saved(*engine).find("opacity=\"0.5\""), std::string::npos) << saved(*engine);

  f.ctl->documentUndo();
  drain();
  EXPECT_EQ(saved(*engine), start);
}

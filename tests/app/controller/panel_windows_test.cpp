// What the selection panels reach through the document controller: the
// colour picker (through the presenter the palettes install; the panel the
// controller holds) and a slider drag through the window's selection
// information model to the controller's drawing engine.
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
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

}  // namespace

TEST(PanelWindows, TheColourPickerOpensThroughThePalettesPresenter) {
  Fixture f;
  // Without a presenter nothing opens and the caller learns it at once.
  VXMDocManager::colorPickerPresenter() = nullptr;
  std::vector<bool> finishes;
  f.ctl->showColorPickerPanel(std::string("#ff0000"), "Stroke Color", std::string("stroke"),
                              [&](bool ok) { finishes.push_back(ok); }, [](const VXMColor&) {});
  EXPECT_EQ(finishes, std::vector<bool>{false});
  // With one, the request reaches it as it was made.
  std::vector<std::string> opened;
  VXMDocManager::colorPickerPresenter() = [&](VXMDocManager& ctl, const std::optional<std::string>& initial,
                                              const std::string& title, const std::optional<std::string>& target,
                                              std::function<void(bool)>, std::function<void(const VXMColor&)>) {
    EXPECT_EQ(&ctl, f.ctl.get());
    opened.push_back(initial.value_or("-") + "|" + title + "|" + target.value_or("-"));
  };
  f.ctl->showColorPickerPanel(std::nullopt, "Gradient Stop", std::nullopt, nullptr, [](const VXMColor&) {});
  EXPECT_EQ(opened, std::vector<std::string>{"-|Gradient Stop|-"});
  VXMDocManager::colorPickerPresenter() = nullptr;
  // The panel the controller holds is replaced, the old one deleted.
  QPointer<QWidget> first = new QWidget;
  f.ctl->setColorWindow(first);
  f.ctl->setColorWindow(new QWidget);
  deleteLaterRuns();
  EXPECT_FALSE(first);
  EXPECT_TRUE(f.ctl->panelState().color_window);
  f.ctl->setColorWindow(nullptr);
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
  std::shared_ptr<SVGInfoPanelVMProtocol> panel = f.ctl->panelState().svg_info_panel_sui_vm.panelDelegate();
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

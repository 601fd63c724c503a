// The Hatch and Beta Tools palettes in a real drawing window (offscreen): a
// figure's click stores its motif, switches the hatch fill on and applies it;
// a selected hatch follows the palettes' changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_models.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "engines/core/engine_values.h"
#include "palettes/common/palette_root.h"
#include "palettes/palettes.h"
#include "palettes/tools/beta_tools_state.h"
#include "palettes/tools/hatch_views.h"
#include "palettes/tools/pattern_view.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/document/document_window_util.h"
#include "tests/palettes/objects/object_palettes_test_util.h"

namespace {

using docwin::settle;

// One plain square is enough: its id serves to select it, and the length of this text is the
// baseline for judging how much the saved file has grown.
const char* const kHatchDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\">\n"
    "  <rect id=\"r\" x=\"20\" y=\"20\" width=\"100\" height=\"100\" fill=\"#e0e0e0\"/>\n"
    "</svg>\n";

// Looks through the wrappers around a palette: panel body, then chrome view, then document root,
// then the palette itself. A cast that fails leaves body as it was, so a palette without one of
// these layers is still found. The result is null if the panel has not been created, so the
// palette must be shown first.
QWidget* hatch_window_body(vxm::palettes::PaletteWindowManager& manager, const char* name) {
  vxm::palettes::VXMPalettePanel* panel = manager.existingPanel(name);
  if (!panel) return nullptr;
  QWidget* body = panel->body();
  if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
  if (auto* root = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(body)) body = root->content();
  return body;
}

}  // namespace

// One long scenario in which each stage needs the one before: the click makes the hatch, the saved
// file gives its id, and the slider and colour stages work on that hatch while it is selected. It
// uses the shared store and the standard defaults, hence the preparation at the start and the
// clearing up at the end.
TEST(HatchWindow, AFigureClickStoresSwitchesOnAndAppliesAndAHatchFollowsChanges) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // These defaults are shared with other code in the process, so the starting values are written
  // explicitly: switch off, figure size 12, black ink.
  defaults.set_boolean("VXMBetaHatchFill", false);
  defaults.set_real("vxm_hatch_preset_size", 12);
  defaults.set_string("vxm_hatch_preset_color", "#000000");
  // The shared state may already have read older values, so it is loaded again after the switch is
  // written.
  vxm::palettes::VXMBetaToolsState::shared().load();
  docwin::OpenWindow w("hatch.svg", kHatchDrawing);
  ASSERT_TRUE(w.doc);
  vxm::palettes::registerPaletteBodies();
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
  // The manager has to be the shared one before the Window menu is used, since the test later
  // looks for the opened panels in this very object.
  VXMPaletteManager::setShared(manager);
  manager->setActiveDoc(w.doc->doc_gui);
  settle();
  VXMSkiaModel& model = *w.doc->doc_gui->current_skia_engine()->skia_model();
  // The canvas selects by nid, not by element id. With at(0) an unknown id throws here instead of
  // quietly leaving the selection empty.
  w.canvas()->applySelectionNids({model.masterNidsForElementIds({"r"}).at(0)});
  settle();

  w.choose({"Window", "Hatch"});
  auto* hatch = dynamic_cast<vxm::palettes::VXMHatchPaletteView*>(hatch_window_body(*manager, "Hatch"));
  ASSERT_TRUE(hatch);
  EXPECT_TRUE(hatch->isEnabled());
  VXMHatchStore& store = VXMHatchStore::shared();
  const int64_t cursor = model.undoCursor();
  auto* stripes = hatch->classicCell("stripes");
  ASSERT_TRUE(stripes);
  EXPECT_EQ(stripes->toolTip(), "Stripes (vertical)");
  QTest::mouseClick(stripes, Qt::LeftButton);
  settle();
  EXPECT_EQ(store.def.preset, "stripes");
  // Width and spacing both come from the preset size of 12 written to the defaults above.
  EXPECT_EQ(store.def.w, 12);
  EXPECT_EQ(store.def.spacing, 12);
  EXPECT_EQ(store.def.count, 1);
  EXPECT_TRUE(defaults.boolean("VXMBetaHatchFill").value_or(false)) << "the hatch fill is switched on";
  EXPECT_EQ(model.undoCursor(), cursor + 1) << "applied to the selection as one step";
  EXPECT_TRUE(stripes->selected());
  EXPECT_FALSE(hatch->classicCell("dots")->selected());
  w.trigger("saveDocument:");
  const std::string hatched = docwin::slurp(w.file);
  // The margin of 100 bytes asks for real added content; a few changed attributes would not reach
  // it.
  EXPECT_GT(hatched.size(), std::string(kHatchDrawing).size() + 100) << "the hatch tiles are in the file";

  // Selecting the hatch: the store follows the selection (switch on).
  const size_t at = hatched.find("class=\"vxm-hatch-fill\"");
  ASSERT_NE(at, std::string::npos);
  // Steps back from the class to the nearest id attribute before it and skips the four characters
  // of id=" to reach the value, which runs up to the next quote. This relies on the id being
  // written before the class in the same tag.
  const size_t idAt = hatched.rfind("id=\"", at) + 4;
  const std::string hatchId = hatched.substr(idAt, hatched.find('"', idAt) - idAt);
  w.canvas()->applySelectionNids({model.masterNidsForElementIds({hatchId}).at(0)});
  settle();
  platform::MainQueue::shared().advance(0.2);  // the controller's selection refresh
  settle();
  ASSERT_TRUE(store.selection_is_hatch) << "the selection is the hatch";

  // Beta Tools: the switch is on and shows the controls; a Spacing drag
  // applies once, at its release.
  w.choose({"Window", "Beta Tools"});
  auto* beta = dynamic_cast<vxm::palettes::VXMBetaToolsPaletteView*>(hatch_window_body(*manager, "Beta Tools"));
  ASSERT_TRUE(beta);
  ASSERT_TRUE(beta->toggle("VXMBetaHatchFill"));
  EXPECT_TRUE(beta->toggle("VXMBetaHatchFill")->isChecked());
  EXPECT_FALSE(beta->toggle("VXMBetaSkiaParagraphTool")) << "an informational row";
  EXPECT_TRUE(beta->hatchControls()->isVisible());
  EXPECT_FALSE(beta->relaunchRow()->isVisible());
  QSlider* spacing = beta->hatchControls()->slider(VXMHatchStore::Field::spacing);
  // The shared store has already counted earlier applies, so the checks below compare with this
  // number instead of with 0.
  const int64_t before = store.applies();
  // The press has to land on the handle for the moves to count as a drag, so the point is worked
  // out from the slider's current value.
  const QPoint from = objtest::sliderHandle(spacing, spacing->value());
  objtest::mouse(spacing, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int dx = 5; dx <= 40; dx += 5) objtest::mouse(spacing, QEvent::MouseMove, from + QPoint(dx, 0), Qt::LeftButton);
  // Time runs well past the store's settle delay while the button is still down, so an apply
  // driven by the timer would show up here.
  platform::MainQueue::shared().advance(1);
  settle();
  EXPECT_EQ(store.applies(), before) << "nothing while dragging";
  objtest::mouse(spacing, QEvent::MouseButtonRelease, from + QPoint(40, 0), Qt::NoButton);
  settle();
  EXPECT_EQ(store.applies(), before + 1);
  platform::MainQueue::shared().advance(1);
  settle();
  EXPECT_EQ(store.applies(), before + 1) << "exactly once";
  // Only a changed text is required, because the value reached by 40 pixels depends on the
  // slider's width and style.
  EXPECT_NE(beta->hatchControls()->valueText(VXMHatchStore::Field::spacing)->text(), "12");
  // The switch off hides the controls at once and is stored; on shows them again.
  beta->toggle("VXMBetaHatchFill")->click();
  // Nothing is settled between the click and this check, so the controls must disappear within the
  // click itself.
  EXPECT_FALSE(beta->hatchControls()->isVisible());
  // The fallback is true, so a missing value fails as well: the switch has to be stored as off,
  // not merely removed.
  EXPECT_FALSE(defaults.boolean("VXMBetaHatchFill").value_or(true));
  beta->toggle("VXMBetaHatchFill")->click();
  EXPECT_TRUE(beta->hatchControls()->isVisible());
  EXPECT_EQ(beta->hatchControls()->summary()->text().toStdString(), "Stripes (vertical), 6 \u00d7 12")
      << "the selected hatch's own definition";

  // A colour picked with the hatch selected re-draws it; Cancel restores
  // the colour and re-makes the motif without drawing.
  std::function<void(bool)> finish;
  std::function<void(const VXMColor&)> pick;
  // The presenter is a shared hook. The original is copied and put back later, because the
  // replacement refers to local variables of this test and must not be called after they are gone.
  auto presenter = VXMDocManager::colorPickerPresenter();
  VXMDocManager::colorPickerPresenter() = [&](VXMDocManager&, const std::optional<std::string>&, const std::string& title,
                                              const std::optional<std::string>&, std::function<void(bool)> onFinish,
                                              std::function<void(const VXMColor&)> onColor) {
    EXPECT_EQ(title, "Hatch Color");
    finish = std::move(onFinish);
    pick = std::move(onColor);
  };
  QTest::mouseClick(hatch->colorWell(), Qt::LeftButton);
  ASSERT_TRUE(pick);
  const int64_t beforePick = store.applies();
  // Plays the user's choice in the picker. Full red is written as #FF0000 in the motif, and one
  // pick must cause exactly one apply.
  pick(VXMColor{1, 0, 0, 1});
  settle();
  EXPECT_EQ(store.applies(), beforePick + 1);
  EXPECT_NE(store.def.markup.find("#FF0000"), std::string::npos);
  // Passing false stands for Cancel. The restored colour has to reach the stored motif too, or the
  // next apply would still draw in red.
  finish(false);
  settle();
  VXMDocManager::colorPickerPresenter() = presenter;
  EXPECT_EQ(defaults.string("vxm_hatch_preset_color"), "#000000");
  EXPECT_EQ(store.def.markup.find("#FF0000"), std::string::npos);
  EXPECT_EQ(store.applies(), beforePick + 1) << "Cancel draws nothing";

  // Both palettes are hidden while their manager is still the shared one. The switch is then
  // turned off in the standard defaults so that it does not carry over into whatever runs next.
  manager->hidePalette("Hatch");
  manager->hidePalette("Beta Tools");
  VXMPaletteManager::setShared(nullptr);
  defaults.set_boolean("VXMBetaHatchFill", false);
  settle();
}

// The Brushes palette in a real drawing window (controller, drawing engine,
// offscreen): Window ▸ Brushes shows the grid; Define Brush from a selected
// path adds a user brush with its thumbnail that a new store still lists; a
// click on its cell stamps it along another path as one undo step (the saved
// file read by xmllint and drawn by rsvg-convert); a Scatter slider released
// re-stamps once; each refusal shows its alert and leaves the file's bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/stores/brushes/brushes_store.h"
#include "palettes/brushes/brush_settings_section.h"
#include "palettes/brushes/brushes_palette_view.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using vxm::palettes::VXMBrushesPaletteView;

// p1 is the artwork; p2 an invisible path the brush is stamped along.
const char* const kBrushesDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <g id=\"l1\"><title>Layer 1</title>\n"
    "    <path id=\"p1\" d=\"M20 20 L40 20 L40 40 L20 40 Z\" fill=\"#cc0000\"/>\n"
    "    <path id=\"p2\" d=\"M50 200 L350 200\" fill=\"none\" stroke=\"none\"/>\n"
    "    <text id=\"t1\" x=\"200\" y=\"80\" font-size=\"20\">Text</text>\n"
    "  </g>\n"
    "</svg>\n";

// Puts the shared store and the palette's saved state back to a fresh start. The keys go first,
// because load() after them would otherwise bring the old brushes back. The active brush is
// cleared last, so that a test begins with the plain pencil.
void brushes_window_reset() {
  platform::UserDefaults& d = platform::UserDefaults::standard();
  for (const char* key : {VXMBrushesStore::kUserBrushesKey, VXMBrushesStore::kTweaksV2Key, VXMBrushesStore::kTweaksV1Key,
                          "VXMPalette.Brushes", "VXMPaletteVisible.Brushes"})
    d.remove(key);
  VXMBrushesStore::shared().load();
  VXMBrushesStore::shared().setActiveId(std::nullopt);
}

// True when the program ran and succeeded. Nothing here skips a reader that is not installed, so
// the test using it needs both xmllint and rsvg-convert.
bool brushes_window_run(std::vector<std::string> argv) {
  platform::RunOptions o;
  o.argv = std::move(argv);
  return platform::run_program(o).ok();
}

// Every message box that comes up is recorded and answered with its first button.
struct AlertAnswerer {
  // The texts in the order the boxes came up; the refusals test compares the whole list.
  std::vector<std::string> seen;
  QTimer timer;
  // A modal box runs its own event loop inside the call that opened it, so the test cannot go on
  // to click it. The timer still fires in that inner loop and answers from there.
  AlertAnswerer() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Most ticks find no box, or one that is not yet shown; a later tick tries again.
      if (!box || !box->isVisible()) return;
      seen.push_back(box->text().toStdString());
      EXPECT_EQ(box->buttons().size(), 1) << "one OK";
      // The click ends the box's loop and lets the blocked call return.
      box->buttons().front()->click();
    });
    timer.start();
  }
};

// The drawing window with a palette manager of its own. The window is declared before the manager,
// so it is opened before the constructor's body runs and destroyed after the destructor's body has
// let go of the manager.
struct BrushesWindow {
  OpenWindow w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  // The reset comes before the manager is made over the same defaults, so no palette state of an
  // earlier test is there to be found.
  BrushesWindow() : w("brushes.svg", kBrushesDrawing) {
    brushes_window_reset();
    vxm::palettes::registerBrushesPalette();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    // A window that failed to open has no document; the tests assert on it right after
    // construction.
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
  }
  // Hides the palette while the manager still exists and lets pending events run before dropping
  // it. The reset comes last, so it also removes whatever hiding the palette or the test itself
  // stored.
  ~BrushesWindow() {
    if (manager) manager->hidePalette("Brushes");
    settle();
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    brushes_window_reset();
  }
  VXMBrushesStore& store() { return VXMBrushesStore::shared(); }
  // Goes from the panel through its chrome to the palette's body, afresh at each call. Null when
  // there is no panel or a body is of another type.
  VXMBrushesPaletteView* view() const {
    vxm::palettes::VXMPalettePanel* panel = manager->ownedPanel("Brushes")->panel();
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    return chrome ? qobject_cast<VXMBrushesPaletteView*>(chrome->body()) : nullptr;
  }
  VXMSkiaModel& model() const { return *w.doc->doc_gui->current_skia_engine()->skia_model(); }
  // Selects by the ids written in the drawing, which the model translates to its own node ids. An
  // empty list clears the selection.
  void select(std::vector<std::string> ids) {
    std::vector<std::string> nids;
    if (!ids.empty()) nids = model().masterNidsForElementIds(ids);
    w.canvas()->applySelectionNids(nids);
    settle();
  }
  // Saves over the window's own file and reads it back, so a test must read the original bytes
  // before its first call.
  std::string saved() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
  // The assertion leaves this helper alone: on a null widget the failure is recorded and the test
  // carries on after the call.
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // The first brush in the store that is not a preset, or none.
  std::optional<std::string> userBrushId() {
    for (const VXMBrushDef& b : store().brushes())
      if (!b.preset) return b.id;
    return std::nullopt;
  }
};

TEST(BrushesWindow, DefineApplyAndUndoReachTheSavedFile) {
  BrushesWindow t;
  ASSERT_TRUE(t.w.doc);
  const std::string original = docwin::slurp(t.w.file);
  t.w.choose({"Window", "Brushes"});
  ASSERT_NE(t.view(), nullptr);
  EXPECT_TRUE(t.manager->isPaletteVisible("Brushes"));
  EXPECT_EQ(t.view()->cells().size(), 7u) << "the no-brush cell and the six presets";
  EXPECT_EQ(t.view()->statusLabel()->text(), "No brush (plain pencil)");
  EXPECT_EQ(t.view()->activeBlock(), nullptr);
  EXPECT_TRUE(t.view()->cellFor(std::nullopt)->isActiveCell());
  EXPECT_TRUE(t.view()->cellFor(std::string("preset.dot"))->showsThumbnail());

  t.select({"p1"});
  t.w.choose({"Edit", "Define Brush"});
  const std::optional<std::string> id = t.userBrushId();
  ASSERT_TRUE(id) << "Define Brush added a user brush";
  EXPECT_EQ(t.store().active_id(), id);
  ASSERT_NE(t.view()->cellFor(id), nullptr);
  EXPECT_TRUE(t.view()->cellFor(id)->showsThumbnail());
  EXPECT_EQ(t.view()->statusLabel()->text(), "Brush 1");
  EXPECT_EQ(t.saved(), original) << "defining a brush leaves the drawing alone";
  {
    // Built while the shared store is still alive, so it can know the brush from the saved
    // defaults only. Its 7 are the six presets and the new brush; the no-brush cell is not in the
    // store.
    VXMBrushesStore again(platform::UserDefaults::standard());
    ASSERT_EQ(again.brushes().size(), 7u);
    EXPECT_EQ(again.brushes().back().id, *id) << "a new store over the same defaults lists it";
  }
  // The menu now ends with the delete item naming it.
  ASSERT_FALSE(t.view()->menuItems().isEmpty());
  EXPECT_EQ(t.view()->menuItems().back()->text(), "Delete \"Brush 1\"");

  // A click on its cell with the other path selected: one undo step.
  t.select({"p2"});
  // Taken before the stamping: the click must raise it by exactly one, and the loop at the end
  // undoes back to it.
  const int64_t cursor = t.model().undoCursor();
  t.click(t.view()->cellFor(id));
  EXPECT_EQ(t.model().undoCursor(), cursor + 1);
  const std::string stamped = t.saved();
  EXPECT_NE(stamped, original);
  EXPECT_TRUE(brushes_window_run({"xmllint", "--noout", t.w.file.string()}));
  const docwin::fs::path png = t.w.dir.path / "stamped.png";
  ASSERT_TRUE(brushes_window_run({"rsvg-convert", "-o", png.string(), t.w.file.string()}));
  QImage picture(QString::fromStdString(png.string()));
  ASSERT_FALSE(picture.isNull());
  int inked = 0;
  // Looks at 28 columns, x = 60 to 330 in tens, in a band 15 pixels either side of the path at y =
  // 200. The path has no stroke, and the square and the text lie above the band, so any ink found
  // comes from the stamps. More than 20 columns must have some, which leaves room for gaps between
  // stamps.
  for (int x = 60; x < 340; x += 10) {
    bool any = false;
    for (int y = 185; y <= 215; ++y) any = any || qAlpha(picture.pixel(x, y)) > 0;
    inked += any;
  }
  EXPECT_GT(inked, 20) << "stamps all along the invisible path";

  // A Scatter slider dragged and released re-stamps once.
  ASSERT_NE(t.view()->scatterDisclosure(), nullptr);
  // Dot has no scatter settings of its own, so the section must be opened by hand before its rows
  // can be found.
  t.click(t.view()->scatterDisclosure());
  ASSERT_NE(t.view()->settingsSection(), nullptr);
  auto* section = qobject_cast<vxm::palettes::VXMBrushSettingsSection*>(t.view()->settingsSection());
  ASSERT_NE(section, nullptr);
  vxm::palettes::VXMBrushSliderRow* scatter = section->row(QStringLiteral("Scatter"));
  ASSERT_NE(scatter, nullptr);
  const int64_t before = t.model().undoCursor();
  // Marks the slider as held, so the values set below count as a drag in progress. Without it
  // there would be no release to wait for.
  scatter->slider()->setSliderDown(true);
  for (int step : {100, 200, 300}) {
    scatter->slider()->setValue(step);
    settle();
  }
  EXPECT_EQ(t.model().undoCursor(), before) << "moving only saves";
  scatter->slider()->setSliderDown(false);
  settle();
  EXPECT_EQ(t.model().undoCursor(), before + 1) << "the release re-stamps once";
  // The last of the three steps, 300, stands for a scatter of 18 in the store; the tolerance
  // allows for the conversion from whole slider steps.
  EXPECT_NEAR(t.store().activeBrush()->offset_jitter, 18, 0.01);
  // The row is looked up again by its object name, so the check does not rest on the pointer taken
  // before the release.
  EXPECT_EQ(t.view()->settingsSection()->findChild<vxm::palettes::VXMBrushSliderRow*>(
                QStringLiteral("vxm.brushes.row.Scatter"))->valueLabel()->text(), "18");

  // Undoing every step gives the file's bytes.
  while (t.model().undoCursor() > cursor) t.w.trigger("undo:");
  // The stamped drawing was saved over the file earlier, so equal bytes mean that undoing both the
  // stamp and the re-stamp reached the file.
  EXPECT_EQ(t.saved(), original);
}

TEST(BrushesWindow, EachRefusalShowsItsAlertAndLeavesTheFile) {
  BrushesWindow t;
  ASSERT_TRUE(t.w.doc);
  const std::string original = docwin::slurp(t.w.file);
  t.w.choose({"Window", "Brushes"});
  ASSERT_NE(t.view(), nullptr);
  // Must exist before the first refusal, or the box would wait for an answer for good.
  AlertAnswerer answers;
  // With nothing selected, the three commands that follow are each refused with a text of their
  // own.
  t.select({});
  t.w.choose({"Edit", "Define Brush"});
  t.click(t.view()->newBrushButton());
  t.w.choose({"Edit", "Apply Brush to Selection"});
  // Now there is a path but no active brush, as the constructor cleared it, so the same command is
  // refused for another reason.
  t.select({"p1"});
  t.w.choose({"Edit", "Apply Brush to Selection"});
  t.click(t.view()->cellFor(std::string("preset.dot")));  // active now; applied to the path
  // The click above really stamped the path. That step is undone here, since the file must equal
  // the original at the end.
  const int64_t cursor = t.model().undoCursor();
  t.w.trigger("undo:");
  EXPECT_LT(t.model().undoCursor(), cursor);
  // Dot is still active, but with a selection a click applies the brush instead of switching it
  // off, and text cannot take one.
  t.select({"t1"});
  t.click(t.view()->cellFor(std::string("preset.dot")));
  // The drawing turns any selection into artwork: a definition the store
  // refuses stands for one that produced no brush.
  t.w.doc->doc_gui->current_skia_engine()->addBrushFromDefinition = [](const nlohmann::json&) { return false; };
  // Counted just before the command: with the replaced callback answering false, the list must
  // stay as long as it was.
  const size_t brushes = t.store().brushes().size();
  t.w.choose({"Edit", "Define Brush"});
  EXPECT_EQ(t.store().brushes().size(), brushes);
  settle();
  // The whole list is compared, so a missing box, an extra one or a changed order fails too. The
  // click that stamped p1 adds no entry.
  EXPECT_EQ(answers.seen, (std::vector<std::string>{
                              "Select something to define a brush from",
                              "Nothing to save as a brush",
                              "Select something to apply the brush to",
                              "No brush is active",
                              "This selection cannot take a brush",
                              "This selection cannot become a brush",
                          }));
  EXPECT_EQ(t.saved(), original);
}

}  // namespace

// The View menu's display toggles: one key flipped, every open document's
// canvas following; snapping's fallbacks; the outline view of one document;
// guides through the engine.
#include <QAction>
#include <cmath>
#include <functional>

#include "app/window/undo_gated_canvas_view.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Two documents over one store of user defaults, each with its canvas.
struct TwoDocuments {
  Fixture one, two;
  VXMUndoGatedCanvasView a, b;
  TwoDocuments() {
    // The second controller uses the first fixture's stores, so a key written from either document
    // is read back from one.defaults.
    two.ctl->setStores(&one.defaults, &one.prefs);
    one.ctl->main_skia_view = &a;
    two.ctl->main_skia_view = &b;
  }
};

// The first toggle comes from one document and the second from the other, so both directions of
// the sharing are covered. An absent key counts as false, which is why the first toggle stores
// true.
TEST(ViewToggles, EachFlipsItsKeyAndEveryCanvasFollows) {
  struct Case {
    const char* key;
    // Pointers to members let one loop run every toggle with its matching canvas getter. The
    // getter has the same sense as the key: for the hide keys, true means hidden.
    void (VXMDocManager::*toggle)();
    bool (VXMSkiaView::*shown)() const;
  } const cases[] = {
      {"vxm_show_transparency", &VXMDocManager::x_toggle_show_transparency, &VXMSkiaView::transparencyVisible},
      {"vxm_show_grid", &VXMDocManager::x_toggle_show_grid, &VXMSkiaView::gridVisible},
      {"vxm_hide_artboard", &VXMDocManager::x_toggle_artboard, &VXMSkiaView::artboardHidden},
      {"vxm_hide_page_tiling", &VXMDocManager::x_toggle_page_tiling, &VXMSkiaView::pageTilingHidden},
      {"vxm_hide_edges", &VXMDocManager::x_toggle_hide_edges, &VXMSkiaView::selectionEdgesHidden},
      {"vxm_hide_guides", &VXMDocManager::x_toggle_hide_guides, &VXMSkiaView::guidesHidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A new pair for each case, so no key stored by an earlier case is left over.
    TwoDocuments docs;
    (docs.two.ctl.get()->*c.toggle)();
    EXPECT_EQ(docs.one.defaults.boolean(c.key), true);
    EXPECT_TRUE((docs.a.*c.shown)()) << "the other document changes too";
    EXPECT_TRUE((docs.b.*c.shown)());
    (docs.one.ctl.get()->*c.toggle)();
    EXPECT_EQ(docs.one.defaults.boolean(c.key), false);
    EXPECT_FALSE((docs.a.*c.shown)());
    EXPECT_FALSE((docs.b.*c.shown)());
  }
}

// Unlike the toggles above, an absent key means on here, so the first toggle has to store false
// instead of true.
TEST(ViewToggles, SnapToPointIsOnUntilItsFirstToggleStoresFalse) {
  TwoDocuments docs;
  QAction item;
  item.setObjectName("x_toggle_snap_point");
  EXPECT_TRUE(docs.one.ctl->validateMenuItem(&item));
  EXPECT_TRUE(item.isChecked()) << "absent reads as on";
  docs.one.ctl->x_toggle_snap_point();
  EXPECT_EQ(docs.one.defaults.boolean("vxm_snap_point"), false);
  EXPECT_FALSE(docs.a.snapToPoint);
  EXPECT_FALSE(docs.b.snapToPoint);
  // The check mark is set when the item is validated, not by the toggle, so the item is validated
  // again before it is read.
  docs.one.ctl->validateMenuItem(&item);
  EXPECT_FALSE(item.isChecked());
  docs.two.ctl->x_toggle_snap_point();
  EXPECT_EQ(docs.one.defaults.boolean("vxm_snap_point"), true);
  EXPECT_TRUE(docs.a.snapToPoint);
}

// A step below 0.01 or not finite falls back to 10: 0.005 becomes 10, while 0.01 is kept. The
// origin is 0 unless "margin" is stored as the grid origin; then a negative margin such as -5 is
// replaced by 36. A margin of 20 without that setting has no effect.
TEST(ViewToggles, SnapGridReachesEveryCanvasWithItsFallbacks) {
  struct Case {
    const char* what;
    std::function<void(platform::UserDefaults&)> store;
    double step, origin;
  } const cases[] = {
      {"nothing stored", [](platform::UserDefaults&) {}, 10, 0},
      {"step 0.005", [](platform::UserDefaults& d) { d.set_real("vxm_snap_step", 0.005); }, 10, 0},
      {"step infinite", [](platform::UserDefaults& d) { d.set_real("vxm_snap_step", INFINITY); }, 10, 0},
      {"step 0.01", [](platform::UserDefaults& d) { d.set_real("vxm_snap_step", 0.01); }, 0.01, 0},
      {"margin -5 from the margin",
       [](platform::UserDefaults& d) {
         d.set_string("vxm_grid_origin", "margin");
         d.set_real("vxm_page_margin", -5);
       },
       10, 36},
      {"margin 20 without the margin origin", [](platform::UserDefaults& d) { d.set_real("vxm_page_margin", 20); }, 10,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoDocuments docs;
    // Stored before the toggle, because it is the toggle that hands step and origin to the
    // canvases.
    c.store(docs.one.defaults);
    docs.one.ctl->x_toggle_snap_grid();
    EXPECT_EQ(docs.one.defaults.boolean("vxm_snap_grid"), true);
    for (VXMSkiaView* canvas : {static_cast<VXMSkiaView*>(&docs.a), static_cast<VXMSkiaView*>(&docs.b)}) {
      EXPECT_TRUE(canvas->snapGridEnabled);
      EXPECT_EQ(canvas->snapGridStep, c.step);
      EXPECT_EQ(canvas->snapGridOrigin, c.origin);
    }
  }
  TwoDocuments docs;
  docs.one.ctl->x_toggle_snap_grid();
  // Toggled from the other document, this reads the true that the first one stored and turns both
  // canvases off.
  docs.two.ctl->x_toggle_snap_grid();
  EXPECT_FALSE(docs.a.snapGridEnabled);
  EXPECT_FALSE(docs.b.snapGridEnabled);
}

// The outline state lives in each document's canvasState, not in the shared defaults, so the
// second document stays as it was. The item's text names the view the next toggle leads to:
// "Preview" while the outline is shown.
TEST(ViewToggles, OutlineChangesOnlyItsOwnDocumentAndRetitlesTheItem) {
  TwoDocuments docs;
  QAction item;
  item.setObjectName("x_toggle_outline");
  docs.one.ctl->validateMenuItem(&item);
  EXPECT_EQ(item.text(), "Outline");
  docs.one.ctl->x_toggle_outline();
  EXPECT_TRUE(docs.one.ctl->canvasState().is_wireframe);
  EXPECT_TRUE(docs.a.wireframe());
  EXPECT_FALSE(docs.two.ctl->canvasState().is_wireframe);
  EXPECT_FALSE(docs.b.wireframe());
  docs.one.ctl->validateMenuItem(&item);
  EXPECT_EQ(item.text(), "Preview");
  docs.one.ctl->x_toggle_outline();
  EXPECT_FALSE(docs.a.wireframe());
}

// An engine that counts the guide commands.
class GuidesEngine : public RecordingEngine {
 public:
  int made = 0, cleared = 0;
  // Answers at once with a count of 0; the tests look only at how often it was called.
  void js_make_guides_a(VXMCompletion<int64_t> done) override {
    ++made;
    vxm_complete(done, int64_t(0));
  }
  void js_clear_guides_a(VXMDone done) override {
    ++cleared;
    vxm_complete(done);
  }
};

TEST(ViewToggles, GuideCommandsRunOnTheEngineInALaterTurnAndNotAfterTheDocumentClosed) {
  Fixture f;
  auto engine = std::make_shared<GuidesEngine>();
  f.ctl->current_pdf_engine = engine;
  f.ctl->x_make_guides();
  f.ctl->x_clear_guides();
  // The sum is zero only if neither command has run yet.
  EXPECT_EQ(engine->made + engine->cleared, 0) << "nothing at once";
  drain();
  EXPECT_EQ(engine->made, 1);
  EXPECT_EQ(engine->cleared, 1);

  f.ctl->x_make_guides();
  // Destroys the controller while the command is still queued. The test's own shared_ptr keeps the
  // engine alive, so its count can still be read afterwards.
  f.ctl.reset();
  drain();
  EXPECT_EQ(engine->made, 1) << "a closed document's command does nothing";
}

}  // namespace

// Keeping the window in step: selection panels, the boot settle window, tool
// selection, Undo and Redo titles, and the text pencil preferences.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <set>
#include <string>

#include "app/controller/gpu_window_port.h"
#include "app/settings/text_pencil_prefs.h"
#include "canvas/view/skia_view.h"
#include "controller_test_util.h"
#include "engines/core/text_edit_state.h"
#include "engines/engine_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"

namespace ctltest {
namespace {

// applySelectedPanel takes a null panel to mean that there is none. JSON that does not parse is
// therefore reported here with its text, or it would pass as that case.
std::shared_ptr<const SVGSelectedPanel> state_sync_panel(const std::string& json) {
  std::shared_ptr<const SVGSelectedPanel> p = SVGSelectedPanel::fromJSONText(json);
  EXPECT_TRUE(p) << json;
  return p;
}

// A canvas whose text editor reports a target.
class EditingCanvas : public VXMSkiaView {
 public:
  // Empty means that no text is being edited; the tests set and reset it to play the start and the
  // end of an edit on the canvas.
  std::optional<std::string> target;
  std::optional<std::string> textEditTargetNid() const override { return target; }
};

// ---- selection panel ----------------------------------------------------------------------------

TEST(SelectionPanel, ColoursAndPaintsFollowThePanel) {
  const std::string gradient = R"({"type":"linear","id":"g1"})";
  // A mixed fill shows the word "mixed" and drops its paint even though the record carries one. A
  // record without colour attributes leaves the earlier colour texts alone, as no panel does, but
  // the paints follow the record each time.
  const struct {
    const char* what;
    std::optional<std::string> json;  // none: no panel
    std::string fillHex, strokeHex;
    bool fillPaint, strokePaint;
  } cases[] = {
      {"mixed fill", R"({"has_selection":true,"fill_mixed":true,"fill_paint":)" + gradient +
                         R"(,"stroke_paint":)" + gradient + R"(,"svg_element":{"attributes":{"fill":"#111111","stroke":"#222222"}}})",
       "mixed", "#222222", false, true},
      {"fill colour text empty", R"({"has_selection":true,"fill_paint":)" + gradient + "}", "#prev-fill",
       "#prev-stroke", true, false},
      {"both colours", R"({"has_selection":true,"svg_element":{"attributes":{"fill":"#aabbcc","stroke":"none"}}})",
       "#aabbcc", "none", false, false},
      {"no panel", std::nullopt, "#prev-fill", "#prev-stroke", false, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    Fixture f;
    SVGInfoPanelVM& info = f.ctl->panelState().svg_info_panel_sui_vm;
    // The panel starts with recognisable colours and with both paints set, so the table can tell a
    // value that was kept from one that was written, and a false for a paint proves that it was
    // removed.
    info.setFillHex("#prev-fill");
    info.setStrokeHex("#prev-stroke");
    info.setFillPaint(VXMPaintPreview{});
    info.setStrokePaint(VXMPaintPreview{});
    f.ctl->applySelectedPanel(t.json ? state_sync_panel(*t.json) : nullptr);
    EXPECT_EQ(info.svg_panel() != nullptr, t.json.has_value());
    EXPECT_EQ(info.fillHex(), t.fillHex);
    EXPECT_EQ(info.strokeHex(), t.strokeHex);
    EXPECT_EQ(info.fillPaint().has_value(), t.fillPaint);
    EXPECT_EQ(info.strokePaint().has_value(), t.strokePaint);
  }
}

// Two things keep the editing state alive: a target reported by the canvas, or a selected text
// element. It falls only when both are absent. The state is shared by the process, so the test
// sets it before the steps that need it.
TEST(SelectionPanel, TextEditingStopsOnlyWhenTheCanvasEditsNoText) {
  Fixture f;
  EditingCanvas canvas;
  f.ctl->main_skia_view = &canvas;
  VXMTextEditState& state = VXMTextEditState::shared();
  state.set_is_text_editing(true);
  canvas.target = "12";
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true,"tagName":"rect"})"));
  EXPECT_TRUE(state.is_text_editing()) << "the canvas edits text";
  canvas.target.reset();
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true,"tagName":"text"})"));
  EXPECT_TRUE(state.is_text_editing()) << "a text element keeps the state";
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true,"tagName":"rect"})"));
  EXPECT_FALSE(state.is_text_editing());
  // The step before cleared the state, so it is set again; otherwise the check for a missing panel
  // would pass without proving anything.
  state.set_is_text_editing(true);
  f.ctl->applySelectedPanel(nullptr);
  EXPECT_FALSE(state.is_text_editing()) << "no panel";
}

TEST(SelectionPanel, LayersRowsHighlightTheSelectedIds) {
  Fixture f;
  int changes = 0;
  QObject::connect(&f.ctl->panelState().svg_layers_vm, &VXMLayersVM::changed, [&] { ++changes; });
  // Three elements but one usable id: the second has none and the third has an empty one, so both
  // are left out of the highlighted set.
  const std::string two =
      R"({"multiselected":2,"svgMultiElements":[{"attributes":{"id":"a"}},{"attributes":{}}, {"attributes":{"id":""}}]})";
  f.ctl->applySelectedPanel(state_sync_panel(two));
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.selected_ids(), (std::set<std::string>{"a"}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(f.ctl->panelState().svg_layers_vm.refreshPending());
  f.ctl->applySelectedPanel(state_sync_panel(two));
  EXPECT_EQ(changes, 1) << "an unchanged set is not assigned again";
  EXPECT_TRUE(f.ctl->panelState().svg_layers_vm.refreshPending()) << "but the refresh is scheduled again";
  // No time has passed between the two requests, so the 150 ms run from here: after 149 ms the
  // count is unchanged, and the last millisecond brings a single refresh for both.
  const int64_t before = f.ctl->panelState().svg_layers_vm.refreshes();
  advance(0.149);
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.refreshes(), before);
  advance(0.001);
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.refreshes(), before + 1) << "one refresh, 150 ms after the last request";
  // The engine answers the same record while nothing changed: its ids still
  // win over rows chosen since.
  const std::shared_ptr<const SVGSelectedPanel> record = state_sync_panel(two);
  // The same pointer is applied twice with a change of the rows in between. A shortcut that skips
  // a record already seen would leave "z" highlighted.
  f.ctl->applySelectedPanel(record);
  f.ctl->panelState().svg_layers_vm.setSelectedIds({"z"});
  f.ctl->applySelectedPanel(record);
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.selected_ids(), (std::set<std::string>{"a"}));
  // The record names an element "b", but has_selection is false and that decides.
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":false,"svg_element":{"attributes":{"id":"b"}}})"));
  EXPECT_TRUE(f.ctl->panelState().svg_layers_vm.selected_ids().empty()) << "no selection, no rows";
  f.ctl->applySelectedPanel(record);
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.selected_ids(), (std::set<std::string>{"a"}));
  f.ctl->applySelectedPanel(nullptr);
  EXPECT_TRUE(f.ctl->panelState().svg_layers_vm.selected_ids().empty());
}

// Each new record marks its own ids, whether the marks of the record before
// are kept (the same ids, the elements moved or repainted) or built again.
TEST(SelectionPanel, LayersMarksFollowEveryNewRecordsIds) {
  Fixture f;
  struct Step {
    const char* what;
    const char* json;
    std::set<std::string> ids;
  };
  // One fixture runs all the steps, so each record meets the marks left by the one before it. The
  // order of the rows is part of the test: the second has to follow a record with the same ids,
  // and the fourth one of the same length.
  const Step steps[] = {
      {"two listed", R"({"multiselected":3,"svgMultiElements":[{"attributes":{"id":"a","fill":"red"}},{"attributes":{}},{"attributes":{"id":"b"}}]})", {"a", "b"}},
      {"the same ids, repainted and moved", R"({"multiselected":3,"svgMultiElements":[{"attributes":{"id":"a","fill":"blue","boundingBox":{"x":1,"y":2,"width":3,"height":4}}},{"attributes":{"id":""}},{"attributes":{"id":"b"}}]})", {"a", "b"}},
      {"an id given", R"({"multiselected":3,"svgMultiElements":[{"attributes":{"id":"a"}},{"attributes":{"id":"c"}},{"attributes":{"id":"b"}}]})", {"a", "b", "c"}},
      {"an id renamed", R"({"multiselected":3,"svgMultiElements":[{"attributes":{"id":"a"}},{"attributes":{"id":"d"}},{"attributes":{"id":"b"}}]})", {"a", "b", "d"}},
      {"one fewer", R"({"multiselected":2,"svgMultiElements":[{"attributes":{"id":"a"}},{"attributes":{"id":"d"}}]})", {"a", "d"}},
      {"one element", R"({"has_selection":true,"svg_element":{"attributes":{"id":"a"}}})", {"a"}},
      {"another element", R"({"has_selection":true,"svg_element":{"attributes":{"id":"e"}}})", {"e"}},
      {"nothing selected", R"({"has_selection":false,"svg_element":{"attributes":{"id":"e"}}})", {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    f.ctl->applySelectedPanel(state_sync_panel(s.json));
    EXPECT_EQ(f.ctl->panelState().svg_layers_vm.selected_ids(), s.ids);
  }
}

TEST(SelectionPanel, BreakLinkFollowsThePalettesActiveDocument) {
  PalettesScope scope;
  Fixture f;
  // The symbols store is shared by the process, so the flag is set to a known value before the
  // first check.
  VXMSymbolsStore::shared().setCanBreakLink(false);
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true})"));
  EXPECT_FALSE(VXMSymbolsStore::shared().can_break_link()) << "no active document";
  // The flag belongs to palettes that serve one document at a time. The same record that changed
  // nothing before now switches it on, because this controller has become the active document.
  scope.palettes->setActiveDoc(f.ctl);
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true})"));
  EXPECT_TRUE(VXMSymbolsStore::shared().can_break_link());
  f.ctl->applySelectedPanel(nullptr);
  EXPECT_FALSE(VXMSymbolsStore::shared().can_break_link());
}

TEST(SelectionPanel, ProxyDescriptionsThatAreNotObjectsClearThePanels) {
  Fixture f;
  // A panel is put in place first, so that the empty result below shows a removal and not just a
  // fresh fixture.
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true})"));
  f.ctl->applyProxySelectedPanel();  // no canvas
  EXPECT_FALSE(f.ctl->panelState().svg_info_panel_sui_vm.svg_panel());
  EXPECT_FALSE(SVGSelectedPanel::fromJSONText("[1,2]")) << "an array is no panel";
}

// A GPU window whose visibility the test sets, with a canvas on a drawing.
struct FakeGpuWindow : VXMGPUWindowPort {
  bool visible = true;
  // A plain pointer to the test's own view; the window does not own it.
  VXMSkiaView* view = nullptr;
  bool windowVisible() const override { return visible; }
  VXMSkiaView* skiaView() const override { return view; }
  VXMGPURulerContainerView* rulerContainer() const override { return nullptr; }
  void setMasterModel(std::shared_ptr<VXMSkiaMasterProviding>) override {}
};

TEST(SelectionPanel, TheGpuWindowGetsTheSelection60msAfterTheLastPanel) {
  Fixture f;
  auto engine = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = engine;
  auto model = std::make_shared<VXMSkiaModel>();
  ASSERT_TRUE(model->loadMasterSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><rect data-vxm-nid="5" width="4" height="4"/><rect data-vxm-nid="6" width="4" height="4"/></svg>)"));
  VXMSkiaView view;
  // The view needs scene mode, the model and a bound scene before node ids such as "5" and "6" can
  // be matched to elements of the drawing.
  view.setSceneMode(true);
  view.setMasterModel(model);
  view.bindMasterScene();
  auto gpu = std::make_shared<FakeGpuWindow>();
  gpu->view = &view;
  f.ctl->gpu_window = gpu;
  engine->selected = {"6"};
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true})"));
  advance(0.03);
  engine->selected = {"5", "6"};
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true})"));  // replaces the pending push
  // 89 ms after the first panel but only 59 ms after the second. Had the first push kept its own
  // timer it would have run at 60 ms, and the selection would not be empty here.
  advance(0.059);
  EXPECT_TRUE(view.selection().empty());
  advance(0.001);
  EXPECT_EQ(view.selection().size(), 2u);
  EXPECT_EQ(view.lastEmittedSelNids(), (std::vector<std::string>{"5", "6"}));
  // Hidden: no push starts; one already pending ends at its visibility test.
  engine->selected = {"5"};
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true})"));
  gpu->visible = false;
  f.ctl->applySelectedPanel(state_sync_panel(R"({"has_selection":true})"));
  advance(0.1);
  // Still the two elements from before: a push of the new selection would have left one.
  EXPECT_EQ(view.selection().size(), 2u);
}

// ---- boot settle window -----------------------------------------------------------------------------

TEST(BootSettle, TheWindowClosesAfter2sOrAtTheFirstUserStep) {
  {
    SCOPED_TRACE("untouched");
    Fixture f;
    // The pointer's value when the settle begins is the baseline. Reporting 3 again is no user
    // step; only a different value would end the window early.
    f.ctl->setUndoStackPointer(3);  // steps of the boot itself
    f.ctl->startBootSettle();
    f.ctl->startBootSettle();  // one timer only
    advance(1.999);
    EXPECT_TRUE(f.doc->updates.empty());
    f.ctl->setUndoStackPointer(3);  // equal to the baseline: still the boot's
    advance(0.001);
    EXPECT_EQ(f.doc->updates, (std::vector<std::string>{"cleared"}));
    EXPECT_TRUE(f.ctl->bootState().boot_window_ended);
    // Once closed, the window stays closed: the number of updates does not grow.
    advance(5);
    EXPECT_EQ(f.doc->updates.size(), 1u);
  }
  {
    SCOPED_TRACE("an edit 0.5 s into the settle");
    Fixture f;
    f.ctl->bootNative(nullptr);  // editor ready
    advance(0.5);
    EXPECT_TRUE(f.ctl->bootState().boot_window_settling);
    // This leaves the baseline of 0 and ends the window at once. The order of the two updates
    // matters: the boot's "cleared" comes first and the edit's "done" second, as the other way
    // round the edit would be lost.
    f.ctl->setUndoStackPointer(1);
    EXPECT_EQ(f.doc->updates, (std::vector<std::string>{"cleared", "done"}));
    EXPECT_TRUE(f.doc->isDocumentEdited());
    advance(2);
    EXPECT_EQ(f.doc->updates.size(), 2u) << "the later timer does nothing";
  }
  {
    SCOPED_TRACE("an edit marked during the boot");
    Fixture f;
    // The document is already marked when the window closes, so the closing must leave out its
    // "cleared"; the list holds the edit's "done" alone.
    f.doc->markEditedDeferred();
    f.ctl->startBootSettle();
    advance(2);
    EXPECT_EQ(f.doc->updates, (std::vector<std::string>{"done"}));
  }
}

TEST(BootSettle, PreferencesArePushedOnlyOnceTheEditorIsReady) {
  Fixture f;
  auto engine = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = engine;
  // The editor has not booted, so this request reaches no engine. It does not add a second push
  // later either: after the boot the count is 1.
  f.ctl->pushEnginePreferences();
  drain();
  EXPECT_EQ(engine->preference_pushes, 0);
  f.ctl->bootNative(nullptr);
  drain();
  EXPECT_EQ(engine->preference_pushes, 1) << "the boot pushes them once";
}

TEST(BootSettle, TheTextPencilFillFollowsTheInfoPanel) {
  // Blanks around the value are trimmed and "none" in any case gives black. Three, six or eight
  // hex digits are taken with or without the hash, keeping their case; five digits, a wrong letter
  // or "mixed" give no fill. The stored pencil colours are stricter and refuse the eight-digit
  // form.
  const struct {
    const char* fill;
    const char* pencil;  // "" = no fill
  } cases[] = {{" NoNe \n", "#000000"}, {"#aBc", "#aBc"}, {"a1b2c3", "#a1b2c3"}, {"#11223344", "#11223344"},
               {"#12345", ""},          {"#12g", ""},      {"mixed", ""},          {"", ""}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.fill);
    Fixture f;
    VXMSkiaView canvas;
    f.ctl->main_skia_view = &canvas;
    // An old value is planted so that an empty result shows the fill was overwritten, not merely
    // never set.
    canvas.textPencilFillHex = "#old";
    f.ctl->panelState().svg_info_panel_sui_vm.setFillHex(t.fill);
    f.ctl->applyTextPencilFill();
    EXPECT_EQ(canvas.textPencilFillHex, t.pencil);
  }
}

// ---- tools ---------------------------------------------------------------------------------------------

TEST(Tools, RefusedToolsChangeNothingAndTheDirectSelectFlagFollowsTheTool) {
  Fixture f;
  VXMSkiaView canvas;
  f.ctl->main_skia_view = &canvas;
  // The steps build on each other. The hand keeps the direct select flag that the step before it
  // raised, while rotate and the rectangle clear it, so the second direct select is needed to
  // raise it again.
  const struct {
    vxm_tool tool;
    bool accepted;
    bool directSelectAfter;
  } steps[] = {
      {vxm_tool::tool_rect_frame, false, false},   {vxm_tool::tool_pdf_highlight, false, false},
      {vxm_tool::tool_direct_select, true, true},  {vxm_tool::tool_hand, true, true},
      {vxm_tool::tool_rotate, true, false},        {vxm_tool::tool_direct_select, true, true},
      {vxm_tool::tool_rect, true, false},
  };
  vxm_tool current = f.ctl->current_tool;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(vxm_tool_raw_value(s.tool)));
    f.ctl->ensureToolAvailable(s.tool);
    // A refused tool leaves the expected one as it was, so the controller, the tool panel and the
    // canvas must all still show the last accepted tool.
    if (s.accepted) current = s.tool;
    EXPECT_EQ(f.ctl->current_tool, current);
    EXPECT_EQ(f.ctl->panelState().svg_tool_sui_vm.currentTool(), current);
    EXPECT_EQ(canvas.activeTool, std::string(vxm_tool_raw_value(current)));
    EXPECT_EQ(f.ctl->is_direct_select, s.directSelectAfter);
  }
  // The engine's request: the selection tool clears the flag even when current.
  f.ctl->ensureToolAvailable(vxm_tool::tool_direct_select);
  f.ctl->applyToolFromEngine(vxm_tool::tool_selection);
  // The main queue is run before the checks, so a change of tool that was put off until then is
  // seen too.
  drain();
  EXPECT_FALSE(f.ctl->is_direct_select);
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_selection);
}

TEST(Tools, PaintFamilyTextToolAndBrushWidthsFollowTheTool) {
  Fixture f;
  VXMSkiaView canvas;
  f.ctl->main_skia_view = &canvas;
  f.ctl->ensureToolAvailable(vxm_tool::tool_text);
  EXPECT_EQ(f.ctl->current_skia_engine()->gpu_paint_family, "text");
  EXPECT_TRUE(VXMEditSelectionState::shared().textToolArmed());
  f.ctl->ensureToolAvailable(vxm_tool::tool_spray);
  EXPECT_EQ(f.ctl->current_skia_engine()->gpu_paint_family, "shape");
  EXPECT_FALSE(VXMEditSelectionState::shared().textToolArmed());
  // Nothing is stored yet, so both widths come from the defaults.
  EXPECT_EQ(canvas.sprayBrushWidth, 15) << "a spray size never chosen is the toolbox's";
  EXPECT_EQ(canvas.eraserBrushWidth, 10);
  f.defaults.set_real("VXMSpraySize", -5);
  f.defaults.set_real("VXMEraserSize", 7);
  // Choosing the eraser sends the spray width as well, so both stored values are seen after one
  // change of tool: -5 is raised to 0 and 7 passes unchanged.
  f.ctl->ensureToolAvailable(vxm_tool::tool_eraser);
  EXPECT_EQ(canvas.sprayBrushWidth, 0) << "a stored -5 sends 0";
  EXPECT_EQ(canvas.eraserBrushWidth, 7);
}

TEST(Tools, PdfTextBoxDefaultsComeFromTheInfoPanel) {
  // Only the form with a hash and six digits is taken over; otherwise the text becomes #1A1A1A and
  // the border is left out. The size is the seeded one, 18, or the selected element's, 21. Failing
  // both it is 13 when a panel exists and 12 when there is none. A refused family becomes empty.
  const struct {
    const char* what;
    std::string fill, stroke;
    double seedSize;
    std::optional<std::string> panel;
    std::string seedFamily;
    std::optional<std::string> refusal;
    std::string color, border;
    double size;
    std::string family;
  } cases[] = {
      {"seven-character colours", "#123456", "#abcdef", 0, std::nullopt, "", std::nullopt, "#123456", "#abcdef", 12,
       ""},
      {"a short fill", "#abc", "none", 0, std::nullopt, "", std::nullopt, "#1A1A1A", "", 12, ""},
      {"a seeded size", "", "", 18, std::nullopt, "", std::nullopt, "#1A1A1A", "", 18, ""},
      {"the selected element's size", "", "", 0, R"({"svg_element":{"attributes":{"font-size":21}}})", "",
       std::nullopt, "#1A1A1A", "", 21, ""},
      {"a description without a size", "", "", 0, R"({"has_selection":true})", "", std::nullopt, "#1A1A1A", "", 13,
       ""},
      {"a usable family", "", "", 0, std::nullopt, "Helvetica", std::nullopt, "#1A1A1A", "", 12, "Helvetica"},
      {"a refused family", "", "", 0, std::nullopt, "Zapfino", std::string("no embeddable face"), "#1A1A1A", "", 12,
       ""},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    Fixture f;
    VXMSkiaView canvas;
    f.ctl->main_skia_view = &canvas;
    auto pdf = std::make_shared<FakePdfModel>();
    // An empty refusal means that the family can be embedded; a text is the reason why it cannot.
    pdf->font_refusal = t.refusal;
    f.ctl->pdf_model = pdf;
    SVGInfoPanelVM& info = f.ctl->panelState().svg_info_panel_sui_vm;
    info.setFillHex(t.fill);
    info.setStrokeHex(t.stroke);
    info.pdfSeedFontSize = t.seedSize;
    info.pdfSeedFontFamily = t.seedFamily;
    if (t.panel) info.set_svg_panel(state_sync_panel(*t.panel));
    f.ctl->applyPdfTextBoxDefaults();
    EXPECT_EQ(canvas.pdfTextBoxColorHex, t.color);
    EXPECT_EQ(canvas.pdfTextBoxStrokeHex, t.border);
    EXPECT_EQ(canvas.pdfTextBoxFontSize, t.size);
    EXPECT_EQ(canvas.pdfTextBoxFontFamily, t.family);
  }
}

TEST(Tools, UndoIsAvailableWhileTextIsEditedOrThePenIsActive) {
  Fixture f;
  auto engine = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = engine;
  EditingCanvas canvas;
  f.ctl->main_skia_view = &canvas;
  // The argument chooses the question: false asks about Undo, true about Redo.
  EXPECT_FALSE(f.ctl->canUndoOrRedo(false));
  engine->can_redo = true;
  EXPECT_TRUE(f.ctl->canUndoOrRedo(true));
  // The tool is set directly, without ensureToolAvailable, so that nothing but the controller's
  // own notion of the tool changes.
  f.ctl->current_tool = vxm_tool::tool_path;
  EXPECT_TRUE(f.ctl->canUndoOrRedo(false)) << "the pen undoes its own points";
  // The pen vouches for Undo only. With the engine's answer gone, Redo is unavailable although the
  // pen is still active.
  engine->can_redo = false;
  EXPECT_FALSE(f.ctl->canUndoOrRedo(true));
  canvas.target = "3";
  EXPECT_TRUE(f.ctl->canUndoOrRedo(true)) << "the text editor has its own undo";
}

TEST(Tools, TheTextPencilGetsTheStoredPreferences) {
  Fixture f;
  VXMSkiaView canvas;
  f.ctl->main_skia_view = &canvas;
  f.defaults.set_string("VXMTextPencilText", "Hello there");
  f.defaults.set_integer("VXMTextPencilStart", 4);
  f.defaults.set_real("VXMTextPencilSize", 30);
  f.defaults.set_string("VXMTextPencilSlowColor", "abc");
  // A cursor away from the stored start of 4 shows whether choosing the tool moved it.
  canvas.textPencilCursor = 9;
  f.ctl->panelState().svg_info_panel_sui_vm.setFillHex("#102030");
  f.ctl->ensureToolAvailable(vxm_tool::tool_text_pencil);
  EXPECT_EQ(canvas.textPencilText, "Hello there");
  EXPECT_EQ(canvas.textPencilStart, 4);
  EXPECT_EQ(canvas.textPencilFontSize, 30);
  // No family was stored, so this is the default one.
  EXPECT_EQ(canvas.textPencilFontFamily, "Helvetica");
  EXPECT_EQ(canvas.textPencilSlowColorHex, "#abc");
  EXPECT_EQ(canvas.textPencilFillHex, "#102030");
  EXPECT_EQ(canvas.textPencilCursor, 4) << "a new phrase starts at the start";
  canvas.textPencilCursor = 7;
  f.ctl->applyTextPencilSettings(false);
  EXPECT_EQ(canvas.textPencilCursor, 7) << "nothing changed: the phrase goes on";
  // With true the phrase starts over even though no setting has changed, and the cursor goes from
  // 7 back to 4.
  f.ctl->applyTextPencilSettings(true);
  EXPECT_EQ(canvas.textPencilCursor, 4);
}

// ---- undo titles -------------------------------------------------------------------------------------------

// The application's menu with its Edit menu, as the shell builds it.
struct MenuScope {
  // A QWidget cannot be made before the QApplication exists. Members are initialized in the order
  // declared, so this one has to stay above the menu bar.
  QApplication& application = app();  // before the first widget
  QMenuBar bar;
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QAction* secondUndo = nullptr;
  MenuScope() {
    bar.addMenu("&File");
    QMenu* edit = bar.addMenu("&Edit");
    undo = edit->addAction("Undo");
    undo->setObjectName("undo:");
    redo = edit->addAction("Redo");
    redo->setObjectName("redo:");
    // It carries the same object name as the first item on purpose, to show that the search for
    // "undo:" stops at the first match.
    secondUndo = edit->addAction("Undo again");
    secondUndo->setObjectName("undo:");
    VXMDocManager::mainMenuProvider() = [this] { return &bar; };
  }
  // The provider is shared by all controllers and its callback points to this object, so it has to
  // be removed before the menu bar goes.
  ~MenuScope() { VXMDocManager::mainMenuProvider() = nullptr; }
};

TEST(UndoTitles, ABurstOfStackChangesAsksForTheLabelsOnce) {
  MenuScope menu;
  Fixture f;
  auto engine = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = engine;  // the PDF engine's labels win
  engine->names = {"Delete Elements", ""};
  f.ctl->setUndoStackPointer(1);
  advance(0.05);
  f.ctl->setUndoStackPointer(2);
  advance(0.05);
  f.ctl->setUndoStackPointer(3);
  // The panel shows the new stack position at once; only the question for the labels waits.
  EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 3);
  // The changes came at 0, 0.05 and 0.1 s, and each one restarts the wait. At 0.299 s nothing has
  // been asked yet, and at 0.3 s the single query follows.
  advance(0.199);
  EXPECT_EQ(engine->label_queries, 0);
  advance(0.001);
  EXPECT_EQ(engine->label_queries, 1) << "one query, 0.2 s after the last change";
  EXPECT_EQ(menu.undo->text(), "Undo Delete Elements");
  EXPECT_EQ(menu.redo->text(), "Redo");
  EXPECT_EQ(menu.secondUndo->text(), "Undo again") << "only the first undo: item";
  // Empty names must bring back the bare titles; otherwise the name of the last step would stay in
  // the menu after the stack is empty.
  engine->names = {"", ""};
  f.ctl->setUndoStackPointer(0);
  advance(0.2);
  EXPECT_EQ(menu.undo->text(), "Undo");
  EXPECT_EQ(menu.redo->text(), "Redo");
}

TEST(UndoTitles, NothingHappensWhenTheDocumentClosesDuringTheWait) {
  MenuScope menu;
  // The engine is held outside the block, so its counter can still be read after the document has
  // gone.
  auto engine = std::make_shared<RecordingEngine>();
  {
    Fixture f;
    f.ctl->current_pdf_engine = engine;
    engine->names = {"Paste", ""};
    f.ctl->setUndoStackPointer(1);
    // The document closes 0.1 s into the 0.2 s wait, so the query is still pending at that moment
    // and must not run later.
    advance(0.1);
  }
  advance(0.5);
  EXPECT_EQ(engine->label_queries, 0);
  EXPECT_EQ(menu.undo->text(), "Undo");
  // Without an Edit menu nothing is touched and nothing fails.
  VXMDocManager::mainMenuProvider() = nullptr;
  Fixture f;
  f.ctl->applyUndoRedoMenuTitles("X", "Y");
}

TEST(UndoTitles, LinksAndLayersReloadOnlyWhenShownForThisDocument) {
  PalettesScope scope;
  Fixture f;
  Fixture other;
  scope.palettes->setActiveDoc(f.ctl);
  // A palette reloads only if it is visible and its active document is this one. This first half
  // leaves out Links, the second half shows both but gives them to another document.
  scope.palettes->visible = {"Layers"};
  f.ctl->refreshLinksAndLayersPalettes();
  EXPECT_EQ(f.ctl->panelState().svg_links_vm.listRequests(), 0);
  EXPECT_TRUE(f.ctl->panelState().svg_layers_vm.refreshPending());
  // The list is also handed the engine it has to ask, here the one active for this document.
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.js(), f.ctl->activeEngine());
  scope.palettes->visible = {"Layers", "Links"};
  scope.palettes->setActiveDoc(other.ctl);
  // Lets the refresh scheduled above, 150 ms away, run before the count is taken. It would
  // otherwise fall into the wait below and look like a reload for the other document.
  advance(0.2);
  const int64_t refreshes = f.ctl->panelState().svg_layers_vm.refreshes();
  f.ctl->refreshLinksAndLayersPalettes();
  advance(0.2);
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.refreshes(), refreshes) << "another document's palettes";
  EXPECT_EQ(f.ctl->panelState().svg_links_vm.listRequests(), 0);
}

// ---- text pencil preferences -------------------------------------------------------------------------------

TEST(TextPencilPrefs, ReadingFallsBackToTheDefaults) {
  platform::UserDefaults d("");
  // An empty store must give the same values as the struct's own initializers, so the two sets of
  // defaults cannot drift apart.
  EXPECT_EQ(VXMTextPencilPrefs::load(d), VXMTextPencilPrefs{});
  d.set_real("VXMTextPencilSize", 0);
  d.set_real("VXMTextPencilSpeedMin", -1);
  d.set_real("VXMTextPencilSpeedMax", 1e6);
  d.set_string("VXMTextPencilSpeedRef", "fast");
  d.set_integer("VXMTextPencilStart", -4);
  d.set_string("VXMTextPencilSlowColor", " #ABCDEF ");
  d.set_string("VXMTextPencilFastColor", "#12345678");
  d.set_string("VXMTextPencilPerWord", "maybe");
  // Each value is judged by itself. A size of 0, a negative speed or a text that is no number
  // falls back to its default, the negative start becomes 0, and a colour loses the blanks around
  // it, while the good values beside them are kept.
  const VXMTextPencilPrefs p = VXMTextPencilPrefs::load(d);
  EXPECT_EQ(p.size, 24);
  EXPECT_EQ(p.speed_min, 0.6);
  EXPECT_EQ(p.speed_max, 1e6) << "no upper bound on reading";
  EXPECT_EQ(p.speed_ref, 400);
  EXPECT_EQ(p.start, 0);
  EXPECT_EQ(p.slow_color, "#ABCDEF");
  EXPECT_EQ(p.fast_color, "#FF3B30") << "alpha forms are not accepted";
  EXPECT_FALSE(p.per_word);
  d.set_integer("VXMTextPencilStart", 500);
  EXPECT_EQ(VXMTextPencilPrefs::load(d).start, 500) << "the phrase may have changed";
}

TEST(TextPencilPrefs, HexNormalisation) {
  // Blanks are trimmed, one leading hash is optional, and exactly three or six hex digits must
  // follow. The result always carries the hash and keeps the case of the digits; anything else
  // gives the fallback.
  const struct {
    std::optional<std::string> in;
    std::string out;
  } cases[] = {{std::nullopt, "fb"},  {"", "fb"},        {"#abc", "#abc"},   {"  aBc\n", "#aBc"},
               {"##abc", "fb"},       {"#abcd", "fb"},   {"#12345g", "fb"},  {"123456", "#123456"},
               {"#1234567", "fb"},    {"\t#A1B2C3 ", "#A1B2C3"}};
  for (const auto& t : cases) EXPECT_EQ(VXMTextPencilPrefs::normalizedHex(t.in, "fb"), t.out) << t.in.value_or("(none)");
}

TEST(TextPencilPrefs, WritingClampsEachValue) {
  // The last five columns are what must be stored. Size, start and reference speed are rounded, so
  // 24.5 becomes 25 and 2.4 becomes 2. The start may not pass the last character: "Draw" has four,
  // so 99 becomes 3. A maximum below the minimum is raised to it, so 2 and 1 are stored as 2 and
  // 2.
  const struct {
    const char* what;
    std::string text;
    // The start is a double because it may be any number. It has to be brought into range before
    // it becomes an integer, as converting NaN, an infinity or 1e30 directly is undefined in C++.
    double size, start, speedMin, speedMax, speedRef;
    double wSize;
    int64_t wStart;
    double wMin, wMax, wRef;
  } cases[] = {
      {"in range", "Draw", 24.5, 2.4, 1, 3, 400.4, 25, 2, 1, 3, 400},
      {"below", "Draw", 0.2, -3, 0.01, 0.02, 3, 1, 0, 0.05, 0.05, 10},
      {"above", "Draw", 1000, 99, 9, 50, 1e9, 720, 3, 4, 10, 20000},
      {"max below min", "Draw", 12, 0, 2, 1, 100, 12, 0, 2, 2, 100},
      {"start not a number", "Draw", 12, std::nan(""), 1, 2, 100, 12, 0, 1, 2, 100},
      {"start beyond 64 bits", "Draw", 12, 1e30, 1, 2, 100, 12, 3, 1, 2, 100},
      {"start far below", "Draw", 12, -1e30, 1, 2, 100, 12, 0, 1, 2, 100},
      {"start infinite", "Draw", 12, INFINITY, 1, 2, 100, 12, 3, 1, 2, 100},
      {"grapheme clusters", "e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 12, 9, 1, 2, 100, 12, 2, 1, 2, 100},
      {"empty phrase", "", 12, 5, 1, 2, 100, 12, 0, 1, 2, 100},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    platform::UserDefaults d("");
    VXMTextPencilPrefs v;
    v.text = t.text;
    v.size = t.size;
    v.speed_min = t.speedMin;
    v.speed_max = t.speedMax;
    v.speed_ref = t.speedRef;
    // One colour lacks only its hash and is completed; the other is no colour at all and is
    // replaced by the default.
    v.slow_color = "abc";
    v.fast_color = "nonsense";
    VXMTextPencilPrefs::write(v, t.start, d);
    EXPECT_EQ(d.real("VXMTextPencilSize"), t.wSize);
    EXPECT_EQ(d.integer("VXMTextPencilStart"), t.wStart);
    EXPECT_EQ(d.real("VXMTextPencilSpeedMin"), t.wMin);
    EXPECT_EQ(d.real("VXMTextPencilSpeedMax"), t.wMax);
    EXPECT_EQ(d.real("VXMTextPencilSpeedRef"), t.wRef);
    EXPECT_EQ(d.string("VXMTextPencilSlowColor"), "#abc");
    EXPECT_EQ(d.string("VXMTextPencilFastColor"), "#FF3B30");
    // What was written reads back as written.
    const VXMTextPencilPrefs back = VXMTextPencilPrefs::load(d);
    EXPECT_EQ(back.text, t.text);
    // Reading sets no upper limit on the start, so the clamped value has to come from what was
    // written.
    EXPECT_EQ(back.start, t.wStart);
  }
}

// ---- page layout ----------------------------------------------------------------------------------

TEST(PageLayout, ASnapshotIsKeptWithItsCountAndClampedPageAndTheMarkerMovesWithinIt) {
  Fixture f;
  int published = 0;
  QObject::connect(f.ctl.get(), &VXMDocManager::pagesChanged, [&published] { ++published; });
  // Without a snapshot there is no page to move to: the call answers false, and nothing is
  // published.
  EXPECT_FALSE(f.ctl->updateCurrentPageMarker(2)) << "no layout held yet";
  EXPECT_EQ(published, 0);

  VXMLayoutSnapshot snapshot;
  // One page in the first spread and two in the second make three, so the page index may run from
  // 0 to 2. An index of 7 is kept as 2 and one of -3 as 0.
  snapshot.spreads.resize(2);
  snapshot.spreads[0].pages.resize(1);
  snapshot.spreads[1].pages.resize(2);
  const struct {
    int64_t given, kept;
  } cases[] = {{1, 1}, {7, 2}, {-3, 0}};
  for (const auto& c : cases) {
    snapshot.currentPageIndex = c.given;
    f.ctl->layout_changed(snapshot);
    EXPECT_EQ(f.ctl->pageState().page_count, 3);
    EXPECT_EQ(f.ctl->pageState().current_page_index, c.kept) << c.given;
    ASSERT_TRUE(f.ctl->pageState().layout_snapshot);
    // The copy that is held gets the clamped index too, so the page state and its snapshot cannot
    // name different pages.
    EXPECT_EQ(f.ctl->pageState().layout_snapshot->currentPageIndex, c.kept);
  }
  // Each of the three snapshots is announced once. The marker's move below adds the fourth signal,
  // and its 9 is clamped to the last page, 2.
  EXPECT_EQ(published, 3);
  EXPECT_TRUE(f.ctl->updateCurrentPageMarker(9));
  EXPECT_EQ(f.ctl->pageState().current_page_index, 2);
  EXPECT_EQ(published, 4);
}

}  // namespace
}  // namespace ctltest

// The canvas's members on real drawings, driven with the values the canvas
// callbacks deliver. Every gesture is one undo step with the model's label
// (two for the default paint), reaches the recording controller (sync label,
// undo cursor, panel, edited mark), and round-trips: undoing it saves the
// bytes from before, redoing it gives back the same text and the same nids.
// A refused gesture changes nothing at all. Undoing every step through
// js_menu_undo_now saves the file's own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engines/core/reporting.h"
#include "engines/drawing_test_util.h"

using namespace enginetest;

namespace {

// Runs tables of canvas gestures against one open drawing and checks what they leave behind. The
// small factories wrap an engine member into a step's action; run selects the elements, takes a
// snapshot, performs the action, drains the main queue and compares. Steps share the drawing and
// pile up, so an entry may rely on what earlier ones created, moved or deleted, and its position
// in the table matters. After a script the whole history is undone to get back to the file's
// bytes. The last two tests work without a table, on the edited mark and on a discarded drawing.
struct Step {
  const char* name;
  std::vector<std::string> select;       // element ids selected first
  std::function<void(Drawing&)> act;     // the member, awaited
  std::string label;                     // the undo label afterwards; "" for a refusal
  // Read only when label is not empty, so a refusal behaves the same with 0 or with the default 1.
  int steps = 1;                         // undo steps it makes
  std::function<void(Drawing&)> check{};  // more expectations afterwards
};

// Debug-log lines with the tag and message after the mark.
int debug_lines(const std::string& tag, const std::string& message, const DebugLogMark& mark) {
  return debug_lines_after(mark, tag, message);
}

// Unlike saved(), this text carries the data-vxm-nid attributes, so it also shows a change that
// touches nids alone. A missing text becomes "".
std::string live(Drawing& d) { return d.model.serializeMaster().value_or(""); }

// The data-vxm-nid values of the live text, in order.
std::vector<std::string> nids_in(const std::string& text) {
  std::vector<std::string> out;
  const std::string key = "data-vxm-nid=\"";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t from = at + key.size();
    // The value runs from just after the opening quote to the next quote. The key has 14
    // characters, so a match at 100 starts the value at 114; a closing quote at 116 gives a nid of
    // length 2.
    out.push_back(text.substr(from, text.find('"', from) - from));
  }
  return out;
}

// NaN equals nothing, itself included, so a missing element or attribute fails the comparison that
// uses it without a null pointer being followed.
double number(const svgscene::Node* n, const char* attr) { return n ? n->attr_num(attr, NAN) : NAN; }

void run(Drawing& d, const std::vector<Step>& script) {
  for (const Step& step : script) {
    SCOPED_TRACE(step.name);
    // Selecting comes before the snapshot, so whatever the selection itself causes is not counted
    // as an effect of the gesture.
    d.select(step.select);
    const std::string savedBefore = d.saved(), liveBefore = live(d), labelBefore = d.model.undoLabel();
    const int64_t cursor = d.model.undoCursor();
    // The controller's lists and counters grow through the whole script, so the checks compare
    // against these starting values and not against fixed totals.
    const int syncs = d.controller->sync_steps(), marks = d.controller->edited_marks;
    const size_t panels = d.controller->panels.size();
    const DebugLogMark logMark = debug_log_mark();
    step.act(d);
    // Lets work queued on the main queue run before the counts are compared.
    drain_main_queue();
    // An empty label stands for a refusal: texts, history and controller counts must all equal the
    // snapshot, and the round trip is skipped because there is no step to undo.
    if (step.label.empty()) {
      EXPECT_EQ(d.saved(), savedBefore);
      EXPECT_EQ(live(d), liveBefore);
      EXPECT_EQ(d.model.undoCursor(), cursor);
      EXPECT_EQ(d.model.undoLabel(), labelBefore);
      EXPECT_EQ(d.controller->sync_steps(), syncs);
      EXPECT_EQ(d.controller->edited_marks, marks);
      EXPECT_EQ(d.controller->panels.size(), panels);
      if (step.check) step.check(d);
      continue;
    }
    EXPECT_EQ(d.model.undoLabel(), step.label);
    // The cursor moves by the number of undo steps, not by one per gesture: from 5, a default
    // paint has to end at 7.
    EXPECT_EQ(d.model.undoCursor(), cursor + step.steps);
    EXPECT_EQ(d.controller->sync_steps(), syncs + step.steps);
    EXPECT_EQ(d.controller->undo_pointers.back(), d.model.undoCursor());
    // While the controller is not ready no mark may arrive, although the sync steps above are
    // still expected.
    EXPECT_EQ(d.controller->edited_marks, marks + (d.controller->ready ? step.steps : 0));
    // Asserted because back() on an empty list is undefined. A failure here leaves run, so the
    // remaining steps of the script are not performed.
    ASSERT_GT(d.controller->panels.size(), panels);
    ASSERT_TRUE(d.controller->panels.back());
    EXPECT_EQ(d.controller->panels.back()->has_selection, !d.model.masterSelectionNids().empty());
    // The cursor is part of the message, so exactly one line can match even when a gesture makes
    // two steps. Ending at cursor 12 with one element selected, it looks for "Fill Color step=12
    // sel=1"; the earlier step logged a lower number.
    EXPECT_EQ(debug_lines("commit", step.label + " step=" + std::to_string(d.model.undoCursor()) +
                                        " sel=" + std::to_string(d.model.masterSelectionNids().size()),
                          logMark),
              1);
    // Catches a step that enters the history without changing the document.
    EXPECT_NE(d.saved(), savedBefore);
    if (step.check) step.check(d);
    // The step round-trips: back to the bytes before, forward to the same text
    // and the same nids (elements a command left without one get theirs when
    // the redo seeds them).
    const std::string savedAfter = d.saved(), liveAfter = live(d);
    // Undoes as many steps as the gesture made and drains after each, so a two-step gesture is
    // taken back completely before the bytes are compared.
    for (int i = 0; i < step.steps; ++i) {
      d.engine->js_menu_undo_now();
      drain_main_queue();
    }
    EXPECT_EQ(d.saved(), savedBefore);
    for (int i = 0; i < step.steps; ++i) {
      d.engine->js_menu_redo_now();
      drain_main_queue();
    }
    // The redone state is also where the next step starts, so a faulty redo would disturb the
    // entries after it as well.
    EXPECT_EQ(d.saved(), savedAfter);
    const std::vector<std::string> nidsAfter = nids_in(liveAfter), nidsNow = nids_in(live(d));
    // Tests one direction only: nids present before the undo must be there again, while additional
    // ones are accepted.
    for (const std::string& nid : nidsAfter)
      EXPECT_NE(std::find(nidsNow.begin(), nidsNow.end(), nid), nidsNow.end()) << "nid " << nid << " came back";
  }
}

// The positive count guards against a script that recorded nothing, for which the byte comparison
// would hold trivially. An empty undo name confirms that the history has reached its start.
void undo_to_the_start(Drawing& d) {
  EXPECT_GT(d.undoAll(), 0);
  EXPECT_EQ(d.saved(), d.original);
  EXPECT_EQ(answer_of<VXMUndoNames>([&](auto done) { d.engine->js_get_undo_names_a(done); }).undo, "");
}

// Awaits a member without an answer.
std::function<void(Drawing&)> call(std::function<void(VXMSkiaEngine&, VXMDone)> member) {
  // The member is captured by copy because the action is stored in the table and runs long after
  // call has returned. A failed assertion leaves only this lambda; run still goes on to its own
  // checks.
  return [member](Drawing& d) { ASSERT_TRUE(completed([&](VXMDone done) { member(*d.engine, done); })); };
}

// The lambda copies the answer pointer, not the string, so the caller's string has to outlive the
// script.
std::function<void(Drawing&)> shape(std::string kind, double x, double y, double w, double h,
                                    std::string* answer = nullptr) {
  return [=](Drawing& d) {
    const std::string nid =
        answer_of<std::string>([&](auto done) { d.engine->js_create_shape_nid_a(kind, x, y, w, h, done); });
    // Written on a refusal too. The empty nid then replaces the one from an earlier step, which is
    // what the checks for created == "" depend on.
    if (answer) *answer = nid;
  };
}

// Hands over the two end points as given, and reports the nid in the same way as shape.
std::function<void(Drawing&)> line(double x1, double y1, double x2, double y2, std::string* answer = nullptr) {
  return [=](Drawing& d) {
    const std::string nid =
        answer_of<std::string>([&](auto done) { d.engine->js_create_line_nid_a(x1, y1, x2, y2, done); });
    if (answer) *answer = nid;
  };
}

// Counts the node itself as well as its descendants, so the root can be passed directly.
int count_tag(const svgscene::Node& n, std::string_view tag) {
  int c = n.is_element() && svgscene::local_name(n.name) == tag ? 1 : 0;
  for (const svgscene::Node& k : n.children) c += count_tag(k, tag);
  return c;
}

// Looks only at direct children of the guides layer and returns the first that carries the guide
// attribute. It gives null both without the layer and without a guide in it.
const svgscene::Node* guide(Drawing& d) {
  const svgscene::Node* layer = d.element("vxm_guides_layer");
  if (!layer) return nullptr;
  for (const svgscene::Node& c : layer->children)
    if (c.has_attr("data-vxm-guide")) return &c;
  return nullptr;
}

const double kDrawingEditsNaN = std::nan("");

}  // namespace

TEST(DrawingEdits, EveryMemberOnADrawingWithLayersAndIds) {
  Drawing d(engine_fixture("drawing.svg"));
  // Written before the script runs, so the erase steps work with a size the test has chosen.
  d.sizes->write(kVXMEraserSizeKey, 6);
  // The provider is set outside the drawing and would outlast this test, so it is cleared after
  // the script. Constant parameters apart from the width keep the spray repeatable.
  vxm_set_spray_parameters_provider([](double width) { return nlohmann::json{{"width", width}, {"seed", 42}}; });
  // Shared by several steps: the factories write through its address and the checks read it by
  // reference. A check therefore sees the nid of the latest shape or line that was given this
  // address.
  std::string created;
  const std::vector<Step> script = {
      {"rect", {}, shape("rect", 20, 30, 40, 50, &created), "Create rect", 1,
       [&](Drawing& d) {
         const svgscene::Node* n = d.elementNid(created);
         ASSERT_TRUE(n);
         EXPECT_EQ(svgscene::local_name(n->name), "rect");
         EXPECT_EQ(number(n, "x"), 20);
         EXPECT_EQ(d.model.masterSelectionNids(), VXMStrings{created}) << "the new element is selected";
       }},
      {"ellipse", {}, shape("ellipse", 100, 60, 20, 10, &created), "Create ellipse", 1,
       [&](Drawing& d) { EXPECT_EQ(svgscene::local_name(d.elementNid(created)->name), "ellipse"); }},
      {"rounded rect", {}, shape("roundedrect", 5, 5, 30, 30), "Create rounded rect"},
      {"an unknown kind is a rect", {}, shape("triangle", 5, 5, 30, 30, &created), "Create rect", 1,
       [&](Drawing& d) { EXPECT_EQ(svgscene::local_name(d.elementNid(created)->name), "rect"); }},
      {"a click without drag", {}, shape("rect", 20, 30, 0, 50, &created), "", 0,
       [&](Drawing&) { EXPECT_EQ(created, ""); }},
      {"a negative height", {}, shape("ellipse", 20, 30, 5, -5), ""},
      {"a box that is not finite", {}, shape("rect", kDrawingEditsNaN, 30, 5, 5), ""},
      {"line", {}, line(10, 10, 90, 40, &created), "Create line", 1,
       [&](Drawing& d) { EXPECT_EQ(svgscene::local_name(d.elementNid(created)->name), "line"); }},
      {"near-equal line ends", {}, line(10, 10, 10.00005, 10.00005, &created), "", 0,
       [&](Drawing&) { EXPECT_EQ(created, ""); }},
      {"a line to infinity", {}, line(10, 10, INFINITY, 10), ""},
      {"nudge, large step", {"r1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.nudgeSelected(true, 1, 0, d); }),
       "position", 1, [](Drawing& d) { EXPECT_EQ(number(d.element("r1"), "x"), 20); }},
      {"nudge, nothing selected", {}, call([](VXMSkiaEngine& e, VXMDone d) { e.nudgeSelected(false, 1, 1, d); }),
       ""},
      {"nudge by NaN", {"r1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.nudgeSelected(false, kDrawingEditsNaN, 1, d); }), ""},
      {"delete", {"r2"}, call([](VXMSkiaEngine& e, VXMDone d) { e.deleteSelected(d); }), "Delete Elements", 1,
       [](Drawing& d) { EXPECT_EQ(d.element("r2"), nullptr); }},
      {"delete, nothing selected", {}, call([](VXMSkiaEngine& e, VXMDone d) { e.deleteSelected(d); }), ""},
      {"duplicate in place", {"e1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.duplicateSelected(d); }),
       "Clone Elements", 1,
       [](Drawing& d) {
         // The total includes the ellipse drawn near the top of the script, so removing that entry
         // changes the number expected here.
         EXPECT_EQ(count_tag(d.model.masterScene()->root(), "ellipse"), 3);
         EXPECT_EQ(number(d.element("e1"), "cx"), 150);
       }},
      {"duplicate by (10, 10)", {"r1", "e1"},
       call([](VXMSkiaEngine& e, VXMDone d) { e.duplicateSelectedWithOffset(10, 10, d); }), "Clone Elements", 1,
       [](Drawing& d) {
         // One of each pair stays, the selected one sits 10 units right and down.
         EXPECT_EQ(d.model.masterSelectionNids().size(), 2u);
         // This total also depends on earlier entries: the drawn rect and the rect that stood in
         // for the unknown kind are still present, and r2 has been deleted.
         EXPECT_EQ(count_tag(d.model.masterScene()->root(), "rect"), 5);
         // Builds on the nudge, which left x at 20; adding 10 gives 30. In the same way cx goes
         // from 150 to 160. The ids r1 and e1 stay with the moved elements, so the lookups find
         // those and not the ones left in place.
         EXPECT_EQ(number(d.element("r1"), "x"), 30);
         EXPECT_EQ(number(d.element("r1"), "y"), 20);
         EXPECT_EQ(number(d.element("e1"), "cx"), 160);
       }},
      {"duplicate, nothing selected",
       {},
       call([](VXMSkiaEngine& e, VXMDone d) { e.duplicateSelectedWithOffset(10, 10, d); }),
       ""},
      {"switch paint", {"r1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.switchPaint(d); }), "Switch fill and stroke",
       1,
       [](Drawing& d) {
         // Attribute text is compared, not colour, so the short #000 expected here differs from
         // the #000000 that the default paint writes.
         EXPECT_EQ(d.element("r1")->attr("fill"), "#000");
         EXPECT_EQ(d.element("r1")->attr("stroke"), "#ff0000");
       }},
      {"eyedropper pick", {"r1"},
       [](Drawing& d) {
         // The picked element is passed by nid while the selected r1 receives the paint, so source
         // and target are different elements.
         const std::string source = d.nid("e1");
         ASSERT_TRUE(completed([&](VXMDone done) { d.engine->eyedropperApply(source, done); }));
       },
       "Eyedropper", 1, [](Drawing& d) { EXPECT_EQ(d.element("r1")->attr("fill"), "#0000ff"); }},
      {"eyedropper on empty canvas", {"r1"},
       call([](VXMSkiaEngine& e, VXMDone d) { e.eyedropperApplyBackground(d); }), "Eyedropper", 1,
       [](Drawing& d) { EXPECT_EQ(d.element("r1")->attr("fill"), "#ffffff"); }},
      {"eyedropper, nothing selected", {},
       call([](VXMSkiaEngine& e, VXMDone d) { e.eyedropperApplyBackground(d); }), ""},
      {"paint default", {"e1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.paintDefault(d); }), "Fill Color", 2,
       [](Drawing& d) {
         // Both paints changed in two undo steps. The label run compares is the one on top of the
         // history, Fill Color, so the stroke's step lies beneath it.
         EXPECT_EQ(d.element("e1")->attr("stroke"), "#000000");
         EXPECT_EQ(d.element("e1")->attr("fill"), "#ffffff");
       }},
      {"paint none on the stroke", {"e1"},
       [](Drawing& d) {
         d.engine->setActivePaintTarget(true);
         ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setPaintNone(done); }));
         // The paint target stays set on the engine, and a later step expects setPaintNone to
         // reach the fill, so it is switched back here.
         d.engine->setActivePaintTarget(false);
       },
       "Stroke Color", 1, [](Drawing& d) { EXPECT_EQ(d.element("e1")->attr("stroke"), "none"); }},
      {"paint default, nothing selected", {},
       [](Drawing& d) {
         // Counted inside the action because run keeps no count of paint summaries. Two more are
         // expected, and the last must carry the white fill.
         const size_t summaries = d.controller->paint_summaries.size();
         ASSERT_TRUE(completed([&](VXMDone done) { d.engine->paintDefault(done); }));
         ASSERT_EQ(d.controller->paint_summaries.size(), summaries + 2) << "the proxy shows the new paint";
         EXPECT_EQ(d.controller->paint_summaries.back().first, "#ffffff");
       },
       "", 0,
       [](Drawing& d) {
         // With nothing selected the document and the history stay as they were, but the paint
         // kept for the "shape" family changes. This runs because run calls check for refusals
         // too.
         EXPECT_EQ(d.model.currentPaintForFamily(std::string("shape")),
                   (nlohmann::json{{"fill", "#ffffff"}, {"stroke", "#000000"}}));
       }},
      {"paint none, nothing selected", {}, call([](VXMSkiaEngine& e, VXMDone d) { e.setPaintNone(d); }), "", 0,
       [](Drawing& d) { EXPECT_EQ(d.model.currentPaintForFamily(std::string("shape"))["fill"], "none"); }},
      {"spray", {}, call([](VXMSkiaEngine& e, VXMDone d) { e.sprayStroke({{120, 90}, {140, 100}}, d); }), "Spray"},
      {"erase", {}, call([](VXMSkiaEngine& e, VXMDone d) { e.eraseStroke({{0, 25}, {60, 25}}, d); }), "Erase", 1,
       [](Drawing& d) { EXPECT_EQ(d.element("r1"), nullptr) << "the rect became a cut path"; }},
      {"erase across nothing", {},
       call([](VXMSkiaEngine& e, VXMDone d) { e.eraseStroke({{190, 115}, {195, 118}}, d); }), ""},
      {"guide", {}, call([](VXMSkiaEngine& e, VXMDone d) { e.addGuide("v", 40, d); }), "Create Guide", 1,
       [](Drawing& d) { ASSERT_TRUE(guide(d)); }},
      {"guide moved", {},
       [](Drawing& d) {
         // The id is read while the step runs, since the guide exists only after the entry before
         // this one. The 55 passed on is a position and not a distance: x1 goes from 40 to 55, not
         // to 95.
         const std::string id = guide(d)->attr("id");
         ASSERT_TRUE(completed([&](VXMDone done) { d.engine->moveGuide(id, 55, done); }));
       },
       "Move Guide", 1, [](Drawing& d) { EXPECT_EQ(number(guide(d), "x1"), 55); }},
      {"guide moved nowhere", {}, call([](VXMSkiaEngine& e, VXMDone d) { e.moveGuide("no-such", 5, d); }), ""},
      {"align to the page", {"e1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.js_align_page_a("r", d); }),
       "Align", 1, [](Drawing& d) { EXPECT_EQ(number(d.element("e1"), "cx"), 180); }},
      {"align to the page again", {"e1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.js_align_page_a("r", d); }),
       ""},
      {"a panel gesture of ten values", {"e1"},
       [](Drawing& d) {
         // The begin and end calls bracket ten changes into one undo step. The values run 5, 15,
         // up to 95 and are percentages, so the last one leaves an opacity of 0.95.
         d.engine->svg_begin_undo("opacity");
         for (int i = 1; i <= 10; ++i) d.engine->svg_change_attribute("opacity", 10.0 * i - 5, false);
         d.engine->svg_end_undo();
       },
       "Opacity", 1, [](Drawing& d) { EXPECT_NEAR(number(d.element("e1"), "opacity"), 0.95, 1e-12); }},
  };
  run(d, script);
  // Still runs when an assertion inside run fails, because that assertion returns from run and not
  // from this test.
  vxm_set_spray_parameters_provider(nullptr);
  undo_to_the_start(d);
}

TEST(DrawingEdits, ADrawingWithoutLayersOrIds) {
  Drawing d(engine_fixture("no_layers.svg"));
  // Loading gave the shapes a layer and ids (svg_1 the rect, svg_2 the circle, svg_3 the path).
  ASSERT_TRUE(d.element("svg_2"));
  // svg_2 is used twice: a nudge of -3 takes cy from 100 to 97, and the later alignment to the
  // bottom sets it to 170. svg_1 is deleted after its last use.
  const std::vector<Step> script = {
      {"rect", {}, shape("rect", 1, 1, 4, 4), "Create rect"},
      {"ellipse", {}, shape("ellipse", 1, 1, 4, 4), "Create ellipse"},
      {"rounded rect", {}, shape("roundedrect", 1, 1, 4, 4), "Create rounded rect"},
      {"line", {}, line(0, 0, 4, 4), "Create line"},
      {"nudge", {"svg_2"}, call([](VXMSkiaEngine& e, VXMDone d) { e.nudgeSelected(false, 0, -3, d); }), "position",
       1, [](Drawing& d) { EXPECT_EQ(number(d.element("svg_2"), "cy"), 97); }},
      {"duplicate", {"svg_3"}, call([](VXMSkiaEngine& e, VXMDone d) { e.duplicateSelected(d); }), "Clone Elements"},
      {"delete", {"svg_1"}, call([](VXMSkiaEngine& e, VXMDone d) { e.deleteSelected(d); }), "Delete Elements"},
      {"align to a page without a viewBox", {"svg_2"},
       call([](VXMSkiaEngine& e, VXMDone d) { e.js_align_page_a("b", d); }), "Align", 1,
       [](Drawing& d) { EXPECT_EQ(number(d.element("svg_2"), "cy"), 170); }},
      {"switch paint", {"svg_3"}, call([](VXMSkiaEngine& e, VXMDone d) { e.switchPaint(d); }),
       "Switch fill and stroke"},
  };
  run(d, script);
  undo_to_the_start(d);
}

// The edited mark waits for the controller's editor; the rest of the sync
// step does not. It follows the history: undone to the state opened the
// document is unedited again, redone it is edited.
TEST(DrawingEdits, EditedMarkOnlyOnceTheEditorIsReady) {
  Drawing d(engine_fixture("drawing.svg"));
  // Set before the gesture, so the step is committed while the editor is not ready yet.
  d.controller->ready = false;
  ASSERT_EQ(answer_of<std::string>([&](auto done) { d.engine->js_create_shape_nid_a("rect", 1, 1, 5, 5, done); })
                .empty(),
            false);
  EXPECT_EQ(d.controller->edited_marks, 0);
  // The cursor is reported even though the edited mark is held back.
  EXPECT_EQ(d.controller->undo_pointers, std::vector<int64_t>{1});
  d.controller->ready = true;
  d.engine->js_menu_undo_now();
  drain_main_queue();
  // Becoming ready does not deliver the withheld mark afterwards; the undo brings only an unedited
  // one.
  EXPECT_EQ(d.controller->edited_marks, 0);
  EXPECT_EQ(d.controller->unedited_marks, 1);
  EXPECT_EQ(d.controller->undo_pointers, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(d.saved(), d.original);
  d.engine->js_menu_redo_now();
  drain_main_queue();
  // This is the first edited mark of the test, and it comes from the redo.
  EXPECT_EQ(d.controller->edited_marks, 1);
  EXPECT_EQ(d.controller->unedited_marks, 1);
}

// A lost drawing is rebuilt from the last known text before the gesture runs.
TEST(DrawingEdits, ALostDrawingIsRebuiltBeforeTheGesture) {
  Drawing d(engine_fixture("drawing.svg"));
  int reloaded = 0;
  // Supplies the text for the rebuild. Without a lost drawing the engine would have no need to ask
  // for it here.
  d.engine->lastKnownDocumentSVG = [&] { return std::optional<std::string>(d.original); };
  d.engine->onMasterReloaded = [&] { ++reloaded; };
  // Takes the drawing away while the engine and its callbacks stay in place, so the next gesture
  // starts without one.
  d.model.discardMaster();
  const std::string nid =
      answer_of<std::string>([&](auto done) { d.engine->js_create_shape_nid_a("ellipse", 1, 1, 5, 5, done); });
  EXPECT_FALSE(nid.empty());
  // Exactly one reload: the gesture rebuilds the drawing once and then carries on with it.
  EXPECT_EQ(reloaded, 1);
  EXPECT_EQ(d.model.undoLabel(), "Create ellipse");
  ASSERT_TRUE(d.element("r1"));
  EXPECT_FALSE(d.element("r1")->attr("data-vxm-nid").empty()) << "nids were seeded";
  d.undoAll();
  // Matching the original bytes also shows that the nids seeded by the rebuild stay out of the
  // saved text.
  EXPECT_EQ(d.saved(), d.original);
}

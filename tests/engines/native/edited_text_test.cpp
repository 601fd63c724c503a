// The style keys of text edited in place, on a real drawing with fake canvas
// editor hooks: the editor takes a change first; when it declines, the edited
// element changes through the model as one step (sync step, repaint), and
// undoing every step saves the file's bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/drawing_test_util.h"
#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {


// A drawing with the canvas editor's hooks recorded; the editor declines
// unless `editorTakes`, and reports `charReport` / `paraReport`.
struct Edited : RealDrawing {
  bool editorTakes = false;
  VXMSkiaEngine::StringMap charReport, paraReport;
  // Filled before the hook answers, so a request that the editor declines is recorded too; an
  // empty list means the editor was not asked.
  std::vector<VXMSkiaEngine::StringMap> charStyles, paraStyles;
  int repaints = 0;
  // The hooks capture this, so the object has to stay where it was built. With both reports left
  // empty the engine starts from the element's own attributes, as the 285 in the font-size cases
  // shows.
  Edited() : RealDrawing(engine_fixture("texts.svg")) {
    engine->textEditCharReport = [this]() { return charReport; };
    engine->textEditParaReport = [this]() { return paraReport; };
    engine->textEditCharStyle = [this](const VXMSkiaEngine::StringMap& s) {
      charStyles.push_back(s);
      return editorTakes;
    };
    engine->textEditParaStyle = [this](const VXMSkiaEngine::StringMap& s) {
      paraStyles.push_back(s);
      return editorTakes;
    };
    engine->onTransformPreviewRepaint = [this]() { ++repaints; };
  }
  void run(const std::function<void(VXMSkiaEngine&, VXMDone)>& call) {
    EXPECT_TRUE(completed([&](VXMDone d) { call(*engine, d); }));
  }
  double size(const std::string& id) { return std::stod(attr(id, "font-size")); }
};

}  // namespace

TEST(EditedText, FontSizeNudgesStayWithinSixTo288Points) {
  // big starts at 285, huge at 300 and tiny at 5. The new size is rounded to two decimals before
  // it is compared with the old one: 285 − 0.014 = 284.986 becomes 284.99 and is sent, while 285 −
  // 0.004 = 284.996 becomes 285 and is not.
  struct Case {
    const char* id;
    double delta;
    std::string size;  // the font-size afterwards
    // Either 0 or 1, and expected of the undo cursor, the sync steps and the repaints alike, which
    // have to move together.
    int steps;
  } cases[] = {
      {"big", 10, "288", 1},    // 285 + 10 stops at 288
      {"huge", 5, "300", 0},    // already beyond: nothing sent
      {"tiny", -1, "5", 0},     // below 6 going down: nothing sent
      {"tiny", 1, "6", 1},
      {"big", -0.014, "284.99", 1},  // rounded to two decimals
      {"big", -0.004, "285", 0},     // which gives the size back: nothing sent
      {"big", NAN, "285", 0},
      {"big", INFINITY, "285", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.delta));
    // A fresh drawing for each case, so the counters start at 0 and no case builds on the size an
    // earlier one left.
    Edited d;
    const std::string start = d.saved();
    d.run([&](VXMSkiaEngine& e, VXMDone done) { e.nudgeEditedTextMetric(d.nid(c.id), "size", c.delta, done); });
    EXPECT_EQ(d.attr(c.id, "font-size"), c.size);
    EXPECT_EQ(d.model.undoCursor(), c.steps);
    EXPECT_EQ(d.controller->sync_steps(), c.steps);
    EXPECT_EQ(d.repaints, c.steps);
    while (d.model.canUndo()) d.engine->js_menu_undo_now();
    // Undo changes the drawing at once but posts its sync step for a later turn; draining runs
    // those steps here and leaves none queued for the next case.
    drain_main_queue();
    EXPECT_EQ(d.saved(), start);
  }
}

TEST(EditedText, TheEditorTakesAChangeBeforeTheModel) {
  Edited d;
  // The fake reports do not change, so each call below starts from these values and not from the
  // result of the call before. They win over the element: its font-size is 285, yet the size sent
  // is 20 + 2 = 22.
  d.charReport = {{"fs", "20"}, {"fw", "bold"}, {"ts", "5"}};
  d.paraReport = {{"lead", "18"}};
  d.editorTakes = true;
  const std::string nid = d.nid("big");
  d.run([&](VXMSkiaEngine& e, VXMDone done) { e.nudgeEditedTextMetric(nid, "size", 2, done); });
  d.run([&](VXMSkiaEngine& e, VXMDone done) { e.toggleEditedTextStyle(nid, "bold", done); });
  d.run([&](VXMSkiaEngine& e, VXMDone done) { e.toggleEditedTextStyle(nid, "italic", done); });
  d.run([&](VXMSkiaEngine& e, VXMDone done) { e.nudgeEditedTextMetric(nid, "tracking", -5, done); });
  d.run([&](VXMSkiaEngine& e, VXMDone done) { e.resetEditedTextTracking(nid, done); });
  d.run([&](VXMSkiaEngine& e, VXMDone done) { e.nudgeEditedTextMetric(nid, "leading", 1.5, done); });
  d.run([&](VXMSkiaEngine& e, VXMDone done) { e.setEditedTextParaAlign(nid, "c", done); });
  // One entry per call, holding only the changed key. A reported bold toggles to an empty fw, the
  // unreported italic is switched on, and tracking gives 5 − 5 = 0, the same as the reset after
  // it.
  EXPECT_EQ(d.charStyles, (std::vector<VXMSkiaEngine::StringMap>{
                              {{"fs", "22"}}, {{"fw", ""}}, {{"fi", "italic"}}, {{"ts", "0"}}, {{"ts", "0"}}}));
  EXPECT_EQ(d.paraStyles, (std::vector<VXMSkiaEngine::StringMap>{{{"lead", "19.5"}}, {{"align", "c"}}}));
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);
  EXPECT_EQ(d.repaints, 0);
}

TEST(EditedText, WhenTheEditorDeclinesTheElementChangesAsOneStepEach) {
  Edited d;
  const std::string start = d.saved();
  const std::string bold = d.nid("bold"), big = d.nid("big");
  struct Step {
    const char* name;
    std::function<void(VXMSkiaEngine&, VXMDone)> call;
    // May be empty, as for align, where only the counters are checked.
    std::function<void()> check;
  };
  // The order matters: the steps share one drawing, and the reset needs the tracking set just
  // before it. The text with the id bold starts out bold, so its toggle writes normal.
  const std::vector<Step> steps = {
      {"bold off", [&](VXMSkiaEngine& e, VXMDone f) { e.toggleEditedTextStyle(bold, "bold", f); },
       [&] { EXPECT_EQ(d.attr("bold", "font-weight"), "normal"); }},
      {"bold on", [&](VXMSkiaEngine& e, VXMDone f) { e.toggleEditedTextStyle(big, "bold", f); },
       [&] { EXPECT_EQ(d.attr("big", "font-weight"), "bold"); }},
      {"italic", [&](VXMSkiaEngine& e, VXMDone f) { e.toggleEditedTextStyle(big, "italic", f); },
       [&] { EXPECT_EQ(d.attr("big", "font-style"), "italic"); }},
      {"tracking", [&](VXMSkiaEngine& e, VXMDone f) { e.nudgeEditedTextMetric(bold, "tracking", 3, f); },
       [&] { EXPECT_EQ(d.attr("bold", "letter-spacing"), "0.003em"); }},  // thousandths of an em
      {"reset tracking", [&](VXMSkiaEngine& e, VXMDone f) { e.resetEditedTextTracking(bold, f); },
       [&] { EXPECT_NE(d.attr("bold", "letter-spacing"), "0.003em"); }},
      {"leading", [&](VXMSkiaEngine& e, VXMDone f) { e.nudgeEditedTextMetric(big, "leading", 2, f); },
       [&] { EXPECT_FALSE(d.attr("big", "data-vxm-leading").empty()); }},
      {"align", [&](VXMSkiaEngine& e, VXMDone f) { e.setEditedTextParaAlign(big, "c", f); }, nullptr},
  };
  int cursor = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    d.run(s.call);
    // The cursor is raised once here, and the two checks below compare with the raised value, so
    // this check has to stay first.
    EXPECT_EQ(d.model.undoCursor(), ++cursor);
    EXPECT_EQ(d.controller->sync_steps(), cursor);
    EXPECT_EQ(d.repaints, cursor);
    if (s.check) s.check();
  }
  while (d.model.canUndo()) d.engine->js_menu_undo_now();
  drain_main_queue();
  EXPECT_EQ(d.saved(), start);
}

TEST(EditedText, RequestsThatChangeNothing) {
  Edited d;
  const std::string big = d.nid("big");
  d.paraReport = {{"lead", " mixed"}};
  const std::vector<std::function<void(VXMSkiaEngine&, VXMDone)>> calls = {
      [&](VXMSkiaEngine& e, VXMDone f) { e.toggleEditedTextStyle("", "bold", f); },       // no element
      [&](VXMSkiaEngine& e, VXMDone f) { e.toggleEditedTextStyle(big, "underline", f); },  // no such style
      [&](VXMSkiaEngine& e, VXMDone f) { e.nudgeEditedTextMetric(big, "kerning", 1, f); },
      [&](VXMSkiaEngine& e, VXMDone f) { e.nudgeEditedTextMetric(big, "leading", -1e6, f); },  // to 0 or less
      [&](VXMSkiaEngine& e, VXMDone f) { e.nudgeEditedTextMetric(big, "tracking", NAN, f); },
      [&](VXMSkiaEngine& e, VXMDone f) { e.setEditedTextParaAlign(big, "", f); },
      [&](VXMSkiaEngine& e, VXMDone f) { e.nudgeEditedTextMetric("no-such", "size", 1, f); },
  };
  // The requests share one drawing and the counters are read once at the end, so a change made by
  // any of them would show.
  for (const auto& call : calls) d.run(call);
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);
  EXPECT_EQ(d.repaints, 0);
  EXPECT_TRUE(d.paraStyles.empty()) << "a mixed leading never reaches the editor";
  EXPECT_TRUE(d.charStyles.empty());
}

TEST(EditedText, AMixedLeadingGoesToTheModel) {
  Edited d;
  d.paraReport = {{"lead", " mixed"}};
  // The editor would accept a change here, yet it is not asked: a mixed leading gives no single
  // number to add 2 to, so the model changes the element.
  d.editorTakes = true;
  d.run([&](VXMSkiaEngine& e, VXMDone f) { e.nudgeEditedTextMetric(d.nid("big"), "leading", 2, f); });
  EXPECT_TRUE(d.paraStyles.empty());
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_FALSE(d.attr("big", "data-vxm-leading").empty());
}

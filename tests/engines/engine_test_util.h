// What the engine tests share: waiting for an operation's answer, and three
// recording fakes — a drawing model, a document controller and a web editor
// engine — on which every family writes its tables of (engine call,
// arguments) → (model call, sync step, fallback). engines/README.md shows the
// pattern.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/doc_manager.h"
#include "engines/core/engine_result.h"
#include "engines/core/reporting.h"
#include "engines/core/web_engine.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/model_commands.h"
#include "platform/core/main_queue.h"

namespace enginetest {

// Runs the main queue until it is empty (posted work, posted completions).
inline void drain_main_queue() {
  // A drained job may post further work, so the count is read again before each turn. The limit of
  // 100 turns keeps a job that reposts itself from hanging the test; the function then returns
  // with work still pending.
  for (int turn = 0; turn < 100 && platform::MainQueue::shared().pending() > 0; ++turn)
    platform::MainQueue::shared().drain();
}

// Calls an asynchronous operation and answers what its completion received;
// fails the test unless the completion ran exactly once.
template <class T>
VXMResult<T> result_of(const std::function<void(VXMCompletion<T>)>& call) {
  // The completion below writes to these two locals by reference, so it has to run before this
  // function returns. An operation that keeps its completion for later use would need another way
  // of waiting.
  std::optional<VXMResult<T>> got;
  int calls = 0;
  // A second answer replaces the first in `got`, and the counter then reads 2, which is what the
  // check further down reports.
  call([&](VXMResult<T> r) {
    ++calls;
    got.emplace(std::move(r));
  });
  // Completions that were posted instead of called directly run here. The count is checked after
  // this step, so a late or repeated answer is seen too.
  drain_main_queue();
  EXPECT_EQ(calls, 1) << "the completion must run exactly once";
  // The expectation above records a test failure but does not stop the function, so an empty `got`
  // must not be dereferenced. The caller gets an ordinary failure with the message "no answer"
  // instead.
  if (!got) return VXMResult<T>::failure(std::make_exception_ptr(std::runtime_error("no answer")));
  return std::move(*got);
}

// Unwraps the result of an operation that is expected to succeed. Tests that expect an error call
// result_of instead, since a failure here marks the test as failed and then leaves by an
// exception.
template <class T>
T answer_of(const std::function<void(VXMCompletion<T>)>& call) {
  VXMResult<T> r = result_of<T>(call);
  EXPECT_TRUE(r.ok());
  // EXPECT_TRUE lets the function go on, and there is no T to give back for a failed result.
  // Throwing ends the caller's work without asking T for a default constructor.
  if (!r.ok()) throw std::runtime_error("the operation failed");
  return std::move(r).value();
}

// For operations without an answer: true when the completion ran once without an error.
inline bool completed(const std::function<void(VXMDone)>& call) {
  // A completion that did not come reads as false, because result_of turns it into a failure. One
  // that ran twice can still read as true here, but result_of has by then marked the test as
  // failed.
  VXMResult<void> r = result_of<void>(call);
  return r.ok();
}

// The message of a completion's error ("" for none).
template <class R>
std::string error_text(const R& result) {
  // An empty text stands for success, so an exception whose own message is empty looks the same;
  // check ok() where that difference matters.
  if (result.ok()) return "";
  try {
    // An exception_ptr cannot be inspected directly, so the exception is thrown again and its
    // message is copied out while it is being handled.
    std::rethrow_exception(result.error());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Something thrown that is not a std::exception has no message to read. The "?" keeps it
    // distinct from the "" of a success.
    return "?";
  }
}

// A place in the shared debug log that stays put when the log, once full,
// drops its oldest lines (a line count would not).
struct DebugLogMark {
  // Empty when the log held no line at that moment; debug_lines_after then counts from the start
  // of the log.
  std::optional<VXMDebugLogLine> last;  // the newest line when the mark was taken
};

inline DebugLogMark debug_log_mark() {
  // Works on a local list, so the emptiness test and back() look at the same lines even if
  // something is logged in between.
  const std::vector<VXMDebugLogLine> lines = vxm_debug_log_lines();
  return {lines.empty() ? std::nullopt : std::optional<VXMDebugLogLine>(lines.back())};
}

// Debug-log lines with the tag and message written after the mark.
inline int debug_lines_after(const DebugLogMark& mark, const std::string& tag, const std::string& message) {
  const std::vector<VXMDebugLogLine> lines = vxm_debug_log_lines();
  // Stays 0 when there was no mark, and also when the marked line is no longer in the log. In that
  // second case the oldest lines were dropped past the mark, so what remains is newer and all of
  // it counts.
  size_t from = 0;
  if (mark.last) {
    // Goes from the newest line to the oldest, so among identical lines the last one is taken as
    // the mark. The index is unsigned, hence the decrement inside the condition: with 3 lines the
    // loop visits 2, 1 and 0 and then stops without wrapping round.
    for (size_t i = lines.size(); i-- > 0;) {
      const VXMDebugLogLine& l = lines[i];
      if (l.time == mark.last->time && l.tag == mark.last->tag && l.message == mark.last->message) {
        // Counting starts behind the marked line itself. With lines A, B, C and the mark on B,
        // `from` becomes 2 and just C is looked at.
        from = i + 1;
        break;
      }
    }
  }
  int n = 0;
  // Tag and message must both match in full; a message that merely contains the wanted text is not
  // counted.
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].tag == tag && lines[i].message == message) ++n;
  return n;
}

// ---- the recording drawing model ------------------------------------------------------

// Records every call as "name <arguments as JSON>" and answers from `answers`
// (by operation name), else with a success: true, the nids it was given (or
// {"99"}), 1, the text "x", or a null JSON value.
class RecordingModel : public VXMSkiaModelCommands {
 public:
  using json = nlohmann::json;

  // Set to false, the fake acts as a model without a drawing: hasMaster answers false, both
  // serialize methods give no text and the selection reads as empty. Commands do not look at it
  // and still answer their usual success.
  bool master = true;
  // What masterSelectionNids answers. No command of this fake changes it, so a test that expects a
  // new selection after a paste or duplicate has to set it itself.
  VXMStrings selection;
  std::string undo_label = "Step";
  // Stays as the test set it, since undo() and redo() do not move it. The same holds for the undo
  // and redo labels.
  int64_t undo_cursor = 1;
  // Answered for whatever nids are asked about; nullopt plays a model that has no panel
  // description to give.
  std::optional<std::string> panel_json = std::string(R"({"has_selection":true,"tagName":"rect"})");
  std::optional<std::string> save_text = std::string("<svg/>");
  // The key is the name under which the call is recorded, which for two overloads differs from the
  // method name: "masterTransformCommitPivot" and "masterDuplicateSelectionOffset". The value must
  // be of a JSON kind that converts to the operation's return type, otherwise reading it throws.
  std::map<std::string, json> answers;
  // Mutable because the const reads are recorded too, in the same list and in true call order.
  mutable std::vector<std::string> calls;

  // The calls that are not reads of the road (hasMaster, the selection, the
  // undo position, the panel description, paint targets, text and defaults).
  std::vector<std::string> commands() const {
    // Names missing from this set count as commands, even when they only read:
    // serializeMasterForSave and masterCurrentLayerName both show up in the filtered list. A new
    // read that tests should not see in their expected commands has to be added here.
    static const std::set<std::string> reads = {
        "hasMaster",      "masterSelectionNids",      "undoLabel",             "undoCursor",
        "canUndo",        "canRedo",                  "selectedPanelJSONForNids", "masterPaintTargetNids",
        "serializeMaster", "currentPaintForFamily", "redoLabel"};
    std::vector<std::string> out;
    // The name is the part before the first space, so "masterAlign [...]" is looked up as
    // "masterAlign". The order of the calls is kept.
    for (const std::string& c : calls)
      if (!reads.count(c.substr(0, c.find(' ')))) out.push_back(c);
    return out;
  }
  // Compares the whole name, so counting "undo" does not pick up "undoLabel []" or "undoCursor
  // []". Methods that answer through reply alone, such as canUndo and isDirty, leave no entry and
  // count as 0.
  int count(const std::string& name) const {
    int n = 0;
    for (const std::string& c : calls)
      if (c.substr(0, c.find(' ')) == name) ++n;
    return n;
  }

  bool hasMaster() const override {
    record("hasMaster", json::array());
    return master;
  }
  // A scripted false leaves `master` as it was, while a success sets it, so a model that began
  // without a drawing has one afterwards. The error text parameter is not written in either case.
  bool loadMasterSVG(const VXMOptString& text, std::string*) override {
    record("loadMasterSVG", json::array({opt(text)}));
    const bool ok = reply<bool>("loadMasterSVG", true);
    if (ok) master = true;
    return ok;
  }
  void masterSeedUnmarkedNids() override { record("masterSeedUnmarkedNids", json::array()); }
  // The text is fixed and does not consult `answers`; what a save receives is set separately
  // through `save_text`.
  VXMOptString serializeMaster() const override {
    record("serializeMaster", json::array());
    return master ? VXMOptString("<svg data-vxm-nid=\"1\"/>") : std::nullopt;
  }
  VXMOptString serializeMasterForSave() const override {
    record("serializeMasterForSave", json::array());
    // No text comes back in two cases: there is no drawing, or the test emptied `save_text` to
    // play a save that yields nothing.
    return master ? save_text : std::nullopt;
  }
  VXMStrings masterSelectionNids() override {
    record("masterSelectionNids", json::array());
    return master ? selection : VXMStrings();
  }
  std::string undoLabel() const override {
    record("undoLabel", json::array());
    return undo_label;
  }
  int64_t undoCursor() const override {
    record("undoCursor", json::array());
    return undo_cursor;
  }
  // These three answer without being recorded, so asking them does not disturb a test that
  // compares the full call list. By default the model can undo, cannot redo and has unsaved
  // changes.
  bool canUndo() const override { return reply<bool>("canUndo", true); }
  bool canRedo() const override { return reply<bool>("canRedo", false); }
  bool isDirty() const override { return reply<bool>("isDirty", true); }
  VXMOptString selectedPanelJSONForNids(const VXMStrings& nids, bool pathEdit) override {
    record("selectedPanelJSONForNids", json::array({nids, pathEdit}));
    return panel_json;
  }
  VXMStrings masterPaintTargetNids(const VXMStrings& nids, const VXMOptString& family) override {
    record("masterPaintTargetNids", json::array({nids, opt(family)}));
    // By default each nid is its own paint target; a group that resolves to its children has to be
    // scripted.
    return reply<VXMStrings>("masterPaintTargetNids", nids);
  }
  bool masterIsAreaTextWithFrame(const VXMOptString& nid) override { return cmd<bool>("masterIsAreaTextWithFrame", json::array({opt(nid)}), true); }
  json currentPaintForFamily(const VXMOptString& family) const override {
    // Const methods record and reply in two steps because cmd, which joins the two, is not const.
    record("currentPaintForFamily", json::array({opt(family)}));
    return reply<json>("currentPaintForFamily", json{{"fill", "#fff"}, {"stroke", "#000"}});
  }
  // The setters for current paint, stroke width and font only leave a record. A later
  // currentPaintForFamily still gives its default or scripted answer, not the colour set here.
  void setCurrentShapePaintFill(const VXMOptString& f, const VXMOptString& s) override {
    record("setCurrentShapePaintFill", json::array({opt(f), opt(s)}));
  }
  void setCurrentTextPaintFill(const VXMOptString& f, const VXMOptString& s) override {
    record("setCurrentTextPaintFill", json::array({opt(f), opt(s)}));
  }
  void setCurrentShapeStrokeWidth(double w) override { record("setCurrentShapeStrokeWidth", json::array({w})); }
  void setCurrentTextFontFamily(const VXMOptString& f) override {
    record("setCurrentTextFontFamily", json::array({opt(f)}));
  }
  void setCurrentTextFontSize(double s) override { record("setCurrentTextFontSize", json::array({s})); }
  VXMOptString masterCopySelectionSVG(const VXMStrings& nids) override {
    // Script a JSON null under this name to play a copy that yields no text. An entry of "" would
    // instead arrive as a text that is present but empty.
    return cmd<VXMOptString>("masterCopySelectionSVG", json::array({nids}), std::string("<svg/>"));
  }
  VXMOptString masterCutSelectionSVG(const VXMStrings& nids) override {
    // The nids form one argument, so the record has a list within the argument list: for "1" and
    // "2" it reads masterCutSelectionSVG [["1","2"]].
    return cmd<VXMOptString>("masterCutSelectionSVG", json::array({nids}), std::string("<svg/>"));
  }
  VXMStrings masterPasteSVG(const VXMOptString& svg, const VXMOptString& layer, const VXMOptString& place,
                            const VXMOptString& anchor, const std::optional<VXMPoint>& center,
                            const VXMOptString& label) override {
    // A missing centre is recorded as null instead of being left out, so the label stays the sixth
    // argument whether or not a centre was given.
    json c = center ? json::array({center->x, center->y}) : json();
    return cmd<VXMStrings>("masterPasteSVG", json::array({opt(svg), opt(layer), opt(place), opt(anchor), c, opt(label)}),
                           VXMStrings{"99"});
  }
  int64_t masterMakeGuidesFromSelection(const VXMStrings& nids) override {
    return cmd<int64_t>("masterMakeGuidesFromSelection", json::array({nids}), 1);
  }
  bool masterClearGuides() override { return cmd<bool>("masterClearGuides", json::array(), true); }
  bool masterHideSelection(const VXMStrings& nids) override { return cmd<bool>("masterHideSelection", json::array({nids}), true); }
  bool masterShowAll() override { return cmd<bool>("masterShowAll", json::array(), true); }
  bool masterLockSelection(const VXMStrings& nids) override { return cmd<bool>("masterLockSelection", json::array({nids}), true); }
  bool masterUnlockAll() override { return cmd<bool>("masterUnlockAll", json::array(), true); }
  VXMStrings masterMoveSelection(const VXMStrings& nids, double dx, double dy, bool copy,
                                 const VXMOptString& label) override {
    // The default hands back the nids it received, even when `copy` is true. A test in which the
    // copies carry new nids has to script them.
    return cmd<VXMStrings>("masterMoveSelection", json::array({nids, dx, dy, copy, opt(label)}), nids);
  }
  VXMStrings masterTransformEach(const VXMStrings& nids, double sh, double sv, double mh, double mv, double angle,
                                 bool random, bool copy) override {
    return cmd<VXMStrings>("masterTransformEach", json::array({nids, sh, sv, mh, mv, angle, random, copy}), nids);
  }
  VXMStrings masterSetRotationAngle(const VXMStrings& nids, double angle) override {
    return cmd<VXMStrings>("masterSetRotationAngle", json::array({nids, angle}), nids);
  }
  VXMStrings masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                   double angle, const VXMOptString& axis, int64_t anchor, bool copy,
                                   const VXMOptString& label) override {
    // A braced list becomes a JSON object only if every element is a pair that begins with a
    // string. The numbers and flags in this one rule that out, so it is recorded as an array just
    // like the json::array calls.
    return cmd<VXMStrings>("masterTransformCommit",
                           {nids, opt(kind), sx, sy, angle, opt(axis), anchor, copy, opt(label)}, nids);
  }
  VXMStrings masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                   double angle, const VXMOptString& axis, int64_t anchor, double px, double py,
                                   bool hasPivot, bool copy, const VXMOptString& label) override {
    // Recorded under a name of its own so that a test can tell which overload was called. Answers
    // for it must be scripted under that name as well.
    return cmd<VXMStrings>("masterTransformCommitPivot",
                           {nids, opt(kind), sx, sy, angle, opt(axis), anchor, px, py, hasPivot, copy, opt(label)},
                           nids);
  }
  VXMStrings masterResetTransform(const VXMStrings& nids) override {
    return cmd<VXMStrings>("masterResetTransform", json::array({nids}), nids);
  }
  void masterSetScaleStrokes(bool on) override { record("masterSetScaleStrokes", json::array({on})); }
  // Not tied to masterSetScaleStrokes: it answers true even after that was called with false,
  // unless `answers` says otherwise.
  bool masterGetScaleStrokes() const override { return reply<bool>("masterGetScaleStrokes", true); }
  void masterSetTransformPatternTiles(bool on) override {
    record("masterSetTransformPatternTiles", json::array({on}));
  }
  bool masterAlign(const VXMStrings& nids, const VXMOptString& code, const VXMOptString& rel) override {
    return cmd<bool>("masterAlign", json::array({nids, opt(code), opt(rel)}), true);
  }
  bool masterSetColorMode(const VXMOptString& mode) override { return cmd<bool>("masterSetColorMode", json::array({opt(mode)}), true); }
  bool masterSetResolution(double w, double h) override { return cmd<bool>("masterSetResolution", json::array({w, h}), true); }
  bool masterChangeAttribute(const VXMStrings& nids, const VXMOptString& name, double number) override {
    return cmd<bool>("masterChangeAttribute", json::array({nids, opt(name), number}), true);
  }
  bool masterSetOpacity(const VXMStrings& nids, double percent) override {
    return cmd<bool>("masterSetOpacity", json::array({nids, percent}), true);
  }
  bool masterSetColor(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& value) override {
    return cmd<bool>("masterSetColor", json::array({nids, opt(target), opt(value)}), true);
  }
  bool masterSwitchPaint(const VXMStrings& nids) override { return cmd<bool>("masterSwitchPaint", json::array({nids}), true); }
  bool masterSetStrokeAttr(const VXMStrings& nids, const VXMOptString& a, const VXMOptString& v) override {
    return cmd<bool>("masterSetStrokeAttr", json::array({nids, opt(a), opt(v)}), true);
  }
  bool masterSetStrokeAlign(const VXMStrings& nids, const VXMOptString& mode) override {
    return cmd<bool>("masterSetStrokeAlign", json::array({nids, opt(mode)}), true);
  }
  bool masterSetBlendMode(const VXMStrings& nids, const VXMOptString& mode) override {
    return cmd<bool>("masterSetBlendMode", json::array({nids, opt(mode)}), true);
  }
  bool masterSetKnockout(const VXMStrings& nids, bool on) override {
    return cmd<bool>("masterSetKnockout", json::array({nids, on}), true);
  }
  // The default is a JSON null, so a test that needs a plan to work with puts one into `answers`.
  json masterRasterizePlan(const VXMStrings& nids) override { return cmd<json>("masterRasterizePlan", json::array({nids}), json()); }
  VXMStrings masterReplaceSelectionWithImage(const VXMStrings& nids, const VXMOptString& href, double x, double y,
                                             double w, double h) override {
    return cmd<VXMStrings>("masterReplaceSelectionWithImage", json::array({nids, opt(href), x, y, w, h}), VXMStrings{"99"});
  }
  VXMOptString masterSelectionPageBox(const VXMStrings& nids) override {
    // The box travels as JSON text, not as an object. A scripted replacement must therefore be a
    // string holding JSON; a JSON object under this name would throw when it is read as text.
    return cmd<VXMOptString>("masterSelectionPageBox", json::array({nids}), std::string(R"({"x":0,"y":0,"w":10,"h":10})"));
  }
  VXMOptString masterSelectionInkHalo(const VXMStrings& nids) override {
    return cmd<VXMOptString>("masterSelectionInkHalo", json::array({nids}), std::string(R"({"l":0,"t":0,"r":0,"b":0})"));
  }
  VXMOptString masterAreaTextBox(const VXMOptString& nid) override {
    // The other optional texts that go through cmd have a text as their default; this one has
    // none. A test about area text supplies the box itself.
    return cmd<VXMOptString>("masterAreaTextBox", json::array({opt(nid)}), std::nullopt);
  }
  VXMOptString masterCreateShape(const VXMOptString& kind, const VXMOptString& layer, double x, double y, double w,
                                 double h) override {
    // Each create operation answers "99" by default, so two shapes made in a row share a nid
    // unless the answer is changed between the calls.
    return cmd<VXMOptString>("masterCreateShape", json::array({opt(kind), opt(layer), x, y, w, h}), std::string("99"));
  }
  VXMOptString masterCreateRoundedRect(const VXMOptString& layer, double x, double y, double w, double h,
                                       double rx) override {
    return cmd<VXMOptString>("masterCreateRoundedRect", json::array({opt(layer), x, y, w, h, rx}), std::string("99"));
  }
  VXMOptString masterCreatePolygon(const VXMOptString& layer, double cx, double cy, double r, int64_t sides,
                                   double rot) override {
    return cmd<VXMOptString>("masterCreatePolygon", json::array({opt(layer), cx, cy, r, sides, rot}), std::string("99"));
  }
  VXMOptString masterCreateStar(const VXMOptString& layer, double cx, double cy, double r1, double r2,
                                int64_t points, double rot) override {
    return cmd<VXMOptString>("masterCreateStar", json::array({opt(layer), cx, cy, r1, r2, points, rot}), std::string("99"));
  }

  // Canvas gestures, selection edits, guides and history.
  std::string redo_label;
  VXMOptString masterCreateLine(const VXMOptString& layer, double x1, double y1, double x2, double y2) override {
    return cmd<VXMOptString>("masterCreateLine", json::array({opt(layer), x1, y1, x2, y2}), std::string("99"));
  }
  bool masterNudgeSelection(const VXMStrings& nids, double dx, double dy) override {
    // Doubles keep their decimal point in the record: moving "1" by 5 and 0 gives
    // masterNudgeSelection [["1"],5.0,0.0], and an expectation written with a plain 5 would not
    // match.
    return cmd<bool>("masterNudgeSelection", json::array({nids, dx, dy}), true);
  }
  bool masterDeleteSelection(const VXMStrings& nids) override {
    return cmd<bool>("masterDeleteSelection", json::array({nids}), true);
  }
  VXMStrings masterDuplicateSelection(const VXMStrings& nids) override {
    return cmd<VXMStrings>("masterDuplicateSelection", json::array({nids}), VXMStrings{"99"});
  }
  VXMStrings masterDuplicateSelection(const VXMStrings& nids, double x, double y) override {
    // The overload with an offset gets its own recorded name, which keeps a plain duplicate apart
    // from one at a given distance.
    return cmd<VXMStrings>("masterDuplicateSelectionOffset", json::array({nids, x, y}), VXMStrings{"99"});
  }
  bool masterEyedropperApply(const VXMOptString& source, const VXMStrings& to) override {
    return cmd<bool>("masterEyedropperApply", json::array({opt(source), to}), true);
  }
  bool masterEyedropperApplyBackgroundFill(const VXMOptString& colour, const VXMStrings& to) override {
    return cmd<bool>("masterEyedropperApplyBackgroundFill", json::array({opt(colour), to}), true);
  }
  void masterSetEyedropperOptionsFill(bool fill, bool stroke, bool weight, bool opacity) override {
    record("masterSetEyedropperOptionsFill", json::array({fill, stroke, weight, opacity}));
  }
  VXMOptString masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer,
                                 const json& params) override {
    return cmd<VXMOptString>("masterSprayStroke", json::array({points_json(points), opt(layer), params}),
                             std::string("99"));
  }
  VXMOptString masterPencilStroke(const std::vector<VXMPoint>& points, const std::optional<std::vector<double>>& times,
                                  const VXMOptString& layer, double zoom) override {
    // Absent times are recorded as null and an empty list of times as [], so a test can tell the
    // two apart.
    return cmd<VXMOptString>("masterPencilStroke",
                             json::array({points_json(points), times ? json(*times) : json(), opt(layer), zoom}),
                             std::string("99"));
  }
  VXMOptString masterCreatePath(const VXMOptString& d, const VXMOptString& layer, bool select) override {
    return cmd<VXMOptString>("masterCreatePath", json::array({opt(d), opt(layer), select}), std::string("99"));
  }
  bool masterEraseStroke(const std::vector<VXMPoint>& points, double width) override {
    return cmd<bool>("masterEraseStroke", json::array({points_json(points), width}), true);
  }
  bool masterCreateGuide(const VXMOptString& orientation, double coord) override {
    return cmd<bool>("masterCreateGuide", json::array({opt(orientation), coord}), true);
  }
  bool masterMoveGuideId(const VXMOptString& id, double coord) override {
    return cmd<bool>("masterMoveGuideId", json::array({opt(id), coord}), true);
  }
  // Records the request and reports success without changing any state. A test that follows an
  // undo through to the controller sets `undo_cursor` and the label to what the engine should read
  // afterwards.
  bool undo() override { return cmd<bool>("undo", json::array(), true); }
  bool redo() override { return cmd<bool>("redo", json::array(), true); }
  std::string redoLabel() const override {
    record("redoLabel", json::array());
    return redo_label;
  }
  // Flattens points into pairs, keeping their order: (1.5, 2.5) and (3.5, 4.5) become
  // [[1.5,2.5],[3.5,4.5]]. No points give [], not null.
  static json points_json(const std::vector<VXMPoint>& points) {
    json out = json::array();
    for (const VXMPoint& p : points) out.push_back(json::array({p.x, p.y}));
    return out;
  }

  // Layers and selection by layer.
  VXMOptString masterLayersJSONWithCurrentLayer(const VXMOptString& current) override {
    // The default "x" is not valid JSON. It is enough to show that the text is passed on
    // unchanged; a test whose engine call parses it has to script real JSON.
    return cmd<VXMOptString>("masterLayersJSONWithCurrentLayer", json::array({opt(current)}), std::string("x"));
  }
  VXMOptString masterCurrentLayerName() const override {
    record("masterCurrentLayerName", json::array());
    // Stays "Layer 1" after masterSetCurrentLayer, because that call is recorded without being
    // carried out.
    return reply<VXMOptString>("masterCurrentLayerName", std::string("Layer 1"));
  }
  VXMOptString masterLayerBBoxesJSON() override {
    return cmd<VXMOptString>("masterLayerBBoxesJSON", json::array(), std::string("x"));
  }
  VXMOptString masterMeshPreviewsJSON() override {
    return cmd<VXMOptString>("masterMeshPreviewsJSON", json::array(), std::string("x"));
  }
  bool masterLayerSetOptions(const VXMOptString& name, const VXMOptString& newName, const VXMOptString& hex,
                             bool visible, bool locked) override {
    return cmd<bool>("masterLayerSetOptions", json::array({opt(name), opt(newName), opt(hex), visible, locked}), true);
  }
  bool masterLayerSetLocked(const VXMOptString& name, bool locked) override {
    return cmd<bool>("masterLayerSetLocked", json::array({opt(name), locked}), true);
  }
  bool masterLayerSetVisible(const VXMOptString& name, bool visible) override {
    return cmd<bool>("masterLayerSetVisible", json::array({opt(name), visible}), true);
  }
  bool masterSetCurrentLayer(const VXMOptString& name) override {
    return cmd<bool>("masterSetCurrentLayer", json::array({opt(name)}), true);
  }
  bool masterLayerCreate(const VXMOptString& name) override {
    return cmd<bool>("masterLayerCreate", json::array({opt(name)}), true);
  }
  bool masterLayerDelete(const VXMOptString& name) override {
    return cmd<bool>("masterLayerDelete", json::array({opt(name)}), true);
  }
  bool masterLayerMove(const VXMOptString& name, int64_t delta) override {
    return cmd<bool>("masterLayerMove", json::array({opt(name), delta}), true);
  }
  bool masterLayerClone(const VXMOptString& name, const VXMOptString& as) override {
    return cmd<bool>("masterLayerClone", json::array({opt(name), opt(as)}), true);
  }
  bool masterLayerMergeDown(const VXMOptString& name) override {
    return cmd<bool>("masterLayerMergeDown", json::array({opt(name)}), true);
  }
  bool masterLayerMergeAll() override { return cmd<bool>("masterLayerMergeAll", json::array(), true); }
  bool masterLayersReverse() override { return cmd<bool>("masterLayersReverse", json::array(), true); }
  bool masterSetElementsVisible(const VXMStrings& ids, bool visible) override {
    return cmd<bool>("masterSetElementsVisible", json::array({ids, visible}), true);
  }
  bool masterSetElementsLocked(const VXMStrings& ids, bool locked) override {
    return cmd<bool>("masterSetElementsLocked", json::array({ids, locked}), true);
  }
  VXMStrings masterNidsForElementIds(const VXMStrings& ids) override {
    // Echoes the element ids as if they were nids, so asking for "a" gives "a". Script an empty
    // list to play ids that are not in the drawing.
    return cmd<VXMStrings>("masterNidsForElementIds", json::array({ids}), ids);
  }
  VXMStrings masterSelectAllNids(const VXMOptString& layer) override {
    return cmd<VXMStrings>("masterSelectAllNids", json::array({opt(layer)}), VXMStrings{"99"});
  }

  // The move preview.
  bool masterMovePreview(const VXMStrings& nids, double dx, double dy) override {
    return cmd<bool>("masterMovePreview", json::array({nids, dx, dy}), true);
  }
  void masterTransformClearPreview() override { record("masterTransformClearPreview", json::array()); }

  // Placed images and tracing.
  bool masterEmbedImageWithElementId(const VXMOptString& id) override {
    return cmd<bool>("masterEmbedImageWithElementId", json::array({opt(id)}), true);
  }
  bool masterUpdateImageWithElementId(const VXMOptString& id, const VXMOptString& href, const VXMOptString& link,
                                      const VXMOptString& name, bool proxy, bool restore, const VXMOptString& orig,
                                      std::optional<bool> preview) override {
    // The last argument has three states in the record: null when no preview flag was passed,
    // otherwise true or false. The record follows the parameter order, so the flag is the eighth
    // entry.
    return cmd<bool>("masterUpdateImageWithElementId",
                     json::array({opt(id), opt(href), opt(link), opt(name), proxy, restore, opt(orig),
                                  preview ? json(*preview) : json()}),
                     true);
  }
  bool masterExtractImageWithElementId(const VXMOptString& id, const VXMOptString& link,
                                       const VXMOptString& name) override {
    return cmd<bool>("masterExtractImageWithElementId", json::array({opt(id), opt(link), opt(name)}), true);
  }
  VXMStrings masterTraceSelectedImage(const VXMStrings& nids, const VXMOptString& mode, int64_t colors,
                                      int64_t pathomit, int64_t blur, double ltres, double qtres,
                                      const VXMOptString& engine, int64_t precision, int64_t speckle,
                                      int64_t corner) override {
    return cmd<VXMStrings>("masterTraceSelectedImage",
                           json::array({nids, opt(mode), colors, pathomit, blur, ltres, qtres, opt(engine), precision,
                                        speckle, corner}),
                           VXMStrings{"99"});
  }
  VXMStrings masterTraceImage(const VXMOptString& image, const VXMOptString& mode, int64_t colors, int64_t pathomit,
                              int64_t blur, double ltres, double qtres, const VXMOptString& engine, int64_t precision,
                              int64_t speckle, int64_t corner, const std::optional<VXMPoint>& at) override {
    // The position is the last entry, as [x,y] or as null when no place was given, so the record
    // has twelve arguments either way.
    return cmd<VXMStrings>("masterTraceImage",
                           json::array({opt(image), opt(mode), colors, pathomit, blur, ltres, qtres, opt(engine),
                                        precision, speckle, corner,
                                        at ? json::array({at->x, at->y}) : json()}),
                           VXMStrings{"99"});
  }

  // The operations the landed model does not have answer as a model that has
  // them would: recorded, then the scripted answer or a success.
  bool masterSetBlur(const VXMStrings& nids, double v) override { return cmd<bool>("masterSetBlur", json::array({nids, v}), true); }
  bool masterSwatchApply(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& id,
                         const VXMOptString& hex) override {
    return cmd<bool>("masterSwatchApply", json::array({nids, opt(target), opt(id), opt(hex)}), true);
  }
  int64_t masterSwatchUpdate(const VXMOptString& id, const VXMOptString& hex, bool undoable) override {
    return cmd<int64_t>("masterSwatchUpdate", json::array({opt(id), opt(hex), undoable}), 1);
  }
  bool masterSwatchDeleteRefs(const VXMOptString& id) override {
    return cmd<bool>("masterSwatchDeleteRefs", json::array({opt(id)}), true);
  }
  // The default reports a swatch "sw1" used twice, which gives callers a filled object to pass on
  // instead of an empty one.
  json masterSwatchUsage() override { return cmd<json>("masterSwatchUsage", json::array(), json{{"sw1", 2}}); }
  int64_t masterSwatchAutocreate() override { return cmd<int64_t>("masterSwatchAutocreate", json::array(), 1); }

 protected:
  // Keeps a missing text apart from an empty one: nullopt is recorded as null and "" as "".
  static json opt(const VXMOptString& s) { return s ? json(*s) : json(); }
  // A call without arguments still carries its empty list, so expectations read "undo []" and not
  // "undo". The space after the name is what commands() and count() split on.
  void record(const char* name, json args) const { calls.push_back(std::string(name) + " " + args.dump()); }
  template <class T>
  T reply(const char* name, T fallback) const {
    // An entry is not used up, so it answers each further call of that name until the test changes
    // or removes it.
    auto it = answers.find(name);
    if (it == answers.end()) return fallback;
    // Optional text needs its own branch: null becomes nullopt here, whereas reading a JSON null
    // as a string would throw.
    if constexpr (std::is_same_v<T, VXMOptString>) {
      return it->second.is_null() ? VXMOptString() : VXMOptString(it->second.get<std::string>());
    } else {
      return it->second.get<T>();
    }
  }
  template <class T>
  T cmd(const char* name, json args, T fallback) {
    // Recording comes first, so the call is in the list even when a scripted answer of the wrong
    // kind makes the next step throw.
    record(name, std::move(args));
    return reply<T>(name, std::move(fallback));
  }
};

// ---- the recording document controller ---------------------------------------------------

class RecordingController : public VXMDocManagerProtocol {
 public:
  // Set to false to have the engine see an editor that is not ready yet.
  bool ready = true;
  // Holds one cursor per call in the order received. Its length is also the number that
  // sync_steps() reports, so clearing it restarts that count.
  std::vector<int64_t> undo_pointers;
  int palette_refreshes = 0;
  int edited_marks = 0;
  int unedited_marks = 0;
  // Shares ownership of each panel, which lets a test look at earlier panels after newer ones have
  // arrived. A null panel is kept as an entry too.
  std::vector<std::shared_ptr<const SVGSelectedPanel>> panels;
  // Fill first, then stroke, each kept as passed, so a colour that was not given stays distinct
  // from an empty text.
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> paint_summaries;
  std::vector<std::pair<double, double>> canvas_sizes;
  std::vector<nlohmann::json> image_lists;

  void setUndoStackPointer(int64_t cursor) override { undo_pointers.push_back(cursor); }
  void refreshDependentPalettes() override { ++palette_refreshes; }
  bool editor_ready() const override { return ready; }
  void markDocumentEdited() override { ++edited_marks; }
  void markDocumentUnedited() override { ++unedited_marks; }
  void applyPaintSummary(const std::optional<std::string>& fill, const std::optional<std::string>& stroke) override {
    paint_summaries.emplace_back(fill, stroke);
  }
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) override { panels.push_back(std::move(panel)); }
  void setCanvasSize(double w, double h) override { canvas_sizes.emplace_back(w, h); }
  void deliverImageList(const nlohmann::json& entries) override { image_lists.push_back(entries); }

  // The colour picker: each opening as "initial|title|target" (" +finish"
  // when an onFinish came), and the last colour callback.
  std::vector<std::string> pickers;
  std::function<void(const VXMColor&)> picker_commit;
  int round_corners_dialogs = 0;
  // The canvas's path edits as "segtype 6", "clone", "delete", "openclose";
  // each answers path_edit_active.
  std::vector<std::string> path_edits;
  // Path edits are noted whatever this says; it sets only their answer. Leave it false to play a
  // canvas on which no path edit takes the command, and set it to true for one that does.
  bool path_edit_active = false;
  void showColorPickerPanel(const std::optional<std::string>& initial, const std::string& title,
                            const std::optional<std::string>& target, std::function<void(bool)> onFinish,
                            std::function<void(const VXMColor&)> onColor) override {
    // With no initial colour, the title "Stroke" and no target the entry is "|Stroke|". Missing
    // and empty texts look alike here, and onFinish is noted by its presence but not called.
    pickers.push_back(initial.value_or("") + "|" + title + "|" + target.value_or("") + (onFinish ? " +finish" : ""));
    // Each opening replaces the callback of the one before. A test plays the user's choice by
    // calling it with a colour; it is empty until a picker has been opened.
    picker_commit = std::move(onColor);
  }
  void showRoundCornersDialog() override { ++round_corners_dialogs; }
  bool pathEditSetSegType(int64_t type) override { return edit("segtype " + std::to_string(type)); }
  bool pathEditCloneSelectedNodes() override { return edit("clone"); }
  bool pathEditDeleteSelectedNodes() override { return edit("delete"); }
  bool pathEditOpenCloseSubpath() override { return edit("openclose"); }
  // Common end of the four path edits above: note the edit, then give the scripted answer.
  bool edit(std::string what) {
    path_edits.push_back(std::move(what));
    return path_edit_active;
  }

  // How many sync steps reached the controller.
  int sync_steps() const { return int(undo_pointers.size()); }
};

// ---- the recording web editor engine -----------------------------------------------------------

// Records every page call and every own answer it was asked for; evaluations
// answer `value` or throw `error` when one is set.
class RecordingWebEngine : public VXMEditorJS {
 public:
  std::vector<std::string> scripts;  // page calls, in order
  std::vector<std::string> own;      // "name" of the own answers asked for, in order
  nlohmann::json value;              // what an evaluation answers
  std::optional<std::string> error;  // when set, every evaluation and push fails with it

  void run_editor_jsx(const std::string& script, VXMCompletion<VXMJSON> done) override {
    // Recorded before the error is looked at, so a failing evaluation still shows which page call
    // was made.
    scripts.push_back(script);
    // Returning here keeps the completion to a single answer; falling through would complete it a
    // second time with `value`.
    if (error) return vxm_fail(done, std::make_exception_ptr(std::runtime_error(*error)));
    vxm_complete(done, value);
  }
  // Just the name is noted. The SVG text and the flag are dropped, so a test cannot check them
  // through `own`.
  void loadSVGQuietly(const std::string&, bool, VXMDone done) override { push("loadSVGQuietly", std::move(done)); }
  void selectNids(const VXMStrings& nids, VXMDone done) override {
    push("selectNids " + nlohmann::json(nids).dump(), std::move(done));
  }
  bool bridge_ready() const override { return true; }
  void alignElement(const std::string& code, VXMDone done) override { push("alignElement " + code, std::move(done)); }
  void distribute(const std::string& type, VXMDone done) override { push("distribute " + type, std::move(done)); }
  void changeAngle(int64_t angle, VXMDone done) override {
    push("changeAngle " + std::to_string(angle), std::move(done));
  }
  // Going through JSON gives the short form of the number: 2.5 is noted as "changeBlur 2.5", where
  // std::to_string would write 2.500000.
  void changeBlur(double v, VXMDone done) override { push("changeBlur " + nlohmann::json(v).dump(), std::move(done)); }
  void changeAttribute(const std::string& name, double value, bool apply, VXMDone done) override {
    // The three arguments share one JSON list, for example changeAttribute ["rx",4.5,true], so a
    // name containing spaces cannot blur where one argument ends.
    push("changeAttribute " + nlohmann::json::array({name, value, apply}).dump(), std::move(done));
  }

  // Own answers the native engine hands over to.
  void js_make_guides_a(VXMCompletion<int64_t> done) override {
    own.push_back("js_make_guides_a");
    // The 7 differs from the 1 that RecordingModel answers for guides, so the number alone shows
    // which side did the work. This answer does not depend on `error`.
    vxm_complete(done, int64_t(7));
  }
  void js_paste_target_a(VXMCompletion<std::string> done) override {
    own.push_back("js_paste_target_a");
    vxm_complete(done, std::string("web-target"));
  }
  void js_paste_smart_a(const std::string& text, const std::string& svg, std::optional<bool> prefer,
                        VXMDone done) override {
    // The preference is null when the caller left it open, which is different from an explicit
    // false.
    own.push_back("js_paste_smart_a " + nlohmann::json::array({text, svg, prefer ? nlohmann::json(*prefer) : nlohmann::json()}).dump());
    vxm_complete(done);
  }
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override {
    own.push_back("js_get_svg_string_a");
    if (error) return vxm_fail(done, std::make_exception_ptr(std::runtime_error(*error)));
    // The id "web" sets this text apart from the "<svg/>" that the recording model saves, so a
    // test can see which of the two a caller received.
    vxm_complete(done, VXMOptString("<svg id=\"web\"/>"));
  }
  void js_vxm_debug_a(const std::string& text, VXMDone done) override { push("js_vxm_debug_a " + text, std::move(done)); }
  void js_set_host_name_a(const std::string& text, VXMDone done) override {
    push("js_set_host_name_a " + text, std::move(done));
  }
  void js_set_diagnostics_enabled_a(bool on, VXMDone done) override {
    push(std::string("js_set_diagnostics_enabled_a ") + (on ? "true" : "false"), std::move(done));
  }
  void js_set_compact_mode_a(int64_t mode, VXMDone done) override {
    push("js_set_compact_mode_a " + std::to_string(mode), std::move(done));
  }
  void js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) override {
    push("js_set_cursor_uris_a " + nlohmann::json(uris).dump(), std::move(done));
  }
  void js_exec_command_a(const std::string& command, VXMDone done) override {
    push("js_exec_command_a " + command, std::move(done));
  }
  // Has no completion to answer, so it is noted directly instead of through push, and `error` has
  // no effect on it.
  void menu_selected_js(const std::string& entry) override { own.push_back("menu_selected_js " + entry); }

 private:
  // Shared path of the page operations that have no answer value: note the call, then complete it
  // once, with the error if one is set. As the note comes first, failed calls appear in `own` too.
  void push(std::string what, VXMDone done) {
    own.push_back(std::move(what));
    if (error) return vxm_fail(done, std::make_exception_ptr(std::runtime_error(*error)));
    vxm_complete(done);
  }
};

// An engine on a recording model with a recording controller (and, when
// asked, a recording web engine), shared-owned as the controller holds it.
struct FakeRoad {
  // Stays null unless the constructor is asked for a web engine, so tests of the fallback have to
  // pass true before they read it.
  std::shared_ptr<RecordingWebEngine> web;
  // A view into the model that the engine owns, for scripting answers and reading calls. It must
  // not be deleted here and is valid only as long as the engine keeps that model.
  RecordingModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;

  explicit FakeRoad(bool withWeb = false) {
    if (withWeb) web = std::make_shared<RecordingWebEngine>();
    auto m = std::make_unique<RecordingModel>();
    // Taken before the move below, after which `m` is empty and could no longer give the address.
    model = m.get();
    // The engine gets sole ownership of the model but shares the web engine, which the test can go
    // on inspecting through `web`. Without one, a null pointer is passed.
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), web);
    // Connected once the engine exists, so the controller's lists hold nothing from the engine's
    // construction.
    engine->gui_delegatex_store = controller;
  }
};

}  // namespace enginetest

// Fakes for the arrangement, panel, path, rasterize, geometry and shape
// tests: a recording model that also records the operations the landed
// drawing model does not have yet (answering a success unless told
// otherwise), a web engine with the own answers those commands hand over
// to, and a road over both. Real drawings for the edge cases on the landed model.
#pragma once

#include <fstream>
#include <sstream>

#include "engines/engine_test_util.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace enginetest {

// Turns engine calls into records a test can compare, and opens real drawings for the cases a
// canned answer cannot cover. The model overrides pass their name, their arguments as a JSON array
// and a default answer to the recording base, while the web engine appends a text line to its list
// and then finishes the callback. One road joins both fakes and a recording controller in a single
// engine and keeps a raw pointer to the model for the test. The real drawing boots an engine from
// SVG text instead, and reaches its elements by translating element ids to nids.
class FullRecordingModel : public RecordingModel {
 public:
  bool masterZOrder(const VXMStrings& nids, const VXMOptString& op) override {
    return cmd<bool>("masterZOrder", json::array({nids, opt(op)}), true);
  }
  bool masterReorder(const VXMStrings& nids, bool up, int64_t steps) override {
    return cmd<bool>("masterReorder", json::array({nids, up, steps}), true);
  }
  bool masterReorderElementId(const VXMOptString& id, bool up, int64_t steps) override {
    return cmd<bool>("masterReorderElementId", json::array({opt(id), up, steps}), true);
  }
  bool masterDistribute(const VXMStrings& nids, const VXMOptString& type) override {
    return cmd<bool>("masterDistribute", json::array({nids, opt(type)}), true);
  }
  // With no third argument the default answer is the nids passed in, so the call looks like one
  // that kept its elements.
  VXMStrings masterResetBoundingBox(const VXMStrings& nids) override { return list("masterResetBoundingBox", nids); }
  bool masterCanResetBoundingBox(const VXMStrings& nids) override {
    return cmd<bool>("masterCanResetBoundingBox", json::array({nids}), true);
  }
  // The default of three nids does not depend on the input, which lets a test tell the command's
  // answer from an echo of the selection.
  VXMStrings masterExpandSelection(const VXMStrings& nids, bool outline) override {
    return cmd<VXMStrings>("masterExpandSelection", json::array({nids, outline}), VXMStrings{"7", "8", "9"});
  }
  VXMStrings masterCreateOutlines(const VXMStrings& nids) override {
    return cmd<VXMStrings>("masterCreateOutlines", json::array({nids}), VXMStrings{"7", "8"});
  }
  VXMStrings masterConvertToPath(const VXMStrings& nids) override { return list("masterConvertToPath", nids); }
  VXMStrings masterJoinPaths(const VXMStrings& nids) override { return list("masterJoinPaths", nids, VXMStrings{"50"}); }
  VXMStrings masterCompoundMake(const VXMStrings& nids) override { return list("masterCompoundMake", nids, VXMStrings{"50"}); }
  VXMStrings masterCompoundRelease(const VXMStrings& nids) override { return list("masterCompoundRelease", nids); }
  VXMStrings masterClipMake(const VXMStrings& nids) override { return list("masterClipMake", nids, VXMStrings{"50"}); }
  VXMStrings masterClipRelease(const VXMStrings& nids) override { return list("masterClipRelease", nids); }
  // Both pointers are read before they are written, so the caller must pass non-null pointers to
  // initialised bools. The values on entry become part of the record. The two answers are looked
  // up under separate names, so a test can set one and leave the other at its default.
  void masterClipCaps(const VXMStrings& nids, bool* make, bool* release) override {
    record("masterClipCaps", json::array({nids, *make, *release}));
    *make = reply<bool>("masterClipCaps.make", true);
    *release = reply<bool>("masterClipCaps.release", false);
  }
  VXMStrings masterPathfinder(const VXMStrings& nids, const VXMOptString& op) override {
    return cmd<VXMStrings>("masterPathfinder", json::array({nids, opt(op)}), VXMStrings{"50"});
  }
  // The command takes no nids, so the record holds an empty array.
  json masterPathfinderOperands() override {
    return cmd<json>("masterPathfinderOperands", json::array(), json{{"total", 3}, {"boolable", 2}, {"expanded", 1}});
  }
  bool masterCanOutlineStroke(const VXMStrings& nids) override {
    return cmd<bool>("masterCanOutlineStroke", json::array({nids}), true);
  }
  VXMStrings masterOutlineStroke(const VXMStrings& nids) override { return list("masterOutlineStroke", nids); }
  VXMStrings masterOffsetPath(const VXMStrings& nids, double dist, const VXMOptString& join) override {
    return cmd<VXMStrings>("masterOffsetPath", json::array({nids, dist, opt(join)}), VXMStrings{"50"});
  }
  bool masterSmoothPaths(const VXMStrings& nids) override {
    return cmd<bool>("masterSmoothPaths", json::array({nids}), true);
  }
  VXMStrings masterGroup(const VXMStrings& nids, const VXMOptString& layer) override {
    return cmd<VXMStrings>("masterGroup", json::array({nids, opt(layer)}), VXMStrings{"60"});
  }
  VXMStrings masterUngroup(const VXMStrings& nids) override { return list("masterUngroup", nids, VXMStrings{"61", "62"}); }

 private:
  // A missing answer and an empty one differ: nullopt echoes nids, while an empty list is handed
  // on as the default. With {"1", "2"}, masterClipRelease defaults to {"1", "2"} but
  // masterJoinPaths defaults to {"50"}.
  VXMStrings list(const char* name, const VXMStrings& nids, std::optional<VXMStrings> answer = std::nullopt) {
    return cmd<VXMStrings>(name, json::array({nids}), answer ? *answer : nids);
  }
};

// A web engine that also records the own answers of reorder and the moves.
class MovesWebEngine : public RecordingWebEngine {
 public:
  // The line is stored before finish runs, so a call told to fail is recorded too. Direction "up"
  // with 2 steps is stored as js_reorder_a ["up",2].
  void js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) override {
    own.push_back("js_reorder_a " + nlohmann::json::array({direction, steps}).dump());
    finish(std::move(done));
  }
  void js_move_selection_a(double dx, double dy, VXMDone done) override {
    // The distances stay doubles in the JSON, so 3 is written as 3.0 and an expected string has to
    // spell it that way.
    own.push_back("js_move_selection_a " + nlohmann::json::array({dx, dy}).dump());
    finish(std::move(done));
  }
  void js_move_selected_points_a(double dx, double dy, VXMDone done) override {
    own.push_back("js_move_selected_points_a " + nlohmann::json::array({dx, dy}).dump());
    finish(std::move(done));
  }

 private:
  void finish(VXMDone done) {
    // Returning here keeps the callback to one outcome: either the stored error text wrapped in a
    // runtime_error, or the plain completion below.
    if (error) return vxm_fail(done, std::make_exception_ptr(std::runtime_error(*error)));
    vxm_complete(done);
  }
};

// An engine on the full recording model, a recording controller and, when
// asked, the web engine above.
struct FullRoad {
  // Stays null unless the constructor is given withWeb, and the engine is then built with a null
  // web engine.
  std::shared_ptr<MovesWebEngine> web;
  // A borrowed pointer: ownership moves into the engine, so it must not be used once the engine is
  // gone.
  FullRecordingModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;

  explicit FullRoad(bool withWeb = false) {
    if (withWeb) web = std::make_shared<MovesWebEngine>();
    auto m = std::make_unique<FullRecordingModel>();
    // Has to be taken before the move below, which leaves m empty.
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), web);
    engine->gui_delegatex_store = controller;
  }
  // Page calls and own answers the web engine received, in order ("" without one).
  std::vector<std::string> web_calls() const {
    if (!web) return {};
    // The page calls come first and the own answers after them. The order holds within either
    // list, but the result does not show how the two were interleaved.
    std::vector<std::string> out = web->scripts;
    out.insert(out.end(), web->own.begin(), web->own.end());
    return out;
  }
};

// The branches of a family's table.
enum class Branch { NoDrawing, EmptySelection, Yes, No };

inline const char* branch_name(Branch b) {
  switch (b) {
    case Branch::NoDrawing: return "no drawing";
    case Branch::EmptySelection: return "empty selection";
    case Branch::Yes: return "model YES";
    case Branch::No: return "model NO";
  }
  // Reached only for a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new branch has no name.
  return "?";
}
// Has to be extended by hand together with Branch, or a loop over it passes over the new branch.
inline constexpr Branch kBranches[] = {Branch::NoDrawing, Branch::EmptySelection, Branch::Yes, Branch::No};

// ---- real drawings -----------------------------------------------------------------------------------------------

inline std::string native_fixture(const std::string& name) {
  // Binary mode keeps line ends as they are on disk, which comparisons with saved bytes need. A
  // file that cannot be opened gives an empty string.
  std::ifstream f(std::string(VXM_FIXTURES_DIR) + "/engines/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Searches depth first with the parent before its children, so the first match in document order
// wins if an id occurs twice. The pointer leads into the scene's own tree and should be fetched
// again after an edit.
inline const svgscene::Node* find_element(const svgscene::Node& n, const std::string& id) {
  if (n.is_element() && n.attr("id") == id) return &n;
  for (const svgscene::Node& c : n.children)
    if (const svgscene::Node* hit = find_element(c, id)) return hit;
  return nullptr;
}

// A real drawing in a real engine held as the controller holds it, with a
// recording controller.
struct RealDrawing {
  std::shared_ptr<VXMSkiaEngine> engine;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  // Bound from the engine in the initializer list, so engine has to stay declared above it.
  VXMSkiaModel& model;

  explicit RealDrawing(const std::string& text, std::shared_ptr<VXMEditorJS> web = nullptr)
      : engine(std::make_shared<VXMSkiaEngine>(std::move(web))), model(*engine->skia_model()) {
    engine->gui_delegatex_store = controller;
    engine->bootMaster(text);
  }
  // at(0) throws if the lookup gives back an empty list, which stops the test at the id instead of
  // further on.
  std::string nid(const std::string& id) { return model.masterNidsForElementIds({id}).at(0); }
  void select(const std::vector<std::string>& ids) {
    VXMStrings nids;
    for (const std::string& id : ids) nids.push_back(nid(id));
    // The scene selects by its own node ids, so the names go through two translations: element id
    // to nid, then nid to node id. An empty list sets an empty selection.
    model.masterScene()->set_selection(model.masterNodeIdsForNids(nids));
  }
  const svgscene::Node* element(const std::string& id) { return find_element(model.masterScene()->root(), id); }
  std::string attr(const std::string& id, const std::string& name) {
    const svgscene::Node* n = element(id);
    // The marker keeps a missing element apart from an attribute that is empty.
    return n ? n->attr(name) : "<no element>";
  }
  // The visible box of elements as {"x","y","w","h"}.
  nlohmann::json page_box(const std::vector<std::string>& ids) {
    VXMStrings nids;
    for (const std::string& id : ids) nids.push_back(nid(id));
    // Without a box the text "null" is parsed, so the result is a JSON null and not a parse error.
    return nlohmann::json::parse(model.masterSelectionPageBox(nids).value_or("null"));
  }
  VXMEditorEngine& api() { return *engine; }
  // The text a save writes now.
  std::string saved() {
    std::optional<std::string> text;
    // The callback writes into a local by reference and the value is read on the next line, so it
    // has to run before this call returns. Its exception is ignored; a failure shows up as the
    // "(no text)" marker.
    engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = std::move(t); });
    return text.value_or("(no text)");
  }
};

}  // namespace enginetest

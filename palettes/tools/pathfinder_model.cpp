/*
 * Decides which Pathfinder operations can run on the current selection, words the reasons and
 * status, and passes the chosen operation to a callback. query asks the engine for the operands,
 * store keeps the answer and notifies listeners, and isEnabled, disabledHelp and statusText read
 * that stored answer. Answers arrive through callbacks, so a shared generation counter lets late
 * ones be recognised and dropped.
 */
#include "palettes/tools/pathfinder_model.h"

#include <cstdint>
#include <cstdio>

#include "engines/core/editor_engine.h"

namespace vxm::palettes {

const std::vector<VXMPathfinderOp>& VXMPathfinderOp::shapeModes() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The first string of each entry is the key that isEnabled and the icon painter compare,
  // so a renamed key has to change there too.
  static const std::vector<VXMPathfinderOp> ops = {
      {"unite", "Unite", "Unite \u2014 merge the selected objects into a single shape", false},
      {"subtract", "Minus Front", "Minus Front \u2014 subtract the front objects from the backmost one", false},
      {"subtract_back", "Minus Back", "Minus Back \u2014 subtract the back objects from the frontmost one", false},
      {"intersect", "Intersect", "Intersect \u2014 keep only the area where the objects overlap", false},
      {"exclude", "Exclude", "Exclude \u2014 keep everything except the overlapping area", false},
  };
  return ops;
}

const std::vector<VXMPathfinderOp>& VXMPathfinderOp::pathfinders() {
  static const std::vector<VXMPathfinderOp> ops = {
      {"divide", "Divide", "Divide \u2014 cut the two objects into their separate faces (keeps strokes)", true},
      {"trim", "Trim", "Trim \u2014 remove the hidden part of every object (removes strokes)", true},
      {"merge", "Merge", "Merge \u2014 trim, then fuse the touching pieces that share a fill (removes strokes)", true},
      {"crop", "Crop", "Crop \u2014 keep what lies inside the frontmost object, which is then discarded", true},
  };
  return ops;
}

VXMPathfinderPaletteModel::VXMPathfinderPaletteModel(bool hasDocument, Publish publish, Perform perform)
    : has_document_(hasDocument), publish_(std::move(publish)), perform_(std::move(perform)) {}

bool VXMPathfinderPaletteModel::isEnabled(const VXMPathfinderOp& op) const {
  if (!has_document_) return false;
  // Every operand must be boolable: 3 of 3 enables all operations but divide, while 2 of 3 enables
  // none.
  if (operands_.total < 2 || operands_.boolable != operands_.total) return false;
  if (op.op == "divide") return operands_.total == 2;
  return true;
}

// The tests run in the same order as in isEnabled, so the first failing condition supplies the
// text. Call it for a disabled operation: the divide branches do not look at the total again, so
// they answer even when exactly two objects are selected.
std::string VXMPathfinderPaletteModel::disabledHelp(const VXMPathfinderOp& op) const {
  if (!has_document_) return op.blurb + " \u2014 no document is open";
  if (operands_.total < 2) return op.blurb + " \u2014 select at least two objects, or a group holding two or more";
  if (operands_.boolable < operands_.total)
    return op.blurb +
           " \u2014 every selected object must carry geometry (use Type \u25B8 Create Outlines on text first)";
  if (op.op == "divide" && operands_.expanded)
    return op.blurb + " \u2014 Divide works on exactly two objects (this group holds " +
           std::to_string(operands_.total) + ")";
  if (op.op == "divide") return op.blurb + " \u2014 Divide works on exactly two objects";
  return op.blurb;
}

std::string VXMPathfinderPaletteModel::statusText() const {
  if (!has_document_) return "Open a document to use the Pathfinder.";
  // An expanded group is tested before the counts, so its members are reported as operands: a
  // group of three gives "its 3 objects".
  if (operands_.expanded)
    return "1 group selected \u2014 its " + std::to_string(operands_.total) + " objects are the operands.";
  if (operands_.total <= 1) return "Select at least two objects, or a group holding two or more.";
  if (operands_.boolable < operands_.total) return "One of the selected objects has no geometry to combine.";
  return std::to_string(operands_.total) + " objects selected.";
}

// Joins the inputs into one string, so a change in any part gives a different key. Objects are
// compared by address, not content. Without a document the count is forced to 0, so null pointers
// with tick 3 give "-/-/0/3" whatever count is passed.
std::string VXMPathfinderPaletteModel::refreshKey(const void* document, const void* selectedPanel,
                                                  int64_t selectionCount, int64_t tick) {
  const auto identity = [](const void* p) {
    return p ? std::to_string(reinterpret_cast<std::uintptr_t>(p)) : std::string("-");
  };
  return identity(document) + "/" + identity(selectedPanel) + "/" + std::to_string(document ? selectionCount : 0) +
         "/" + std::to_string(tick);
}

void VXMPathfinderPaletteModel::store(const VXMPathfinderOperands& v, bool publish) {
  // The operands are stored before either callback runs, so a listener that asks isEnabled or
  // statusText sees the new values.
  operands_ = v;
  if (publish && publish_) publish_(v);
  if (changed) changed();
}

void VXMPathfinderPaletteModel::query(const std::shared_ptr<VXMEditorEngine>& engine) {
  // The counter goes up before the early return, so clearing the operands also invalidates an
  // answer still under way. If query 1 is pending when query 2 starts, the counter reads 2 and the
  // answer holding 1 is ignored.
  const uint64_t mine = ++*generation_;
  if (!has_document_ || !engine) return store({}, false);
  // The weak pointer lets the callback find out that the model is gone before it touches this.
  std::weak_ptr<uint64_t> alive = generation_;
  engine->js_pathfinder_operands_a([this, alive, mine](VXMResult<VXMPathfinderOperands> r) {
    const std::shared_ptr<uint64_t> generation = alive.lock();
    // The palette went away, or a newer query owns the answer.
    if (!generation || *generation != mine) return;
    // A failed query stores and publishes default operands, so an earlier selection's counts do
    // not linger.
    store(r.ok() ? r.value() : VXMPathfinderOperands{}, true);
  });
}

// isEnabled is not consulted here, so the caller has to check it first.
void VXMPathfinderPaletteModel::perform(const VXMPathfinderOp& op) {
  if (!has_document_ || !perform_) return;
  std::weak_ptr<uint64_t> alive = generation_;
  perform_(op, [this, alive] {
    if (!alive.lock()) return;
    // The tick rises on each completion, so a refreshKey built from it differs even when document
    // and selection stay the same.
    ++tick_;
    if (changed) changed();
  });
}

}  // namespace vxm::palettes

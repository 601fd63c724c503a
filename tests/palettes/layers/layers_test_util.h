// What the Layers palette's model tests share: an engine that records the
// layer and object operations it is sent ("name arguments") and answers the
// refresh's four questions from its fields, with failures and held answers
// on request; and a model over an in-memory store.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/controller/layers_vm.h"
#include "engines/core/engine_defaults.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/controller/controller_test_util.h"

namespace layerstest {

using ctltest::advance;
using ctltest::drain;

// A comma is added only once the result has text, so a leading empty id leaves no trace: an empty
// id followed by "a" gives "a". An empty list gives an empty string.
inline std::string joined(const std::vector<std::string>& ids) {
  std::string s;
  for (const std::string& id : ids) s += (s.empty() ? "" : ",") + id;
  return s;
}

// Questions and operations are kept apart: the four questions of a refresh are counted in asks_
// and never appear in sent, while operations appear in sent and are not counted. An answer is
// taken from the fields as they stand at the call, so a test sets them before it refreshes.
class RecordingLayersEngine : public VXMEngineDefaults {
 public:
  std::vector<std::string> sent;  // the operations, in the order they arrived
  std::vector<VXMLayer> layers;
  VXMMeshPreviews previews;
  VXMOptString text;
  VXMLayerBounds bounds;
  // Set by hand: changing text or layers does not move it, which lets a test change one without
  // the other.
  int64_t revision = 0;
  // Operations (by name) that fail; the answer of js_reorder_element_a.
  std::set<std::string> failing;
  bool reorder_moves = true;
  // While set, the layers list is answered only by release().
  bool hold_layers = false;
  // Oldest question first. Each entry holds a bare pointer to this engine, so it may only be run
  // while the engine lives.
  std::deque<std::function<void()>> held;

  // A name that was never asked gives 0; at() alone would throw for it.
  int asked(const std::string& name) const { return asks_.count(name) ? asks_.at(name) : 0; }
  // At least one answer must be held, since front() on an empty deque is undefined. The entry is
  // taken off the queue before it runs, so a callback that asks again can add to held without
  // touching the one at work.
  void release() {
    auto f = std::move(held.front());
    held.pop_front();
    f();
  }
  // The comma separates operations as well as the ids within one: "select a,b" followed by
  // "reverse" reads "select a,b,reverse".
  std::string sentText() const { return joined(sent); }

  int64_t contentRevision() const override { return revision; }
  void js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) override {
    ++asks_["layers"];
    if (hold_layers) {
      // The list is copied now, but answer_of looks at failing only when the entry runs. A failure
      // set between the question and release() therefore still takes effect.
      held.push_back([this, done, answer = layers] { answer_of("layers", done, answer); });
      return;
    }
    answer_of("layers", done, layers);
  }
  void js_mesh_previews_a(VXMCompletion<VXMMeshPreviews> done) override {
    ++asks_["previews"];
    answer_of("previews", done, previews);
  }
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override {
    ++asks_["text"];
    answer_of("text", done, text);
  }
  void js_layer_bboxes_a(VXMCompletion<VXMLayerBounds> done) override {
    ++asks_["bounds"];
    answer_of("bounds", done, bounds);
  }

  // The first word of the record is also the kind that failing matches. "select" there fails this
  // operation and js_select_element_ids_a alike.
  void js_layer_select_all_a(const std::string& name, VXMDone done) override { op("select all in layer " + name, done); }
  void js_select_element_ids_a(const VXMStrings& ids, bool extend, VXMDone done) override {
    op("select " + joined(ids) + (extend ? " extend" : ""), done);
  }
  void js_layer_select_a(const std::string& name, VXMDone done) override { op("current " + name, done); }
  void js_layer_set_visible_a(const std::string& name, bool v, VXMDone done) override {
    op("layer visible " + name + " " + (v ? "1" : "0"), done);
  }
  void js_layer_set_locked_a(const std::string& name, bool v, VXMDone done) override {
    op("layer locked " + name + " " + (v ? "1" : "0"), done);
  }
  // The brackets keep an empty name, or blanks around one, visible in the record.
  void js_layer_create_a(const std::string& name, VXMDone done) override { op("create [" + name + "]", done); }
  void js_layer_delete_a(const std::string& name, VXMDone done) override { op("delete " + name, done); }
  // A negative delta keeps its sign, as in "move A -1". The kind "move" is shared with
  // js_move_up_a and js_move_down_a.
  void js_layer_move_a(const std::string& name, int64_t delta, VXMDone done) override {
    op("move " + name + " " + std::to_string(delta), done);
  }
  // The record ends in two digits, visible and then locked: "options A|B|#777777|10" is a visible,
  // unlocked layer.
  void js_layer_set_options_a(const std::string& name, const std::string& newName, const std::string& hex,
                              bool visible, bool locked, VXMDone done) override {
    op("options " + name + "|" + newName + "|" + hex + "|" + (visible ? "1" : "0") + (locked ? "1" : "0"), done);
  }
  void js_layer_clone_a(const std::string& name, const std::string& copy, VXMDone done) override {
    op("clone " + name + " as " + copy, done);
  }
  void js_layer_merge_down_a(const std::string& name, VXMDone done) override { op("merge down " + name, done); }
  void js_layer_merge_all_a(VXMDone done) override { op("merge all", done); }
  void js_layers_reverse_a(VXMDone done) override { op("reverse", done); }
  void js_deselect_all_a(VXMDone done) override { op("deselect all", done); }
  // Visibility and locking of elements share the kind "elements". To fail just one of them,
  // failing needs the full recorded text.
  void js_element_set_visible_a(const VXMStrings& ids, bool v, VXMDone done) override {
    op("elements visible " + joined(ids) + " " + (v ? "1" : "0"), done);
  }
  void js_element_set_locked_a(const VXMStrings& ids, bool v, VXMDone done) override {
    op("elements locked " + joined(ids) + " " + (v ? "1" : "0"), done);
  }
  void js_move_up_a(VXMDone done) override { op("move selection up", done); }
  void js_move_down_a(VXMDone done) override { op("move selection down", done); }
  void js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) override {
    op("reorder selection " + direction + " " + std::to_string(steps), done);
  }
  // This does not go through op(), because its answer carries a bool. Only the word "reorder" in
  // failing refuses it, not the full text, and that word refuses js_reorder_a too. The operation
  // is recorded before the check, so a refused one still shows in sent.
  void js_reorder_element_a(const std::string& id, const std::string& direction, int64_t steps,
                            VXMCompletion<bool> done) override {
    const std::string name = "reorder " + id + " " + direction + " " + std::to_string(steps);
    sent.push_back(name);
    if (failing.count("reorder")) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("refused")));
    vxm_complete(done, reorder_moves);
  }

 private:
  // The same four words name a question in asks_ and in failing: layers, previews, text and
  // bounds.
  template <class T>
  void answer_of(const std::string& name, const VXMCompletion<T>& done, T answer) {
    if (failing.count(name)) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("refused")));
    vxm_complete(done, std::move(answer));
  }
  // Records first, so a failed operation is still in sent. failing may hold the full text or its
  // first word: "delete A" refuses that one deletion, "delete" refuses them all. A record without
  // a blank, such as "reverse", is its own kind.
  void op(const std::string& name, const VXMDone& done) {
    sent.push_back(name);
    const std::string kind = name.substr(0, name.find(' '));
    if (failing.count(name) || failing.count(kind))
      return vxm_fail(done, std::make_exception_ptr(std::runtime_error("refused")));
    vxm_complete(done);
  }
  std::map<std::string, int> asks_;
};

inline VXMLayer layer(const std::string& name, bool current = false, bool visible = true, bool locked = false) {
  VXMLayer l;
  l.name = name;
  l.current = current;
  l.visible = visible;
  l.locked = locked;
  l.color = "#4F80FF";
  return l;
}

// The tag and the group flag follow from the children, so they are read before the list is moved
// away. A group without children can't be made this way; it comes out as a rect.
inline VXMLayerObject object(const std::string& id, std::vector<VXMLayerObject> children = {}) {
  VXMLayerObject o;
  o.id = id;
  o.tag = children.empty() ? "rect" : "g";
  o.isGroup = !children.empty();
  o.children = std::move(children);
  return o;
}

// A model over an in-memory store with a recording engine.
struct ModelFixture {
  platform::UserDefaults defaults{""};
  std::shared_ptr<RecordingLayersEngine> engine = std::make_shared<RecordingLayersEngine>();
  // Declared last and so destroyed first: the model holds a plain pointer to defaults, which must
  // outlive it.
  std::unique_ptr<VXMLayersVM> vm;

  ModelFixture() {
    ctltest::app();
    drain();
    platform::MainQueue::shared().advance(10);  // nothing of an earlier test still waits
    drain();
    vm = std::make_unique<VXMLayersVM>(&defaults);
    vm->setJs(engine);
  }
  // The engine's layers become the model's rows through a refresh.
  void load(std::vector<VXMLayer> layers) {
    // Clearing sent leaves a test only the operations it causes itself. The question counts are
    // not reset. With hold_layers set the rows would not change here, as the list would wait for
    // release().
    engine->layers = std::move(layers);
    vm->refreshNow();
    drain();
    engine->sent.clear();
  }
  // Rows with their objects as they stand: a refresh with previews off
  // publishes the engine's rows as they come.
  void rows(std::vector<VXMLayer> layers) {
    defaults.set_boolean(VXMLayersVM::kShowPreviewsKey, false);
    load(std::move(layers));
    // Removes the key instead of restoring it, so previews are on afterwards even if the test had
    // stored a value of its own. A later refresh asks for the text again.
    defaults.remove(VXMLayersVM::kShowPreviewsKey);
  }
};

}  // namespace layerstest

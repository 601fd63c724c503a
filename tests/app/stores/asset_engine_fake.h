// What the brush and symbol store tests share: an engine that records the
// brush and symbol calls it is sent ("name argument") and answers from its
// fields, a host of the stores over it that records the alerts, and the
// main-queue turns the stores' calls start in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/core/engine_defaults.h"
#include "platform/core/main_queue.h"

namespace assettest {

inline void turns() {
  for (int i = 0; i < 6; ++i) platform::MainQueue::shared().drain();
}

class RecordingAssetEngine : public VXMEngineDefaults {
 public:
  std::vector<std::string> calls;
  bool fail = false;            // every call fails
  bool takes_brush = true;      // apply answers
  std::function<bool()> define;  // define's answer (false when unset)
  std::vector<VXMSymbolDef> symbols;
  std::string duplicate_id;     // the duplicate's answer
  int64_t unlinked = 0;         // break link's answer

  void js_set_active_brush_a(const std::optional<VXMBrushDef>& brush, VXMDone done) override {
    calls.push_back("active " + (brush ? brush->id : std::string("none")));
    answer(done);
  }
  void js_define_brush_a(VXMCompletion<bool> done) override {
    calls.push_back("define");
    answer(done, define && define());
  }
  void js_apply_brush_to_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) override {
    calls.push_back("apply " + brush.id);
    answer(done, takes_brush);
  }
  void js_update_brush_on_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) override {
    calls.push_back("restamp " + brush.id + " seed " + std::to_string(brush.seed));
    answer(done, true);
  }
  void js_remove_brush_from_selection_a(VXMCompletion<bool> done) override {
    calls.push_back("remove");
    answer(done, true);
  }
  void js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) override {
    calls.push_back("list");
    answer(done, symbols);
  }
  void js_create_symbol_from_selection_a(VXMDone done) override {
    calls.push_back("create");
    answer(done);
  }
  void js_place_symbol_a(const std::string& id, VXMDone done) override {
    calls.push_back("place " + id);
    answer(done);
  }
  void js_delete_symbol_a(const std::string& id, VXMDone done) override {
    calls.push_back("delete " + id);
    answer(done);
  }
  void js_place_library_symbol_a(const std::string& d, const std::string& title, const std::string& id, double size,
                                 VXMDone done) override {
    calls.push_back("shape " + id + " " + title + " " + std::to_string(int(size)) + " " + d);
    answer(done);
  }
  void js_symbol_duplicate_a(const std::string& id, const std::string& title, VXMCompletion<std::string> done) override {
    calls.push_back("duplicate " + id + " as " + title);
    answer(done, duplicate_id);
  }
  void js_symbol_rename_a(const std::string& id, const std::string& title, VXMCompletion<bool> done) override {
    calls.push_back("rename " + id + " to [" + title + "]");
    answer(done, true);
  }
  void js_break_link_to_symbol_a(VXMCompletion<int64_t> done) override {
    calls.push_back("break");
    answer(done, unlinked);
  }

 private:
  void answer(const VXMDone& done) {
    if (fail) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("refused")));
    vxm_complete(done);
  }
  template <typename T>
  void answer(const VXMCompletion<T>& done, T value) {
    if (fail) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("refused")));
    vxm_complete(done, std::move(value));
  }
};

// The document the stores see: whether one is active, its selection, its engine.
struct FakeDocument {
  bool open = true;
  bool selected = false;
  std::shared_ptr<RecordingAssetEngine> engine = std::make_shared<RecordingAssetEngine>();
  std::vector<std::string> alerts;  // message texts, in order
  std::vector<std::string> informative;
  int shows = 0, hides = 0;
  bool visible = false;
};

}  // namespace assettest

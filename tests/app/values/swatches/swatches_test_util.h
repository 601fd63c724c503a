// A swatch engine for the swatches model's tests: it keeps a library and a
// tomb text as a document would, records every call in order, and can hold
// its answers back (held) so a test decides when each await resumes.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/engine_defaults.h"
#include "engines/core/tool.h"
#include "platform/core/main_queue.h"

namespace swatchtest {

// One turn may queue another, so this repeats until a pass runs nothing. The limit of 100 passes
// stops a test whose work keeps queuing itself from hanging.
inline void drain() {
  for (int i = 0; i < 100 && platform::MainQueue::shared().drain() > 0;) ++i;
}

// Requests that go through answer() can be held back. The others take effect and complete within
// the call, even while held is set, so a test can hold a load and still see writes land.
class SwatchEngine : public VXMEngineDefaults {
 public:
  std::string library = "[]";
  std::string tombText = "[]";
  // What the next usage request returns. A test can change it between two commands.
  std::map<std::string, int64_t> usageAnswer;
  bool pdf = false;
  std::string inks, colorMode;
  bool failLibraryRead = false;
  bool hasText = true;
  bool pdfRecolours = true;
  // One line for each recorded request, the verb first and its arguments after it, so a test can
  // match a whole line or just its beginning.
  std::vector<std::string> calls;
  // While set, answers wait in `pending` until release().
  bool held = false;
  std::deque<std::function<void()>> pending;

  // By default it empties the queue, including requests that a reply adds while this loop runs.
  // With a number it stops after that many answers, which lets a test halt a load at a chosen
  // request.
  void release(size_t n = SIZE_MAX) {
    while (n-- > 0 && !pending.empty()) {
      // Taken off the queue before it runs, because the reply may continue a load that puts its
      // next request at the back.
      auto next = std::move(pending.front());
      pending.pop_front();
      next();
    }
  }
  // Matches by prefix: "set_library" counts undoable and quiet writes together, "set_library
  // undoable" just the first kind.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  // Library and tomb writes in the order they were made, so a test can check which came first.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("set_library", 0) == 0 || c.rfind("set_tombs", 0) == 0) out.push_back(c);
    return out;
  }

  // With pdf false no tool is supported, and with it true just this one is.
  bool supportsTool(vxm_tool tool) const override { return pdf && vxm_tool_ordinal(tool) == 40; }
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override {
    // The text as it stands when asked, answered when released.
    answer("get_library", [text = library, fail = failLibraryRead, done] {
      // The failure goes through the completion as an exception, the same way a real read error
      // would reach the model.
      if (fail) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("page gone")));
      vxm_complete(done, text);
    });
  }
  // The stored text is replaced before the completion runs, so whatever continues from it reads
  // the new library.
  void js_swatch_set_library_a(const std::string& text, bool undoable, VXMDone done) override {
    calls.push_back(std::string("set_library ") + (undoable ? "undoable " : "quiet ") + text);
    library = text;
    vxm_complete(done);
  }
  void js_swatch_get_tombs_a(VXMCompletion<std::string> done) override {
    // Unlike the library, the tomb text is read when the answer is given, so a held request sees
    // writes made in the meantime.
    answer("get_tombs", [this, done] { vxm_complete(done, tombText); });
  }
  void js_swatch_set_tombs_a(const std::string& text, VXMDone done) override {
    calls.push_back("set_tombs " + text);
    tombText = text;
    vxm_complete(done);
  }
  void js_swatch_apply_a(const std::string& target, const std::string& id, const std::string& hex,
                         VXMDone done) override {
    calls.push_back("apply " + target + " " + id + " " + hex);
    vxm_complete(done);
  }
  void js_swatch_query_a(const std::string& query, VXMCompletion<std::string> done) override {
    calls.push_back("query " + query);
    vxm_complete(done, std::string());
  }
  void js_swatch_update_a(const std::string& id, const std::string& hex, bool undoable, VXMDone done) override {
    calls.push_back("update " + id + " " + hex + (undoable ? " undoable" : " preview"));
    vxm_complete(done);
  }
  void js_swatch_delete_refs_a(const std::string& id, VXMDone done) override {
    calls.push_back("delete_refs " + id);
    vxm_complete(done);
  }
  void js_swatch_set_gradient_a(const VXMGradientPayload& g, const std::string& target, VXMDone done) override {
    calls.push_back("gradient " + g.type + " " + target);
    vxm_complete(done);
  }
  // Reports that no swatch was created. The request itself is what a test looks for.
  void js_swatch_autocreate_a(VXMCompletion<int64_t> done) override {
    answer("autocreate", [done] { vxm_complete(done, int64_t(0)); });
  }
  // The first answer a drawing's load waits for, and so the first one that release() gives.
  void js_install_swatch_guard_a(VXMDone done) override {
    answer("guard", [done] { vxm_complete(done); });
  }
  void js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) override {
    calls.push_back("usage");
    vxm_complete(done, usageAnswer);
  }
  void js_document_inks_a(VXMCompletion<std::string> done) override {
    answer("inks", [this, done] { vxm_complete(done, inks); });
  }
  void js_detected_color_mode_a(VXMCompletion<std::string> done) override {
    answer("color_mode", [this, done] { vxm_complete(done, colorMode); });
  }
  void js_set_pdf_text_color_a(const std::string& paint, VXMCompletion<bool> done) override {
    calls.push_back("pdf_color " + paint);
    // False means that the call worked but no colour changed, which is different from a failure.
    vxm_complete(done, pdfRecolours);
  }
  // Not recorded, so tests that compare the whole call list need not expect this question.
  void js_text_attrs_a(VXMCompletion<bool> done) override { vxm_complete(done, hasText); }
  void js_set_paint_family_a(const std::string& family, VXMDone done) override {
    calls.push_back("family " + family);
    vxm_complete(done);
  }

 private:
  void answer(const std::string& what, std::function<void()> reply) {
    // Recorded when asked and not when answered, so while held the last entry names the request
    // that a load is waiting on.
    calls.push_back(what);
    if (held)
      pending.push_back(std::move(reply));
    else
      reply();
  }
};

}  // namespace swatchtest

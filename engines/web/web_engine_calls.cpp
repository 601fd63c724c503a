// Page calls the web editor engine makes of its own: the paint preview that
// brackets the colour picker and the selection aligned to the page, and the
// string literal every page call writes its texts as.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/core/web_engine.h"
#include "platform/core/main_queue.h"

std::string jsQuoted(std::string_view text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

namespace {

// Evaluates the script in a later main-queue turn while the engine lives (at
// once for an engine no shared pointer holds: nothing could tell it is gone).
void webEngineCallsLater(VXMEditorJS& engine, std::string script) {
  std::weak_ptr<VXMEditorEngine> weak = engine.weak_from_this();
  if (weak.expired()) return engine.run_editor_jsx(script, nullptr);
  platform::MainQueue::shared().post([weak, script = std::move(script)] {
    if (auto keep = std::static_pointer_cast<VXMEditorJS>(weak.lock())) keep->run_editor_jsx(script, nullptr);
  });
}

}  // namespace

void VXMEditorJS::paintPreviewBegin() { webEngineCallsLater(*this, "main.js_paint_preview_begin()"); }

void VXMEditorJS::paintPreviewEnd(bool commit) {
  webEngineCallsLater(*this, std::string("main.js_paint_preview_end(") + (commit ? "true" : "false") + ")");
}

void VXMEditorJS::js_align_page_a(const std::string& code, VXMDone done) {
  run_editor_jsx("main.js_align_page(" + jsQuoted(code) + ")", [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

// The web editor engine's brush calls: each writes one page call with the
// brush as Base64 of its engine dictionary's JSON, so the payload never
// leaves the single-quoted literal.
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/core/web_engine.h"
#include "platform/tolvendi/text.h"

namespace {

// dump() throws on text that is not valid UTF-8, which is why the callers build the payload inside
// a try.
std::string web_brushes_payload(const VXMBrushDef& brush) { return tolvendi::to_base64(brush.engineDictionary().dump()); }

}  // namespace

// Shortest digits that read back as the same double, with .0 added where the result would look
// like an integer: 3 gives 3.0, 0.1 stays 0.1, and 100000 stays 1e+05 because it already has an
// exponent.
std::string vxmShortestDecimal(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, r.ptr);
  // Without the isfinite test infinity would come out as inf.0.
  if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// The payload is inserted unescaped, so it must already be Base64 of a JSON text.
void VXMEditorJS::pushBrushLibrary(const std::string& base64Payload, VXMDone done) {
  run_editor_jsx("window.__vxm_brush_library = JSON.parse(atob('" + base64Payload + "'))",
                 [done = std::move(done)](VXMResult<VXMJSON> r) {
                   if (!r.ok()) return vxm_fail(done, r.error());
                   vxm_complete(done);
                 });
}

// No brush leaves the payload empty, so the page function is called with ''.
void VXMEditorJS::js_set_active_brush_a(const std::optional<VXMBrushDef>& brush, VXMDone done) {
  std::string payload;
  try {
    if (brush) payload = web_brushes_payload(*brush);
  } catch (...) {
    return vxm_fail(done, std::current_exception());
  }
  run_editor_jsx("main.js_set_active_brush('" + payload + "')", [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

// True means that the evaluation succeeded; the page's own answer is not read.
void VXMEditorJS::js_define_brush_a(VXMCompletion<bool> done) {
  run_editor_jsx("main.js_define_brush()", [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, true);
  });
}

// The brush is required here, unlike in js_set_active_brush_a, so the payload always holds a
// dictionary.
void VXMEditorJS::js_apply_brush_to_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) {
  std::string payload;
  try {
    payload = web_brushes_payload(brush);
  } catch (...) {
    return vxm_fail(done, std::current_exception());
  }
  run_editor_jsx("main.js_apply_brush_to_selection('" + payload + "')",
                 [done = std::move(done)](VXMResult<VXMJSON> r) {
                   if (!r.ok()) return vxm_fail(done, r.error());
                   vxm_complete(done, true);
                 });
}

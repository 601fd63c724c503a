// What the families' source files share beyond skia_engine.h: the JSON
// library and the road's templates that need it. Not for callers outside
// engines/native/.
#pragma once

#include <nlohmann/json.hpp>

#include "engines/native/skia_engine.h"

template <class T>
void VXMSkiaEngine::webEvalValue(const std::string& script, VXMCompletion<T> done, T empty,
                                 std::function<T(const VXMJSON&)> convert) {
  if (!webview) return vxm_complete(done, std::move(empty));
  webview->run_editor_jsx(script, [done = std::move(done), convert = std::move(convert)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, convert(r.value()));
  });
}

// The number text the web editor's calls carry: an integer for a finite whole
// number below 1e15 in magnitude, else the shortest text that reads back.
std::string vxm_js_number(double value);

// A decimal number read from the whole text (an optional "+" first); none
// for any other text and for a value that is not finite.
std::optional<double> vxm_decimal_text(std::string_view text);

// An attribute value between double quotes: "&", "<" and the double quote
// escaped, in that order; nothing else.
std::string vxm_attribute_text(std::string_view value);
void vxm_append_attribute_text(std::string& out, std::string_view value);

namespace svgscene {
struct Node;
}

// Visits every element named exactly `name` (qualified as written) under
// `root` in document order, without recursion; `visit` answers whether to
// look inside the element too.
void vxm_each_element_named(const svgscene::Node& root, std::string_view name,
                            const std::function<bool(const svgscene::Node&)>& visit);
// An element's attributes as a scan of the drawing's text reads them: quoted
// values only, a later duplicate over an earlier one.
std::map<std::string, std::string> vxm_scanned_attributes(const svgscene::Node& element);
// The markup of an element's content as the model's text writes it.
std::string vxm_inner_markup(const svgscene::Node& element);

// A payload as the argument of a web editor call: its JSON text, invalid
// UTF-8 replaced rather than thrown on.
inline std::string vxm_js_payload(const VXMJSON& payload) {
  return payload.dump(-1, ' ', false, VXMJSON::error_handler_t::replace);
}

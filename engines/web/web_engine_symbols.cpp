// The web editor engine's symbol calls: ids and paths reach the page as
// string literals (jsQuoted for ids, a JSON array's element for the path),
// so no quote or backslash can end the literal early.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/web_engine.h"

namespace {

// Completes `done` with nothing once the page answered, or with its error.
VXMCompletion<VXMJSON> web_symbols_discard(VXMDone done) {
  return [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  };
}

}  // namespace

std::vector<VXMSymbolDef> vxmWebSymbolList(const VXMJSON& answer) {
  const std::string text = answer.is_string() ? answer.get<std::string>() : "[]";
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  std::vector<VXMSymbolDef> out;
  if (!list.is_array()) return out;
  for (const nlohmann::json& e : list)
    if (!e.is_object()) return {};
  for (const nlohmann::json& e : list) {
    auto id = e.find("id");
    if (id == e.end() || !id->is_string()) continue;
    VXMSymbolDef s;
    s.id = id->get<std::string>();
    auto name = e.find("name");
    s.name = name != e.end() && name->is_string() ? name->get<std::string>() : s.id;
    auto preview = e.find("previewSvg");
    if (preview != e.end() && preview->is_string()) s.previewSvg = preview->get<std::string>();
    out.push_back(std::move(s));
  }
  return out;
}

void VXMEditorJS::js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) {
  run_editor_jsx("main.js_list_symbols()", [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, vxmWebSymbolList(r.value()));
  });
}

void VXMEditorJS::js_create_symbol_from_selection_a(VXMDone done) {
  run_editor_jsx("main.js_create_symbol_from_selection()", web_symbols_discard(std::move(done)));
}

void VXMEditorJS::js_place_symbol_a(const std::string& symbolId, VXMDone done) {
  run_editor_jsx("main.js_place_symbol(" + jsQuoted(symbolId) + ")", web_symbols_discard(std::move(done)));
}

void VXMEditorJS::js_delete_symbol_a(const std::string& symbolId, VXMDone done) {
  run_editor_jsx("main.js_delete_symbol(" + jsQuoted(symbolId) + ")", web_symbols_discard(std::move(done)));
}

void VXMEditorJS::js_place_library_symbol_a(const std::string& pathData, const std::string&, const std::string&,
                                            double size, VXMDone done) {
  // Path text that is not UTF-8 travels as an empty path.
  std::string array = "[\"\"]";
  try {
    array = nlohmann::json::array({pathData}).dump();
  } catch (const nlohmann::json::exception&) {
  }
  const std::string call = "main.js_place_shape_path(" + array + "[0], " + vxmShortestDecimal(size) + ")";
  // The second call only while the engine lives (always for one no shared
  // pointer holds).
  std::weak_ptr<VXMEditorEngine> weak = weak_from_this();
  const bool held = !weak.expired();
  VXMEditorJS* self = this;
  run_editor_jsx(call, [self, weak, held, done = std::move(done)](VXMResult<VXMJSON> r) mutable {
    if (!r.ok()) return vxm_fail(done, r.error());
    std::shared_ptr<VXMEditorEngine> keep = weak.lock();
    if (held && !keep) return vxm_complete(done);
    self->run_editor_jsx("main.js_create_symbol_from_selection()", web_symbols_discard(std::move(done)));
  });
}

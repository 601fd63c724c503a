// The symbols palette's operations on a drawing: the list and the placement
// of an instance are read from the drawing's text with the markup scanner;
// making, deleting, duplicating, renaming and breaking the link of symbols,
// and defining a library shape, are one model command each.
#include <charconv>
#include <cmath>

#include "engines/core/xml_scan.h"
#include "engines/native/skia_engine_road.h"
#include "engines/values/asset_defs.h"

namespace {

constexpr const char* kSvgOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

std::string attrOr(const std::map<std::string, std::string>& attrs, const char* key, const std::string& fallback) {
  auto it = attrs.find(key);
  return it == attrs.end() ? fallback : it->second;
}

// The numbers of a viewBox: pieces between spaces and commas that read in
// full as finite numbers (others are dropped).
std::vector<double> viewBoxNumbers(std::string_view text) {
  std::vector<double> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of(" ,", at);
    const std::string_view piece = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (piece.empty()) continue;
    const char* first = piece.data();
    const char* last = piece.data() + piece.size();
    if (*first == '+') ++first;
    double value = 0;
    auto [stop, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && stop == last && first != last && std::isfinite(value)) out.push_back(value);
  }
  return out;
}

}  // namespace

std::string VXMSkiaEngine::librarySymbolId(std::string_view libraryId) {
  std::string id;
  for (size_t i = 0; i < libraryId.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(libraryId[i]);
    if ((c & 0xC0) == 0x80) continue;  // the rest of a character already replaced
    const bool kept = (c < 0x80) && (std::isalnum(c) || c == '_' || c == '-');
    id += kept ? char(c) : '_';
  }
  return "vxm_lib_sym_" + (id.empty() ? std::string("glyph") : id);
}

std::vector<VXMSymbolDef> VXMSkiaEngine::symbolList(std::string_view svg) {
  std::map<std::string, int64_t> uses;
  for (const auto& attrs : VXMXMLScan::tags("use", svg)) {
    auto href = attrs.find("href");
    if (href == attrs.end()) href = attrs.find("xlink:href");
    if (href != attrs.end() && href->second.size() > 1 && href->second.front() == '#')
      ++uses[href->second.substr(1)];
  }
  std::string defs;
  for (const VXMXMLScan::Block& block : VXMXMLScan::blocks("defs", svg)) defs += "<defs>" + block.inner + "</defs>";

  std::vector<VXMSymbolDef> out;
  for (const VXMXMLScan::Block& symbol : VXMXMLScan::blocks("symbol", svg)) {
    const std::string id = attrOr(symbol.attrs, "id", "");
    if (id.empty()) continue;
    VXMSymbolDef def;
    def.id = id;
    def.name = VXMXMLScan::titleText(symbol.inner).value_or(id);
    def.previewSvg = std::string(kSvgOpen) + " viewBox=\"" +
                     vxm_attribute_text(attrOr(symbol.attrs, "viewBox", "0 0 100 100")) + "\">" + defs +
                     VXMXMLScan::removingElement("title", symbol.inner) + "</svg>";
    auto count = uses.find(id);
    def.uses = count == uses.end() ? 0 : count->second;
    out.push_back(std::move(def));
  }
  return out;
}

std::optional<std::string> VXMSkiaEngine::symbolUseSVG(std::string_view svg, const std::string& symbolId,
                                                       double pageWidth, double pageHeight) {
  for (const VXMXMLScan::Block& symbol : VXMXMLScan::blocks("symbol", svg)) {
    if (attrOr(symbol.attrs, "id", "") != symbolId) continue;
    double width = 100, height = 100;
    const std::vector<double> box = viewBoxNumbers(attrOr(symbol.attrs, "viewBox", ""));
    if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
      width = box[2];
      height = box[3];
    }
    const std::string ref = vxm_attribute_text("#" + symbolId);
    return std::string(kSvgOpen) + "><use id=\"vxm_place_use\" xlink:href=\"" + ref + "\" href=\"" + ref +
           "\" x=\"" + vxm_js_number(pageWidth * 0.5 - width * 0.5) + "\" y=\"" +
           vxm_js_number(pageHeight * 0.5 - height * 0.5) + "\" width=\"" + vxm_js_number(width) +
           "\" height=\"" + vxm_js_number(height) + "\"/></svg>";
  }
  return std::nullopt;
}

void VXMSkiaEngine::commitSymbols(bool reload, std::function<void()> then) {
  resyncFromMaster("commit", [this, life = life(), reload, then = std::move(then)](VXMResult<void>) {
    if (!life.gone() && reload && reloadSymbolsStore) reloadSymbolsStore();
    then();
  });
}

void VXMSkiaEngine::js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) {
  road<std::vector<VXMSymbolDef>>(std::move(done), {}, [this](VXMCompletion<std::vector<VXMSymbolDef>> done) {
    const VXMOptString svg = model().hasMaster() ? model().serializeMaster() : std::nullopt;
    vxm_complete(done, svg ? symbolList(*svg) : std::vector<VXMSymbolDef>());
  });
}

void VXMSkiaEngine::js_create_symbol_from_selection_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done);
    const VXMStrings made = model().masterSymbolCreate(selection);
    if (made.empty()) return vxm_complete(done);
    finishNativeEdit(made, [this, life = life(), done](VXMResult<void> r) {
      if (!life.gone() && reloadSymbolsStore) reloadSymbolsStore();
      r.ok() ? vxm_complete(done) : vxm_fail(done, r.error());
    });
  });
}

void VXMSkiaEngine::js_place_symbol_a(const std::string& symbolId, VXMDone done) {
  road(std::move(done), [this, symbolId](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMOptString svg = model().serializeMaster();
    if (!svg) return vxm_complete(done);
    const PageSize page = documentPageSize();
    const std::optional<std::string> use = symbolUseSVG(*svg, symbolId, page.width, page.height);
    if (!use) return vxm_complete(done);
    const VXMStrings placed = model().masterPasteSVG(*use, std::nullopt, std::string("top"), std::nullopt,
                                                     std::nullopt, std::string("Place Symbol"));
    if (placed.empty()) return vxm_complete(done);
    commitSymbols(false, [done]() { vxm_complete(done); });
  });
}

void VXMSkiaEngine::js_delete_symbol_a(const std::string& symbolId, VXMDone done) {
  road(std::move(done), [this, symbolId](VXMDone done) {
    if (!ensureMaster() || !model().masterSymbolDelete(symbolId)) return vxm_complete(done);
    commitSymbols(true, [done]() { vxm_complete(done); });
  });
}

void VXMSkiaEngine::js_place_library_symbol_a(const std::string& pathData, const std::string& title,
                                              const std::string& libraryId, double size, VXMDone done) {
  road(std::move(done), [this, pathData, title, libraryId, size](VXMDone done) {
    if (!ensureMaster() || !std::isfinite(size)) return vxm_complete(done);
    const std::string symbolId = librarySymbolId(libraryId);
    const VXMOptString svg = model().serializeMaster();
    if (!svg) return vxm_complete(done);
    for (const auto& attrs : VXMXMLScan::tags("symbol", *svg))
      if (attrOr(attrs, "id", "") == symbolId) return js_place_symbol_a(symbolId, std::move(done));
    const PageSize page = documentPageSize();
    const VXMStrings placed = model().masterPlaceLibrarySymbol(pathData, symbolId, title, size, page.width,
                                                               page.height, std::nullopt);
    if (placed.empty()) return vxm_complete(done);
    commitSymbols(true, [done]() { vxm_complete(done); });
  });
}

void VXMSkiaEngine::js_symbol_duplicate_a(const std::string& symbolId, const std::string& title,
                                          VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), "", [this, symbolId, title](VXMCompletion<std::string> done) {
    if (!ensureMaster()) return vxm_complete(done, std::string());
    const VXMOptString copy = model().masterSymbolDuplicate(symbolId, title);
    if (!copy || copy->empty()) return vxm_complete(done, std::string());
    commitSymbols(true, [done, id = *copy]() { vxm_complete(done, id); });
  });
}

void VXMSkiaEngine::js_symbol_rename_a(const std::string& symbolId, const std::string& title,
                                       VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, symbolId, title](VXMCompletion<bool> done) {
    if (!ensureMaster() || !model().masterSymbolRename(symbolId, title)) return vxm_complete(done, false);
    commitSymbols(true, [done]() { vxm_complete(done, true); });
  });
}

void VXMSkiaEngine::js_break_link_to_symbol_a(VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this](VXMCompletion<int64_t> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done, int64_t(0));
    const VXMStrings freed = model().masterBreakLinkToSymbol(selection);
    if (freed.empty()) return vxm_complete(done, int64_t(0));
    finishNativeEdit(freed, [this, life = life(), freed, done](VXMResult<void>) {
      if (!life.gone() && onApplySelectionNids) onApplySelectionNids(freed);
      vxm_complete(done, int64_t(freed.size()));
    });
  });
}

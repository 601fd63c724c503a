// The symbols palette's operations on a drawing: the list and the placement
// of an instance are read from the drawing's text with the markup scanner;
// making, deleting, duplicating, renaming and breaking the link of symbols,
// and defining a library shape, are one model command each.
#include <charconv>
#include <cmath>

#include "engines/core/xml_scan.h"
#include "engines/native/skia_engine_road.h"
#include "engines/values/asset_defs.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace {

// The tag is left open so that a caller can add attributes, such as a viewBox, before closing it.
// Both namespaces are declared because the markup placed inside may use xlink:href.
constexpr const char* kSvgOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

// The fallback stands in only for a missing attribute; one that is present but empty is returned
// as the empty string.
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
    // Each separator ends a piece, so "0, 0" yields an empty piece between the comma and the
    // space, which is skipped below. Without a further separator the piece runs to the end and the
    // loop stops.
    const size_t end = text.find_first_of(" ,", at);
    const std::string_view piece = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (piece.empty()) continue;
    const char* first = piece.data();
    const char* last = piece.data() + piece.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over: "+5" reads as 5.
    if (*first == '+') ++first;
    double value = 0;
    auto [stop, ec] = std::from_chars(first, last, value);
    // A piece counts only if the whole of it was read: "12px" stops at the p and is dropped. The
    // list is then shorter than four, which makes symbolUseFor keep its default size.
    if (ec == std::errc() && stop == last && first != last && std::isfinite(value)) out.push_back(value);
  }
  return out;
}

}  // namespace

// Makes an id that is the same for the same library entry at each call, which lets
// js_place_library_symbol_a find a symbol placed earlier. For example, "a b/é" gives
// "vxm_lib_sym_a_b__".
std::string VXMSkiaEngine::librarySymbolId(std::string_view libraryId) {
  std::string id;
  for (size_t i = 0; i < libraryId.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(libraryId[i]);
    // UTF-8 continuation bytes have the top bits 10. Skipping them gives one underscore per
    // character: the two bytes of é become a single "_".
    if ((c & 0xC0) == 0x80) continue;  // the rest of a character already replaced
    // The ASCII test comes first, so the locale cannot make isalnum keep a byte of a longer
    // character.
    const bool kept = (c < 0x80) && (std::isalnum(c) || c == '_' || c == '-');
    id += kept ? char(c) : '_';
  }
  // An empty library id still gives a usable result, "vxm_lib_sym_glyph".
  return "vxm_lib_sym_" + (id.empty() ? std::string("glyph") : id);
}

namespace {

// What the symbol list is made of: the use counts by id, the joined defs
// blocks and the symbol elements (attributes and content markup).
struct SymbolSources {
  // The keys are symbol ids without the leading "#", so they compare directly with the id
  // attribute.
  std::map<std::string, int64_t> uses;
  // The whole of this text goes into each preview, so that gradients and other definitions a
  // symbol refers to are found there.
  std::string defs;
  std::vector<VXMXMLScan::Block> symbols;

  // A plain href is preferred, and xlink:href is read only when href is missing, so an element
  // carrying both counts once. Only references within the document count: "#star" adds one to
  // "star", while a lone "#" or a file name adds nothing.
  void countUse(const std::map<std::string, std::string>& attrs) {
    auto href = attrs.find("href");
    if (href == attrs.end()) href = attrs.find("xlink:href");
    if (href != attrs.end() && href->second.size() > 1 && href->second.front() == '#') ++uses[href->second.substr(1)];
  }
};

// Both ways of gathering the sources end here, so the list has the same form for either. The
// result follows the order of the symbol elements, and those without an id are left out.
std::vector<VXMSymbolDef> symbols_of(const SymbolSources& in) {
  std::vector<VXMSymbolDef> out;
  for (const VXMXMLScan::Block& symbol : in.symbols) {
    const std::string id = attrOr(symbol.attrs, "id", "");
    if (id.empty()) continue;
    VXMSymbolDef def;
    def.id = id;
    // A symbol without a title is shown under its id.
    def.name = VXMXMLScan::titleText(symbol.inner).value_or(id);
    // The preview is a complete SVG document: the symbol's own viewBox, or a 100 by 100 one if it
    // has none, then the shared definitions, then the content without its title. The viewBox is
    // written into an attribute again, so it is escaped.
    def.previewSvg = std::string(kSvgOpen) + " viewBox=\"" +
                     vxm_attribute_text(attrOr(symbol.attrs, "viewBox", "0 0 100 100")) + "\">" + in.defs +
                     VXMXMLScan::removingElement("title", symbol.inner) + "</svg>";
    auto count = in.uses.find(id);
    def.uses = count == in.uses.end() ? 0 : count->second;
    out.push_back(std::move(def));
  }
  return out;
}

}  // namespace

std::vector<VXMSymbolDef> VXMSkiaEngine::symbolList(std::string_view svg) {
  SymbolSources in;
  for (const auto& attrs : VXMXMLScan::tags("use", svg)) in.countUse(attrs);
  // Each block gets its own defs wrapper again because the scan returns only the content.
  for (const VXMXMLScan::Block& block : VXMXMLScan::blocks("defs", svg)) in.defs += "<defs>" + block.inner + "</defs>";
  in.symbols = VXMXMLScan::blocks("symbol", svg);
  return symbols_of(in);
}

// Without a Skia model the drawing is written out as text and scanned; with one, its scene tree is
// walked. Both must feed SymbolSources alike, so a change to what is gathered in symbolList has to
// be made here too.
std::vector<VXMSymbolDef> VXMSkiaEngine::drawingSymbolList() {
  VXMSkiaModel* m = skia_model();
  if (!m) {
    const VXMOptString svg = model().hasMaster() ? model().serializeMaster() : std::nullopt;
    return svg ? symbolList(*svg) : std::vector<VXMSymbolDef>();
  }
  // The drawing model's tree: the elements a scan of its text finds, in the
  // same order, without writing the whole text.
  const std::shared_ptr<svgscene::Scene> scene = m->hasMaster() ? m->masterScene() : nullptr;
  if (!scene) return {};
  SymbolSources in;
  vxm_each_element_named(scene->root(), "use", [&](const svgscene::Node& use) {
    in.countUse(vxm_scanned_attributes(use));
    return true;
  });
  // A defs block holds the defs inside it.
  vxm_each_element_named(scene->root(), "defs", [&](const svgscene::Node& defs) {
    in.defs += "<defs>" + vxm_inner_markup(defs) + "</defs>";
    return false;
  });
  vxm_each_element_named(scene->root(), "symbol", [&](const svgscene::Node& symbol) {
    // The pair fills a scan block by position, attributes first and then the inner markup, so it
    // depends on the field order of VXMXMLScan::Block.
    in.symbols.push_back({vxm_scanned_attributes(symbol), vxm_inner_markup(symbol)});
    return true;
  });
  return symbols_of(in);
}

std::optional<std::string> VXMSkiaEngine::symbolUseSVG(std::string_view svg, const std::string& symbolId,
                                                       double pageWidth, double pageHeight) {
  return symbolUseFor(VXMXMLScan::tags("symbol", svg), symbolId, pageWidth, pageHeight);
}

// Builds a small SVG document holding one use element, ready for masterPasteSVG. The first symbol
// with the id wins, and no value is returned when none has it.
std::optional<std::string> VXMSkiaEngine::symbolUseFor(const std::vector<std::map<std::string, std::string>>& symbols,
                                                       const std::string& symbolId, double pageWidth,
                                                       double pageHeight) {
  for (const std::map<std::string, std::string>& attrs : symbols) {
    if (attrOr(attrs, "id", "") != symbolId) continue;
    double width = 100, height = 100;
    const std::vector<double> box = viewBoxNumbers(attrOr(attrs, "viewBox", ""));
    // The viewBox sets the size only if it has exactly four numbers and a positive width and
    // height; otherwise 100 by 100 stays. Its origin plays no part in the placement.
    if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
      width = box[2];
      height = box[3];
    }
    // The reference goes into quoted attributes and is escaped for that. It is written as both
    // xlink:href and href, for readers that know only one of them.
    const std::string ref = vxm_attribute_text("#" + symbolId);
    // The instance is centred on the page: with a page of 800 by 600 and a viewBox of "0 0 200
    // 100", x is 400 - 100 = 300 and y is 300 - 50 = 250.
    return std::string(kSvgOpen) + "><use id=\"vxm_place_use\" xlink:href=\"" + ref + "\" href=\"" + ref +
           "\" x=\"" + vxm_js_number(pageWidth * 0.5 - width * 0.5) + "\" y=\"" +
           vxm_js_number(pageHeight * 0.5 - height * 0.5) + "\" width=\"" + vxm_js_number(width) +
           "\" height=\"" + vxm_js_number(height) + "\"/></svg>";
  }
  return std::nullopt;
}

// No value means there was no drawing to read, while an empty list means a drawing without
// symbols. Only the first stops a library placement, since the second is the normal state before
// the first one.
std::optional<std::vector<std::map<std::string, std::string>>> VXMSkiaEngine::drawingSymbolTags() {
  if (VXMSkiaModel* m = skia_model()) {
    const std::shared_ptr<svgscene::Scene> scene = m->hasMaster() ? m->masterScene() : nullptr;
    if (!scene) return std::nullopt;
    std::vector<std::map<std::string, std::string>> out;
    vxm_each_element_named(scene->root(), "symbol", [&](const svgscene::Node& symbol) {
      out.push_back(vxm_scanned_attributes(symbol));
      return true;
    });
    return out;
  }
  const VXMOptString svg = model().serializeMaster();
  if (!svg) return std::nullopt;
  return VXMXMLScan::tags("symbol", *svg);
}

// The model has already changed when this is called, so the sync result is not examined and the
// follow-up runs in any case, even after the engine is gone. The follow-up must therefore not use
// the engine.
void VXMSkiaEngine::commitSymbols(bool reload, std::function<void()> then) {
  resyncFromMaster("commit", [this, life = life(), reload, then = std::move(then)](VXMResult<void>) {
    // The life test comes first because the reload hook is itself a member of the engine.
    if (!life.gone() && reload && reloadSymbolsStore) reloadSymbolsStore();
    then();
  });
}

void VXMSkiaEngine::js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) {
  road<std::vector<VXMSymbolDef>>(std::move(done), {}, [this](VXMCompletion<std::vector<VXMSymbolDef>> done) {
    // The list is built from hasMaster checks and does not call ensureMaster, unlike the commands
    // that change symbols.
    vxm_complete(done, drawingSymbolList());
  });
}

void VXMSkiaEngine::js_create_symbol_from_selection_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done);
    const VXMStrings made = model().masterSymbolCreate(selection);
    if (made.empty()) return vxm_complete(done);
    // Unlike commitSymbols, this passes a failed finish on to the caller. The palette is reloaded
    // before the answer, and even after a failure, because the model has already made the symbol.
    finishNativeEdit(made, [this, life = life(), done](VXMResult<void> r) {
      if (!life.gone() && reloadSymbolsStore) reloadSymbolsStore();
      r.ok() ? vxm_complete(done) : vxm_fail(done, r.error());
    });
  });
}

void VXMSkiaEngine::js_place_symbol_a(const std::string& symbolId, VXMDone done) {
  road(std::move(done), [this, symbolId](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const auto symbols = drawingSymbolTags();
    if (!symbols) return vxm_complete(done);
    const PageSize page = documentPageSize();
    const std::optional<std::string> use = symbolUseFor(*symbols, symbolId, page.width, page.height);
    if (!use) return vxm_complete(done);
    // The instance enters the drawing as pasted SVG, on top and without an anchor, under its own
    // label.
    const VXMStrings placed = model().masterPasteSVG(*use, std::nullopt, std::string("top"), std::nullopt,
                                                     std::nullopt, std::string("Place Symbol"));
    if (placed.empty()) return vxm_complete(done);
    // Placing an instance defines no new symbol, so the palette store is not reloaded.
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
    // A size that is not finite is turned away before the model is called, and the command
    // completes without a change.
    if (!ensureMaster() || !std::isfinite(size)) return vxm_complete(done);
    const std::string symbolId = librarySymbolId(libraryId);
    const auto symbols = drawingSymbolTags();
    if (!symbols) return vxm_complete(done);
    // A shape already defined in the drawing is placed as another instance of that symbol, so the
    // path data, title and size of this call are not used. Without this check a second placement
    // would define the same id again.
    for (const auto& attrs : *symbols)
      if (attrOr(attrs, "id", "") == symbolId) return js_place_symbol_a(symbolId, std::move(done));
    const PageSize page = documentPageSize();
    const VXMStrings placed = model().masterPlaceLibrarySymbol(pathData, symbolId, title, size, page.width,
                                                               page.height, std::nullopt);
    if (placed.empty()) return vxm_complete(done);
    // This placement also defined a symbol, so the palette store is reloaded.
    commitSymbols(true, [done]() { vxm_complete(done); });
  });
}

void VXMSkiaEngine::js_symbol_duplicate_a(const std::string& symbolId, const std::string& title,
                                          VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), "", [this, symbolId, title](VXMCompletion<std::string> done) {
    if (!ensureMaster()) return vxm_complete(done, std::string());
    const VXMOptString copy = model().masterSymbolDuplicate(symbolId, title);
    // An empty string is the answer for no drawing, a refusal and an empty id alike, so callers
    // can take any non-empty answer as the id of the copy.
    if (!copy || copy->empty()) return vxm_complete(done, std::string());
    // The id is copied into the callback because the local value ends with this body.
    commitSymbols(true, [done, id = *copy]() { vxm_complete(done, id); });
  });
}

void VXMSkiaEngine::js_symbol_rename_a(const std::string& symbolId, const std::string& title,
                                       VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, symbolId, title](VXMCompletion<bool> done) {
    if (!ensureMaster() || !model().masterSymbolRename(symbolId, title)) return vxm_complete(done, false);
    // True reports that the model renamed the symbol; the outcome of the sync that follows does
    // not alter it.
    commitSymbols(true, [done]() { vxm_complete(done, true); });
  });
}

void VXMSkiaEngine::js_break_link_to_symbol_a(VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this](VXMCompletion<int64_t> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done, int64_t(0));
    const VXMStrings freed = model().masterBreakLinkToSymbol(selection);
    if (freed.empty()) return vxm_complete(done, int64_t(0));
    // The edit finishes first, and then the freed elements are handed to the selection hook. The
    // list is copied into the callback because its size is the answer, given even if finishing
    // failed or the engine is gone.
    finishNativeEdit(freed, [this, life = life(), freed, done](VXMResult<void>) {
      if (!life.gone() && onApplySelectionNids) onApplySelectionNids(freed);
      vxm_complete(done, int64_t(freed.size()));
    });
  });
}

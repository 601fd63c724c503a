/*
 * Turns the markup annotations of the current page into rows a palette can show, and sends style
 * changes back to the document. reload() reads the rows as JSON from the active document and
 * settles which one is picked; restyle() changes that picked row and then reloads, so the rows
 * shown come from the document itself. Colour and opacity for selected objects take another path:
 * they go to the editor engine as a JSON request from the main queue, and the answer arrives later
 * in a callback. Both paths leave their outcome in one refusal text, and views learn of changes
 * through the announcement. The active document is looked up afresh on each call, so nothing here
 * holds on to it.
 */
#include "pdfui/annotations/edit_palette_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/window/document_pages.h"
#include "engines/core/editor_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "models/pdf/refusal_text.h"

namespace vxm::pdfui {

namespace {

using nlohmann::json;

// A single non-numeric element rejects the whole array, so [1, "x", 0] gives nullopt and not a
// shortened list. An empty array is a valid result and stays distinct from an absent key.
std::optional<std::vector<double>> edit_numbers(const json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return std::nullopt;
  std::vector<double> out;
  for (const json& v : *it) {
    if (!v.is_number()) return std::nullopt;
    out.push_back(v.get<double>());
  }
  return out;
}

double edit_number(const json& o, const char* key, double fallback) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

std::vector<VXMMarkupRow> decodeMarkupsJSON(std::string_view text) {
  // With exceptions turned off, malformed text yields a discarded value, which is not an array and
  // so ends as an empty list.
  const json parsed = json::parse(text, nullptr, false);
  std::vector<VXMMarkupRow> rows;
  if (!parsed.is_array()) return rows;
  // One element that is not an object voids the whole list, whereas an object lacking a usable
  // objNum or kind is merely skipped below.
  for (const json& o : parsed) if (!o.is_object()) return {};
  for (const json& o : parsed) {
    const auto obj = o.find("objNum"), kind = o.find("kind");
    if (obj == o.end() || !obj->is_number_integer() || kind == o.end() || !kind->is_string()) continue;
    VXMMarkupRow row;
    row.objNum = obj->get<int64_t>();
    row.kind = kind->get<std::string>();
    const auto minted = o.find("minted");
    row.minted = minted != o.end() && minted->is_boolean() && minted->get<bool>();
    row.color = edit_numbers(o, "color").value_or(std::vector<double>{0, 0, 0});
    // Stays optional, unlike the colour, which falls back to black: a row without an interior must
    // remain distinguishable from one filled with black.
    row.interior = edit_numbers(o, "interior");
    row.width = edit_number(o, "width", 1);
    row.opacity = edit_number(o, "opacity", 1);
    row.dash = edit_numbers(o, "dash").value_or(std::vector<double>{});
    rows.push_back(std::move(row));
  }
  return rows;
}

// Accepts exactly six hex digits with or without one leading '#'. "#FF8000" becomes 0xFF8000 and
// then {1.0, 128/255, 0.0}, about {1.0, 0.502, 0.0}.
std::optional<std::vector<double>> hexToComponents(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    // The cast matters because the character classification functions are undefined for negative
    // char values.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return std::vector<double>{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

std::optional<std::string> hexFromComponents(const std::vector<double>& c) {
  if (c.size() != 3) return std::nullopt;
  // NaN is replaced first, since clamp would let it through to lround. 0.5 gives 127.5, which
  // rounds to 128 and prints as 80.
  const auto byte = [](double v) { return int(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c[0]), byte(c[1]), byte(c[2]));
  return std::string(text);
}

bool swatchMatches(const std::optional<std::vector<double>>& current, const std::array<double, 3>& preset) {
  if (!current || current->size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if (!(std::fabs((*current)[i] - preset[i]) <= 0.02 + 1e-9)) return false;
  return true;
}

const std::vector<std::array<double, 3>>& editPresetSwatches() {
  static const std::vector<std::array<double, 3>> presets = {
      {0.78, 0.24, 0.19}, {0, 0, 0}, {0.18, 0.49, 0.30}, {0.90, 0.69, 0.20}};
  return presets;
}

namespace {

// The markup kinds the palette names and draws: the model's kind, its name
// and its symbol.
struct MarkupKindLook {
  const char* kind;
  const char* name;
  const char* symbol;
};
constexpr MarkupKindLook kMarkupKindLooks[] = {{"ink", "Pencil", "scribble"},
                                               {"square", "Rectangle", "rectangle"},
                                               {"circle", "Ellipse", "circle"},
                                               {"line", "Line", "line.diagonal"}};

const MarkupKindLook* markup_kind_look(const std::string& kind) {
  for (const MarkupKindLook& look : kMarkupKindLooks)
    if (kind == look.kind) return &look;
  return nullptr;
}

}  // namespace

// A kind outside the table gets its own text with the first letter raised, so "polygon" shows as
// "Polygon"; an empty kind stays empty.
std::string markupKindName(const std::string& kind) {
  if (const MarkupKindLook* look = markup_kind_look(kind)) return look->name;
  std::string out = kind;
  if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string markupKindSymbol(const std::string& kind) {
  const MarkupKindLook* look = markup_kind_look(kind);
  return look ? look->symbol : "square.on.square";
}

// Out-of-range styles are clamped, so 7 gives the dash of style 2. The returned reference points
// into static storage and stays valid.
const std::vector<double>& borderStyleDash(int style) {
  static const std::vector<std::vector<double>> dashes = {{}, {4, 2}, {1, 2}};
  return dashes[size_t(std::clamp(style, 0, 2))];
}

// The match is exact: {4, 2} is style 1 and an empty dash is style 0, but {3, 3} belongs to no
// style and gives nullopt.
std::optional<int> borderStyleOf(const std::vector<double>& dash) {
  for (int s = 0; s < 3; ++s)
    if (dash == borderStyleDash(s)) return s;
  return std::nullopt;
}

std::shared_ptr<VXMDocManager> editPaletteDocument() { return VXMPaletteManager::shared().active_doc(); }

VXMEditPaletteVM::VXMEditPaletteVM() = default;

// The pointer leads into rows_, so it must not be kept across a reload().
const VXMMarkupRow* VXMEditPaletteVM::pickedRow() const {
  if (!picked_) return nullptr;
  for (const VXMMarkupRow& r : rows_)
    if (r.objNum == *picked_) return &r;
  return nullptr;
}

void VXMEditPaletteVM::setRefusal(std::optional<std::string> text) {
  refusal_ = std::move(text);
  changes.announce();
}

// Leaves the refusal text alone, which lets restyle() set it first and have both shown by the one
// announcement here.
void VXMEditPaletteVM::reload() {
  const std::shared_ptr<VXMDocManager> doc = editPaletteDocument();
  if (!doc || !doc->pdf_model) {
    rows_.clear();
    picked_.reset();
    changes.announce();
    return;
  }
  // A negative index is raised to page 0. The index is kept because restyle() must address the
  // same page the rows were read from.
  page_index_ = std::max<int64_t>(VXMDocumentPages(doc).currentPageIndex(), 0);
  rows_ = decodeMarkupsJSON(doc->pdf_model->markupsJSONForPageIndex(page_index_));
  // The pick survives a reload as long as its object number is still listed; otherwise the first
  // row takes over, or none on an empty page.
  if (picked_ && !pickedRow()) picked_.reset();
  if (!picked_ && !rows_.empty()) picked_ = rows_.front().objNum;
  changes.announce();
}

// The number is not checked against the rows. An unlisted one makes pickedRow() null, so restyle()
// does nothing until a reload picks a listed row.
void VXMEditPaletteVM::pick(int64_t objNum) {
  picked_ = objNum;
  refusal_.reset();
  changes.announce();
}

void VXMEditPaletteVM::restyle(std::optional<std::vector<double>> color, std::optional<VXMInteriorChange> interior,
                               std::optional<double> width, std::optional<double> opacity,
                               std::optional<std::vector<double>> dash) {
  const std::shared_ptr<VXMDocManager> doc = editPaletteDocument();
  if (!doc || !doc->pdf_model) return;
  const VXMMarkupRow* row = pickedRow();
  if (!row) return;
  std::optional<std::vector<double>> fill;
  // Three cases reach the model: nullopt when no interior change was asked for, an empty vector
  // for no fill, and components for a colour.
  if (interior) fill = interior->noFill ? std::vector<double>{} : interior->color;
  std::string reason;
  // Counts attempts that reach the model, refused ones included; calls that returned above are not
  // counted.
  ++restyles_;
  if (doc->pdf_model->restyleMarkupOnPageIndex(page_index_, row->objNum, color, fill, width, opacity, dash, &reason)) {
    refusal_.reset();
  } else {
    refusal_ = reason.empty() ? std::string("the document refused the change") : vxmRefusalForUser(reason);
    tolvendi::ALog.log_warn("Edit palette: restyle refused \u2014 " + *refusal_);
  }
  // Runs after a refusal too, and it replaces rows_, so row must not be used past this point.
  reload();
}

void VXMEditPaletteVM::paint(const std::string& request, const std::string& refusedText) {
  const std::shared_ptr<VXMDocManager> doc = editPaletteDocument();
  if (!doc) return;
  const std::shared_ptr<VXMEditorEngine> engine = doc->activeEngine();
  if (!engine) return;
  // The answer may come after this object is gone. The callback holds only a weak reference and
  // tests it before touching any member, while the engine is kept alive by the captured shared
  // pointer.
  const std::weak_ptr<bool> alive = alive_;
  ++paints_;
  platform::MainQueue::shared().post([this, alive, engine, request, refusedText] {
    engine->js_set_pdf_text_color_a(request, [this, alive, refusedText](VXMResult<bool> applied) {
      if (alive.expired()) return;
      // A failed call and a successful call that answers false both show refusedText; only a true
      // answer clears an earlier refusal.
      setRefusal(applied.ok() && applied.value() ? std::nullopt : std::optional<std::string>(refusedText));
    });
  });
}

void VXMEditPaletteVM::applyObjectColor(const std::vector<double>& rgb, bool stroke) {
  const json request = {{"target", stroke ? "stroke" : "fill"},
                        {"space", "DeviceRGB"},
                        {"comps", rgb},
                        {"label", stroke ? "Stroke Color" : "Fill Color"}};
  paint(request.dump(), "The document refused that colour on this selection \u2014 nothing was changed.");
}

void VXMEditPaletteVM::applyObjectOpacity(double alpha, bool stroke) {
  const json request = {{"target", stroke ? "stroke" : "fill"}, {"alpha", alpha}, {"label", "Opacity"}};
  paint(request.dump(), "The document refused that opacity on this selection \u2014 nothing was changed.");
}

// The panel's hex text comes first; when it does not parse, the object tool's paint is used, and
// nullopt means neither holds a readable colour.
std::optional<std::vector<double>> VXMEditPaletteVM::currentObjectColor(bool stroke) const {
  const std::shared_ptr<VXMDocManager> doc = editPaletteDocument();
  if (!doc) return std::nullopt;
  const std::string& hex =
      stroke ? doc->panelState().svg_info_panel_sui_vm.strokeHex() : doc->panelState().svg_info_panel_sui_vm.fillHex();
  if (std::optional<std::vector<double>> c = hexToComponents(hex)) return c;
  if (!doc->pdf_model) return std::nullopt;
  const std::optional<VXMPdfObjectToolPaint> paint = doc->pdf_model->objectToolPaint();
  if (!paint) return std::nullopt;
  const std::optional<std::string>& text = stroke ? paint->stroke : paint->fill;
  return text ? hexToComponents(*text) : std::nullopt;
}

std::optional<double> VXMEditPaletteVM::currentObjectOpacity() const {
  const std::shared_ptr<VXMDocManager> doc = editPaletteDocument();
  if (!doc) return std::nullopt;
  if (const auto panel = doc->panelState().svg_info_panel_sui_vm.svg_panel(); panel && panel->opacity) {
    const double o = *panel->opacity;
    // A value outside 0 to 1 is passed over rather than clamped, so a panel opacity of 1.5 falls
    // through to the object tool's paint.
    if (std::isfinite(o) && o >= 0 && o <= 1) return o;
  }
  if (!doc->pdf_model) return std::nullopt;
  const std::optional<VXMPdfObjectToolPaint> paint = doc->pdf_model->objectToolPaint();
  if (paint && paint->opacity && *paint->opacity >= 0 && *paint->opacity <= 1) return paint->opacity;
  return std::nullopt;
}

}  // namespace vxm::pdfui

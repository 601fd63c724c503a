/*
 * Converts link settings between JSON and the annotation engine's numeric codes, in both
 * directions. parse_link_spec reads a request field by field into a LinkSpec, and link_entry turns
 * a listed LinkRow back into names and numbers. Neither keeps state, but they are tied by
 * position: the integers assigned while parsing have to agree with the order of the name arrays
 * used for listing. The action codes differ at 3, which is "unchanged" in a request and "other" in
 * a listing.
 */
#include "models/pdf/pdf_link_spec.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_annot_rules.h"

#include "pdf/annot/links.h"
#include "platform/tolvendi/utf8.h"

namespace vxm_pdflinks {

namespace {

// By default nlohmann::json throws when it dumps a string that is not valid UTF-8, so one bad
// string from a PDF could cost the whole listing. Such text becomes empty instead.
std::string utf8_or_empty(const std::string& text) { return tolvendi::utf8::valid(text) ? text : std::string(); }

// The string under `key`, or "" when it is absent or not a string.
std::string string_at(const nlohmann::json& spec, const char* key) {
  auto it = spec.find(key);
  return it != spec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer refers into `spec`, so it is good while that object lives unchanged; nullptr means
// absent or not a number.
const nlohmann::json* number_at(const nlohmann::json& spec, const char* key) {
  auto it = spec.find(key);
  return it != spec.end() && it->is_number() ? &*it : nullptr;
}

}  // namespace

pdfl::LinkSpec parse_link_spec(const nlohmann::json& spec, int32_t pageCount) {
  pdfl::LinkSpec out;
  if (!spec.is_object()) return out;
  const std::string border = string_at(spec, "border");
  if (border == "invisible") out.border = 1;
  // A name with no branch here, such as "invert", leaves the field as LinkSpec initialised it.
  const std::string highlight = string_at(spec, "highlight");
  if (highlight == "none") out.highlight = 0;
  else if (highlight == "outline") out.highlight = 2;
  else if (highlight == "push") out.highlight = 3;
  const std::string width = string_at(spec, "width");
  if (width == "medium") out.width = 1;
  else if (width == "thick") out.width = 2;
  if (string_at(spec, "style") == "dashed") out.style = 1;

  auto color = spec.find("color");
  // Components past the third are ignored, and a non-number leaves its own channel at the default:
  // [1.5, "x", -2] gives r = 1, g unchanged and b = 0.
  if (color != spec.end() && color->is_array() && color->size() >= 3) {
    double* parts[3] = {&out.r, &out.g, &out.b};
    for (size_t i = 0; i < 3; ++i) {
      const nlohmann::json& v = (*color)[i];
      if (!v.is_number()) continue;
      const double d = v.get<double>();
      *parts[i] = d >= 0 ? std::min(d, 1.0) : 0.0;  // NaN counts as 0
    }
  }

  const std::string action = string_at(spec, "action");
  if (action == "web") out.action = 1;
  else if (action == "none") out.action = 2;
  else if (action == "unchanged") out.action = 3;
  out.uri = string_at(spec, "uri");

  if (const nlohmann::json* page = number_at(spec, "page1")) {
    double p = page->get<double>();
    // Written as a negation so that NaN also becomes 1. The limits are applied to the double
    // because casting an out-of-range value to int32_t is undefined. The cast then drops the
    // fraction: with 10 pages, 3.7 gives index 2 and 25 gives index 9.
    if (!(p >= 1)) p = 1;
    if (pageCount > 0 && p > pageCount) p = pageCount;
    if (p > INT32_MAX) p = INT32_MAX;
    out.page = int32_t(p) - 1;
  }
  const std::string magnification = string_at(spec, "magnification");
  if (magnification == "fitView") out.magnification = 0;
  else if (magnification == "fitPage") out.magnification = 1;
  else if (magnification == "fitHeight") out.magnification = 3;
  else if (magnification == "fitVisible") out.magnification = 4;
  else if (magnification == "inheritZoom") out.magnification = 5;

  if (const nlohmann::json* x = number_at(spec, "x")) {
    out.has_x = true;
    out.x = x->get<double>();
  }
  if (const nlohmann::json* y = number_at(spec, "y")) {
    out.has_y = true;
    out.y = y->get<double>();
  }
  // A zero, negative or NaN zoom counts as absent.
  if (const nlohmann::json* zoom = number_at(spec, "zoom"); zoom && zoom->get<double>() > 0) {
    out.has_zoom = true;
    out.zoom = zoom->get<double>();
  }
  return out;
}

nlohmann::json link_entry(const pdfl::LinkRow& row, const std::array<double, 6>& display) {
  static const char* const highlights[] = {"none", "invert", "outline", "push"};
  static const char* const widths[] = {"thin", "medium", "thick"};
  static const char* const actions[] = {"goto", "web", "none", "other"};
  static const char* const magnifications[] = {"fitView",    "fitPage",   "fitWidth",
                                               "fitHeight",  "fitVisible", "inheritZoom"};
  // A code outside its table yields the fallback name instead of reading past the array.
  const auto name = [](const char* const* names, int32_t count, int32_t value, const char* fallback) {
    return value >= 0 && value < count ? names[value] : fallback;
  };
  // As the page is shown, where add_link takes its rectangle.
  const std::array<double, 4> shown =
      vxm_pdfannot::shown_page_local_rect({row.rect[0], row.rect[1], row.rect[2], row.rect[3]}, display);
  nlohmann::json e = {
      {"objNum", row.obj_num},
      {"minted", row.minted},
      {"rect",
       {{"x", shown[0]}, {"y", shown[1]}, {"w", shown[2]}, {"h", shown[3]}}},
      {"border", row.border_invisible ? "invisible" : "visible"},
      {"highlight", name(highlights, 4, row.highlight, "invert")},
      {"width", name(widths, 3, row.width_class, "thin")},
      {"widthPt", row.width},
      {"style", row.dashed ? "dashed" : "solid"},
      {"color", {row.r, row.g, row.b}},
      {"action", name(actions, 4, row.action, "none")},
      {"summary", utf8_or_empty(row.summary)},
  };
  // The row's page is 0-based, so page 4 is listed as page1 5; widening to 64 bits first keeps the
  // addition from overflowing.
  if (row.action == 0 && row.page >= 0) {
    e["page1"] = int64_t(row.page) + 1;
    e["magnification"] = name(magnifications, 6, row.magnification, "fitWidth");
    if (row.has_x) e["x"] = row.x;
    if (row.has_y) e["y"] = row.y;
    if (row.has_zoom) e["zoom"] = row.zoom;
  }
  if (row.action == 1) e["uri"] = utf8_or_empty(row.uri);
  if (!row.carried_keys.empty()) {
    nlohmann::json carried = nlohmann::json::array();
    for (const std::string& key : row.carried_keys) carried.push_back(utf8_or_empty(key));
    e["carried"] = std::move(carried);
  }
  return e;
}

}  // namespace vxm_pdflinks

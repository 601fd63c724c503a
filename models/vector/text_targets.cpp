/*
 * Sorts node ids into elements and texts, follows a text to the path it runs along, and rewrites
 * alignment attributes. Values are read from the scene and written through the transaction, so a
 * helper that needs an element's old value runs before the new one is set. vxm_apply_para_align
 * ties the alignment helpers together: area text has its overrides stripped, while point text has
 * its x shifted by a measured width.
 */
#include "models/vector/text_targets.h"

#include <algorithm>
#include <cmath>

#include "models/vector/text_measure.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/text/area_layout.h"
#include "scene/text/area_para.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_path.h"

using svgscene::Node;

bool vxm_is_text_element(const Node* node) { return node && node->is_element() && node->name == "text"; }

// The presence of the attribute decides, whatever its value; a null node gives false through
// vxm_is_text_element.
bool vxm_is_area_text(const Node* node) { return vxm_is_text_element(node) && node->find_attr("data-vxm-area"); }

VXMTextTargets vxm_text_targets(const svgscene::Scene& scene, const std::vector<uint64_t>& nids) {
  VXMTextTargets out;
  for (uint64_t nid : nids) {
    const Node* n = nid ? scene.find(nid) : nullptr;
    if (!n || !n->is_element()) continue;
    out.all.push_back(nid);
    if (vxm_is_text_element(n)) out.texts.push_back(nid);
  }
  return out;
}

bool vxm_text_on_path_target(const svgscene::Scene& scene, const std::vector<uint64_t>& nids, VXMTextOnPath& out) {
  VXMTextTargets t = vxm_text_targets(scene, nids);
  // Both counts must be 1: a text named together with a rectangle gives all = 2, and so does the
  // same text named twice.
  if (t.all.size() != 1 || t.texts.size() != 1) return false;
  const Node* text = scene.find(t.texts[0]);
  const Node* tp = nullptr;
  for (const Node& c : text->children)
    if (c.is_element() && c.name == "textPath") {
      tp = &c;
      break;
    }
  if (!tp) return false;
  // The path stays 0 until the search below finds it, and the function still returns true, so
  // callers have to check out.path themselves.
  out = VXMTextOnPath{text->nid, tp->nid, 0};
  const std::string& href = tp->attr("href");
  // Only a local reference with at least one character after the "#" is looked up.
  if (href.size() >= 2 && href[0] == '#') {
    const std::string id = href.substr(1);
    // The first element in document order with that id.
    std::vector<const Node*> stack{&scene.root()};
    while (!stack.empty() && !out.path) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->is_element() && n->attr("id") == id) {
        out.path = n->nid;
        break;
      }
      // Children are pushed last to first so that the first is popped next: for A and B the stack
      // holds B, A, and A's whole subtree is visited before B. Pushing them forwards would let a
      // later duplicate id win.
      for (size_t i = n->children.size(); i-- > 0;)
        if (n->children[i].is_element()) stack.push_back(&n->children[i]);
    }
  }
  return true;
}

double vxm_path_length(const Node* element) {
  if (!element || !element->is_element()) return 0;
  try {
    const double len = svgscene::TextPathGeom::from_path_data(svgscene::node_path(*element), 0).length;
    return std::isfinite(len) && len > 0 ? len : 0;
  } catch (...) {
    return 0;
  }
}

bool vxm_is_font_attr(std::string_view name) {
  static constexpr std::string_view kFont[] = {"font-family",  "font-weight",  "font-style",
                                               "font-size",    "letter-spacing", "word-spacing",
                                               "font-variation-settings", "font-stretch"};
  return std::find(std::begin(kFont), std::end(kFont), name) != std::end(kFont);
}

// An attribute without a run key gives an empty list. This table and the font list differ:
// "word-spacing" and "font-stretch" have no key here, while "text-decoration" has one without
// being a font attribute.
std::vector<std::string> vxm_run_keys_for_attr(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"font-family", "ff"},    {"font-weight", "fw"},   {"font-style", "fi"},
      {"font-size", "fs"},      {"letter-spacing", "ts"}, {"font-variation-settings", "vf"},
      {"text-decoration", "td"}, {"baseline-shift", "bs"}, {"text-transform", "tt"},
      {"font-variant", "fv"}};
  for (const auto& [attr, key] : kKeys)
    if (attr == name) return {std::string(key)};
  return {};
}

double vxm_anchor_factor(std::string_view anchor) {
  if (anchor == "end") return 1;
  if (anchor == "middle") return 0.5;
  return 0;
}

std::string vxm_anchor_for_align(std::string_view code) {
  if (code == "c" || code == "jc") return "middle";
  if (code == "r" || code == "jr") return "end";
  return "start";
}

// The shift is the difference of the anchor factors times the measured width. With x = 10 and a
// width of 100, going from "start" to "middle" gives 10 + (0.5 - 0) * 100 = 60; going from "end"
// to "start" moves x left by the full width.
void vxm_keep_anchor_position(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t nid,
                              std::string_view anchor) {
  const Node* el = nid ? scene.find(nid) : nullptr;
  if (!el || !el->is_element() || el->find_attr("data-vxm-area")) return;
  const std::optional<std::string> old = el->attr_opt("text-anchor");
  const double before = vxm_anchor_factor(old ? std::string_view(*old) : std::string_view("start"));
  const double after = vxm_anchor_factor(anchor);
  if (before == after) return;
  svgscene::AreaFont font;
  if (const std::string& f = el->attr("font-family"); !f.empty()) font.family = f;
  const double size = el->attr_num("font-size", 16);
  font.size = std::isfinite(size) ? size : 16;
  font.weight = el->attr("font-weight");
  font.style = el->attr("font-style");
  font.letterSpacing = el->attr("letter-spacing");
  font.wordSpacing = el->attr("word-spacing");
  font.variationSettings = el->attr("font-variation-settings");
  font.stretch = el->attr("font-stretch");
  const double hscale = el->attr_num("data-vxm-hscale", 0);
  // The attribute holds a percentage and the font takes a factor: 80 becomes 0.8. Missing, zero,
  // negative and non-finite values all become 1.
  font.hScale = std::isfinite(hscale) && hscale > 0 ? hscale / 100 : 1;
  font.kern = el->attr("data-vxm-kerning") != "off";
  const VXMAreaMeasure measure = vxm_area_measure();
  double w = 0;
  // With this attribute the width is that of the widest direct tspan, not of the joined text:
  // tspans of 40 and 70 give 70, where measuring them together would overstate the shift.
  if (el->find_attr("data-vxm-text")) {
    for (const Node& c : el->children)
      if (c.is_element() && svgscene::local_name(c.name) == "tspan")
        w = std::max(w, measure(svgscene::text_content_of(c), font));
  } else {
    w = measure(svgscene::text_content_of(*el), font);
  }
  if (!(w > 0) || !std::isfinite(w)) return;
  const double x = vxm_attr_x(*el, 0) + (after - before) * w;
  if (std::isfinite(x)) tx.set_attr(nid, "x", svgscene::fmt_g(x));
}

void vxm_clear_para_align_overrides(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t nid) {
  const Node* el = nid ? scene.find(nid) : nullptr;
  if (!el) return;
  const std::string& para = el->attr("data-vxm-para");
  if (para.empty()) return;
  std::string rewritten;
  // A false result means there is nothing to write, so the transaction gets no entry for this
  // text.
  if (!svgscene::strip_para_align_overrides(para, rewritten)) return;
  // When nothing is left after stripping, set_attr receives an empty optional instead of an empty
  // string.
  std::optional<std::string> value;
  if (!rewritten.empty()) value = rewritten;
  tx.set_attr(nid, "data-vxm-para", value);
}

void vxm_area_anchor_start(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t nid) {
  const Node* el = nid ? scene.find(nid) : nullptr;
  if (!el) return;
  // An element without the attribute is left alone, so no redundant "start" is added.
  if (const svgscene::Attr* a = el->find_attr("text-anchor"); a && a->value != "start")
    tx.set_attr(nid, "text-anchor", std::string("start"));
}

void vxm_apply_para_align(svgscene::Transaction& tx, const svgscene::Scene& scene, const std::vector<uint64_t>& texts,
                          const std::string& code) {
  const std::string anchor = vxm_anchor_for_align(code);
  for (uint64_t nid : texts) {
    const Node* el = scene.find(nid);
    if (!el) continue;
    const bool area = vxm_is_area_text(el);
    tx.set_attr(nid, "data-vxm-align", code);
    if (area) {
      vxm_clear_para_align_overrides(tx, scene, nid);
      vxm_area_anchor_start(tx, scene, nid);
    } else {
      // Must come before the write of "text-anchor": it compares the element's current anchor with
      // the new one, and if the new one were already in place the factors would match and x would
      // not move.
      vxm_keep_anchor_position(tx, scene, nid, anchor);
      tx.set_attr(nid, "text-anchor", anchor);
    }
  }
}

/*
 * Writes transform texts, reduces an element's geometry to a string that can be compared, and
 * follows the id links between nodes. Commits go through a Transaction, while
 * vxm_remap_clone_links edits the copy directly. Partner lookups resolve an id from the given root
 * and answer with a nid, 0 standing for no partner.
 */
#include "canvas/core/transform_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "models/vector/model_moves.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/presentation.h"
#include "scene/structure/symbols.h"

std::string vxm_fmt_num4(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  // Text without a point, such as "inf", stays as it is; 100 goes from "100.0000" to "100." and
  // then "100".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// SVG applies the rightmost function of a transform list first, so "translate(5 0)" put before
// "scale(2)" takes x = 1 to 2 and then to 7.
std::string vxmPrependTransform(const std::string& op, const std::string& prev) {
  return prev.empty() ? op : op + " " + prev;
}

void vxmCommitPrependedTransform(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid,
                                 const std::string& op, const std::string& start) {
  const svgscene::Node* el = std::as_const(scene).find(nid);
  if (!el) return;
  if (svgscene::transform_origin_point(std::as_const(scene), nid) ||
      !svgscene::inline_style_property(*el, "transform").empty()) {
    vxm_prepend_transform(scene, tx, {nid}, op);
    return;
  }
  tx.set_attr(nid, "transform", vxmPrependTransform(op, start));
}

// Solves m's linear part for the local vector; the translation is left out because a delta has no
// position. Under a parent that scales by 2, (10, 4) becomes (5, 2).
svgscene::Point vxmLocalDelta(const svgscene::Mat3& m, double dx, double dy) {
  const double det = m.a * m.d - m.b * m.c;
  // A NaN determinant compares false with the threshold, hence the separate test.
  if (std::fabs(det) < 1e-12 || !std::isfinite(det)) return {dx, dy};
  return {(m.d * dx - m.c * dy) / det, (m.a * dy - m.b * dx) / det};
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Makes spellings of the same geometry compare equal: separators are dropped and numbers rounded
// to three decimals, so "M10,20.50" and "M 10 20.5" both give "M 10.000 20.500 ".
std::string normalise(const std::string& v) {
  std::string out;
  const size_t n = v.size();
  size_t i = 0;
  while (i < n) {
    const char c = v[i];
    // A sign or point opens a number only when a digit follows, as in "-5" or ".5", or a point and
    // a digit, as in "-.5"; otherwise it is skipped.
    const bool sign = c == '+' || c == '-' || c == '.';
    const bool numStart = isDigit(c) || (sign && i + 1 < n && isDigit(v[i + 1])) ||
                          (sign && i + 2 < n && v[i + 1] == '.' && isDigit(v[i + 2]));
    if (numStart) {
      char* end = nullptr;
      const double d = std::strtod(v.c_str() + i, &end);
      const size_t used = end ? size_t(end - (v.c_str() + i)) : 0;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.3f ", d);
      out += buf;
      i += used > 0 ? used : 1;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      out += c;
      out += ' ';
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

std::string_view localName(const std::string& qname) {
  const size_t colon = qname.find(':');
  return colon == std::string::npos ? std::string_view(qname) : std::string_view(qname).substr(colon + 1);
}

// The element a "#id" value names when it has the tag; null otherwise.
const svgscene::Node* namedElement(const svgscene::Node& root, const std::string& value, std::string_view tag) {
  if (value.size() < 2 || value[0] != '#') return nullptr;
  const svgscene::Node* n = svgscene::find_element_by_id(root, std::string_view(value).substr(1));
  return n && localName(n->name) == tag ? n : nullptr;
}

// An empty back link counts as agreement; a filled one must give el's id, with or without the "#".
// An element without an id therefore matches only an empty back link.
bool namesBack(const std::string& back, const svgscene::Node& el) {
  if (back.empty()) return true;
  const std::string& id = el.attr("id");
  return !id.empty() && (back == id || back == "#" + id);
}

}  // namespace

std::string vxm_geometry_signature(const svgscene::Node& el) {
  static const char* const kAttrs[] = {"transform", "d",  "points", "x",  "y",  "width", "height", "cx",
                                       "cy",        "r",  "rx",     "ry", "x1", "y1",    "x2",     "y2"};
  std::string sig;
  for (const char* name : kAttrs) {
    const svgscene::Attr* a = el.find_attr(name);
    if (!a || a->value.empty()) continue;
    sig += name;
    sig += '=';
    sig += normalise(a->value);
    sig += '|';
  }
  return sig;
}

uint64_t vxm_area_partner(const svgscene::Node& root, const svgscene::Node& el) {
  const std::string_view tag = localName(el.name);
  if (tag == "text") {
    const svgscene::Node* frame = namedElement(root, el.attr("data-vxm-area-shape"), "rect");
    return frame && namesBack(frame->attr("data-vxm-area-text"), el) ? frame->nid : 0;
  }
  if (tag == "rect") {
    const svgscene::Node* text = namedElement(root, el.attr("data-vxm-area-text"), "text");
    return text && namesBack(text->attr("data-vxm-area-shape"), el) ? text->nid : 0;
  }
  return 0;
}

uint64_t vxm_textpath_partner(const svgscene::Node& root, const svgscene::Node& el) {
  for (const svgscene::Node& c : el.children) {
    if (!c.is_element()) continue;
    const std::string_view tag = localName(c.name);
    if (tag != "textPath" && tag != "textpath") continue;
    std::string_view ref = c.href();
    if (!ref.empty() && ref[0] == '#') ref.remove_prefix(1);
    // The first textPath decides: an empty reference ends the search even if another textPath
    // follows.
    if (ref.empty()) return 0;
    const svgscene::Node* target = svgscene::find_element_by_id(root, ref);
    return target ? target->nid : 0;
  }
  return 0;
}

void vxm_remap_clone_links(svgscene::Node& copy, const std::map<std::string, std::string>& idMap) {
  static const char* const kLinks[] = {"data-vxm-area-shape", "data-vxm-area-text", "data-vxm-thread-next"};
  std::vector<svgscene::Node*> stack{&copy};
  while (!stack.empty()) {
    svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      for (const char* name : kLinks) {
        const svgscene::Attr* a = n->find_attr(name);
        if (!a) continue;
        std::string v = a->value;
        if (!v.empty() && v[0] == '#') v.erase(0, 1);
        // With "a1" mapped to "a2", both "#a1" and "a1" become "#a2". A link to an id outside the
        // map is dropped, as it would still name something outside the copy.
        const auto it = idMap.find(v);
        if (it != idMap.end())
          n->put_attr(name, "#" + it->second);
        else
          n->erase_attr(name);
      }
    }
    for (svgscene::Node& c : n->children) stack.push_back(&c);
  }
}

std::vector<uint64_t> vxmOutermostNids(const svgscene::Node& top, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> out;
  if (nids.empty()) return out;
  // Duplicates collapse here, and a nid outside top's subtree does not reach the result.
  const std::set<uint64_t> listed(nids.begin(), nids.end());
  std::vector<const svgscene::Node*> stack{&top};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (listed.count(n->nid)) {
      out.push_back(n->nid);
      continue;  // what lies below moves with it
    }
    // Pushed last to first so that the first child is popped first, which gives document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

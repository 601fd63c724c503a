#include "scene/geometry/convert_to_path.h"

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/lengths.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/shape_text.h"

namespace svgscene {

void make_path_element(Node& node) {
  static constexpr const char* kShapeAttrs[] = {"x",  "y",  "width", "height", "rx", "ry", "cx",
                                                "cy", "r",  "x1",    "y1",     "x2", "y2", "points"};
  for (const char* name : kShapeAttrs) erase_attr(node, name);
  node.kind = NodeKind::Element;
  // A prefixed element's path keeps the prefix: its namespace is the SVG one.
  const size_t colon = node.name.find(':');
  node.name = colon == std::string::npos ? std::string("path") : node.name.substr(0, colon + 1) + "path";
  node.tag = tag_of("path");
  node.children.clear();
  node.selfClosing = true;
  node.tail = "/>";
  node.endTag.clear();
}

bool end_command(Scene& scene, Transaction& tx, std::vector<uint64_t>& out, bool changed, std::vector<uint64_t>& nids) {
  if (!changed) {
    scene.rollback(tx);
    return false;
  }
  tx.set_selection_after(out);
  scene.commit(tx);
  nids = std::move(out);
  return true;
}

namespace {

// The shape's geometry in user units, for its outline: each geometry
// attribute that is there must read as a length of fixed size (a bare
// number, or px, pt, pc, mm, cm, in, q, which `at_size` gets as numbers);
// a percentage, a length of the font or the root, or an unreadable one
// leaves the shape as it is (its outline would be taken at the bare number).
bool geometry_in_user_units(const Node& n, Node& at_size) {
  static constexpr const char* kNames[] = {"x", "y", "width", "height", "rx", "ry", "cx", "cy", "r"};
  for (const char* name : kNames) {
    const Attr* a = n.find_attr(name);
    if (!a) continue;
    std::string_view v = a->value;
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
      v.remove_suffix(1);
    if (v.empty() || length_relativity(v) != 0) return false;
    LengthBasis none;
    double x = 0;
    if (!read_length(a->value, LengthAxis::X, none, x)) return false;
    if (!((v.back() >= '0' && v.back() <= '9') || v.back() == '.')) put_attr(at_size, name, fmt_num(x));
  }
  return true;
}

// Whether a points list is whole pairs of numbers: after an odd number or
// anything else readers draw up to it, or nothing, which no path text says.
bool whole_point_pairs(std::string_view t) {
  size_t i = 0, count = 0;
  double v = 0;
  while (scan_number(t, i, v)) ++count;
  return count % 2 == 0 && t.substr(i).find_first_not_of(" \t\r\n,") == std::string_view::npos;
}

bool names_markers(const Node& n) {
  for (const char* name : {"marker", "marker-start", "marker-mid", "marker-end"})
    if (const Attr* a = n.find_attr(name); a && a->value != "none" && !a->value.empty()) return true;
  return false;
}

}  // namespace

PathCommandResult convert_to_path_selection(Scene& scene, const std::vector<uint64_t>& nids,
                                            const IdSource& make_id) {
  PathCommandResult r;
  const std::vector<uint64_t> order = sort_in_document_order(scene, nids);
  Transaction tx = scene.begin("Convert to Path", false);
  std::vector<uint64_t> out;
  for (uint64_t nid : order) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) {
      ++r.skipped;
      continue;
    }
    const bool poly = node->tag == kTagPolygon || node->tag == kTagPolyline;
    Node at_size = *node;
    std::string d = geometry_in_user_units(*node, at_size) && (!poly || whole_point_pairs(node->attr("points")))
                        ? shape_to_d(at_size)
                        : std::string();
    // A rectangle, circle or ellipse draws no markers, a path does: where
    // the shape or what it inherits from names one, the path names none.
    // (A style naming them is left to the shape.)
    const bool shape = node->tag == kTagRect || node->tag == kTagCircle || node->tag == kTagEllipse;
    bool markers = false;
    if (!d.empty() && shape) {
      if (node->attr("style").find("marker") != std::string::npos) d.clear();
      uint64_t at = nid, up = 0;
      size_t i = 0;
      for (int32_t depth = 0; !markers && depth < 4096; ++depth) {
        const Node* n = scene.find(at);
        if (!n) break;
        markers = names_markers(*n) || (n != node && n->attr("style").find("marker") != std::string::npos);
        if (!scene.find_parent_and_index(at, up, i) || up == at) break;
        at = up;
      }
    }
    if (d.empty()) {
      ++r.skipped;
      continue;
    }
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(nid, parent, index)) {
      ++r.skipped;
      continue;
    }
    Node copy = *node;
    make_path_element(copy);
    vxm_clear_node_ids(copy);
    erase_attr(copy, "data-vxm-nid");
    put_attr(copy, "d", d);
    if (markers) {
      erase_attr(copy, "marker");
      for (const char* name : {"marker-start", "marker-mid", "marker-end"}) put_attr(copy, name, "none");
    }
    if (!node->find_attr("id")) put_attr(copy, "id", make_id());
    // In place, no sibling moving: linear over thousands of siblings.
    const uint64_t fresh = tx.replace_node(nid, std::move(copy));
    if (fresh == 0) {
      ++r.skipped;
      continue;
    }
    out.push_back(fresh);
    ++r.changed;
  }
  if (r.changed > 0) {
    tx.set_selection_after(out);
    scene.commit(tx);
    r.nids = std::move(out);
    r.applied = true;
  } else {
    scene.commit(tx);
  }
  return r;
}

}  // namespace svgscene

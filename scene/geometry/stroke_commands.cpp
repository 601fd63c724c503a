/*
 * Turns strokes of shapes into filled paths, and shapes into path elements, by swapping scene
 * nodes within a transaction. For each target the paint and width are read, its contours become
 * polylines, their outline text is built, and a fill part, a stroke part or a group of both takes
 * the element's place. What is needed from the old node is read before replace_node swaps it out.
 * outline_stroke_selection and expand_selection open and end their own transaction, while
 * expand_selection_in works in the one its caller has open.
 */
#include "scene/geometry/stroke_commands.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/presentation.h"
#include "scene/geometry/selection_effects.h"
#include "scene/geometry/shape_text.h"
#include "scene/geometry/stroke_band.h"

namespace svgscene {

namespace {

constexpr std::string_view kStrokeProps[] = {"stroke",           "stroke-width",      "stroke-opacity",
                                             "stroke-dasharray", "stroke-dashoffset", "stroke-linecap",
                                             "stroke-linejoin",  "stroke-miterlimit"};

// Empty text, "none" and references starting with "url(" are refused, so Expand does not outline a
// stroke painted with a gradient or pattern reference.
bool plain_paint(const std::string& v) { return !v.empty() && v != "none" && v.rfind("url(", 0) != 0; }

// The leading number of a presentation value; 0 when there is none or it is
// not finite.
double leading_number(const std::string& v) {
  double n = 0;
  // Text after the number is ignored, so "2px" gives 2.
  return read_c_number(v, 0, n) != 0 && std::isfinite(n) ? n : 0;
}

// The cap as the element sets it: its attribute, else its inline style, else butt.
std::string line_cap(const Node& node) {
  std::string cap = node.attr("stroke-linecap");
  if (cap.empty()) cap = presentation_value(node, "stroke-linecap");
  return cap.empty() ? "butt" : cap;
}

std::string outline_of(const std::vector<Polyline>& lines, std::string_view cap, double h) {
  std::string out;
  // A contour that cannot be outlined adds "", so the result is empty only when none of them can;
  // both commands test for that.
  for (const Polyline& p : lines) out += stroke_outline_d(p, cap, h);
  return out;
}

// The element's contours flattened (tolerance 0.25) when they are not all
// straight, each closed as its subpath is, in its parent's user space.
std::vector<Polyline> flattened_polylines(const Node& node) {
  if (auto straight = element_polylines(node)) return std::move(*straight);
  const PathData path = node_path(node);
  std::vector<Polyline> out;
  for (size_t at = 0; at < path.cmds.size();) {
    // A piece runs up to the next M and holds at least one command, so back() below is valid and
    // the loop moves on. M L L M L Z gives commands 0 to 2 and 3 to 5, and just the second piece
    // is closed.
    size_t end = at + 1;
    while (end < path.cmds.size() && path.cmds[end].op != PathOp::M) ++end;
    PathData piece;
    piece.cmds.assign(path.cmds.begin() + static_cast<long>(at), path.cmds.begin() + static_cast<long>(end));
    const bool closed = piece.cmds.back().op == PathOp::Z;
    for (std::vector<Point>& pts : flatten_path(piece, 0.25)) out.push_back({std::move(pts), closed});
    at = end;
  }
  std::vector<Polyline> kept;
  for (Polyline& p : out) {
    if (p.points.size() < 2) continue;
    const Point a = p.points.front(), b = p.points.back();
    // A last point that repeats the first would leave a segment of no length, with no direction to
    // offset, so it is dropped. (0,0) (10,0) (10,10) (0,0) becomes three points marked closed,
    // even without a Z; two coinciding points leave one, and the contour is discarded.
    if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) {
      p.points.pop_back();
      p.closed = true;
      if (p.points.size() < 2) continue;
    }
    kept.push_back(std::move(p));
  }
  const Mat3 m = node_transform(node);
  // Comes after the end points are compared, so that tolerance is in the element's own units.
  if (!m.is_identity())
    for (Polyline& p : kept)
      for (Point& q : p.points) q = m.apply(q);
  return kept;
}

// The style without its stroke declarations; "" when nothing else is left.
std::string style_without_stroke(std::string_view style) {
  std::string out;
  size_t at = 0;
  while (at <= style.size()) {
    // With no semicolon left, find gives npos and min cuts it to the end, so a last declaration
    // without one is still read, and at then passes size and ends the loop. "fill:red;
    // stroke:blue;x:1" gives "fill:red;x:1".
    const size_t semi = std::min(style.find(';', at), style.size());
    std::string_view decl = style.substr(at, semi - at);
    at = semi + 1;
    const size_t colon = decl.find(':');
    bool drop = false;
    if (colon != std::string_view::npos) {
      const std::string name = trim_lower(decl.substr(0, colon));
      for (std::string_view p : kStrokeProps) drop = drop || name == p;
    }
    if (drop) continue;
    size_t first = 0;
    while (first < decl.size() && (decl[first] == ' ' || decl[first] == '\t' || decl[first] == '\n' || decl[first] == '\r'))
      ++first;
    if (first == decl.size()) continue;
    if (!out.empty()) out += ';';
    out += decl.substr(first);
  }
  return out;
}

}  // namespace

// Each id in the sorted list is counted once, in changed or in skipped; a skipped element does not
// stop the ones after it.
PathCommandResult outline_stroke_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id) {
  PathCommandResult r;
  const std::vector<uint64_t> order = sort_in_document_order(scene, nids);
  Transaction tx = scene.begin("Outline Stroke", false);
  std::vector<uint64_t> out;
  for (uint64_t nid : order) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element() || !can_outline_stroke(*node)) {
      ++r.skipped;
      continue;
    }
    const std::string stroke = presentation_value(*node, "stroke");
    const double h = leading_number(presentation_value(*node, "stroke-width")) / 2;
    const std::string outline = outline_of(*element_polylines(*node), line_cap(*node), h);
    uint64_t parent = 0;
    size_t index = 0;
    // parent and index are not read afterwards; the call only makes sure that the node has a
    // parent to be replaced in.
    if (outline.empty() || !scene.find_parent_and_index(nid, parent, index)) {
      ++r.skipped;
      continue;
    }
    const std::string fill = presentation_value(*node, "fill");
    std::string fill_rule = node->attr("fill-rule");
    if (fill_rule.empty()) fill_rule = node->attr("clip-rule");
    const std::string& opacity = node->attr("opacity");
    const std::string& id = node->attr("id");
    const std::string area = plain_paint(fill) ? shape_to_d(*node) : std::string();
    std::optional<Node> fill_part;
    if (!area.empty()) {
      AttrPairs attrs{{"d", area}, {"id", make_id()}, {"stroke", "none"}, {"fill", fill}};
      // Only attributes with a value are written. The transform goes along because area is in the
      // element's own space; the outline below gets none, as its points are already in the
      // parent's space.
      for (const auto& [name, value] : {std::pair<const char*, std::string>{"fill-opacity", node->attr("fill-opacity")},
                                        {"fill-rule", fill_rule},
                                        {"transform", node->attr("transform")}})
        if (!value.empty()) attrs.emplace_back(name, value);
      fill_part = make_path_node(attrs);
    }
    // Even-odd lets the inner ring of a closed contour cut a hole.
    AttrPairs attrs{{"d", outline}, {"id", make_id()}, {"fill-rule", "evenodd"}, {"fill", stroke}, {"stroke", "none"}};
    if (const std::string& so = node->attr("stroke-opacity"); !so.empty()) attrs.emplace_back("fill-opacity", so);
    Node stroke_part = make_path_node(attrs);
    Node made;
    // A lone outline takes over the element's id, in place of the one just made, and its opacity.
    // With a fill part the opacity goes on the group, so both parts fade as one picture and the
    // fill does not show through the stroke lying over it.
    if (!fill_part) {
      if (!id.empty()) stroke_part.put_attr("id", id);
      if (!opacity.empty()) stroke_part.put_attr("opacity", opacity);
      made = std::move(stroke_part);
    } else {
      AttrPairs group{{"id", make_id()}};
      if (!opacity.empty()) group.emplace_back("opacity", opacity);
      made = make_group_node(group);
      made.children.push_back(std::move(*fill_part));
      made.children.push_back(std::move(stroke_part));
    }
    const uint64_t fresh = tx.replace_node(nid, std::move(made));
    if (fresh == 0) {
      ++r.skipped;
      continue;
    }
    out.push_back(fresh);
    ++r.changed;
  }
  r.applied = end_command(scene, tx, out, !out.empty(), r.nids);
  return r;
}

std::vector<uint64_t> expand_selection_in(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids,
                                          const IdSource& make_id, bool outline_stroke) {
  std::vector<uint64_t> out;
  const std::vector<uint64_t> targets = collect_effect_targets(scene, nids);
  for (uint64_t nid : targets) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) continue;
    const std::string fill = presentation_value(*node, "fill");
    const std::string stroke = presentation_value(*node, "stroke");
    const double w = leading_number(presentation_value(*node, "stroke-width"));
    const std::string opacity = node->attr("opacity");
    const bool fill_absent = fill.empty() || fill == "none";
    const bool take_stroke = outline_stroke && plain_paint(stroke) && w > 0;
    const std::string outline = take_stroke ? outline_of(flattened_polylines(*node), line_cap(*node), w / 2) : "";
    const std::string area = shape_to_d(*node);
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(nid, parent, index)) continue;
    std::optional<Node> fill_part;
    // With no fill and a stroke to outline, the outline alone stands for the element. With no fill
    // and, say, a gradient stroke, the path copy is still made and keeps that stroke.
    if (!area.empty() && !(fill_absent && take_stroke)) {
      Node copy = *node;
      make_path_element(copy);
      vxm_clear_node_ids(copy);
      copy.erase_attr("data-vxm-nid");
      copy.put_attr("d", area);
      if (inline_style_property(copy, "fill-rule").empty() && copy.attr("fill-rule").empty()) {
        if (std::string clip = style_then_attr(copy, "clip-rule"); !clip.empty()) copy.put_attr("fill-rule", clip);
      }
      if (!outline.empty()) {
        // A style declaration wins over an attribute, so a stroke left in the style would still be
        // painted despite the stroke="none" set below.
        if (const std::string style = style_without_stroke(copy.attr("style")); !style.empty())
          copy.put_attr("style", style);
        else
          copy.erase_attr("style");
        for (std::string_view p : kStrokeProps)
          if (p != "stroke") copy.erase_attr(p);
        // Written out rather than erased, since an element without a stroke of its own inherits
        // its parent's.
        copy.put_attr("stroke", "none");
      }
      if (!copy.find_attr("id")) copy.put_attr("id", make_id());
      fill_part = std::move(copy);
    }
    std::optional<Node> stroke_part;
    if (!outline.empty()) {
      std::string paint = style_then_attr(*node, "stroke");
      if (paint.empty()) paint = stroke;
      AttrPairs attrs{{"d", outline}, {"id", make_id()}, {"fill-rule", "evenodd"}, {"fill", paint}, {"stroke", "none"}};
      if (std::string so = style_then_attr(*node, "stroke-opacity"); !so.empty()) attrs.emplace_back("fill-opacity", so);
      stroke_part = make_path_node(attrs);
    }
    // Neither part exists when, for example, the fill is "none" and the stroke gives no outline;
    // the element then stays as it is.
    if (!fill_part && !stroke_part) continue;
    Node made;
    if (!fill_part || !stroke_part) {
      made = fill_part ? std::move(*fill_part) : std::move(*stroke_part);
      // This test still holds after the move above, because an optional whose value was moved out
      // stays engaged. A fill part is a copy that already has the id and opacity; a lone outline
      // has to be given them.
      if (!fill_part) {
        if (const std::string& id = node->attr("id"); !id.empty()) made.put_attr("id", id);
        if (!opacity.empty()) made.put_attr("opacity", opacity);
      }
    } else {
      AttrPairs group;
      if (!opacity.empty()) group.emplace_back("opacity", opacity);
      const std::string group_fill = style_then_attr(*node, "fill");
      const std::string lowered = trim_lower(group_fill);
      if (!lowered.empty() && lowered != "none") group.emplace_back("fill", group_fill);
      made = make_group_node(group);
      // The opacity attribute now sits on the group. Left on a part as well, 0.5 would act twice
      // and give 0.25.
      if (!opacity.empty()) {
        fill_part->erase_attr("opacity");
        stroke_part->erase_attr("opacity");
      }
      made.children.push_back(std::move(*fill_part));
      made.children.push_back(std::move(*stroke_part));
    }
    const uint64_t fresh = tx.replace_node(nid, std::move(made));
    if (fresh == 0) continue;
    out.push_back(fresh);
  }
  return out;
}

PathCommandResult expand_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id,
                                   bool outline_stroke) {
  PathCommandResult r;
  Transaction tx = scene.begin("Expand", false);
  std::vector<uint64_t> out = expand_selection_in(scene, tx, nids, make_id, outline_stroke);
  r.changed = static_cast<int32_t>(out.size());
  r.applied = end_command(scene, tx, out, !out.empty(), r.nids);
  return r;
}

}  // namespace svgscene

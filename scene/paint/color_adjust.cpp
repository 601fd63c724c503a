/*
 * Recolours existing paints in two ways: a colour function mapped over the fill and stroke of the
 * selected targets, and a blend that ranks elements and interpolates between the two end colours.
 * Both resolve the selection with existing_elements, read paints with parse_color, and write
 * through one AttrBatch on one transaction only where the formatted hex text differs. The batch is
 * finished before the transaction's change list is tested, since that list decides between commit
 * and rollback. The blend queries use the same entry collection as the blend command, so they
 * agree on which elements take part.
 */
#include "scene/paint/color_adjust.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/path_measure.h"
#include "scene/paint/paint_server.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

bool is_group(const Node& n) { return local_name(n.name) == "g"; }

const char* link_of(const char* attr) {
  return std::string_view(attr) == "fill" ? "se:fill-swatch" : "se:stroke-swatch";
}

// Writes the new paint and drops the paint's swatch link, if it has one.
void repaint(AttrBatch& batch, uint64_t nid, const char* attr, const std::string& hex) {
  batch.set_attr(nid, attr, hex);
  batch.set_attr(nid, link_of(attr), std::nullopt);
}

// The default also takes values outside the enumeration, matching blend_entries, which sorts by
// document order for anything but the two spatial axes.
const char* blend_label(BlendAxis axis) {
  switch (axis) {
    case BlendAxis::Horizontal: return "Blend Horizontally";
    case BlendAxis::Vertical: return "Blend Vertically";
    default: return "Blend Front to Back";
  }
}

std::vector<BlendEntry> blend_entries(const Scene& scene, const std::vector<uint64_t>& nids, const char* attr,
                                      BlendAxis axis, const std::unordered_map<uint64_t, int32_t>& order) {
  std::vector<BlendEntry> out;
  std::unordered_set<uint64_t> seen;
  for (uint64_t n : nids) {
    // A repeated id would occupy a step of its own and disturb the even spacing, so only its first
    // occurrence counts.
    if (!seen.insert(n).second) continue;
    const Node* el = scene.find(n);
    if (!el || !el->is_element()) continue;
    const std::string_view local = local_name(el->name);
    // Groups and svg elements are skipped, not descended into as in recolor_nodes; a blend ranks
    // the listed elements themselves.
    if (local == "g" || local == "svg") continue;
    const std::optional<std::string> paint = el->attr_opt(attr);
    if (!paint) continue;
    const std::optional<RGB> color = parse_color(*paint);
    if (!color) continue;
    auto it = order.find(n);
    BlendEntry e{n, it == order.end() ? 0 : it->second, 0, *color};
    if (axis == BlendAxis::Horizontal || axis == BlendAxis::Vertical) {
      // The box is mapped to world space so that elements under different transforms compare in
      // one coordinate system. An element whose box is empty before or after mapping drops out,
      // which can leave fewer than the three entries a blend needs.
      const Rect own = path_bounds(structure::shape_path(*el));
      if (own.empty()) continue;
      const Rect world = map_box(own, world_transform(scene, n));
      if (world.empty()) continue;
      // The key is the box centre: xmin 10 and xmax 30 give 20.
      e.key = axis == BlendAxis::Horizontal ? (world.xmin + world.xmax) / 2 : (world.ymin + world.ymax) / 2;
    } else {
      e.key = e.order;
    }
    out.push_back(e);
  }
  // Elements with equal centres fall back to document order, so the result does not depend on the
  // order of selection.
  std::stable_sort(out.begin(), out.end(), [](const BlendEntry& a, const BlendEntry& b) {
    return a.key < b.key || (a.key == b.key && a.order < b.order);
  });
  return out;
}

std::unordered_map<uint64_t, int32_t> number_document(const Scene& scene) {
  std::unordered_map<uint64_t, int32_t> index;
  int32_t counter = 0;
  document_order_index(scene.root(), index, counter);
  return index;
}

// Rolls back a transaction without changes; otherwise selects the roots and
// commits.
void finish(Scene& scene, Transaction& tx, const std::vector<uint64_t>& roots, RecolorResult& r) {
  // r.changed stays false on this path, and the selection is not touched.
  if (tx.changes().empty()) {
    scene.rollback(tx);
    return;
  }
  tx.set_selection_after(roots);
  scene.commit(tx);
  r.changed = true;
}

}  // namespace

// Converts to hue, saturation and lightness, shifts, and converts back. Pure red with hue +120 has
// s = 1 and l = 0.5, so a = 0.5; k becomes 4, 0 and 8 for red, green and blue, giving (0, 255, 0).
RGB adjust_hsl(const RGB& c, const AdjustParams& p) {
  const double r = c.r / 255, g = c.g / 255, b = c.b / 255;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2, d = mx - mn;
  double s = 0, h = 0;
  // A grey skips this block, which would divide by d = 0, and keeps hue 0 and saturation 0. Adding
  // saturation to it therefore tints it towards p.hue, which is red when no hue is added.
  if (d > 0) {
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double sixths;
    // Adding 6 when g < b keeps the hue from going negative: (255, 0, 128) gives about 5.5 sixths,
    // or 330 degrees.
    if (mx == r) sixths = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) sixths = (b - r) / d + 2;
    else sixths = (r - g) / d + 4;
    h = 60 * sixths;
  }
  // fmod keeps the sign of its dividend, hence the second pass: hue 30 shifted by -90 gives -60,
  // then 300.
  const double h2 = std::fmod(std::fmod(h + p.hue, 360) + 360, 360);
  const double s2 = std::clamp(s + p.sat / 100, 0.0, 1.0);
  const double l2 = std::clamp(l + p.light / 100, 0.0, 1.0);
  const double a = s2 * std::min(l2, 1 - l2);
  auto channel = [&](double n) {
    const double k = std::fmod(n + h2 / 30, 12);
    return 255 * (l2 - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0})));
  };
  return {channel(0), channel(8), channel(4)};
}

RGB apply_color_filter(const RGB& c, ColorFilter filter) {
  if (filter != ColorFilter::Grayscale) return {255 - c.r, 255 - c.g, 255 - c.b};
  const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  return {y, y, y};
}

void collect_recolor_targets(const Node& node, std::vector<uint64_t>& out) {
  walk_preorder(node, [&](const Node& n) {
    if (!n.is_element()) return Walk::SkipChildren;
    if (is_group(n)) return Walk::Continue;
    out.push_back(n.nid);
    return Walk::SkipChildren;
  });
}

void document_order_index(const Node& node, std::unordered_map<uint64_t, int32_t>& index, int32_t& counter) {
  walk_preorder(node, [&](const Node& n) {
    // The counter continues from the caller's value, so several subtrees can be numbered into one
    // index without overlap.
    if (n.is_element()) index[n.nid] = counter++;
    return Walk::Continue;
  });
}

RecolorResult recolor_nodes(Scene& scene, const std::vector<uint64_t>& nids, const std::string& label,
                            const ColorFunction& f) {
  RecolorResult r;
  r.label = label;
  const std::vector<uint64_t> roots = existing_elements(scene, nids);
  if (roots.empty()) return r;
  std::vector<uint64_t> targets;
  for (uint64_t n : roots) collect_recolor_targets(*scene.find(n), targets);
  Transaction tx = scene.begin(label);
  AttrBatch batch(tx);
  std::unordered_set<uint64_t> done;
  for (uint64_t t : targets) {
    if (!done.insert(t).second) continue;
    bool changed = false;
    for (const char* attr : {"fill", "stroke"}) {
      // Looked up again for each paint, so no pointer obtained before the fill was written is used
      // for the stroke.
      const Node* el = std::as_const(scene).find(t);
      if (!el) break;
      const std::optional<std::string> paint = el->attr_opt(attr);
      if (!paint) continue;
      const std::optional<RGB> color = parse_color(*paint);
      if (!color) continue;
      const std::string after = color_to_hex(f(*color));
      // Both sides are formatted, so a paint written as "red" whose result is still #FF0000 keeps
      // its spelling and its swatch link.
      if (after == color_to_hex(*color)) continue;
      repaint(batch, t, attr, after);
      ++r.attributes;
      changed = true;
    }
    if (changed) ++r.elements;
  }
  batch.finish();
  finish(scene, tx, roots, r);
  return r;
}

RecolorResult adjust_colors(Scene& scene, const std::vector<uint64_t>& nids, const AdjustParams& params) {
  // Tests the amounts adjust_hsl would really add, after the division by 100. A hue of 360 passes
  // and is left to the hex comparison in recolor_nodes.
  if (params.hue == 0 && params.sat / 100 == 0 && params.light / 100 == 0) return {};
  return recolor_nodes(scene, nids, "Adjust Colors", [&params](const RGB& c) { return adjust_hsl(c, params); });
}

RecolorResult filter_colors(Scene& scene, const std::vector<uint64_t>& nids, ColorFilter filter) {
  const bool gray = filter == ColorFilter::Grayscale;
  return recolor_nodes(scene, nids, gray ? "Convert to Grayscale" : "Invert Colors",
                       [filter](const RGB& c) { return apply_color_filter(c, filter); });
}

std::vector<BlendEntry> collect_blend_entries(const Scene& scene, const std::vector<uint64_t>& nids,
                                              const std::string& attr, BlendAxis axis) {
  return blend_entries(scene, nids, attr.c_str(), axis, number_document(scene));
}

bool can_blend_colors(const Scene& scene, const std::vector<uint64_t>& nids, BlendAxis axis) {
  // Avoids numbering the whole document for a short list. Duplicates still count here;
  // blend_entries removes them.
  if (nids.size() < 3) return false;
  const auto order = number_document(scene);
  return blend_entries(scene, nids, "fill", axis, order).size() >= 3 ||
         blend_entries(scene, nids, "stroke", axis, order).size() >= 3;
}

RecolorResult blend_colors(Scene& scene, const std::vector<uint64_t>& nids, BlendAxis axis) {
  RecolorResult r;
  r.label = blend_label(axis);
  const std::vector<uint64_t> roots = existing_elements(scene, nids);
  if (roots.size() < 3) return r;
  const auto order = number_document(scene);
  // Both lists copy their colours before the first write, so every mixture is computed from the
  // original paints.
  const std::vector<BlendEntry> fills = blend_entries(scene, roots, "fill", axis, order);
  const std::vector<BlendEntry> strokes = blend_entries(scene, roots, "stroke", axis, order);
  if (fills.size() < 3 && strokes.size() < 3) return r;
  Transaction tx = scene.begin(r.label);
  AttrBatch batch(tx);
  std::unordered_set<uint64_t> changed;
  for (const auto& [attr, list] : {std::pair{"fill", &fills}, std::pair{"stroke", &strokes}}) {
    const size_t n = list->size();
    // Each paint qualifies separately: three fills and two strokes blend only the fills.
    if (n < 3) continue;
    const RGB first = list->front().color, last = list->back().color;
    for (size_t i = 0; i < n; ++i) {
      // n is at least 3, so the divisor is not zero. With three entries and red running from 0 to
      // 255, t = 0.5 gives 127.5, which is written as 80 in hex.
      const double t = double(i) / double(n - 1);
      const RGB mixed{first.r + (last.r - first.r) * t, first.g + (last.g - first.g) * t,
                      first.b + (last.b - first.b) * t};
      const std::string hex = color_to_hex(mixed);
      if (hex == color_to_hex((*list)[i].color)) continue;
      repaint(batch, (*list)[i].nid, attr, hex);
      ++r.attributes;
      // A set, because an element with both paints rewritten counts once in elements but twice in
      // attributes.
      changed.insert((*list)[i].nid);
    }
  }
  r.elements = int32_t(changed.size());
  batch.finish();
  finish(scene, tx, roots, r);
  return r;
}

}  // namespace svgscene

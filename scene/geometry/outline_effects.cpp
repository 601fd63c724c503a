/*
 * Runs path data through path effects that roughen, trim or round it, and applies the results to
 * selected elements. The path functions convert to a gfx path, filter it in apply_path_effect and
 * convert back; empty path data means there is no result. Roughening and trimming hand the
 * selection to map_selection_paths with a callback, while rounding walks its targets itself
 * because the edit depends on the kind of element.
 */
#include "scene/geometry/outline_effects.h"

#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/shape_text.h"

namespace svgscene {

namespace {

// NaN fails the first test, positive infinity the second.
bool positive_finite(double v) { return v > 0 && std::isfinite(v); }

// The rounded text of a path's "d": polygon corners with quadratics when the
// path is all straight, else the corner effect; "" for no result.
std::string rounded_d(const std::string& d, double radius) {
  std::string out = round_polygon_corners(d, radius);
  if (!out.empty()) return out;
  const PathData rounded = corner_round_path(parse_path(d), radius);
  return rounded.empty() ? std::string() : result_path_d(rounded);
}

}  // namespace

PathData apply_path_effect(const gfx::PathEffectRef& effect, const gfx::Path& source) {
  if (!effect || source.isEmpty()) return {};
  gfx::Path filtered;
  // The record says fill, so the effect gets the outline itself and not a stroke of it; whatever
  // filterPath writes into the record is dropped here.
  gfx::StrokeRec rec = gfx::StrokeRec::Fill();
  if (!effect->filterPath(source, &filtered, &rec) || filtered.isEmpty()) return {};
  return from_skpath(filtered, gfx::Matrix(), false);
}

PathData roughen_path(const PathData& path, uint32_t seed, double seg_length, double deviation) {
  if (path.empty() || !positive_finite(seg_length) || !positive_finite(deviation)) return {};
  return apply_path_effect(gfx::makeDiscretePathEffect(seg_length, deviation, seed), to_skpath(path));
}

PathData trim_path(const PathData& path, bool complement, double start, double stop) {
  if (path.empty() || !std::isfinite(start) || !std::isfinite(stop)) return {};
  // Clamping comes before the comparison: -0.5 to 0.4 trims as 0 to 0.4, while 1.2 to 1.5 becomes
  // 1.2 to 1 and gives nothing. The whole range, 0 to 1, also gives nothing unless complement is
  // set.
  stop = std::min(stop, 1.0);
  start = std::max(start, 0.0);
  if (!(stop > start) || (start <= 0 && stop >= 1 && !complement)) return {};
  const gfx::TrimMode mode = complement ? gfx::TrimMode::Inverted : gfx::TrimMode::Normal;
  return apply_path_effect(gfx::makeTrimPathEffect(start, stop, mode), to_skpath(path));
}

PathData corner_round_path(const PathData& path, double radius) {
  if (path.empty() || !positive_finite(radius)) return {};
  return apply_path_effect(gfx::makeCornerPathEffect(radius), to_skpath(path));
}

SelectionEffectResult round_corners_selection(Scene& scene, const std::vector<uint64_t>& nids, double radius,
                                              const IdSource&) {
  SelectionEffectResult r;
  if (!(radius > 0)) return r;
  const std::vector<uint64_t> targets = unique_effect_targets(scene, nids);
  if (targets.empty()) return r;
  Transaction tx = scene.begin("Round Corners", false);
  std::vector<uint64_t> out;
  // Shapes left as they are still go into out, so end_command gets their ids beside those of the
  // edited ones.
  auto keep = [&](uint64_t nid) {
    out.push_back(nid);
    ++r.unchanged;
  };
  for (uint64_t nid : targets) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) continue;
    const std::string_view local = local_name(node->name);
    if (local == "circle" || local == "ellipse") {
      keep(nid);
    } else if (local == "rect") {
      // A rect stays a rect: SVG takes a missing ry from rx, so this one attribute can round all
      // four corners.
      tx.set_attr(nid, "rx", fmt_num(radius));
      out.push_back(nid);
      ++r.changed;
    } else if (local == "path") {
      std::string d = rounded_d(node->attr("d"), radius);
      if (d.empty()) {
        keep(nid);
        continue;
      }
      tx.set_attr(nid, "d", std::move(d));
      out.push_back(nid);
      ++r.changed;
    } else {
      const std::string outline = shape_to_d(*node);
      const std::string d = outline.empty() ? std::string() : rounded_d(outline, radius);
      if (d.empty()) {
        keep(nid);
        continue;
      }
      const uint64_t fresh = replace_with_path(tx, *node, d);
      // A replacement has its own id, which takes the old one's place in out; on 0 the old id is
      // kept.
      out.push_back(fresh != 0 ? fresh : nid);
      if (fresh != 0) ++r.changed;
    }
  }
  r.applied = end_command(scene, tx, out, r.changed > 0, r.nids);
  return r;
}

SelectionEffectResult roughen_selection(Scene& scene, const std::vector<uint64_t>& nids, double seg_length,
                                        double deviation, uint32_t seed, const IdSource&) {
  if (!(seg_length > 0) || !(deviation > 0)) return {};
  return map_selection_paths(scene, nids, "Roughen", [&](const PathData& p) {
    // The same seed goes to every path of the selection.
    return roughen_path(p, seed, seg_length, deviation);
  });
}

SelectionEffectResult trim_selection(Scene& scene, const std::vector<uint64_t>& nids, double start, double stop,
                                     bool complement, const IdSource&) {
  // Tested on the values as given, before trim_path clamps them. NaN fails the comparison too, and
  // map_selection_paths is then not called.
  if (!(start < stop)) return {};
  if (stop >= 1 && start <= 0 && !complement) return {};
  return map_selection_paths(scene, nids, "Trim Path", [&](const PathData& p) {
    return trim_path(p, complement, start, stop);
  });
}

}  // namespace svgscene

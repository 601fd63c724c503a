// Path operations: Outline Stroke, Offset Path, Expand, Create Outlines, Join
// paths, Smooth, Add Anchor Points, Subdivide and Round Corners. Most hand
// the list to one scene operation that records its own step; Join, Smooth,
// Add Anchor Points and the one-step Expand run their transaction here.
#include "models/vector/model_internal.h"
#include "models/vector/model_helpers.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/brush_expand.h"
#include "scene/geometry/join_paths.h"
#include "scene/geometry/offset_path.h"
#include "scene/geometry/outline_effects.h"
#include "scene/geometry/path_cut.h"
#include "scene/geometry/path_segments.h"
#include "scene/geometry/presentation.h"
#include "scene/geometry/stroke_commands.h"
#include "scene/text/create_outlines.h"

using svgscene::Node;

namespace {

// The returned function holds a reference to the allocator, so the allocator must outlive every
// copy of it. Callers in this file build it in place from the model's own allocator and pass it
// straight to a scene operation.
svgscene::IdSource id_source(svgscene::IdAllocator& ids) {
  return [&ids] { return ids.next(); };
}

}  // namespace

VXMStrings VXMSkiaModel::masterOutlineStroke(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    const svgscene::PathCommandResult r =
        svgscene::outline_stroke_selection(*_master, list, id_source(_nids->ids()));
    return r.applied ? textsFor(r.nids) : VXMStrings{};
  });
}

// A pure query, hence resolve instead of resolveForEdit and a const lookup. The first object that
// can be outlined settles it, so a mixed selection answers true.
bool VXMSkiaModel::masterCanOutlineStroke(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    for (uint64_t nid : resolve(nids))
      if (const Node* n = std::as_const(*_master).find(nid); n && svgscene::can_outline_stroke(*n)) return true;
    return false;
  });
}

VXMStrings VXMSkiaModel::masterOffsetPath(const VXMStrings& nids, double dist, const VXMOptString& join) {
  // An exact zero would offset nothing and is refused; a negative distance goes on to the scene
  // operation.
  if (!_master || dist == 0) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    // A missing join means miter. A join that is present is passed on as given, even when its text
    // is empty.
    const svgscene::OffsetPathResult r =
        svgscene::offset_selection(*_master, list, join.value_or("miter"), id_source(_nids->ids()), dist);
    return r.applied ? textsFor(r.nids) : VXMStrings{};
  });
}

// Sorts the objects into brush artwork and plain shapes, then expands both inside one transaction,
// so a mixed selection ends in a single commit. The answer lists the brush results first and the
// shapes after them.
VXMStrings VXMSkiaModel::masterExpandSelection(const VXMStrings& nids, bool outlineStroke) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    // Brush strokes are expanded as artwork; everything else as shapes.
    std::vector<uint64_t> brushes, plain;
    for (uint64_t nid : list) {
      const Node* n = std::as_const(*_master).find(nid);
      if (!n) continue;
      // Growth of the list tells whether the node held brush strokes. If it goes from 3 to 5
      // entries, the two groups found stand for the node and the node itself stays out of plain;
      // if it stays at 3, the node counts as a plain shape.
      const size_t before = brushes.size();
      svgscene::collect_brush_groups(*n, brushes);
      if (brushes.size() == before) plain.push_back(nid);
    }
    svgscene::Transaction tx = _master->begin("Expand");
    std::vector<uint64_t> made;
    if (!brushes.empty()) {
      const svgscene::ExpandBrushResult r = svgscene::expand_brush_groups(*_master, tx, brushes);
      // A brush expansion that fails leaves made empty but does not keep the plain shapes from
      // being tried.
      if (r.ok) made = r.nids;
    }
    if (!plain.empty()) {
      const std::vector<uint64_t> shapes =
          svgscene::expand_selection_in(*_master, tx, plain, id_source(_nids->ids()), outlineStroke);
      made.insert(made.end(), shapes.begin(), shapes.end());
    }
    // The transaction is already open at this point, so leaving without a result has to roll it
    // back explicitly.
    if (made.empty()) {
      _master->rollback(tx);
      return {};
    }
    tx.set_selection_after(made);
    // When the commit reports no change, the caller gets an empty list, not the ids collected in
    // made.
    if (!vxm_commit_if_changed(*_master, tx)) return {};
    return textsFor(made);
  });
}

VXMStrings VXMSkiaModel::masterCreateOutlines(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    const svgscene::CreateOutlinesResult r = svgscene::create_outlines(*_master, list, id_source(_nids->ids()));
    return r.ok ? textsFor(r.groups) : VXMStrings{};
  });
}

// Merges two paths into one: the lower node receives the joined data and the upper one is removed.
// Any count other than two is refused.
VXMStrings VXMSkiaModel::masterJoinPaths(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.size() != 2) return {};
    // The plan is made before the preview is dropped and the transaction begun, so a join that
    // cannot be planned disturbs neither.
    const svgscene::JoinPlan plan = svgscene::plan_join_paths(*_master, list);
    if (!plan.ok) return {};
    dropPreview();
    svgscene::Transaction tx = _master->begin("Join paths");
    // Setting nothing but d lets the surviving node keep its paint and other attributes.
    tx.set_attr(plan.lower, "d", plan.d);
    tx.remove_node(plan.upper);
    tx.set_selection_after({plan.lower});
    if (!vxm_commit_if_changed(*_master, tx)) return {};
    // A node without a text gives an empty list, not a list holding one empty string.
    const std::string text = textFor(plan.lower);
    return text.empty() ? VXMStrings{} : VXMStrings{text};
  });
}

// Smooths each path in the list on its own and skips whatever is not a path or has no data. The
// answer is true when at least one path was rewritten and the commit reports a change.
bool VXMSkiaModel::masterSmoothPaths(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return false;
    svgscene::Transaction tx = _master->begin("Smooth");
    bool set = false;
    for (uint64_t nid : list) {
      const Node* n = std::as_const(*_master).find(nid);
      if (!n || n->tag != svgscene::kTagPath) continue;
      const std::string& d = n->attr("d");
      if (d.empty()) continue;
      std::string smoothed = svgscene::smooth_path(d);
      // Writing an empty result would erase the path's data, so the path is left as it was.
      if (smoothed.empty()) continue;
      tx.set_attr(nid, "d", std::move(smoothed));
      set = true;
    }
    if (!set) {
      _master->rollback(tx);
      return false;
    }
    // The whole list becomes the selection, including objects that were skipped above.
    tx.set_selection_after(list);
    return vxm_commit_if_changed(*_master, tx);
  });
}

// Splits the line and curve segments of each path at their midpoints. Unlike masterSmoothPaths, it
// sets no selection on the transaction.
bool VXMSkiaModel::masterAddAnchorPoints(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return false;
    svgscene::Transaction tx = _master->begin("Add Anchor Points");
    bool set = false;
    for (uint64_t nid : list) {
      const Node* n = std::as_const(*_master).find(nid);
      if (!n || n->tag != svgscene::kTagPath) continue;
      // The picks are positions within this normalised text, so the same string must go to
      // absolute_segments and to add_midpoint_anchors. Indices taken from the original data could
      // point at other segments.
      const std::string normal = svgscene::normalize_path_d(n->attr("d"));
      if (normal.empty()) continue;
      const std::vector<svgscene::PathSeg> segs = svgscene::absolute_segments(normal);
      std::vector<int> picks;
      // Segment 0 is the opening move and has nothing to split; later moves and closings are
      // passed over by the command test. For M, L, C, Z the picks are 1 and 2.
      for (size_t i = 1; i < segs.size(); ++i)
        if (segs[i].cmd == 'L' || segs[i].cmd == 'C') picks.push_back(static_cast<int>(i));
      if (picks.empty()) continue;
      std::string split = svgscene::add_midpoint_anchors(normal, picks);
      // The comparison is with the normalised text, not the stored one, so a path that merely
      // differs in notation is not rewritten.
      if (split.empty() || split == normal) continue;
      tx.set_attr(nid, "d", std::move(split));
      set = true;
    }
    if (!set) {
      _master->rollback(tx);
      return false;
    }
    return vxm_commit_if_changed(*_master, tx);
  });
}

VXMStrings VXMSkiaModel::masterSubdividePaths(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    const svgscene::PathCommandResult r = svgscene::subdivide_selection(*_master, list, id_source(_nids->ids()));
    return r.applied ? textsFor(r.nids) : VXMStrings{};
  });
}

VXMStrings VXMSkiaModel::masterRoundCorners(const VXMStrings& nids, double radius) {
  // Written as a negated comparison so that NaN is refused along with zero and negative radii.
  if (!_master || !(radius > 0)) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    const svgscene::SelectionEffectResult r =
        svgscene::round_corners_selection(*_master, list, radius, id_source(_nids->ids()));
    return r.applied ? textsFor(r.nids) : VXMStrings{};
  });
}

// Area-text queries, live transform previews, committed transforms, moves,
// Transform Each, rotation angle and reset.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <unordered_set>
#include <utility>

#include "models/vector/area_text.h"
#include "models/vector/extents.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/model_moves.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/move.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/structure/groups.h"

using nlohmann::json;
using svgscene::fmt_g;
using svgscene::Mat3;
using svgscene::Node;

namespace {

// The text's "data-vxm-area" box size: the leading number, and the number
// after a comma that follows it directly (0 without one).
void area_size(std::string_view area, double& w, double& h) {
  // Examples: "200,100" gives 200 and 100; "200" and "200 ,100" both give 200 and 0, since the
  // comma must touch the number; ",50" gives 0 and 50.
  w = h = 0;
  const size_t end = svgscene::read_c_number(area, 0, w);
  // read_c_number hands back the index where it stopped, so getting the start index back means
  // that no number was read.
  if (end == 0) w = 0;
  if (end < area.size() && area[end] == ',') {
    if (svgscene::read_c_number(area, end + 1, h) == end + 1) h = 0;
  }
}

// The transform without a leading rotate() entry.
std::string without_leading_rotate(std::string_view t) {
  // At most one entry is removed, and only from the front: "rotate(30 5 5) translate(10)" gives
  // "translate(10)", "rotate(10) rotate(20)" gives "rotate(20)", "rotate(30)" gives "", and
  // "translate(10) rotate(30)" comes back unchanged.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  size_t i = 0;
  while (i < t.size() && (blank(t[i]) || t[i] == ',')) ++i;
  const size_t open = t.find('(', i);
  if (open == std::string_view::npos) return std::string(t);
  std::string_view name = t.substr(i, open - i);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  const size_t close = t.find(')', open);
  // A text that starts with another function, or whose parenthesis never closes, is returned
  // whole, with its outer blanks kept.
  if (name != "rotate" || close == std::string_view::npos) return std::string(t);
  std::string_view rest = t.substr(close + 1);
  while (!rest.empty() && (blank(rest.front()) || rest.front() == ',')) rest.remove_prefix(1);
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  return std::string(rest);
}

// Uniform in the range from 0 up to 1, filled to the full precision of a double; each call takes
// two 32-bit outputs of the generator.
double canonical(std::mt19937& gen) {
  return std::generate_canonical<double, std::numeric_limits<double>::digits>(gen);
}

}  // namespace

// ---- area text -----------------------------------------------------------------

VXMStrings VXMSkiaModel::masterPaintTargetNids(const VXMStrings& nids, const VXMOptString& family) {
  // Null from the lookup means that no entry was replaced, so the caller's own list is returned.
  std::optional<VXMStrings> other = masterPaintTargetNidsIfOther(nids, family);
  return other ? std::move(*other) : nids;
}

// Swaps each element for its area-text partner when the paint is meant for the other one of the
// pair. Null tells the caller to go on with the list it passed, which spares a copy in the common
// case.
std::optional<VXMStrings> VXMSkiaModel::masterPaintTargetNidsIfOther(const VXMStrings& nids,
                                                                    const VXMOptString& family) {
  // Partners are a text and its frame, so a drawing without text has none.
  if (!_master || nids.empty() || !_master->may_hold_text()) return std::nullopt;
  return vxm_guarded<std::optional<VXMStrings>>(std::nullopt, [&]() -> std::optional<VXMStrings> {
    // A null family counts as not text.
    const bool text_family = family && *family == "text";
    // One lookup for all texts; the list is copied only once an element
    // turns out to have a partner to stand for it.
    const std::vector<uint64_t> found = _nids->resolve_each(nids);
    std::optional<VXMStrings> out;
    for (size_t i = 0; i < nids.size(); ++i) {
      // Only an element of the other family than the paint's is taken over
      // by its partner, so only those are looked up.
      const Node* el = found[i] ? std::as_const(*_master).find(found[i]) : nullptr;
      // Text paint skips text elements and looks up the rest, so a frame leads to its text; any
      // other paint skips non-text elements, so a text leads to its frame. Entries that resolve to
      // nothing keep their place.
      if (!el || (el->tag == svgscene::kTagText) == text_family) continue;
      const Node* partner = vxm_area_partner(*_master, *el);
      if (!partner) continue;
      std::string p = _nids->current_text(partner->nid);
      // A partner without a current text cannot be named to the caller, so the original entry
      // stays.
      if (p.empty()) continue;
      if (!out) out = nids;
      (*out)[i] = std::move(p);
    }
    // A partner may carry the text it stands for (a repeated text): then the
    // list is nids after all.
    if (out && *out == nids) out.reset();
    return out;
  });
}

bool VXMSkiaModel::masterIsAreaTextWithFrame(const VXMOptString& nid) {
  if (!_master || !nid || nid->empty()) return false;
  return vxm_guarded(false, [&] {
    const Node* el = std::as_const(*_master).find(_nids->resolve_one(*nid));
    // Answers true for the text only; passing the frame gives false.
    return el && el->tag == svgscene::kTagText && vxm_area_partner(*_master, *el) != nullptr;
  });
}

VXMOptString VXMSkiaModel::masterAreaTextBox(const VXMOptString& nid) {
  if (!_master || !nid || nid->empty()) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const Node* el = std::as_const(*_master).find(_nids->resolve_one(*nid));
    // A text without the area attribute has no box of its own here, so the answer is null.
    if (!el || el->tag != svgscene::kTagText || el->attr("data-vxm-area").empty()) return std::nullopt;
    double w = 0, h = 0;
    area_size(el->attr("data-vxm-area"), w, h);
    // Each side is at least 1, so "200" yields a box of 200 by 1 rather than a flat one.
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    const double x = el->attr_num("x", 0), y = el->attr_num("y", 0);
    const Mat3 world = svgscene::world_transform(*_master, el->nid);
    svgscene::Rect box;
    // The result is the upright world box around the four mapped corners; for a rotated text it is
    // larger than the area itself.
    for (auto [px, py] : {std::pair{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}) box.add(world.apply(px, py));
    if (box.empty() || !std::isfinite(box.width()) || !std::isfinite(box.height())) return std::nullopt;
    // Identity is 1 only when the element has no transform attribute at all and its ancestors add
    // none. An attribute that amounts to nothing, such as translate(0,0), still gives 0.
    const int identity = !el->has_attr("transform") && world.is_identity() ? 1 : 0;
    return json{{"x", box.xmin}, {"y", box.ymin}, {"w", box.width()}, {"h", box.height()}, {"identity", identity}}
        .dump();
  });
}

// ---- previews ------------------------------------------------------------------

bool VXMSkiaModel::masterTransformPreview(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                          double angle, const VXMOptString& axis, int64_t anchor) {
  if (!kind || !_master) return false;
  try {
    // The old preview goes first, so the pivot is measured on the committed geometry. Measured on
    // the previewed one, each call would add to the last.
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    const std::optional<svgscene::Point> pivot = vxm_anchor_point(*_master, list, anchor);
    if (!pivot) return false;
    const std::string text = vxm_transform_matrix_text(*kind, axis.value_or(""), sx, sy, angle, pivot->x, pivot->y);
    if (text.empty()) return false;
    // The transaction stays open in _previewTx after the return; it is not committed here, and
    // dropPreview ends it.
    _previewTx = std::make_unique<svgscene::Transaction>(_master->begin("transform-preview", true));
    // The commit's own steps: what the preview shows is what the commit draws.
    std::vector<uint64_t> targets = list;
    // Partners join after the pivot is found, so the pivot depends only on the elements the caller
    // named.
    vxm_add_area_partners(*_master, targets);
    vxm_transform_elements(*_master, *_previewTx, targets, text);
    return true;
  } catch (...) {
    // A failure part way may leave some elements already transformed, so the half-drawn preview is
    // taken back before reporting false.
    vxm_guarded_void([&] { dropPreview(); });
    return false;
  }
}

void VXMSkiaModel::masterTransformClearPreview() {
  vxm_guarded_void([&] { dropPreview(); });
}

bool VXMSkiaModel::masterMovePreview(const VXMStrings& nids, double dx, double dy) {
  if (!_master) return false;
  try {
    dropPreview();
    // Coming back to the starting point leaves no preview at all: the old one is already dropped,
    // and false says nothing is shown.
    if (dx == 0 && dy == 0) return false;
    std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    vxm_add_area_partners(*_master, list);
    _previewTx = std::make_unique<svgscene::Transaction>(_master->begin("move-preview", true));
    // A pure translation, put in front of each element's transform. The committed move goes
    // through vxm_move_elements instead.
    vxm_prepend_transform(*_master, *_previewTx, list, "matrix(1,0,0,1," + fmt_g(dx) + "," + fmt_g(dy) + ")");
    return true;
  } catch (...) {
    vxm_guarded_void([&] { dropPreview(); });
    return false;
  }
}

// ---- committed transforms ------------------------------------------------------

VXMStrings VXMSkiaModel::finishSelectionStep(svgscene::Transaction& tx, const std::vector<uint64_t>& selection,
                                             bool seed) {
  // The selection is set before the commit so that it belongs to the same transaction. An
  // unchanged drawing yields an empty list, as a refused call does.
  tx.set_selection_after(selection);
  if (!vxm_commit_if_changed(*_master, tx)) return {};
  // True is passed by the steps that can clone or wrap elements, false by those that only set an
  // attribute. Seeding comes before the texts are read below.
  if (seed) _nids->seed_unmarked();
  VXMStrings out;
  for (uint64_t nid : selection) {
    std::string t = _nids->current_text(nid);
    // Elements without a text are left out, so the result can be shorter than the selection and
    // must not be matched to it by index.
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

// Resolves the elements, fixes the pivot, optionally clones, and then takes one of two ways:
// "scale" rewrites the elements themselves, other kinds apply a matrix text. Clones and changes
// share one transaction, so they are committed or rolled back together.
VXMStrings VXMSkiaModel::masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                               double angle, const VXMOptString& axis, int64_t anchor, double pivotX,
                                               double pivotY, bool hasPivot, bool copy, const VXMOptString& label) {
  if (!kind || !_master) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    svgscene::Point pivot{pivotX, pivotY};
    // An anchor from 0 to 8 wins even over an explicit pivot. The cast turns negative anchors into
    // huge numbers, so -1 fails the test and lets pivotX and pivotY stand, if hasPivot is set.
    if (uint64_t(anchor) <= 8 || !hasPivot) {
      const std::optional<svgscene::Point> p = vxm_anchor_point(*_master, list, anchor);
      if (!p) return {};
      pivot = *p;
    }
    svgscene::Transaction tx = _master->begin(label.value_or("Transform"));
    std::vector<uint64_t> targets, selection;
    if (copy) {
      VXMClones clones = vxm_clone_in_place(*_master, tx, list, _nids->ids());
      if (clones.targets.empty()) {
        _master->rollback(tx);
        return {};
      }
      // The clones can name a selection that differs from the elements to transform; without one,
      // the targets are selected.
      selection = clones.selection.empty() ? clones.targets : clones.selection;
      targets = std::move(clones.targets);
    } else {
      targets = list;
      vxm_add_area_partners(*_master, targets);
      // Partners are transformed too but not selected, so the caller gets back only what it named.
      selection = list;
    }
    const std::string axis_text = axis.value_or("");
    if (*kind == "scale") {
      // sx and sy are percentages. With a pivot at x = 10 and sx = 200, a point at x = 30 goes to
      // (30 - 10) * 2 + 10 = 50.
      const double a = sx / 100, b = sy / 100;
      const Mat3 m = Mat3::translate(pivot.x, pivot.y) * Mat3::scale(a, b) * Mat3::translate(-pivot.x, -pivot.y);
      // Taken before any geometry changes, because settle_filter_images at the end works from this
      // earlier state.
      const svgscene::FilterImages images = svgscene::find_filter_images(std::as_const(*_master).root(), targets);
      vxm_wrap_followed_paths(*_master, tx, targets, m);
      vxm_wrap_nested_svgs(*_master, tx, targets, m);
      std::vector<uint64_t> rewritten;
      for (uint64_t t : targets) {
        // A text on a path that is scaled too follows it.
        if (vxm_follows_listed_path(std::as_const(*_master), t, targets)) continue;
        // A use of a target that is scaled too: its copy takes the scale from the target.
        if (std::optional<Mat3> linked = vxm_linked_use_transform(std::as_const(*_master), t, targets, m)) {
          // A transform that comes out as the identity is not written, which keeps the attribute
          // free of empty entries.
          if (!linked->is_identity()) vxm_prepend_transform(*_master, tx, {t}, svgscene::matrix_string(*linked));
          continue;
        }
        std::vector<uint64_t> r = vxm_scale_element(*_master, tx, t, a, b, pivot.x, pivot.y, m);
        rewritten.insert(rewritten.end(), r.begin(), r.end());
      }
      // The stroke factor is the geometric mean of both scales: 200 % by 200 % doubles the width,
      // 200 % by 50 % keeps it, and a mirror by -100 % keeps it too because of fabs. Only elements
      // reported as rewritten are touched.
      if (!rewritten.empty() && svgscene::scale_strokes())
        svgscene::scale_stroke_widths(std::as_const(*_master).root(), tx, rewritten, std::sqrt(std::fabs(a * b)));
      if (!rewritten.empty())
        svgscene::scale_paint_servers(std::as_const(*_master).root(), tx, rewritten, m,
                                      svgscene::transform_pattern_tiles());
      svgscene::settle_filter_images(std::as_const(*_master).root(), tx, images, m);
    } else {
      const std::string text = vxm_transform_matrix_text(*kind, axis_text, sx, sy, angle, pivot.x, pivot.y);
      // An empty text means there is nothing to apply. That ends a plain transform, but a copy
      // goes on, and its clones are committed where they are.
      if (text.empty() && !copy) {
        _master->rollback(tx);
        return {};
      }
      if (!text.empty()) vxm_transform_elements(*_master, tx, targets, text);
    }
    return finishSelectionStep(tx, selection, true);
  });
}

VXMStrings VXMSkiaModel::masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                               double angle, const VXMOptString& axis, int64_t anchor, bool copy,
                                               const VXMOptString& label) {
  // With hasPivot false the pivot comes from vxm_anchor_point for every anchor, so the zeros
  // passed here are never used.
  return masterTransformCommit(nids, kind, sx, sy, angle, axis, anchor, 0, 0, false, copy, label);
}

// This switch and the pattern one below are held by svgscene, not by this object, and work without
// a drawing. The scale branch of masterTransformCommit reads them.
void VXMSkiaModel::masterSetScaleStrokes(bool on) { svgscene::set_scale_strokes(on); }
bool VXMSkiaModel::masterGetScaleStrokes() const { return svgscene::scale_strokes(); }
void VXMSkiaModel::masterSetTransformPatternTiles(bool on) { svgscene::set_transform_pattern_tiles(on); }
bool VXMSkiaModel::masterGetTransformPatternTiles() const { return svgscene::transform_pattern_tiles(); }

VXMStrings VXMSkiaModel::masterMoveSelection(const VXMStrings& nids, double dx, double dy, bool copy,
                                             const VXMOptString& label) {
  if (!_master) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    dropPreview();
    // A copy with no offset is still a real step: it duplicates in place. Only a plain move by
    // nothing is refused.
    if (!copy && dx == 0 && dy == 0) return {};
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    svgscene::Transaction tx = _master->begin(label.value_or("Move"));
    std::vector<uint64_t> targets = list, selection = list;
    if (copy) {
      VXMClones clones = vxm_clone_in_place(*_master, tx, list, _nids->ids());
      if (clones.targets.empty()) {
        _master->rollback(tx);
        return {};
      }
      selection = clones.selection.empty() ? clones.targets : clones.selection;
      targets = std::move(clones.targets);
    }
    // This runs for clones as well as for originals, so a text and its frame move together in both
    // cases.
    vxm_add_area_partners(*_master, targets);
    if (dx != 0 || dy != 0) vxm_move_elements(*_master, tx, targets, dx, dy);
    return finishSelectionStep(tx, selection, true);
  });
}

VXMStrings VXMSkiaModel::masterTransformEach(const VXMStrings& nids, double scaleH, double scaleV, double moveH,
                                             double moveV, double angle, bool random, bool copy) {
  if (!_master) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    dropPreview();
    const double sH = scaleH / 100, sV = scaleV / 100;
    // Neutral values return before anything is cloned, even with copy set. Random gets past this
    // test, but with neutral limits no object changes, and the count below rolls the step back.
    if (sH == 1 && sV == 1 && angle == 0 && moveH == 0 && moveV == 0 && !random) return {};
    const std::vector<uint64_t> given = resolve(nids);
    if (given.empty()) return {};
    svgscene::Transaction tx = _master->begin("Transform Each");
    std::vector<uint64_t> list = given;
    if (copy) {
      VXMClones clones = vxm_clone_in_place(*_master, tx, given, _nids->ids());
      if (clones.targets.empty()) {
        _master->rollback(tx);
        return {};
      }
      // The clones replace the originals for the rest of the step; the originals stay as they
      // were.
      list = clones.selection.empty() ? clones.targets : clones.selection;
    }
    std::mt19937 gen(std::random_device{}());
    // An area text and its frame are one object: whichever comes first in
    // the list takes its partner along, and the partner is not done again.
    std::unordered_set<uint64_t> done;
    size_t counted = 0;
    for (uint64_t nid : list) {
      const Node* el = std::as_const(*_master).find(nid);
      // An element already taken along by its partner is passed over, or the pair would be
      // transformed twice.
      if (!el || done.count(nid)) continue;
      const svgscene::Rect box = vxm_element_bounds(*_master, *el);
      // A straight line has one zero side and is still transformed; only a box that is a single
      // point is skipped.
      if (box.empty() || (box.width() == 0 && box.height() == 0)) continue;
      const double cx = box.xmin + box.width() / 2, cy = box.ymin + box.height() / 2;
      double dx = moveH, dy = moveV, theta = angle, scx = sH, scy = sV;
      // Random values treat the arguments as limits. Offsets and angle spread to both sides: moveH
      // 10 with u1 = 0.25 gives -5. Scales lie between 100 % and the given one: sH 0.5 with u4 =
      // 0.5 gives 0.75.
      if (random) {
        const double u1 = canonical(gen), u2 = canonical(gen), u3 = canonical(gen), u4 = canonical(gen),
                     u5 = canonical(gen);
        dx = moveH * (2 * u1 - 1);
        dy = moveV * (2 * u2 - 1);
        theta = angle * (2 * u3 - 1);
        scx = 1 + (sH - 1) * u4;
        scy = 1 + (sV - 1) * u5;
      }
      // Read from the right: the box centre goes to the origin, then scale, rotation, back to the
      // centre, and the offset last, so that the offset is neither scaled nor turned. The angle is
      // negated against Mat3::rotate's own sense.
      const Mat3 m = Mat3::translate(dx, dy) * Mat3::translate(cx, cy) * Mat3::rotate(-theta) *
                     Mat3::scale(scx, scy) * Mat3::translate(-cx, -cy);
      // A singular or non-finite matrix would collapse the object for good
      // (a 0 % scale): such an object is left as it is.
      Mat3 inverse;
      if (m.is_identity() || !m.invert(inverse)) continue;
      const std::string text = svgscene::matrix_string(m);
      std::vector<uint64_t> apply{nid};
      // The partner gets the same matrix, built around this element's centre, so the two keep
      // their relative position.
      if (const Node* partner = vxm_area_partner(*_master, *el)) apply.push_back(partner->nid);
      for (uint64_t a : apply) done.insert(a);
      vxm_prepend_transform(*_master, tx, apply, text);
      ++counted;
    }
    if (counted == 0) {
      // The rollback also removes any clones made above, so a step that changed no object leaves
      // no copies behind.
      _master->rollback(tx);
      return {};
    }
    return finishSelectionStep(tx, list, true);
  });
}

VXMStrings VXMSkiaModel::masterSetRotationAngle(const VXMStrings& nids, double angle) {
  if (!_master) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    // Only the first element is rotated; the whole list stays selected and is returned.
    const Node* el = std::as_const(*_master).find(list.front());
    if (!el) return {};
    // The bounds are those of the path before its own transform, as the centre is mapped through
    // the remaining transform below.
    const svgscene::Rect local = svgscene::path_bounds(svgscene::node_path(*el));
    if (local.empty()) return {};
    const std::string rest = without_leading_rotate(el->attr("transform"));
    std::string value = rest;
    // The new rotate() stands in front and so acts last; its centre must be given in the space
    // after the rest. For a box from (0,0) to (20,10) and a rest of "translate(100,0)", the centre
    // (10,5) maps to (110,5), giving "rotate(30 110 5) translate(100,0)". Angle 0 just removes the
    // old rotation.
    if (angle != 0) {
      const svgscene::Point c =
          svgscene::parse_transform(rest).apply(local.xmin + local.width() / 2, local.ymin + local.height() / 2);
      value = "rotate(" + fmt_g(angle) + " " + fmt_g(c.x) + " " + fmt_g(c.y) + ")";
      if (!rest.empty()) value += " " + rest;
    }
    svgscene::Transaction tx = _master->begin("transform");
    tx.set_attr(el->nid, "transform",
                value.empty() ? std::nullopt : std::optional<std::string>(std::move(value)));
    return finishSelectionStep(tx, list, false);
  });
}

VXMStrings VXMSkiaModel::masterResetTransform(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    svgscene::Transaction tx = _master->begin("Reset Transformation");
    for (uint64_t nid : vxm_area_frames_first(*_master, list)) {
      const Node* el = std::as_const(*_master).find(nid);
      // Clears only the element's own attribute, so transforms of its ancestors still apply.
      // Elements without one are not written.
      if (el && !el->attr("transform").empty()) tx.set_attr(nid, "transform", std::nullopt);
    }
    return finishSelectionStep(tx, list, false);
  });
}

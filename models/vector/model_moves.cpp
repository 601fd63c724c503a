#include "models/vector/model_moves.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "models/vector/area_text.h"
#include "models/vector/extents.h"
#include "models/vector/model_helpers.h"
#include "scene/core/attr_batch.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/move.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/transform.h"
#include "scene/structure/groups.h"

using svgscene::Mat3;
using svgscene::MoveResult;
using svgscene::Node;

namespace {

constexpr double kPi = 3.14159265358979323846;

// World matrix of the node's parent as drawn (identity for children of the
// document).
Mat3 parent_world(const svgscene::Scene& scene, uint64_t nid) {
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(nid, parent, index)) return {};
  return svgscene::drawn_world_transform(scene, parent);
}

// Edits go to a Transaction, or to an AttrBatch over it (the same calls).
// text is a transform in the parent's user space; about_origin: the element
// may turn about a "transform-origin", and the text is written so that it
// applies before that (a translation needs no such care).
template <typename Edits>
void prepend_text(svgscene::Scene& scene, Edits& tx, uint64_t nid, std::string text, bool about_origin = true) {
  const Node* el = std::as_const(scene).find(nid);
  if (!el || !el->is_element()) return;
  // Readers draw O · (text · old) · O⁻¹ about the origin O: the edit by hand
  // is text · O · old · O⁻¹, so the text written is O⁻¹ · text · O.
  if (about_origin)
    if (const std::optional<svgscene::Point> o = svgscene::transform_origin_point(std::as_const(scene), nid)) {
      const Mat3 m = Mat3::translate(-o->x, -o->y) * svgscene::parse_transform(text) * Mat3::translate(o->x, o->y);
      text = svgscene::matrix_string(m);
    }
  // A transform the style declares wins over the attribute: the new one goes there.
  if (std::optional<std::string> style = svgscene::style_with_transform_before(*el, text)) {
    tx.set_attr(nid, "style", std::move(*style));
    return;
  }
  // A transform in error, which readers draw as none, would put the whole
  // list in error: the new one takes its place.
  const std::string& old = el->attr("transform");
  if (!old.empty() && svgscene::read_transform_attribute(old)) {
    // A matrix first in the list (what an earlier edit wrote) takes the new
    // one into it, so that repeated edits keep one matrix, not a growing list.
    const size_t start = old.find_first_not_of(" \t\r\n");
    const size_t close = old.find(')');
    std::optional<Mat3> first;
    if (old.compare(start, 6, "matrix") == 0 && close != std::string::npos)
      first = svgscene::read_transform_attribute(std::string_view(old).substr(start, close + 1 - start));
    if (first) {
      const size_t rest = old.find_first_not_of(" \t\r\n,", close + 1);
      text = svgscene::matrix_string(svgscene::parse_transform(text) * *first);
      if (rest != std::string::npos) {
        text += ' ';
        text.append(old, rest);
      }
    } else {
      text += ' ';
      text += old;
    }
  }
  tx.set_attr(nid, "transform", std::move(text));
}

// The fallback members of a bake that stand for themselves: those whose
// parent did not fall back as a whole.
std::vector<uint64_t> outermost(const svgscene::Scene& scene, const std::vector<uint64_t>& fallback) {
  const std::unordered_set<uint64_t> all(fallback.begin(), fallback.end());
  std::vector<uint64_t> out;
  for (uint64_t nid : fallback) {
    uint64_t parent = 0;
    size_t index = 0;
    if (scene.find_parent_and_index(nid, parent, index) && all.count(parent)) continue;
    out.push_back(nid);
  }
  return out;
}

// Prepends m, a transform of the root's user space, to the element: the
// world matrix seen from its parent, W⁻¹ · m · W (text, when given, is m's
// own text, written as it stands where the parent adds nothing).
void prepend_world(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, const Mat3& m,
                   const std::string& text = {}) {
  const Mat3 w = parent_world(scene, nid);
  Mat3 inv;
  if (w.is_identity() || !w.invert(inv)) {
    if (!m.is_identity()) prepend_text(scene, tx, nid, text.empty() ? svgscene::matrix_string(m) : text);
    return;
  }
  const Mat3 local = inv * m * w;
  if (!local.is_identity()) prepend_text(scene, tx, nid, svgscene::matrix_string(local));
}

template <typename Edits>
void prepend_translate(svgscene::Scene& scene, Edits& tx, uint64_t nid, double dx, double dy) {
  const Mat3 w = parent_world(scene, nid);
  const double det = w.a * w.d - w.c * w.b;
  double lx = dx, ly = dy;
  if (std::fabs(det) > 1e-12) {
    lx = (w.d * dx - w.c * dy) / det;
    ly = (w.a * dy - w.b * dx) / det;
  }
  const Node* el = std::as_const(scene).find(nid);
  if (!el || !el->is_element()) return;
  // A transform the style declares wins over the attribute: the move goes there.
  if (std::optional<std::string> style = svgscene::style_with_translate(*el, lx, ly)) {
    tx.set_attr(nid, "style", std::move(*style));
    return;
  }
  // A translate leading the list (what an earlier move wrote) takes the
  // move, so that repeated moves keep one translate, not a growing list.
  const std::string& old = el->attr("transform");
  if (svgscene::leading_translate(old) && svgscene::read_transform_attribute(old)) {
    tx.set_attr(nid, "transform", svgscene::translate_before(old, lx, ly, &svgscene::fmt_g));
    return;
  }
  prepend_text(scene, tx, nid, "translate(" + svgscene::fmt_g(lx) + "," + svgscene::fmt_g(ly) + ")", false);
}

// filled: given, the rewritten elements that fill with a paint server are
// appended to it with the ids their fills name.
// The rest of an element's move once its geometry edits are made: the
// transforms of what fell back.
template <typename Edits>
std::vector<uint64_t> finish_move(svgscene::Scene& scene, Edits& tx, uint64_t nid, double dx, double dy,
                                  MoveResult&& r, std::vector<std::pair<uint64_t, std::string>>* filled) {
  if (r.moved.empty()) {
    if (!r.fallback.empty()) prepend_translate(scene, tx, nid, dx, dy);
    return {};
  }
  for (uint64_t part : outermost(scene, r.fallback)) prepend_translate(scene, tx, part, dx, dy);
  if (filled) std::move(r.filled.begin(), r.filled.end(), std::back_inserter(*filled));
  return std::move(r.moved);
}

template <typename Edits>
std::vector<uint64_t> move_element(svgscene::Scene& scene, Edits& tx, uint64_t nid, double dx, double dy,
                                   std::vector<std::pair<uint64_t, std::string>>* filled = nullptr) {
  MoveResult r = svgscene::translate_node(std::as_const(scene).root(), tx, nid, dx, dy);
  return finish_move(scene, tx, nid, dx, dy, std::move(r), filled);
}

}  // namespace

void vxm_prepend_translate(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, double dx, double dy) {
  prepend_translate(scene, tx, nid, dx, dy);
}

std::vector<uint64_t> vxm_move_element(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, double dx,
                                       double dy) {
  return move_element(scene, tx, nid, dx, dy);
}

void vxm_move_elements(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& listed,
                       double dx, double dy) {
  // Text on a path goes where its path goes: the paths move too.
  std::vector<uint64_t> nids = listed;
  svgscene::add_text_path_targets(std::as_const(scene).root(), nids);
  // Of the rewritten elements, those that fill with a server, in order, with
  // the ids their fills name: the servers' shift reads only their fills (and
  // asks only whether the other users of a server moved, all of which fill
  // with it), so it gives the same edits for them as for every rewritten
  // element. Each element's fill is read while it is still at hand from its
  // move.
  std::vector<std::pair<uint64_t, std::string>> filled;
  // The rewritten elements, whose strokes' servers shift as well.
  std::vector<uint64_t> rewritten;
  // Many elements apart from one another are planned on threads, each
  // element's edits then made here in the order of its move.
  const svgscene::LinkedUses linked = svgscene::find_linked_uses(std::as_const(scene).root(), nids);
  // Filters whose images draw an element that moves as well.
  const svgscene::FilterImages images = svgscene::find_filter_images(std::as_const(scene).root(), nids);
  if (!linked.left_out.empty())
    std::erase_if(nids, [&](uint64_t nid) {
      return std::find(linked.left_out.begin(), linked.left_out.end(), nid) != linked.left_out.end();
    });
  std::vector<svgscene::PlannedMove> plans;
  const bool planned = svgscene::plan_translates(std::as_const(scene).root(), tx, nids, dx, dy, plans);
  {
    // The geometry and transform edits of all the elements are kept as one
    // record: a move of thousands of shapes is otherwise thousands of
    // changes for the history, the commit and every observer to walk.
    svgscene::AttrBatch batch(tx);
    if (planned) {
      size_t edits = 0;
      for (const svgscene::PlannedMove& p : plans) edits += p.edits.size() + p.result.fallback.size();
      batch.reserve(edits);
      for (size_t i = 0; i < nids.size(); ++i) {
        for (svgscene::PlannedEdit& e : plans[i].edits) batch.set_attr(e.nid, e.name, std::move(e.value));
        std::vector<uint64_t> moved = finish_move(scene, batch, nids[i], dx, dy, std::move(plans[i].result), &filled);
        rewritten.insert(rewritten.end(), moved.begin(), moved.end());
      }
    } else {
      size_t bound = 0;
      for (uint64_t nid : nids)
        if (const Node* el = std::as_const(scene).find(nid)) bound += svgscene::translate_edit_bound(*el);
      batch.reserve(bound);
      for (uint64_t nid : nids) {
        std::vector<uint64_t> moved = move_element(scene, batch, nid, dx, dy, &filled);
        rewritten.insert(rewritten.end(), moved.begin(), moved.end());
      }
    }
  }
  svgscene::translate_paint_servers(std::as_const(scene).root(), tx, filled, rewritten, dx, dy);
  // A use of a target that moved with it follows the target only.
  svgscene::settle_linked_uses(std::as_const(scene).root(), tx, linked, dx, dy);
  // A filter's image of an element that moved too moves once, with the filtered element.
  svgscene::settle_filter_images(std::as_const(scene).root(), tx, images, dx, dy);
}

std::vector<uint64_t> vxm_scale_element(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, double a,
                                        double b, double px, double py, const Mat3& m) {
  MoveResult r = svgscene::bake_scale(std::as_const(scene).root(), tx, nid, a, b, px, py);
  if (r.moved.empty()) {
    if (!r.fallback.empty()) prepend_world(scene, tx, nid, m);
    return {};
  }
  vxm_transform_fallback_parts(scene, tx, r, m);
  return std::move(r.moved);
}

void vxm_transform_fallback_parts(svgscene::Scene& scene, svgscene::Transaction& tx, const MoveResult& r,
                                  const Mat3& m) {
  if (r.moved.empty()) return;
  for (uint64_t part : outermost(scene, r.fallback)) prepend_world(scene, tx, part, m);
}

std::optional<Mat3> vxm_kind_matrix(std::string_view kind, std::string_view axis, double sx, double sy,
                                    double angle) {
  if (kind == "scale") return Mat3::scale(sx / 100, sy / 100);
  if (kind == "rotate") return Mat3::rotate(-angle);
  if (kind == "reflect") {
    const Mat3 flip{1, 0, 0, -1, 0, 0};
    if (axis == "horizontal") return flip;
    if (axis == "free") return Mat3::rotate(-angle) * flip * Mat3::rotate(angle);
    return Mat3{-1, 0, 0, 1, 0, 0};
  }
  if (kind == "shear") {
    const double t = std::tan(angle * kPi / 180);
    if (axis == "vertical") return Mat3{1, t, 0, 1, 0, 0};
    return Mat3{1, 0, t, 1, 0, 0};
  }
  return std::nullopt;
}

std::string vxm_transform_matrix_text(std::string_view kind, std::string_view axis, double sx, double sy,
                                      double angle, double px, double py) {
  const std::optional<Mat3> m = vxm_kind_matrix(kind, axis, sx, sy, angle);
  if (!m) return {};
  const Mat3 about = Mat3::translate(px, py) * *m * Mat3::translate(-px, -py);
  return about.is_identity() ? std::string() : svgscene::matrix_string(about);
}

namespace {

// Whether the text draws only along its paths: its element children are all
// textPaths and its own text between them blank. Text after a path is placed
// where readers choose (at the path's end in the path's space, or in the
// text's), so only such a text follows its paths alike in every reader.
bool only_along_paths(const Node& text) {
  for (const Node& c : text.children) {
    if (c.is_element()) {
      if (svgscene::local_name(c.name) != "textPath") return false;
    } else if (c.kind == svgscene::NodeKind::Text || c.kind == svgscene::NodeKind::CData) {
      if (c.raw.find_first_not_of(" \t\r\n") != std::string::npos) return false;
    }
  }
  return true;
}

bool listed(const std::vector<uint64_t>& nids, uint64_t nid) {
  return std::find(nids.begin(), nids.end(), nid) != nids.end();
}

// The group a wrap made around the element before: its parent when that is
// a g holding nothing but the element (and blanks) and carrying nothing but
// a transform that reads (and the model's node id), whose matrix goes to
// `t`; 0 for any other parent.
uint64_t wrapping_group(const svgscene::Scene& scene, uint64_t nid, Mat3& t) {
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(nid, parent, index)) return 0;
  const Node* g = scene.find(parent);
  if (!g || !g->is_element() || g->tag != svgscene::kTagG) return 0;
  // The model's own node id is no part of the drawing.
  const svgscene::Attr* transform = nullptr;
  for (const svgscene::Attr& a : g->attrs) {
    if (a.name == "transform" && !transform) transform = &a;
    else if (a.name != kDataNidAttr) return 0;
  }
  if (!transform) return 0;
  for (const Node& c : g->children) {
    if (c.nid == nid) continue;
    if (c.is_element() || c.kind != svgscene::NodeKind::Text ||
        c.raw.find_first_not_of(" \t\r\n") != std::string::npos)
      return 0;
  }
  const std::optional<Mat3> read = svgscene::read_transform_attribute(transform->value);
  if (!read) return 0;
  t = *read;
  return parent;
}

// Wraps the element in a new group that takes m (a transform of the root's
// user space) in its parent's space; an element a wrap made a group for
// before has that group take m instead, in one matrix, so that repeated
// transforms keep one group of a bounded text. Answers the group's nid (0
// when nothing was done).
uint64_t wrap_in_transform(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, const Mat3& m) {
  Mat3 held;
  if (const uint64_t g = wrapping_group(std::as_const(scene), nid, held)) {
    // The group's world is W · held, W its parent's: a new group inside it
    // would take (W · held)⁻¹ · m · W · held, so the group takes W⁻¹ · m · W
    // before its own.
    const Mat3 w = parent_world(std::as_const(scene), g);
    Mat3 inv;
    const Mat3 local = w.invert(inv) ? inv * m * w : m;
    tx.set_attr(g, "transform", svgscene::matrix_string(local * held));
    return g;
  }
  const Mat3 w = parent_world(std::as_const(scene), nid);
  Mat3 inv;
  const Mat3 local = w.invert(inv) ? inv * m * w : m;
  Node group = svgscene::make_element("g", {{"transform", svgscene::matrix_string(local)}});
  return tx.wrap_node_batched(nid, std::move(group), 0);
}

}  // namespace

bool vxm_follows_listed_path(const svgscene::Scene& scene, uint64_t nid, const std::vector<uint64_t>& nids) {
  const Node* el = scene.find(nid);
  if (!el || el->tag != svgscene::kTagText) return false;
  const std::vector<const Node*> paths = svgscene::text_path_targets(scene.root(), *el);
  if (paths.empty()) return false;
  for (const Node* path : paths)
    if (path == el || !listed(nids, path->nid)) return false;
  return true;
}

std::vector<uint64_t> vxm_wrap_followed_paths(svgscene::Scene& scene, svgscene::Transaction& tx,
                                              std::vector<uint64_t>& nids, const Mat3& m) {
  // A turn and a move: the glyphs follow the path alike, when every path
  // the text lies on takes it and the text draws only along them.
  const double tol = 1e-9;
  const bool rigid = std::fabs(m.a * m.a + m.b * m.b - 1) < tol && std::fabs(m.c * m.c + m.d * m.d - 1) < tol &&
                     std::fabs(m.a * m.c + m.b * m.d) < tol && m.a * m.d - m.b * m.c > 0;
  std::vector<uint64_t> paths;
  auto wrap_paths_of = [&](const Node* text) {
    for (const Node* path : svgscene::text_path_targets(std::as_const(scene).root(), *text))
      if (path != text && listed(nids, path->nid) && !listed(paths, path->nid)) paths.push_back(path->nid);
  };
  for (uint64_t nid : nids) {
    const Node* el = std::as_const(scene).find(nid);
    if (!el) continue;
    if (el->tag == svgscene::kTagText) {
      if (!(rigid && vxm_follows_listed_path(std::as_const(scene), nid, nids) && only_along_paths(*el)))
        wrap_paths_of(el);
      continue;
    }
    // A text inside a listed element takes m with it whatever m is.
    std::vector<const Node*> stack{el};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      for (const Node& c : n->children) {
        if (!c.is_element()) continue;
        if (c.tag == svgscene::kTagText) wrap_paths_of(&c);
        else stack.push_back(&c);
      }
    }
  }
  std::vector<uint64_t> groups;
  for (uint64_t path : paths) {
    if (const uint64_t g = wrap_in_transform(scene, tx, path, m)) groups.push_back(g);
    else continue;
    std::erase(nids, path);
  }
  return groups;
}

std::optional<Mat3> vxm_linked_use_transform(const svgscene::Scene& scene, uint64_t nid,
                                             const std::vector<uint64_t>& nids, const Mat3& m) {
  const Node* use = scene.find(nid);
  if (!use || use->tag != svgscene::kTagUse) return std::nullopt;
  const std::string& ref = use->href();
  if (ref.size() < 2 || ref.front() != '#') return std::nullopt;
  const Node* target = svgscene::find_by_id(scene.root(), std::string_view(ref).substr(1));
  if (!target || target == use || std::find(nids.begin(), nids.end(), target->nid) == nids.end())
    return std::nullopt;
  // The copy stands at U · A (U the world of the use's parent, A the use's
  // transform, then its x and y) from the target's own transform, which
  // takes m as its parent (of world P) sees it, P⁻¹ · m · P: the use takes,
  // in its parent's space, U⁻¹ · m · U · A · P⁻¹ · m⁻¹ · P · A⁻¹.
  const Mat3 a = svgscene::node_transform(*use) * Mat3::translate(use->attr_num("x", 0), use->attr_num("y", 0));
  const Mat3 u = parent_world(scene, nid), p = parent_world(scene, target->nid);
  Mat3 m_inv, a_inv, u_inv, p_inv;
  if (!m.invert(m_inv) || !a.invert(a_inv) || !u.invert(u_inv) || !p.invert(p_inv)) return std::nullopt;
  return u_inv * m * u * a * p_inv * m_inv * p * a_inv;
}

void vxm_prepend_transform(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& nids,
                           const std::string& text) {
  const Mat3 m = svgscene::parse_transform(text);
  for (uint64_t nid : nids) {
    if (vxm_follows_listed_path(std::as_const(scene), nid, nids)) continue;
    if (std::optional<Mat3> linked = vxm_linked_use_transform(std::as_const(scene), nid, nids, m)) {
      if (!linked->is_identity()) prepend_text(scene, tx, nid, svgscene::matrix_string(*linked));
      continue;
    }
    prepend_world(scene, tx, nid, m, text);
  }
}

std::vector<uint64_t> vxm_wrap_nested_svgs(svgscene::Scene& scene, svgscene::Transaction& tx,
                                           std::vector<uint64_t>& nids, const Mat3& m) {
  const Node* root = std::as_const(scene).svg_root();
  std::vector<uint64_t> wrapped, groups;
  for (uint64_t nid : nids)
    if (const Node* el = std::as_const(scene).find(nid); el && el->tag == svgscene::kTagSvg && el != root)
      wrapped.push_back(nid);
  for (uint64_t nid : wrapped) {
    if (const uint64_t g = wrap_in_transform(scene, tx, nid, m)) {
      groups.push_back(g);
      std::erase(nids, nid);
    }
  }
  return groups;
}

void vxm_transform_elements(svgscene::Scene& scene, svgscene::Transaction& tx, std::vector<uint64_t>& nids,
                            const std::string& text) {
  const Mat3 m = svgscene::parse_transform(text);
  const svgscene::FilterImages images = svgscene::find_filter_images(std::as_const(scene).root(), nids);
  vxm_wrap_followed_paths(scene, tx, nids, m);
  vxm_wrap_nested_svgs(scene, tx, nids, m);
  vxm_prepend_transform(scene, tx, nids, text);
  svgscene::settle_filter_images(std::as_const(scene).root(), tx, images, m);
}

std::optional<svgscene::Point> vxm_anchor_point(const svgscene::Scene& scene, const std::vector<uint64_t>& nids,
                                                int64_t anchor) {
  const svgscene::Rect box = vxm_selection_visual_box(scene, nids);
  if (box.empty()) return std::nullopt;
  const double hw = box.width() * 0.5, hh = box.height() * 0.5;
  const uint64_t code = uint64_t(anchor);
  if (code > 8) return svgscene::Point{box.xmin + hw, box.ymin + hh};
  return svgscene::Point{box.xmin + double(code % 3) * hw, box.ymin + double(code / 3) * hh};
}

VXMClones vxm_clone_in_place(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& nids,
                             svgscene::IdAllocator& ids) {
  VXMIdMap map;
  const std::unordered_set<uint64_t> given(nids.begin(), nids.end());
  struct Copy {
    uint64_t parent;
    Node node;
    bool given;
  };
  std::vector<Copy> copies;
  for (uint64_t nid : vxm_area_frames_first(scene, nids)) {
    const Node* n = std::as_const(scene).find(nid);
    uint64_t parent = 0;
    size_t index = 0;
    if (!n || !scene.find_parent_and_index(nid, parent, index)) continue;
    Node copy = vxm_clone_reid(*n, ids, &map);
    vxm_strip_data_nids(copy);
    copies.push_back({parent, std::move(copy), given.count(nid) != 0});
  }
  VXMClones out;
  for (Copy& c : copies) {
    vxm_remap_area_links(c.node, map);
    vxm_clone_external_clip_defs(tx, std::as_const(scene).root(), ids, c.node, map);
    const Node* parent = std::as_const(scene).find(c.parent);
    const uint64_t inserted = tx.insert_node(c.parent, parent ? parent->children.size() : 0, std::move(c.node));
    if (inserted == 0) continue;
    out.targets.push_back(inserted);
    if (c.given) out.selection.push_back(inserted);
  }
  return out;
}

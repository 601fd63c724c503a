// Steps the model's move, transform and copy commands share. None of them
// opens or ends a transaction: each works inside the caller's.
//
// Moves and scales rewrite geometry attributes where they can. What they
// cannot rewrite follows through its "transform" instead, expressed in its
// parent's coordinates: an element nothing of which could be rewritten gets
// the translation (or matrix) in front of its transform; in a group that is
// rewritten in part, each largest part left alone (a member, or a subgroup
// none of whose members was rewritten) gets it, so that the group moves or
// scales as a whole and nothing moves twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
class IdAllocator;
struct MoveResult;
class Scene;
class Transaction;
}  // namespace svgscene

// Puts "translate(x,y)" (fmt_g numbers) before the element's transform, the
// world delta mapped through the inverse of its parent's world matrix
// (taken as it is when that is singular). Nothing for a non-element.
void vxm_prepend_translate(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, double dx, double dy);

// Moves one element by a world delta; answers the nids whose geometry was
// rewritten.
std::vector<uint64_t> vxm_move_element(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, double dx,
                                       double dy);
// Moves each element in order (and the paths of the texts on a path among
// them, which those texts follow), then shifts the user-space gradients and
// patterns of what was rewritten by the same delta.
void vxm_move_elements(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& nids,
                       double dx, double dy);

// Scales one element by (a, b) about the pivot (world coordinates); answers
// the nids whose geometry was rewritten. Elements left alone take the
// scale's matrix (`m`, in world coordinates) before their transform.
std::vector<uint64_t> vxm_scale_element(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, double a,
                                        double b, double px, double py, const svgscene::Mat3& m);
// After a bake that rewrote part of an element (r.moved not empty): each
// outermost part that fell back takes m, a transform of the root's user
// space, before its own transform, in its parent's space.
void vxm_transform_fallback_parts(svgscene::Scene& scene, svgscene::Transaction& tx, const svgscene::MoveResult& r,
                                  const svgscene::Mat3& m);

// The matrix of a transform kind before it is moved to its pivot: "scale"
// (percent), "rotate" (degrees, counter-clockwise on screen), "reflect"
// ("horizontal", "free" by the angle, else vertical) and "shear"
// ("vertical", else horizontal). None for any other kind.
std::optional<svgscene::Mat3> vxm_kind_matrix(std::string_view kind, std::string_view axis, double sx, double sy,
                                              double angle);
// "matrix(a,b,c,d,e,f)" of the kind's matrix about the pivot; "" for an
// unknown kind or the identity.
std::string vxm_transform_matrix_text(std::string_view kind, std::string_view axis, double sx, double sy,
                                      double angle, double px, double py);
// Whether the element is a text on a path every path of which (one for each
// textPath) is listed too: a text lays its glyphs on its paths under their
// own transforms, in its own space, so the transform given to the paths
// takes the text along, and given to the text as well it would reach the
// text twice.
bool vxm_follows_listed_path(const svgscene::Scene& scene, uint64_t nid, const std::vector<uint64_t>& nids);

// A text on a path lays its glyphs along the path in its own space: under a
// transform that only turns and moves, a text transformed with all its paths
// that draws nothing but along them follows them; under any other (a scale,
// skew or flip, m in the root's user space) its glyphs would keep their size
// and side, a path left out would leave its part where it was, and text after
// a path stands where each reader chooses. Each listed path of any other
// listed text is then wrapped in a new group that takes m (the path, its
// geometry and transform, left as the texts lay out along), and taken out of
// nids, so that the texts take m themselves; a path a wrap put in a group
// before (a g holding it alone with nothing but a transform) has that group
// take m into its matrix instead, so repeated transforms keep one group.
// Answers the groups' nids.
std::vector<uint64_t> vxm_wrap_followed_paths(svgscene::Scene& scene, svgscene::Transaction& tx,
                                              std::vector<uint64_t>& nids, const svgscene::Mat3& m);
// A transform on an svg element inside the drawing is drawn by readers of
// SVG 2 alone, and readers place a use's copy of such an element each their
// own way: each listed one is wrapped in a new group that takes m (a
// transform of the root's user space), or has the group a wrap made before
// take it, and is taken out of nids, so that a use of it takes m as any
// element does. Answers the groups' nids.
std::vector<uint64_t> vxm_wrap_nested_svgs(svgscene::Scene& scene, svgscene::Transaction& tx,
                                           std::vector<uint64_t>& nids, const svgscene::Mat3& m);
// For a use whose target is listed too: a use draws its target under the
// target's own transform, so once the target has taken the transform m the
// use takes, before its own, what keeps its copy where m alone puts it.
// None for any other element (or a transform that cannot be undone).
std::optional<svgscene::Mat3> vxm_linked_use_transform(const svgscene::Scene& scene, uint64_t nid,
                                                       const std::vector<uint64_t>& nids, const svgscene::Mat3& m);
// Transforms the elements by text (a transform of the root's user space)
// through their transforms, as the Transform commands and their previews
// do: texts on a path follow their paths (vxm_wrap_followed_paths), svg
// elements are wrapped (vxm_wrap_nested_svgs), uses follow their targets,
// and a filter image of an element transformed too draws it once
// (svgscene::settle_filter_images). The elements wrapped are taken out of
// nids.
void vxm_transform_elements(svgscene::Scene& scene, svgscene::Transaction& tx, std::vector<uint64_t>& nids,
                            const std::string& text);

// Puts the text (and a blank) before each element's transform, or, where
// that transform starts with a matrix, multiplies it into that one; but a
// text on a path that is listed too (vxm_follows_listed_path), which follows
// it, and a use of a listed target, which takes vxm_linked_use_transform.
void vxm_prepend_transform(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& nids,
                           const std::string& text);

// A point of the 3 × 3 grid on the selection's bounds: row = code / 3, column
// = code % 3; codes outside 0..8 (negative ones included) the centre. None
// when the selection has no bounds.
std::optional<svgscene::Point> vxm_anchor_point(const svgscene::Scene& scene, const std::vector<uint64_t>& nids,
                                                int64_t anchor);

// The copy step of the transform commands: every listed element (frames
// before their texts) copied with fresh ids, its area links and outside
// clip definitions following the copies, inserted last in its parent.
struct VXMClones {
  std::vector<uint64_t> targets;    // every copy inserted
  std::vector<uint64_t> selection;  // the copies of the listed elements
};
// The fresh ids come from the allocator given.
VXMClones vxm_clone_in_place(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& nids,
                             svgscene::IdAllocator& ids);

// Baking moves and scales into the geometry attributes of elements, and the
// user-space paint servers that follow them. All writes go through the
// caller's open transaction, so a whole move is one undo step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"

namespace svgscene {

class AttrBatch;
class Transaction;

// Elements whose geometry was rewritten, and those that still need the change
// (the caller moves or scales them through their transform instead).
struct MoveResult {
  std::vector<uint64_t> moved;
  std::vector<uint64_t> fallback;
  // Of the moved elements of a translate_node, in order, those whose fill
  // refers to a paint server, each with the id the fill names.
  std::vector<std::pair<uint64_t, std::string>> filled;
};

// True when the element must be moved through its transform only: frames of
// placed layouts, objects of projected PDF pages, and elements that are (or
// contain) clipped, masked or filtered by an existing element.
bool is_transform_only(const Node& root, const Node& el);
bool is_transform_only_nid(const Node& root, uint64_t nid);

// When the element has the attribute with a value, sets it to its number(s)
// plus delta. A list of numbers has each of them shifted.
void shift_attr(Transaction& tx, const Node& el, uint64_t nid, std::string_view name, double delta);

// Whether the text element's content is a textPath (its first element
// child): such text is placed by its path and a move leaves its x and y
// alone (the path moves in its stead).
bool holds_text_path(const Node& text);
// The element the textPath of such a text names ("#id"), or null.
const Node* text_path_target(const Node& root, const Node& text);
// The elements every textPath child of such a text names, each once, in
// order (empty for any other text).
std::vector<const Node*> text_path_targets(const Node& root, const Node& text);
// Appends to a list of elements to move the paths the texts at or below
// them lie on (each once; not those inside another listed element, which
// move with it).
void add_text_path_targets(const Node& root, std::vector<uint64_t>& nids);

// Moves the element by a world delta, rewriting its geometry attributes; a
// group moves its element children. An element of huge geometry
// (is_huge_geometry) falls back: moving a path of a million segments costs
// what moving a rectangle costs, in time and in its undo step.
MoveResult translate_node(const Node& root, Transaction& tx, uint64_t nid, double dx, double dy);
// The same, its attribute edits kept in the batch's record (one change for
// a move of many elements).
MoveResult translate_node(const Node& root, AttrBatch& batch, uint64_t nid, double dx, double dy);

// One attribute edit of a planned move, as translate_node would make it.
// The name is one of the move's own literals (static storage).
struct PlannedEdit {
  uint64_t nid;
  std::string_view name;
  std::optional<std::string> value;
};
// What translate_node would do for one element: its edits in order, and
// the result it would answer.
struct PlannedMove {
  std::vector<PlannedEdit> edits;
  MoveResult result;
};

// translate_node of each element, worked out on several threads from the
// tree as it stands, into out (one entry per element, in order) with
// nothing edited: applying each element's edits in turn through
// AttrBatch::set_attr, each element's fallbacks handled right after its
// edits, gives what calling translate_node on each in turn gives. Only when
// that holds whatever the order: every element is found, none is listed
// twice or lies inside another, and no nid of their subtrees is carried by
// another node of those subtrees or by one of their ancestors (an edit by
// nid reaches the first node carrying it). Also only when there are enough
// elements and edits to gain from threads, and the machine has the cores.
// False, out empty and nothing run, when any of that fails: the caller
// moves them one by one. An exception a plan throws reaches the caller.
bool plan_translates(const Node& root, const Transaction& tx, const std::vector<uint64_t>& nids, double dx,
                     double dy, std::vector<PlannedMove>& out);

namespace detail {
// Which road plan_translates takes: Auto as above; Threads plans every
// qualifying list (enough elements and cores or not) on at least one
// thread beside the caller's; Serial plans none. For tests and benchmarks.
enum class MovePlanning { Auto, Threads, Serial };
extern MovePlanning g_move_planning;
}  // namespace detail

// The most attribute edits translate_node makes for the element (its
// geometry attributes, a group's through its members): room to reserve in
// an AttrBatch before a move of many elements.
size_t translate_edit_bound(const Node& el);

// The element's style with "translate(lx px, ly px)" put before the transform
// it declares, when it declares one readers take (which wins over the
// attribute); else empty.
std::optional<std::string> style_with_translate(const Node& el, double lx, double ly);
// The same with any transform list put before it ("rotate(90)", a matrix).
std::optional<std::string> style_with_transform_before(const Node& el, std::string_view transform);

// Puts "translate(lx,ly)" before the element's transform, the world delta
// mapped into its parent's coordinates; before the transform its style
// declares when readers take that one (style_with_translate). Nothing for a
// zero delta or a non-element.
void translate_by_transform(const Node& root, Transaction& tx, uint64_t nid, double dx, double dy);
void translate_by_transform(const Node& root, AttrBatch& batch, uint64_t nid, double dx, double dy);

// The id of a "url(#id)" paint, or "".
std::string url_ref_id(std::string_view paint);

// Appends, depth-first, every element whose fill or stroke (its style's
// declaration, else its attribute) refers to the id.
void collect_paint_users(const Node& root, std::string_view id, std::vector<uint64_t>& out);

// The uses at or below the elements of a move whose targets move whole with
// them (the target or an ancestor of it is listed). A use draws a copy of
// its target in its own space, so once the target has moved the use's own
// shift moves that copy a second time; settle_linked_uses takes it back.
struct LinkedUse {
  uint64_t use = 0;
  uint64_t target = 0;
  uint64_t target_parent = 0;
  // The use's own, as written before the move.
  std::optional<std::string> x, y, transform;
};
struct LinkedUses {
  // Listed uses of listed targets under the same linear transform: the
  // caller leaves them out of the move, and they follow their targets as
  // they stand.
  std::vector<uint64_t> left_out;
  // The others, to settle once everything has moved.
  std::vector<LinkedUse> uses;
  // The targets as written before the move (and, along a chain of uses,
  // each one's target), and the target each of those uses draws.
  std::unordered_map<uint64_t, std::string> before;
  std::unordered_map<uint64_t, uint64_t> target_of;
};
LinkedUses find_linked_uses(const Node& root, const std::vector<uint64_t>& nids);
// After the move of those elements by the world delta: each use whose
// target now draws otherwise is shifted back by what the target's move
// gives its copy (its x and y, written as they were when that brings them
// back; through its transform when they are not plain numbers, written as
// it was when that brings it back).
void settle_linked_uses(const Node& root, Transaction& tx, const LinkedUses& links, double dx, double dy);

// The feImage primitives that draw an element ("#id") for the filters of
// elements a move takes whole. The filtered element moves by its transform,
// and its user space with it, where the primitive draws that element with
// the element's own transform: when the element moves as well (it is one of
// the moved, or the filtered element itself), its picture in the filter
// moves twice. settle_filter_images takes the second move back.
struct FilterImage {
  uint64_t image = 0;
  uint64_t filter = 0;
  // The element the primitive names, and the one drawn at the end of a
  // chain of uses from it (the same when it is no use), with that one's
  // parent and its text as written before the move.
  uint64_t named = 0;
  uint64_t target = 0;
  uint64_t target_parent = 0;
  std::string before;
  // What the chain's uses put between the primitive and the target.
  Mat3 chain;
  // The world matrix of the target's parent before the edit.
  Mat3 parent_world;
  // The named element is a use an earlier settle made for this primitive
  // alone (in a defs, with nothing but its id, reference and transform,
  // named by nothing else): it takes the next edit back itself.
  bool settled_use = false;
};
struct FilterImages {
  std::vector<FilterImage> images;
  // The elements of the move that name each of those filters.
  std::unordered_map<uint64_t, std::vector<uint64_t>> moved_users;
  // Whether an element the move leaves where it is names the filter too.
  std::unordered_map<uint64_t, bool> shared;
};
FilterImages find_filter_images(const Node& root, const std::vector<uint64_t>& nids);
// After the move of those elements by the world delta: each primitive whose
// target now draws otherwise draws it through a use of its own (in a defs
// beside the filter) that takes the target's move back in the filtered
// element's space; a use an earlier settle made for it alone takes the move
// back in its own transform instead. A filter that an element left in place
// names too is copied for the moved ones first.
void settle_filter_images(const Node& root, Transaction& tx, const FilterImages& links, double dx, double dy);
// The same after a transform m of the root's user space (a scale, turn,
// skew or flip the elements took, whether through their transforms or
// baked into their geometry): each use takes m back as the target's parent
// saw it.
void settle_filter_images(const Node& root, Transaction& tx, const FilterImages& links, const Mat3& m);

// Shifts the user-space gradients and patterns that the moved elements fill
// or stroke with as they draw (named by their style, their attributes or an
// ancestor's) by the same local delta; a server shared with elements that
// stay is copied first.
void translate_paint_servers(const Node& root, Transaction& tx, const std::vector<uint64_t>& moved, double dx,
                             double dy);
// The same for moved elements given with the ids their fills name (the
// `filled` of their moves), without looking each up again, and the moved
// elements whose strokes are looked up.
void translate_paint_servers(const Node& root, Transaction& tx,
                             const std::vector<std::pair<uint64_t, std::string>>& filled,
                             const std::vector<uint64_t>& stroked, double dx, double dy);

// Scale about (px, py), baked into elements that live directly in world
// coordinates (not into huge geometry, which falls back as for a move).
MoveResult bake_scale(const Node& root, Transaction& tx, uint64_t nid, double sx, double sy, double px, double py);

// Process-wide options of baked scales.
void set_scale_strokes(bool on);
bool scale_strokes();
void set_transform_pattern_tiles(bool on);
bool transform_pattern_tiles();

// Multiplies the stroke widths of the elements by the factor.
void scale_stroke_widths(const Node& root, Transaction& tx, const std::vector<uint64_t>& nids, double factor);

// Applies m (the scale baked into the elements, in their user space) after
// the transform of the user-space gradients, and with `patterns` the
// user-space patterns, that the elements fill or stroke with as they draw
// (named by their style, their attributes or an ancestor's); a server that
// other elements paint with too is copied for them first.
void scale_paint_servers(const Node& root, Transaction& tx, const std::vector<uint64_t>& nids, const Mat3& m,
                         bool patterns);

// Applies m after the patternTransform of the user-space patterns the
// elements fill with (each pattern once).
void transform_fill_patterns(const Node& root, Transaction& tx, const std::vector<uint64_t>& nids, const Mat3& m);

}  // namespace svgscene

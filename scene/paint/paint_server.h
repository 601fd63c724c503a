// What the paint commands share: the paint target, the answer of commands
// that make paint servers, the definitions in defs (insertion and the
// signatures by which equivalent definitions are found), painting an element
// (which also clears the property from its inline style), measuring targets,
// and references by id.
//
// Nodes are created with make_element / make_empty_element / make_attr of
// scene/geometry/attr_util.h; nids that name no element are dropped with
// structure::existing_elements.
#pragma once

#include <array>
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
class Scene;
class Transaction;

// Which paint a command sets. Any value other than Stroke counts as Fill.
enum class PaintTarget : int32_t { Fill = 0, Stroke = 1 };

// "stroke" for Stroke, "fill" for everything else.
const char* paint_target_name(PaintTarget target);
// The undo label of a paint server given to the fill or the stroke: "Fill
// Gradient", "Stroke Pattern" (kind "Gradient" or "Pattern").
std::string paint_server_undo_label(PaintTarget target, std::string_view kind);

// The answer of the commands that create paint servers.
struct PaintServerResult {
  bool ok = false;
  uint64_t nid = 0;     // the definition the elements now reference, 0 when none
  std::string id;       // its id
  bool reused = false;  // an equivalent existing definition was referenced
  std::string error;    // failure text, empty on success
};

// The nids that name elements, in the given order, duplicates kept.
std::vector<uint64_t> existing_elements(const Scene& scene, const std::vector<uint64_t>& nids);

// Appends every element of the subtree (the node itself first, document
// order) whose tag id is `tag`.
void collect_elements_by_tag(const Node& node, int32_t tag, std::vector<const Node*>& out);

// The attributes other than "id" as (local name, value), sorted by name and
// then by value (bytes).
std::vector<std::pair<std::string, std::string>> attr_signature(const Node& el);

// Per "stop" child in order: offset, stop-color ("#000000" when empty),
// stop-opacity ("1" when empty), as written.
std::vector<std::array<std::string, 3>> gradient_stop_signature(const Node& gradient);

// Appends id = `id` to the element and inserts it as the last child of the
// root element's first defs (a new defs becomes the root's first child when
// there is none). Answers the new nid, 0 when the document has no element to
// hold defs.
uint64_t insert_def(Scene& scene, Transaction& tx, Node element, const std::string& id);

// Removes every declaration named `key` (lower case) from the element's
// style; writes the rest back in normalised form, or removes the attribute
// when nothing is left. A style without such a declaration is left byte for
// byte. False when nothing was removed.
bool strip_style_property(Transaction& tx, const Node& el, std::string_view key);
bool strip_style_property(AttrBatch& batch, const Node& el, std::string_view key);

// Sets the paint attribute `name` (fill or stroke) and clears the same
// property from the element's inline style, so that the new paint shows.
void set_paint_attr(Transaction& tx, Scene& scene, uint64_t nid, std::string_view name, const std::string& value);
void set_paint_attr(AttrBatch& batch, Scene& scene, uint64_t nid, std::string_view name, const std::string& value);

// Adds the world boxes of the element's shapes (paths, rects, circles,
// ellipses, lines, polylines, polygons; their own geometry mapped through m)
// and of every shape below it (each child's transform applied first) to box,
// and counts the shapes that contributed a box.
void accumulate_world_bounds(const Node& el, const Mat3& m, Rect& box, int& count);

// The box of the four corners of box mapped by m; empty stays empty.
Rect map_box(const Rect& box, const Mat3& m);

// The id of a "url(" reference: from the first "#" to the next ")" (or the
// end), blanks and both kinds of quotes removed from its end and, with
// strip_leading, then from its start. "" when the text does not begin with
// "url(" or holds no "#".
std::string url_reference_id(std::string_view paint, bool strip_leading);

// First element in pre-order (the start node included) with a given id.
// A few answers come from direct searches, which stop at the first match;
// beyond that one table of the subtree's ids is built and kept, so a call
// that resolves many references walks the tree at most once more. The tree
// must not change while the lookup is in use.
class IdLookup {
 public:
  explicit IdLookup(const Node& start) : start_(start) {}
  const Node* find(std::string_view id);

 private:
  const Node& start_;
  int direct_ = 0;
  bool built_ = false;
  std::unordered_map<std::string, const Node*> table_;
};

}  // namespace svgscene

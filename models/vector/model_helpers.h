// Shared helpers of the drawing model's commands: arguments and layers,
// attribute lookups through the style attribute, new elements, copies with
// fresh ids and their references, and the predicates that decide which
// elements a command may take. Free functions, no state.
//
// "Direct" edits change detached nodes (or, for the model's own numbering,
// live nodes) without a transaction: nothing is recorded and nobody is told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {
class IdAllocator;
class Scene;
class Transaction;
}  // namespace svgscene

// Old element id -> new element id, filled by copying and read when the
// references of the copies are rewritten.
using VXMIdMap = std::unordered_map<std::string, std::string>;
using VXMAttrPairs = std::vector<std::pair<std::string, std::string>>;

// Nids are texts of "data-vxm-nid"; this attribute never reaches saved files.
inline constexpr std::string_view kDataNidAttr = "data-vxm-nid";
inline constexpr std::string_view kGuidesLayerId = "vxm_guides_layer";

// ---- arguments and layers --------------------------------------------------

// None for a null text or one that is empty once blanks, tabs, line feeds
// and carriage returns are trimmed from both ends; else the trimmed text.
std::optional<std::string> vxm_trimmed_text(const std::optional<std::string>& text);

// A layer's name as users see it: the title's text with its character
// references decoded ("A &amp; B" is the layer "A & B").
std::string vxm_layer_name(const std::string& stored);

// The first layer, bottom first, with that name; 0 when none.
uint64_t vxm_layer_nid_by_name(const svgscene::Scene& scene, std::string_view name);

// The layer a creating command draws into: the requested layer, else the
// current one, else the topmost layer that is not the guides layer; 0 when
// the drawing has none.
uint64_t vxm_resolve_layer(const svgscene::Scene& scene, std::string_view requested, std::string_view current);

// The layer group with the guides layer's id.
bool vxm_is_guides_layer(const svgscene::Node& node);

// ---- attributes --------------------------------------------------------------

// An attribute name the palettes and scripts may write: ASCII letters,
// digits, "-", "_", ".", ":" and not starting with a digit, "-" or ".".
// Anything else (blanks, quotes, "=", "<") would break the saved markup.
bool vxm_writable_attr_name(const std::optional<std::string>& name);

// The attribute when not empty, else the property declared in "style", else "".
std::string vxm_attr_or_style(const svgscene::Node& node, std::string_view property);
// The property declared in "style" (possibly ""), else the attribute.
std::string vxm_style_or_attr(const svgscene::Node& node, std::string_view property);
// Whether "style" declares the property; its trimmed value in out.
bool vxm_style_property(std::string_view style, std::string_view property, std::string& out);

// Removes every "data-vxm-nid" of the subtree (direct).
void vxm_strip_data_nids(svgscene::Node& node);

// The style without its display and visibility declarations, joined with
// "; "; unchanged (spacing included) when it declares neither.
std::string vxm_strip_visibility_style(std::string_view style);

// ---- new elements ------------------------------------------------------------

// "", "none" and "transparent", compared exactly.
bool vxm_is_no_paint(std::string_view paint);
// Appends fill, then stroke unless it is no paint, then stroke-width, then
// round joins and caps when asked and the stroke is real.
void vxm_add_paint_attrs(VXMAttrPairs& attrs, const std::string& fill, const std::string& stroke,
                         const std::string& width, bool round);
// fmt_g of the width when set, else the default text.
std::string vxm_stroke_width_text(const std::optional<double>& width, std::string_view fallback);
// Path data of a regular polygon (at least 3 corners) and of a star (at
// least 3 points): "M" x "," y, "L" x "," y per further corner, "Z";
// coordinates rounded to thousandths (halves away from zero), fmt_g.
std::string vxm_polygon_d(double cx, double cy, double r, int64_t sides, double rot);
std::string vxm_star_d(double cx, double cy, double r1, double r2, int64_t points, double rot);
// The markup inside an svg start tag declaring the SVG, XLink and "se"
// namespaces, then "</svg>".
std::string vxm_wrap_svg_fragment(std::string_view markup);

// ---- copies ------------------------------------------------------------------

// A deep copy with every nid 0 in which each element with a non-empty id gets
// a fresh one; pairs are recorded in the map when one is given.
svgscene::Node vxm_clone_reid(const svgscene::Node& node, svgscene::IdAllocator& ids, VXMIdMap* map);
// The same on a node the caller gives up (no copy of its texts).
svgscene::Node vxm_clone_reid(svgscene::Node&& node, svgscene::IdAllocator& ids, VXMIdMap* map);

// For each clip-path and mask of the copy that names a definition outside
// it (not in the map), copies that clipPath or mask with a fresh id beside
// its source (inside the transaction) and points the copy at it.
void vxm_clone_external_clip_defs(svgscene::Transaction& tx, const svgscene::Node& source_root,
                                  svgscene::IdAllocator& ids, svgscene::Node& copy, const VXMIdMap& map);

// Area and thread links of the subtree through the map; a link whose target
// was not copied is removed (direct).
void vxm_remap_area_links(svgscene::Node& node, const VXMIdMap& map);

// "#id" hrefs and "url(#id)" references of the subtree through the map (direct).
void vxm_remap_id_refs(svgscene::Node& node, const VXMIdMap& map);
// Whether the element lies inside a defs element (drawn only where it is referred to).
bool vxm_inside_definitions(const svgscene::Scene& scene, uint64_t nid);

// ---- predicates --------------------------------------------------------------

// Not title, defs, metadata, script or style; not the guides layer or a
// guide; not locked and not hidden (attributes only).
bool vxm_is_selectable(const svgscene::Node& node);
// path, rect, circle, ellipse, line, polyline, polygon, text, tspan, image,
// use, g or a.
bool vxm_is_drawable_tag(const svgscene::Node& node);
// The shapes an eraser may cut below the node: groups descended into,
// hidden or locked elements skipped with their subtrees, area-text frames
// left out.
void vxm_collect_selectable(const svgscene::Node& node, std::vector<uint64_t>& out);
// clip-path or mask (attribute, else style) set and not "none".
bool vxm_has_clip_or_mask(const svgscene::Node& node);
// A path whose data is exactly one moveto and nothing but closes.
bool vxm_is_moveto_only_path(const svgscene::Node& node);

// Select-same: the properties a criterion compares (empty for an unknown
// one), a property's comparable value (default filled in, blanks removed,
// lower-cased) and whether two elements agree on all of them.
std::vector<std::string> vxm_select_same_props(std::string_view criterion);
std::string vxm_normalized_prop(const svgscene::Node& node, std::string_view property);
bool vxm_same_props(const svgscene::Node& a, const svgscene::Node& b, const std::vector<std::string>& properties);

// ---- transactions ------------------------------------------------------------

// Commits when the transaction recorded a change, else rolls it back; true
// when committed.
bool vxm_commit_if_changed(svgscene::Scene& scene, svgscene::Transaction& tx);

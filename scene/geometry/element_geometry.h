// Geometry of scene elements: their shapes as path data, their transforms and
// world matrices, and the text-measure hook lent by the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/lengths.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

class Scene;

// The element's geometry in its own user space (transform not applied):
// path from "d"; rect, image, circle, ellipse, line, polyline and polygon from
// their attributes, lengths read with their units; empty for anything else
// or unusable geometry. Percentages are taken of the basis's viewport (without
// one they read as bare numbers).
PathData node_path(const Node& node);
PathData node_path(const Node& node, const LengthBasis& basis);
// The same into out, whose storage it reuses (what out held is replaced).
void node_path(const Node& node, PathData& out);
void node_path(const Node& node, const LengthBasis& basis, PathData& out);

// The text an element's own geometry is written in: a path's "d", a
// polyline's or polygon's "points"; empty for any other node.
std::string_view geometry_text(const Node& node);
// Geometry text longer than this makes an element huge (a path of tens of
// thousands of segments and more): moves and scales leave its text alone and
// go through its transform (move.h), and the canvas outlines it off the
// main thread, so that what a gesture costs does not grow with the path.
inline constexpr size_t kHugeGeometryText = size_t(256) << 10;
bool is_huge_geometry(const Node& node);
// A 64-bit digest of text, for caches keyed by the text of huge geometry:
// equal texts give equal digests; different ones, different digests but for
// a chance of about one in 2^64 for texts nobody chose to collide (it is not
// a cryptographic hash: a collision made on purpose only shows a wrong
// outline or box, never reads out of bounds). About a millisecond for 4 MB.
uint64_t text_fingerprint(std::string_view text);

// The local box of the element's own geometry, path_bounds(node_path(node,
// basis)); for huge geometry kept by the digest of its text for the process
// (the last few dozen), so that a path of a million segments is measured
// once, not at each edit that leaves its text alone. Any thread.
Rect geometry_local_bounds(const Node& node, const LengthBasis& basis = {});

// What the node's geometry takes from the basis node_path reads it with: the
// length_relativity bits of its geometry attributes together (0 for a path,
// a polyline, a polygon, or lengths in absolute units only). Geometry that
// takes anything holds only for the basis it was read with.
int node_path_relativity(const Node& node);

// The matrix of the node's own transform: a "transform" its style declares
// (when readers take the declaration), else its attribute; identity for a
// non-element or an absent or empty one.
Mat3 node_transform(const Node& node);

// A transform t about the point a "transform-origin" value names
// (read_transform_origin, keywords and percentages of the basis's viewport,
// or with a reference box of that box, lengths then offsets from its
// corner): t itself when the value is absent, malformed or names the origin.
Mat3 transform_about_origin(const Mat3& t, const std::optional<std::string>& origin, const LengthBasis& basis,
                            const Rect* box = nullptr);

// The box the element's "transform-box" (a property of its style only)
// takes its transform-origin of, in its own user space: for fill-box (and
// content-box) its object bounding box: a shape's geometry, an image's x,
// y, width and height, a text's box from the host's measurer
// (set_text_bbox_hook), a use's target's box under the target's transform
// (before the use's x and y), a group's of the elements it holds under
// theirs; for stroke-box (and border-box) the same with each stroke the
// element or what it holds paints, inherited or its own: a shape's box
// takes the area its stroke covers (caps, joins and the miter limit as
// drawn), a text's sides are pushed out by half the width. root (the document's root, or any node
// above the element) finds a use's target and the stroke inherited from
// above; without it a use has no box and no stroke is inherited. Nothing
// for view-box (the initial value: the viewport's) and for an element
// with no box here (a text the host does not measure, an image without a
// size): those turn about the viewport's.
std::optional<Rect> transform_reference_box(const Node& node, const LengthBasis& basis, const Node* root = nullptr);

// The point the element's transform turns about, in its parent's user space:
// the "transform-origin" it declares (declared_property), keywords and
// percentages taken of the viewport it stands in (the nearest "svg" above it,
// the root's own for the root), or of its transform_reference_box under a
// transform-box that has one, as the renderer draws it. Nothing when it
// declares none that reads, or one at (0, 0). chain runs from the outermost
// element down to the element (node_chain); document, when given, is the
// node the chain stands below (what the box reads under it: a text's
// measurer, a use's target), else the chain's root svg element.
std::optional<Point> transform_origin_point(const std::vector<const Node*>& chain, const Node* document = nullptr);

// node_transform about the element's "transform-origin" as drawn: keywords
// and percentages of the viewport the svg element `viewport` sets up for the
// element (the root's for the root; none known: null), viewport units of
// the root's. Walks of a subtree carry the viewport down with child_viewport,
// and start with viewport_above. The reference box of a transform-box is
// read under document when given (the document node: a text's measurer
// lays the text out from it), else under root or the viewport.
Mat3 drawn_node_transform(const Node& node, const Node* viewport, const Node* root = nullptr,
                          const Node* document = nullptr);
const Node* child_viewport(const Node& parent, const Node* viewport);
// drawn_node_transform of a node standing below document (or the scene's
// document node), its viewport and root svg element found above it there:
// the factor a walk down the tree multiplies for each element, as
// drawn_world_transform does. Only an element that declares an origin (a
// cheap look) has its chain looked up; one not found below document turns
// about the origin read without a viewport.
Mat3 drawn_node_transform_below(const Node& document, const Node& node);
Mat3 drawn_node_transform_below(const Scene& scene, const Node& node);
// The drawn transform of chain[i] (chain as node_chain gives it), the factor
// drawn_world_transform takes for it (document as for drawn_node_transform).
Mat3 chain_node_transform(const std::vector<const Node*>& chain, size_t i, const Node* document = nullptr);
// The viewport the element of that nid stands in (null when none), and the
// root svg element in root when given.
const Node* viewport_above(const Scene& scene, uint64_t nid, const Node** root = nullptr);
std::optional<Point> transform_origin_point(const Scene& scene, uint64_t nid);

// Fills out with the chain of nodes from a child of root down to the node
// with that nid, both included; false when no node below root has the nid.
bool node_chain(const Node& root, uint64_t nid, std::vector<const Node*>& out);
// The same below the scene's document node, through its nid index.
bool node_chain(const Scene& scene, uint64_t nid, std::vector<const Node*>& out);

// Product of the transforms from the outermost element down to the node with
// that nid, its own included; identity when no node has the nid.
Mat3 world_transform(const Node& root, uint64_t nid);
Mat3 world_transform(const Scene& scene, uint64_t nid);
// The same with each transform about its "transform-origin"
// (chain_node_transform): the world matrix readers draw the node with.
Mat3 drawn_world_transform(const Node& root, uint64_t nid);
Mat3 drawn_world_transform(const Scene& scene, uint64_t nid);

// The host's measurer of text boxes: (root, text element, out box) -> ok.
using TextBBoxHook = bool (*)(const Node& root, const Node& text, Rect& out);
void set_text_bbox_hook(TextBBoxHook hook);

// The local box of a text element from the installed hook; false (box
// untouched) without a hook, for a non-text node, or an empty answer.
bool text_bbox(const Node& root, const Node& node, Rect& out);
bool text_bbox(const Scene& scene, const Node& node, Rect& out);

}  // namespace svgscene

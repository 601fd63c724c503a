// The pathfinder's geometry: which selected objects take part and in which
// order, the area each one covers (groups flattened with their strokes), and
// the boolean combinations of the shape modes (unite, subtract, intersect,
// exclude) and of the pathfinders that cut objects into pieces (trim, merge,
// crop, divide). Nothing here opens a transaction; the document model writes
// the results.
//
// Every boolean goes through path_boolean with its failure flag: a failed
// operation marks the whole computation failed, so that callers never read a
// failure as an empty area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/geometry/path_data.h"

namespace svgscene {

class Node;
class Scene;

// Children taken from a group and pieces gathered from a flattened group at most.
inline constexpr size_t kMaxPathfinderPieces = 4000;

// An operand's area: geometry and its fill rule (non-zero when false).
struct BoolShape {
  PathData path;
  bool even_odd = false;
};

// Counts the booleans of a computation and remembers whether one failed.
struct BoolTally {
  size_t booleans = 0;
  bool failed = false;
};

// path_boolean, counted in the tally; a failure sets tally.failed.
PathData counted_boolean(const BoolShape& a, const BoolShape& b, int op, BoolTally& tally);

// An element with path geometry (path, rect, circle, ellipse, line, polyline,
// polygon), or an svg or g with such an element somewhere below.
bool is_boolable(const Node& node);
// The element children of a g or svg without clip-path or mask (attribute or
// style) that are displayed and boolable, at most kMaxPathfinderPieces; none
// for any other node.
std::vector<uint64_t> boolable_children(const Node& node);

// The operands of a pathfinder command: the nids that name elements, once
// each, in document order; a single group with two or more boolable
// children stands for those children. Fewer than two: empty.
std::vector<uint64_t> pathfinder_operands(const Scene& scene, const std::vector<uint64_t>& nids);

// The effective value of a presentation property: the attribute when not
// empty, else the declaration in "style".
std::string pathfinder_property(const Node& node, std::string_view name);

// The area of one element in its own user space (its transform not
// applied): its geometry with its fill rule, or for a g or svg without
// geometry its displayed children flattened (fills and stroke outlines with
// inherited paint, composed transforms) and united, non-zero. Empty when
// nothing is covered; tally.failed when a boolean failed.
BoolShape operand_area(const Node& node, BoolTally& tally);

// Pairwise union in passes; the result is non-zero. Empty list: empty shape.
BoolShape balanced_union(std::vector<BoolShape> pieces, BoolTally& tally);

// The paint a result path carries: fill, fill-opacity, stroke, stroke-width,
// stroke-opacity, stroke-dasharray, stroke-linecap, stroke-linejoin and
// opacity, each the effective value when not empty; a g or svg without
// geometry reads an empty value from its first descendant with geometry.
std::vector<std::pair<std::string, std::string>> pathfinder_paint(const Node& node);

// Operation codes.
enum class ShapeMode { Unite, Subtract, SubtractBack, Intersect, Exclude };
enum class PieceMode { Trim, Merge, Crop, Divide };

// The code's mode; false for anything else (compared exactly).
bool parse_shape_mode(std::string_view code, ShapeMode& out);
bool parse_piece_mode(std::string_view code, PieceMode& out);

// Shapes combined by a shape mode, given in document order (lowest first):
// unite of three or more in balanced passes, otherwise one operation after
// another from the first (the topmost first for SubtractBack).
BoolShape combine_shapes(const std::vector<BoolShape>& shapes, ShapeMode mode, BoolTally& tally);

// One piece of a cutting pathfinder.
struct Piece {
  size_t source = 0;     // index of the operand whose paint it takes
  bool keep_stroke = true;
  PathData path;
};

// The pieces of the mode over shapes in one coordinate space (lowest
// first), in the order they are made; empty pieces dropped. Trim and merge
// build the union above each operand incrementally, from the top down, one
// union per operand. fills are the operands' effective fill texts (merge
// only). Divide takes exactly two shapes.
std::vector<Piece> pathfinder_pieces(const std::vector<BoolShape>& shapes, PieceMode mode,
                                     const std::vector<std::string>& fills, BoolTally& tally);

// The text written for a result: path data refitted at tolerance 0.1; ""
// for an empty result. False (text "") when the text would not draw the
// result: numbers that do not survive writing, or a refit that moved the
// result's box by more than the tolerance allows.
bool pathfinder_d(const PathData& path, std::string& out);

}  // namespace svgscene

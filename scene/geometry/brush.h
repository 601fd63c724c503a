// Brushes: the brush definition, the pointer-speed profile of a freehand
// stroke, the layout of stamps along a spine, and the brush-stroke group that
// holds one copy of the art per stamp, with the commands that insert and
// remove brush strokes.
//
// The layout is deterministic (all variation comes from a 32-bit xorshift
// generator seeded from the definition), so the same spine and brush always
// give byte-identical groups and a re-stamped spine never makes the art jump.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/convert_to_path.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/pencil.h"

namespace svgscene {

class ArcSampler;
class CopyBudget;
class Scene;

enum class BrushSpacing : int32_t { Fixed = 0, Count = 1, Fit = 2, Scale = 3, FitRand = 4, ScaleRand = 5 };
enum class BrushCycle : int32_t { All = 0, Random = 1, Cycle = 2 };
enum class BrushRotation : int32_t { Off = 0, Rotate = 1, Vibra = 2 };

// Exact, case-sensitive names ("fixed", "count", "fit", "scale", "fit-rand",
// "scale-rand"; "all", "random", "cycle"; "off", "rotate" or "step",
// "vibra" or "vibrate"); anything else is the first value.
BrushSpacing parse_brush_spacing(std::string_view text);
BrushCycle parse_brush_cycle(std::string_view text);
BrushRotation parse_brush_rotation(std::string_view text);

struct BrushDef {
  std::string markup;               // the art: one or more elements, no outer svg
  double spacing = 0;               // between stamps; <= 0 automatic
  double scale = 1;                 // size of every stamp; <= 0 means 1
  bool follow = true;               // stamps turn with the spine
  std::vector<std::string> markups; // several pieces of art
  BrushSpacing space_type = BrushSpacing::Fixed;
  int32_t count = 12;               // stamps of the count distribution
  double adjust_fit = 0;            // percent added to the spacing of the fit family
  BrushCycle cycle = BrushCycle::All;
  double fade_start = 1, fade_end = 1;
  BrushRotation rot_style = BrushRotation::Off;
  double rot_step = 0;              // degrees per stamp index (rotate)
  double rot_jitter = 0;            // random degrees at most (vibra)
  double rot_center_x = 50, rot_center_y = 50;  // pivot, percent of the box (y from the bottom)
  double offset_jitter = 0;         // random sideways offset at most
  double scale_jitter = 0;          // random size change at most, percent
  double opacity_jitter = 0;        // random opacity change at most, percent
  double size_velocity = 0;         // percent full pointer speed shrinks a stamp
  double opacity_velocity = 0;      // percent full pointer speed fades a stamp
  double spacing_velocity = 0;      // percent full pointer speed widens the spacing
  uint32_t seed = 0;                // 0: the fixed default seed
};

// The box of the brush art in its own coordinates (left, top, width, height).
struct ArtBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// Pointer speed along a stroke: ascending fractions of its length and speeds
// in 0..1; usable with as many values as positions and at least two.
struct VelocityProfile {
  std::vector<double> positions;
  std::vector<double> values;
  bool usable() const { return positions.size() == values.size() && positions.size() >= 2; }
};

// One placed copy of the art.
struct BrushStamp {
  std::string transform;
  double opacity = 1;
  int32_t index = -1;  // the piece of art to show; -1 for every piece
};

// Stamps of the fixed, count and speed-dependent distributions at most (the
// fit distributions are bound by their intervals, alike): a stroke whose
// spacing would place more places this many over the whole spine, their
// gaps widened alike, rather than stopping part way. Every stamp is a group
// of the drawing holding a copy of the art, a few kilobytes once inserted
// with its undo step; 100,000 of them hold a few hundred megabytes.
inline constexpr size_t kMaxBrushStamps = 100'000;
// Intervals of the fit distributions at most.
inline constexpr size_t kMaxBrushFitIntervals = 100'000;

// The box of the rectangle's corners after the matrix; the empty box for an
// empty rectangle.
Rect transformed_bounds(const Rect& rect, const Mat3& m);

// The non-empty markups, or markup alone when there are none and it is set.
std::vector<std::string> brush_markups(const BrushDef& def);

// Speed at fraction t; 0 for a profile that is not usable.
double velocity_at(const VelocityProfile& profile, double t);

// The stamps along the spine, in order; none for a spine without a positive
// finite length, an art box of zero width and height, or a stamp whose
// numbers would not be finite. `most` lowers the bound (kMaxBrushStamps) as
// that does, the stamps past it spread over the whole spine; none for 0.
std::vector<BrushStamp> layout_brush_stamps(const ArcSampler& spine, const ArtBox& box, const BrushDef& def,
                                            const VelocityProfile* profile = nullptr,
                                            size_t most = kMaxBrushStamps);

// ---- paint of the art ----------------------------------------------------------

// Fill and stroke of the element a brush is applied to.
struct PaintPair {
  std::string fill;
  std::string stroke;
};

// Not empty, "none", "inherit", "transparent" or "currentcolor" (trimmed,
// any case), and not a "url(" reference.
bool is_plain_paint(std::string_view paint);
// Trimmed and lower-cased; "#abc" widened to "#aabbcc".
std::string normalize_color(std::string_view paint);
// The property from the element's "style" declarations when it is set there
// (in_style true), else the attribute of that local name ("" when absent).
std::string style_or_attr(const Node& el, std::string_view prop, bool* in_style = nullptr);
// Writes the value where the property was found (the declaration's value in
// "style", else the attribute, appended when absent).
void set_paint_prop(Node& el, std::string_view prop, std::string_view value, bool in_style);
// Adds the normalised plain fills and strokes of the subtree.
void collect_paints(const Node& node, std::set<std::string>& out);
// Replaces every plain fill and stroke of the subtree, where it was found.
void recolor_paints(Node& node, std::string_view fill, std::string_view stroke);
// The first plain fill and stroke of the subtree, breadth first.
PaintPair first_paints(const Node& node);

// ---- brush-stroke groups ---------------------------------------------------------

// What a brush-stroke group records.
struct BrushRef {
  std::string spine;     // path data of the spine
  std::string brush_id;
  std::string def;       // the brush definition as JSON text
  std::string id;        // the group's element id
};

struct BrushGroupResult {
  bool ok = false;
  Node group;
  int32_t stamps = 0;
};

struct BrushStrokeResult {
  bool ok = false;
  uint64_t nid = 0;
  int32_t stamps = 0;
  std::string label;
};

// Fills ref from an element with a non-empty "data-vxm-brush-spine"; false
// (ref untouched) otherwise.
bool read_brush_ref(const Node& node, BrushRef& ref);

// The brush-stroke group: class "vxm-brush-stroke", the spine and brush
// recorded from ref, and one stamp group per stamp holding copies of its art.
// Single-colour art takes the paint pair's colours. ok false when no markup
// gives art, nothing can be placed, or the copies would exceed the copy
// budget (`budget`, shared by the groups of one command, or one of its own);
// its stamps are at most those the budget has left (spread over the whole
// spine), and none left refuses the group.
// Keeps the reference's id when it has one.
BrushGroupResult build_brush_group(const ArcSampler& spine, const ArtBox& box, const BrushDef& def,
                                   const IdSource& make_id, const BrushRef* ref = nullptr,
                                   const VelocityProfile* profile = nullptr, const PaintPair* paint = nullptr,
                                   CopyBudget* budget = nullptr);

// Inserts the group under parent at index as one undo step ("Brush Stroke"
// unless label is set), removing replace_nid when it is not 0. ok false, with
// the scene untouched, when no group can be built or the parent is missing.
BrushStrokeResult brush_stroke(Scene& scene, uint64_t parent, size_t index, const ArcSampler& spine,
                               const ArtBox& box, const BrushDef& def, const IdSource& make_id, bool select,
                               uint64_t replace_nid, std::string_view label, const BrushRef* ref = nullptr,
                               const VelocityProfile* profile = nullptr, const PaintPair* paint = nullptr);

// Replaces the brush-stroke group by a plain stroked path of its spine (the
// reference's id, else a fresh one) as one undo step ("Remove Brush" unless
// label is set).
StrokeInsertResult remove_brush(Scene& scene, uint64_t parent, size_t index, uint64_t group_nid,
                                const BrushRef& ref, const PencilStyle& style, const IdSource& make_id, bool select,
                                const std::vector<std::pair<std::string, std::string>>& extra,
                                std::string_view label);

}  // namespace svgscene

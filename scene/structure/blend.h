// Blend objects: a group of two or more shapes (the keys) with generated
// intermediate shapes (the steps) that morph the geometry and paint of each
// key into the next. The blend lives entirely in the document: the group
// and the steps are ordinary elements marked by attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

class Scene;
class Transaction;

using IdGenerator = std::function<std::string()>;

// Step counts run from 1 to 256.
constexpr int kMaxBlendSteps = 256;
// A morphed subpath has at least 16 and at most 400 points.
constexpr size_t kMinBlendSamples = 16;
constexpr size_t kMaxBlendSamples = 400;

struct BlendPolyline {
  std::vector<Point> points;
  bool closed = false;
};

// One key while steps are generated: its geometry in the group's
// coordinates (its own transform applied), flattened, and its own paint.
struct BlendKey {
  uint64_t nid = 0;
  PathData geometry;
  std::vector<BlendPolyline> polylines;
  std::string fill, stroke, fill_rule, linecap, linejoin;
  double stroke_width = 1, opacity = 1, fill_opacity = 1, stroke_opacity = 1;
};

struct BlendResult {
  bool ok = false;
  uint64_t group = 0;
  int32_t steps = 0;
  int32_t created = 0;  // steps made; keys released for Release Blend
  std::vector<uint64_t> selection;
};

// A path, rect, circle, ellipse, line, polyline or polygon with geometry.
bool is_blendable(const Node& node);
// A g with a non-empty "data-vxm-blendobj".
bool is_blend_group(const Node& node);
// The group's step count ("data-vxm-blendobj-steps", 8 when unreadable,
// clamped); -1 when the node is no blend group.
int blend_steps_of(const Node& node);
bool has_two_blendables(const Scene& scene, const std::vector<uint64_t>& nids);
// The first nid, in the given order, that names a blend group; 0 when none.
uint64_t first_blend_group(const Scene& scene, const std::vector<uint64_t>& nids);

// "Make Blend": a new blend group in the place of the first key (document
// order) gathers the blendable selected elements, wherever they stood,
// without moving them on the page; refused with fewer than two keys or when
// no step can be made.
BlendResult make_blend(Scene& scene, const std::vector<uint64_t>& nids, const IdGenerator& ids, int steps);
// "Blend Options": the first selected blend group gets the step count and
// new steps from its current keys.
BlendResult set_blend_steps(Scene& scene, const std::vector<uint64_t>& nids, const IdGenerator& ids, int steps);
// "Release Blend": the steps go; the keys stand where the group stood,
// without moving on the page, and are selected.
BlendResult release_blend(Scene& scene, const std::vector<uint64_t>& nids);

// Removes the group's steps and makes new ones between consecutive keys;
// answers the number made.
int regenerate_blend_steps(Scene& scene, Transaction& tx, uint64_t group, int steps, const IdGenerator& ids);
// Moves a node and rewrites its transform so that it keeps its place on the
// page (nothing but the move under a singular parent matrix).
void reparent_keep_world(Scene& scene, Transaction& tx, uint64_t nid, uint64_t new_parent, size_t index);

// The key description of an element (geometry in the parent's coordinates).
BlendKey describe_blend_key(const Node& key);
// The geometry of the step at t between two keys; empty when none.
PathData blend_geometry(const BlendKey& a, const BlendKey& b, double t);
// The polyline resampled to k points by arc length.
std::vector<Point> resample_polyline(const BlendPolyline& poly, size_t k);

}  // namespace svgscene

// Arrowheads and dots on open shapes: one marker definition per element,
// kind and position ("vxm_marker_<kind>_<position>_<element id or n<nid>>"),
// sized by a scale in percent that the element keeps in
// data-vxm-marker-scale (10 to 1000, 100 when absent). Setting a marker again
// replaces its definition; markers no longer used stay in defs.
//
// Only paths, lines, polylines and polygons are eligible; both commands
// refuse a list without one ("no eligible element (need
// path/line/polyline/polygon)") without opening a transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace svgscene {

class Scene;

enum class MarkerPosition : int32_t { Start = 0, Mid = 1, End = 2 };  // other values count as End
enum class MarkerKind : int32_t { Arrow = 0, Circle = 1 };

struct MarkerSpec {
  int32_t kind = 0;    // MarkerKind
  std::string color;   // fill of the marker shape; empty uses the element's stroke
  double scale = 100;  // percent; negative reuses the element's stored scale
};

struct MarkerResult {
  bool ok = false;
  std::string error;
  int32_t applied = 0;            // markers set, or definitions resized
  int32_t removed = 0;            // marker attributes removed
  std::vector<uint64_t> markers;  // marker elements inserted or resized, in order
  std::string label;              // the undo label of the step
};

// "Start Marker" / "Mid Marker" / "End Marker": with a spec, gives every
// eligible element its own marker definition at the position; without one,
// removes the position's marker attribute. Selects the eligible elements.
MarkerResult set_marker(Scene& scene, const std::vector<uint64_t>& nids, MarkerPosition position,
                        const std::optional<MarkerSpec>& spec);
// "Marker Scale": stores the scale (clamped to 10..1000) on every eligible
// element and resizes every marker definition its three marker attributes
// reference.
MarkerResult set_marker_scale(Scene& scene, const std::vector<uint64_t>& nids, double percent);

// The nids that name paths, lines, polylines and polygons, in order.
std::vector<uint64_t> marker_elements(const Scene& scene, const std::vector<uint64_t>& nids);
const char* marker_position_name(MarkerPosition position);
const char* marker_kind_name(MarkerKind kind);

}  // namespace svgscene

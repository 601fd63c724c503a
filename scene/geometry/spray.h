// The spray: dots scattered at random around emission points, inserted as one
// group of small circles or polygons in one undo step. All randomness comes
// from a source the caller seeds, so the same sequence gives the same spray.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/convert_to_path.h"

namespace svgscene {

class Scene;

enum class SprayShape : int32_t { Circle = 0, Square = 1, Triangle = 2, Diamond = 3, Star = 4, Cross = 5, Hexagon = 6 };

struct SprayParams {
  double width = 0;         // diameter of the spray circle; used when positive
  int32_t density = 20;     // dots tried per emission point (at least 1)
  double dot_width = 1;     // radius of a circle, outer radius of a polygon
  double dot_variance = 1;  // random spread around dot_width
  double opacity = 1;       // of the whole spray
  SprayShape shape = SprayShape::Circle;
  int32_t origin = 0;       // 0 even, 1 gathered at the centre, 2 at the rim
  int32_t rotate = 0;       // 1: polygon dots turn by a random angle
  double direction = -1;    // degrees; negative for every direction
  double spread = 90;       // degrees of the cone around direction (1 … 360)
  double edge_fade = 0;     // fading towards the rim (0 … 1)
  double opacity_var = 0;   // random opacity spread per dot (0 … 1)
};

// One dot: a whole-unit position, a size in quarter units, a rotation in
// tenths of a degree, and an opacity (1, or three decimals).
struct SprayDot {
  double x = 0, y = 0;
  double size = 1;
  double rotation = 0;
  double opacity = 1;
};

struct SprayResult {
  bool ok = false;
  uint64_t nid = 0;
  std::string label;
};

// The whole-unit positions that already hold a dot of one stroke, in an
// open-addressing table of packed positions: the test per dot is one hashed
// probe. Positions beyond 32-bit integers go to a second table.
class SprayKeys {
 public:
  // False when the position was taken; otherwise takes it.
  bool insert(double x, double y);
  size_t size() const { return count_ + far_.size(); }

 private:
  bool insert_packed(uint64_t key);
  void grow();
  std::vector<uint64_t> slots_;  // key + 1, 0 for an empty slot
  size_t count_ = 0;
  bool has_last_key_ = false;    // the one key whose stored form would be 0
  std::set<std::pair<double, double>> far_;
};

// A uniform double in [0, 1).
using SprayRandom = std::function<double()>;

// width when positive, else max(10, 10·scale), or 15 when scale is not positive.
double spray_width(const SprayParams& params, double scale);

// The fill unless empty or exactly "none", else the stroke likewise, else
// "#000000".
std::string spray_colour(std::string_view fill, std::string_view stroke);

// Appends the dots of one emission point at (cx, cy), drawing from random in
// a fixed order; a dot landing on a position already in used is dropped. A
// centre, width or setting that is not finite gives no dots.
void spray_dots(const SprayParams& params, const SprayRandom& random, SprayKeys& used, std::vector<SprayDot>& dots,
                double cx, double cy, double width);

// The outline of a polygon dot ("M…L…Z", fmt_milli numbers).
std::string spray_dot_path(const SprayDot& dot, SprayShape shape);

// Inserts the group of dots under parent at index as one undo step "Spray";
// the selection stays. ok false, with no transaction, for no dots or a
// missing parent.
SprayResult spray_stroke(Scene& scene, uint64_t parent, size_t index, const std::vector<SprayDot>& dots,
                         std::string_view colour, SprayShape shape, const IdSource& make_id, double opacity);

}  // namespace svgscene

// Number checks the drawing engine's members make before a command: a value
// that is not finite never reaches the drawing. Not for callers outside
// engines/native/.
#pragma once

#include <cmath>
#include <vector>

#include "models/vector/model_values.h"

template <class... Numbers>
bool vxm_all_finite(Numbers... numbers) {
  return (std::isfinite(numbers) && ...);
}

inline bool vxm_all_finite(const std::vector<VXMPoint>& points) {
  for (const VXMPoint& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

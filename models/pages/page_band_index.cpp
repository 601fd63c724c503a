/*
 * Answers range queries by binary search: the constructor sorts the bands and records a running
 * maximum of their bottoms, which query uses to skip leading bands that end too early.
 */
#include "models/pages/page_band_index.h"

#include <algorithm>
#include <cmath>

VXMPageBandIndex::VXMPageBandIndex(std::vector<Band> bands) {
  // A NaN top would break the ordering the sort relies on.
  bands.erase(std::remove_if(bands.begin(), bands.end(),
                             [](const Band& b) { return !std::isfinite(b.top) || !std::isfinite(b.bottom); }),
              bands.end());
  std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.top < b.top; });
  bands_ = std::move(bands);
  bottoms_.reserve(bands_.size());
  double running = -INFINITY;
  for (const Band& b : bands_) {
    running = std::max(running, b.bottom);
    bottoms_.push_back(running);
  }
}

std::vector<std::size_t> VXMPageBandIndex::query(double top, double bottom) const {
  std::vector<std::size_t> out;
  if (std::isnan(top) || std::isnan(bottom)) return out;
  // Bottoms alone may not ascend, but their running maximum does: with bands 0–10 and 2–5, a top
  // of 7 starts at the first, and the loop's test drops the second.
  auto it = std::lower_bound(bottoms_.begin(), bottoms_.end(), top);
  for (std::size_t i = std::size_t(it - bottoms_.begin()); i < bands_.size() && bands_[i].top <= bottom; ++i)
    if (bands_[i].bottom >= top) out.push_back(bands_[i].index);
  std::sort(out.begin(), out.end());
  return out;
}

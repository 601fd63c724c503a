#include "canvas/core/box_counts_spare.h"

#include <chrono>
#include <system_error>
#include <utility>

VXMSpareBoxCounts::~VXMSpareBoxCounts() {
  if (making_.valid()) making_.wait();
}

void VXMSpareBoxCounts::settle() {
  if (!making_.valid()) return;
  try {
    held_ = making_.get();
  } catch (...) {
    held_ = VXMBoxCounts{};  // out of memory: none are held, and the layer asks the system itself
  }
}

void VXMSpareBoxCounts::prepare(int w, int h) {
  if (w <= 0 || h <= 0 || holds(w, h)) return;
  if (making_.valid()) {
    if (making_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    settle();
    if (holds(w, h)) return;
  }
  held_ = VXMBoxCounts{};
  try {
    making_ = std::async(std::launch::async, [w, h] {
      VXMBoxCounts counts;
      if (counts.reset(w, h)) counts.clearNow();
      return counts;
    });
    makingW_ = w, makingH_ = h;
  } catch (const std::system_error&) {
    // No thread to make them on: the layer asks the system for them when it needs them.
  }
}

VXMBoxCounts VXMSpareBoxCounts::take(int w, int h) {
  settle();
  if (held_.empty() || held_.width() != w || held_.height() != h) return {};
  return std::exchange(held_, VXMBoxCounts{});
}

void VXMSpareBoxCounts::give(VXMBoxCounts counts) {
  if (counts.empty()) return;
  settle();
  held_ = std::move(counts);
}

bool VXMSpareBoxCounts::holds(int w, int h) const {
  if (making_.valid()) return makingW_ == w && makingH_ == h;
  return !held_.empty() && held_.width() == w && held_.height() == h;
}

// What the creation tools keep between events: the live read-out of a shape
// being drawn (skia_view_create.cpp), sent again only when its values changed
// and a 60th of a second passed, and the spray's emit timer with the clock its
// ticks are stamped by (skia_view_brushes.cpp). Main thread only.
#pragma once

#include <utility>
#include <vector>

class QTimer;

class VXMLiveInfo {
 public:
  // Whether values at time t are to be sent; when they are, they are noted as sent.
  bool take(std::vector<double> values, double t) {
    if (active_ && values == values_) return false;
    if (active_ && t - last_ < 1.0 / 60) return false;
    active_ = true;
    last_ = t;
    values_ = std::move(values);
    return true;
  }
  // The read-out ends; false when none was shown.
  bool end() {
    if (!active_) return false;
    active_ = false;
    values_.clear();
    return true;
  }

 private:
  bool active_ = false;
  double last_ = -1;
  std::vector<double> values_;
};

struct VXMSprayEmitter {
  QTimer* timer = nullptr;  // a child of the view while a stroke emits; null otherwise
  // The last event's time stamp and the steady clock then: a tick at steady
  // time s is stamped event + (s - steady).
  double clockEvent = 0, clockSteady = 0;
  double stamp(double steadyNow) const { return clockEvent + (steadyNow - clockSteady); }
};

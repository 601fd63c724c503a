#include "canvas/core/rotate.h"

#include <cmath>

#include "canvas/core/transform_text.h"

namespace {

// The angle of q about the centre, measured from straight up.
double angleOf(double cx, double cy, svgscene::Point q) {
  return std::fmod(std::atan2(cy - q.y, cx - q.x) * 57.29577951308232 - 90, 360);
}

}  // namespace

double vxmRotateAngle(const svgscene::Rect& box, const std::string& dir, svgscene::Point pointer, bool shift) {
  const double cx = (box.xmin + box.xmax) / 2, cy = (box.ymin + box.ymax) / 2;
  // The grabbed corner mirrored across the vertical centre line.
  svgscene::Point r{box.xmin, box.ymin};
  if (dir == "nw")
    r = {box.xmax, box.ymin};
  else if (dir == "se")
    r = {box.xmin, box.ymax};
  else if (dir == "sw")
    r = {box.xmax, box.ymax};
  double angle = angleOf(cx, cy, pointer) + angleOf(cx, cy, r);
  if (shift) angle = std::round(angle / 45) * 45;
  if (angle < -180) angle += 360;
  return angle;
}

std::string vxmRotateText(double angle, double cx, double cy) {
  return "rotate(" + vxm_fmt_num4(angle) + " " + vxm_fmt_num4(cx) + " " + vxm_fmt_num4(cy) + ")";
}

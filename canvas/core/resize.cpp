/*
 * Turns a handle drag into scale factors about a fixed point, then into a matrix and its text.
 * vxmResizeStep fills the VXMResizeScale that vxmScaleMatrix and both checks read. Each step is
 * worked out from the start box, so steps do not accumulate.
 */
#include "canvas/core/resize.h"

#include <cmath>

#include "canvas/core/transform_text.h"

namespace {

bool has(const std::string& dir, char c) { return dir.find(c) != std::string::npos; }

// The fixed point moved along one axis so that the stroke's outer edge on its
// side stays: overhang h beyond the geometry, the factor s, growth c = k − 1.
double compensate(double anchor, bool atMin, double overhang, double s, double c) {
  // Near s = 1 the division blows up, and no fixed point could shift the edge anyway.
  if (!(std::fabs(1 - s) > 1e-9) || !(overhang > 1e-9)) return anchor;
  // With overhang 3, s = 2 and c = 1 the shift is -3: a minimum edge at 0 lands on 3, and its
  // overhang, now 6, still ends at -3.
  const double shift = c * overhang / (1 - s);
  return atMin ? anchor + shift : anchor - shift;
}

}  // namespace

bool vxmResizeStep(const VXMResizeStart& st, double x, double y, bool shift, bool alt, VXMResizeScale* out) {
  const double x0 = st.base.xmin, y0 = st.base.ymin, x1 = st.base.xmax, y1 = st.base.ymax;
  const double W = x1 - x0, H = y1 - y0;
  if (st.base.empty() || !(W > 0) || !(H > 0)) return false;
  const bool e = has(st.dir, 'e'), w = has(st.dir, 'w'), n = has(st.dir, 'n'), s = has(st.dir, 's');
  double dx = (e || w) ? x - st.down.x : 0;
  double dy = (n || s) ? y - st.down.y : 0;
  const bool snapping = st.grid.enabled && !st.rotated;  // in force, even with a zero step
  if (snapping) {
    if (e || w) {
      const double edge = e ? x1 : x0;
      // The moved edge is snapped, not the pointer's travel, so it lands on the grid even when the
      // box began off it.
      dx = vxmSnapWithOrigin(edge + dx, st.grid) - edge;
    }
    if (n || s) {
      const double edge = s ? y1 : y0;
      dy = vxmSnapWithOrigin(edge + dy, st.grid) - edge;
    }
  }
  double sx = w ? (W - dx) / W : (W + dx) / W;
  double sy = n ? (H - dy) / H : (H + dy) / H;
  double ax, ay;
  if (alt) {
    // Both sides move about the centre, so the growth doubles: 1.5 becomes 2, while an undragged
    // axis stays at 1.
    sx = 2 * sx - 1;
    sy = 2 * sy - 1;
    ax = x0 + W / 2;
    ay = y0 + H / 2;
  } else {
    ax = w ? x0 + W : x0;
    ay = n ? y0 + H : y0;
  }
  if (shift) {
    // A side handle leaves one factor at 1, so the other leads; a corner follows sx unless that is
    // exactly 1.
    const double u = sx == 1 ? sy : sx;
    sx = sy = u;
  }
  if (!alt && st.scaleStrokes && !st.ink.empty() && !snapping) {
    const double k = std::sqrt(std::fabs(sx * sy));
    if (std::isfinite(k) && std::fabs(k - 1) > 1e-9) {
      const double c = k - 1;
      const bool axMin = ax == x0, ayMin = ay == y0;
      ax = compensate(ax, axMin, axMin ? x0 - st.ink.xmin : st.ink.xmax - x1, sx, c);
      ay = compensate(ay, ayMin, ayMin ? y0 - st.ink.ymin : st.ink.ymax - y1, sy, c);
    }
  }
  *out = {sx, sy, ax, ay};
  return true;
}

svgscene::Mat3 vxmScaleMatrix(const VXMResizeScale& s) {
  return {s.sx, 0, 0, s.sy, s.ax - s.sx * s.ax, s.ay - s.sy * s.ay};
}

std::string vxmMatrixText(const svgscene::Mat3& m) {
  return "matrix(" + vxm_fmt_num4(m.a) + "," + vxm_fmt_num4(m.b) + "," + vxm_fmt_num4(m.c) + "," +
         vxm_fmt_num4(m.d) + "," + vxm_fmt_num4(m.e) + "," + vxm_fmt_num4(m.f) + ")";
}

bool vxmResizeIsIdentity(const VXMResizeScale& s) {
  return std::fabs(s.sx - 1) < 1e-9 && std::fabs(s.sy - 1) < 1e-9;
}

bool vxmResizeIsDegenerate(const VXMResizeScale& s) {
  return !std::isfinite(s.sx) || !std::isfinite(s.sy) || !std::isfinite(s.ax) || !std::isfinite(s.ay) ||
         s.sx == 0 || s.sy == 0;
}

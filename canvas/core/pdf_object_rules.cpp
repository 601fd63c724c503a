/*
 * Geometry for picking, dragging and resizing an object by eight grips, and the sentences that
 * explain a refused edit. Grips are named by row letter (n, s) and then column letter (w, e), and
 * the resize preview searches its direction string for those same letters. The hit test and the
 * position list both walk the grips row by row from the top left, skipping the centre. No state is
 * kept between calls.
 */
#include "canvas/core/pdf_object_rules.h"

#include <algorithm>
#include <cmath>

gfx::Rect device_bounds_of_rect(const gfx::Matrix& m, const gfx::Rect& w) {
  if (w.left > w.right || w.top > w.bottom) return {};
  const gfx::Point c[4] = {m.mapPoint({w.left, w.top}), m.mapPoint({w.right, w.top}),
                           m.mapPoint({w.left, w.bottom}), m.mapPoint({w.right, w.bottom})};
  // Starting from a mapped corner keeps the origin out of the box. All four corners are joined
  // because under a rotation or skew any of them can be the extreme one.
  gfx::Rect r{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const gfx::Point& p : c) r.joinPoint(p);
  return {float(r.left), float(r.top), float(r.right), float(r.bottom)};
}

bool grip_hit_test(float left, float top, float right, float bottom, std::string* grip, double x, double y,
                   double tolerance) {
  // The midpoint is taken in double, so adding two large floats cannot overflow.
  const float xs[3] = {left, float((double(left) + double(right)) / 2), right};
  const float ys[3] = {top, float((double(top) + double(bottom)) / 2), bottom};
  static const char* const kRows[3] = {"n", "", "s"};
  static const char* const kCols[3] = {"w", "", "e"};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1) continue;
      // The first match wins, so on a small box the top-left grips take precedence: at the centre
      // of a 6 by 6 box with tolerance 5 the answer is "nw".
      if (std::fabs(x - xs[col]) <= tolerance && std::fabs(y - ys[row]) <= tolerance) {
        if (grip) *grip = std::string(kRows[row]) + kCols[col];
        return true;
      }
    }
  return false;
}

void vxmPdfGripPositions(const gfx::Rect& r, gfx::Point out[8]) {
  const double xs[3] = {r.left, (r.left + r.right) / 2, r.right};
  const double ys[3] = {r.top, (r.top + r.bottom) / 2, r.bottom};
  int i = 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (row != 1 || col != 1) out[i++] = {xs[col], ys[row]};
}

gfx::Point snap_to_45(gfx::Point o, gfx::Point p) {
  const double dx = p.x - o.x, dy = p.y - o.y;
  const double len = std::hypot(dx, dy);
  // Coincident points have no direction to snap, and an infinite or NaN length would spoil the
  // result, so the point comes back as given.
  if (len == 0 || !std::isfinite(len)) return p;
  const double step = M_PI / 4;
  // From (0,0), the point (10,3) lies at about 0.37 of a step, rounds to 0 and lands at about
  // (10.44, 0), its length kept.
  const double a = std::round(std::atan2(dy, dx) / step) * step;
  return {o.x + len * std::cos(a), o.y + len * std::sin(a)};
}

bool vxmPdfObjectResizePreview(const gfx::Rect& R, const gfx::Rect& A, const std::string& D, gfx::Point d,
                               VXMPdfResizePreview* out) {
  const double ax = A.left, ay = A.top, aw = A.width(), ah = A.height();
  // The art's size is the divisor of both scales below; written negated, the tests reject NaN as
  // well.
  if (!(aw > 1e-6) || !(ah > 1e-6)) return false;
  const bool e = D.find('e') != std::string::npos, w = D.find('w') != std::string::npos;
  const bool s = D.find('s') != std::string::npos, n = D.find('n') != std::string::npos;
  double anchorX = ax, W = aw, anchorY = ay, H = ah;
  // The edge opposite the grip is the anchor, and the dragged side stops at 1 unit, so the art
  // never flips. With left 10, width 20, grip "w" and d.x 5, the anchor is 30, W 15, the scale
  // 0.75 and the new left 15.
  if (e) {
    W = std::max(aw + d.x, 1.0);
  } else if (w) {
    anchorX = ax + aw;
    W = std::max(aw - d.x, 1.0);
  }
  if (s) {
    H = std::max(ah + d.y, 1.0);
  } else if (n) {
    anchorY = ay + ah;
    H = std::max(ah - d.y, 1.0);
  }
  const double sx = W / aw, sy = H / ah;
  const double nax = anchorX + (ax - anchorX) * sx, nay = anchorY + (ay - anchorY) * sy;
  // The margins between the outer rectangle and the art are carried over at their old size, not
  // scaled: a left margin of 2 stays 2.
  const double ml = ax - R.left, mt = ay - R.top, mr = R.right - (ax + aw), mb = R.bottom - (ay + ah);
  if (out) {
    out->art = gfx::Rect::XYWH(nax, nay, W, H);
    out->rect = gfx::Rect::XYWH(nax - ml, nay - mt, ml + W + mr, mt + H + mb);
    out->scaleX = sx, out->scaleY = sy;
    out->anchorX = anchorX, out->anchorY = anchorY;
  }
  return true;
}

namespace {

// Matching by prefix lets a reason carry further detail after its code; substr shortens its count
// to fit, so a shorter reason simply fails to match.
bool begins(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string fill(std::string_view text, std::string_view verb) {
  std::string out(text);
  const size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, verb);
  return out;
}

}  // namespace

std::string vxmPdfObjectRefusalMessage(std::string_view reason, std::string_view verb, std::string* logLine) {
  // Cleared first, so a caller reusing the string sees text only when this call took the one
  // branch that writes it.
  if (logLine) logLine->clear();
  if (begins(reason, "clip-installer"))
    return fill("This object can\u2019t be %@: it sets a clip the rest of the page paints through.", verb);
  if (begins(reason, "mc-crossing")) return fill("This object can\u2019t be %@: it sits across a tagged-content span.", verb);
  if (begins(reason, "oid-not-found") || begins(reason, "not-selectable"))
    return "That object is no longer there \u2014 the page changed underneath. Pick it again.";
  if (begins(reason, "page-invalid")) return fill("This page can\u2019t be edited, so nothing was %@.", verb);
  if (begins(reason, "unbalanced-range") || begins(reason, "gstate-mismatch") || begins(reason, "verify-failed") ||
      begins(reason, "target-invalid")) {
    // Reordering returns before the log line is written, so it leaves logLine empty.
    if (verb == "reordered")
      return "This object can\u2019t change its stacking order here: somewhere else on the page it would be drawn "
             "with a different transform, colour or clip, so nothing was written.";
    if (logLine) *logLine = "[pdfobj] refused (" + std::string(verb) + "): " + std::string(reason);
    std::string m = fill(
        "This object shares its position, colour or clipping with other content on the page, so it can\u2019t be "
        "%@ on its own without altering that content as well. Your document was left unchanged. Tip: select the "
        "neighbouring objects too and ",
        verb);
    return m + (verb == "resized" ? "resize" : "move") + " them together.";
  }
  if (begins(reason, "already at the front")) return "This object is already in front of everything else on the page.";
  if (begins(reason, "already at the back")) return "This object is already behind everything else on the page.";
  // Reached by an unlisted reason, an empty one included.
  return fill("This object can\u2019t be %@ here.", verb);
}

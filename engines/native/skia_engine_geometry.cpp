// Typed position and size of the selection (the selection panel's X, Y, W
// and H fields). The command works on the visible box of the selection
// (geometry plus the ink strokes paint beyond it): a typed width or height
// becomes the visible size exactly, strokes scaled or not, and the panel's
// reference point stays where it was. One selected area-text element is a
// text frame: it is moved, or resized through the canvas, never scaled.
#include <algorithm>
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

VXMJSON json_object(const VXMOptString& text) {
  if (!text) return VXMJSON();
  VXMJSON j = VXMJSON::parse(*text, nullptr, false);
  return j.is_object() ? j : VXMJSON();
}

std::optional<double> number_at(const VXMJSON& o, const char* key) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_number()) return std::nullopt;
  return o[key].get<double>();
}

// A box with all four of "x", "y", "w" and "h" as numbers, else none.
std::optional<Box> box_of(const VXMJSON& o) {
  const auto x = number_at(o, "x"), y = number_at(o, "y"), w = number_at(o, "w"), h = number_at(o, "h");
  if (!x || !y || !w || !h) return std::nullopt;
  return Box{*x, *y, *w, *h};
}

// A halo side counts only as a finite number greater than 0.
double halo_side(const VXMJSON& o, const char* key) {
  const std::optional<double> v = number_at(o, key);
  return v && std::isfinite(*v) && *v > 0 ? *v : 0;
}

double clamp_fraction(double f) { return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0; }

}  // namespace

double VXMSkiaEngine::scaleForVisibleSize(bool strokesScale, double target, double current, double halo) {
  if (!(current > 0) || !(target > 0)) return std::nan("");
  const double geometric = current - halo;
  if (halo > 1e-9 && geometric > 1e-9) {
    if (!strokesScale) return (target - halo) / geometric;
    // Visible size = G k + H √k: solve for u = √k.
    const double u = (std::sqrt(halo * halo + 4 * geometric * target) - halo) / (2 * geometric);
    return u * u;
  }
  return target / current;
}

void VXMSkiaEngine::applyGeometryField(const std::string& name, double value, VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, name, value](VXMCompletion<bool> done) {
    const bool idle = !webview;
    if (name != "x" && name != "y" && name != "width" && name != "height") return vxm_complete(done, false);
    if (!ensureMaster()) return vxm_complete(done, false);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return vxm_complete(done, false);
    if (!std::isfinite(value)) return vxm_complete(done, idle);

    // Moves by (dx, dy), the selection read afresh.
    auto move = [this, idle](double dx, double dy, VXMCompletion<bool> done) {
      if (dx == 0 && dy == 0) return vxm_complete(done, idle);
      const VXMStrings current = ensureMaster() ? selectionNids() : VXMStrings();
      if (current.empty() || !std::isfinite(dx) || !std::isfinite(dy)) return vxm_complete(done, idle);
      const VXMStrings moved = model().masterMoveSelection(current, dx, dy, false, "Move");
      if (moved.empty()) return vxm_complete(done, idle);
      finishNativeEdit(moved, [done = std::move(done)](VXMResult<void> r) {
        if (!r.ok()) return vxm_fail(done, r.error());
        vxm_complete(done, true);
      });
    };

    // One area-text frame: moved by its frame box, resized on the canvas while
    // it carries no transform.
    if (selection.size() == 1) {
      const VXMJSON frameObject = json_object(model().masterAreaTextBox(selection.front()));
      if (const std::optional<Box> frame = box_of(frameObject)) {
        if (name == "x") return move(value - frame->x, 0, std::move(done));
        if (name == "y") return move(0, value - frame->y, std::move(done));
        const std::optional<double> identity = number_at(frameObject, "identity");
        if (value > 0 && identity && *identity != 0) {
          const bool width = name == "width";
          if ((width ? frame->w : frame->h) == value) return vxm_complete(done, idle);
          if (!areaTextSetBoxSize) return vxm_complete(done, idle);
          const bool resized = width ? areaTextSetBoxSize(value, std::nullopt) : areaTextSetBoxSize(std::nullopt, value);
          return vxm_complete(done, resized || idle);
        }
        // A transformed frame, or a size that is not positive: the page box below.
      }
    }

    const std::optional<Box> box = box_of(json_object(model().masterSelectionPageBox(selection)));
    if (!box) return vxm_complete(done, idle);
    if (name == "x") return move(value - box->x, 0, std::move(done));
    if (name == "y") return move(0, value - box->y, std::move(done));
    const bool width = name == "width";
    if (!(value > 0) || !((width ? box->w : box->h) > 0)) return vxm_complete(done, idle);

    // Resize about the point that keeps the reference point of the visible box in place.
    const VXMJSON haloObject = json_object(model().masterSelectionInkHalo(selection));
    const double l = halo_side(haloObject, "l"), t = halo_side(haloObject, "t"), r = halo_side(haloObject, "r"),
                 b = halo_side(haloObject, "b");
    const bool strokesScale = model().masterGetScaleStrokes();
    const double sx = width ? scaleForVisibleSize(strokesScale, value, box->w, l + r) : 1;
    const double sy = width ? 1 : scaleForVisibleSize(strokesScale, value, box->h, t + b);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0)) return vxm_complete(done, idle);
    if (sx * 100 == 100 && sy * 100 == 100) return vxm_complete(done, idle);

    std::pair<double, double> reference{0, 0};
    if (referencePointFractions) reference = referencePointFractions();
    const double fx = clamp_fraction(reference.first), fy = clamp_fraction(reference.second);
    // With strokes scaling the ink beyond the geometry grows by √scale, which
    // moves where the reference point of the visible box sits on the geometry.
    auto inset = [strokesScale](double near, double far, double f, double s) {
      if (strokesScale && near + far > 1e-9) return (f * (near + far) + near * std::sqrt(s)) / (std::sqrt(s) + 1);
      return near;
    };
    const double pivotX = box->x + inset(l, r, fx, sx) + fx * std::max(0.0, box->w - l - r);
    const double pivotY = box->y + inset(t, b, fy, sy) + fy * std::max(0.0, box->h - t - b);

    const VXMStrings current = ensureMaster() ? selectionNids() : VXMStrings();
    if (current.empty() || !std::isfinite(pivotX) || !std::isfinite(pivotY)) return vxm_complete(done, idle);
    const VXMStrings scaled = model().masterTransformCommit(current, "scale", sx * 100, sy * 100, 0, "", -1, pivotX,
                                                            pivotY, true, false, "Resize");
    if (scaled.empty()) return vxm_complete(done, idle);
    finishNativeEdit(scaled, [done = std::move(done)](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, true);
    });
  });
}

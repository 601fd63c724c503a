#include "gfx/paint.h"

namespace gfx {

bool Paint::nothingToDraw() const {
  if (imageFilter_) return false;
  if (blend_ == BlendMode::Dst) return true;
  if (!transparentSourceLeavesDst(blend_)) return false;
  // A transparent source leaves the destination alone, unless a colour filter
  // can make it visible.
  if (color_.a > 0) return false;
  return !colorFilter_ || colorFilter_->keepsTransparent();
}

}  // namespace gfx

#include "gfx/paint.h"

namespace gfx {

bool Paint::nothingToDraw() const {
  if (imageFilter_) return false;
  switch (blend_) {
    case BlendMode::SrcOver:
    case BlendMode::DstOver:
    case BlendMode::DstOut:
    case BlendMode::SrcATop:
    case BlendMode::Xor:
    case BlendMode::Plus:
    case BlendMode::Screen:
    case BlendMode::Overlay:
    case BlendMode::Darken:
    case BlendMode::Lighten:
    case BlendMode::ColorDodge:
    case BlendMode::ColorBurn:
    case BlendMode::HardLight:
    case BlendMode::SoftLight:
    case BlendMode::Difference:
    case BlendMode::Exclusion:
    case BlendMode::Multiply:
    case BlendMode::Hue:
    case BlendMode::Saturation:
    case BlendMode::Color:
    case BlendMode::Luminosity:
      // A transparent source leaves the destination alone, unless a colour
      // filter can make it visible.
      if (color_.a > 0) return false;
      return !colorFilter_ || colorFilter_->keepsTransparent();
    case BlendMode::Dst: return true;
    default: return false;
  }
}

}  // namespace gfx

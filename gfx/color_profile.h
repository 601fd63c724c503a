// ICC colour profiles and pixel-run conversion between them (through lcms2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace gfx {

class ColorProfile;
using ColorProfileRef = std::shared_ptr<const ColorProfile>;

// The data colour space a profile describes.
enum class ColorModel { Gray, RGB, CMYK, Lab, Other };

// Layouts of pixel runs handed to a ColorTransform. Alpha is never
// premultiplied. CMYK8 stores 0 as no ink; CMYK8Inverted stores 255 as no ink
// (the Adobe convention of inverted CMYK JPEG files).
enum class PixelLayout {
  Gray8,          // 1 byte
  RGB8,           // 3 bytes R, G, B
  RGBA8,          // 4 bytes R, G, B, A
  BGRA8,          // 4 bytes B, G, R, A (a native 0xAARRGGBB word on little-endian machines)
  CMYK8,          // 4 bytes C, M, Y, K
  CMYK8Inverted,  // 4 bytes, 255 - ink
  CMYK16,         // 4 native uint16 C, M, Y, K, 0..65535 (0 is no ink)
  RGBF32,         // 3 floats 0..1
  RGBAF32,        // 4 floats 0..1
};

enum class RenderingIntent { Perceptual, RelativeColorimetric, Saturation, AbsoluteColorimetric };

// An immutable, parsed ICC profile. Thread-safe: the profile keeps its own lock
// around lcms2 calls that read it.
class ColorProfile {
 public:
  ~ColorProfile();
  ColorProfile(const ColorProfile&) = delete;
  ColorProfile& operator=(const ColorProfile&) = delete;

  // Parses an ICC profile. Null when the bytes are not a usable profile.
  static ColorProfileRef MakeFromICC(const void* bytes, size_t size);
  static ColorProfileRef SRGB();
  static ColorProfileRef LinearSRGB();
  static ColorProfileRef DisplayP3();

  ColorModel model() const { return model_; }
  // Channels of the data colour space (1 gray, 3 RGB and Lab, 4 CMYK, others as stated).
  int components() const { return components_; }
  // The profile's own bytes (for built-in profiles, the serialised profile).
  const std::vector<uint8_t>& iccBytes() const { return icc_; }
  // True for the built-in sRGB profile.
  bool isSRGB() const { return isSRGB_; }

 private:
  friend class ColorTransform;
  ColorProfile() = default;
  static ColorProfileRef Wrap(void* handle, std::vector<uint8_t> icc, bool srgb);

  void* handle_ = nullptr;  // cmsHPROFILE
  std::vector<uint8_t> icc_;
  ColorModel model_ = ColorModel::Other;
  int components_ = 0;
  bool isSRGB_ = false;
  mutable std::mutex mutex_;
};

// A conversion of pixel runs from one profile and layout to another. Made once,
// applied to any number of runs; apply() may be called from several threads.
class ColorTransform {
 public:
  ~ColorTransform();
  ColorTransform(const ColorTransform&) = delete;
  ColorTransform& operator=(const ColorTransform&) = delete;

  // Null when the layouts do not fit the profiles' colour spaces (a CMYK layout
  // needs a CMYK profile, a gray layout a gray profile, RGB layouts an RGB
  // profile on the source side) or lcms2 cannot build the transform.
  // Alpha, where both layouts carry it, is copied through unchanged; a
  // destination alpha with no source alpha is opaque.
  static std::unique_ptr<ColorTransform> Make(const ColorProfile& src, PixelLayout srcLayout,
                                              const ColorProfile& dst, PixelLayout dstLayout,
                                              RenderingIntent intent = RenderingIntent::Perceptual);

  void apply(const void* src, void* dst, size_t pixelCount) const;

 private:
  ColorTransform() = default;
  void* handle_ = nullptr;  // cmsHTRANSFORM
};

// Converts a run from the profile (sRGB when null) to sRGB in one call.
// False when the profile or layouts do not allow it.
bool convertToSRGB(const ColorProfile* src, PixelLayout srcLayout, const void* srcPixels,
                   PixelLayout dstLayout, void* dstPixels, size_t pixelCount);

// The sRGB transfer function and its inverse on 0..1 values.
float srgbToLinear(float v);
float linearToSrgb(float v);

}  // namespace gfx

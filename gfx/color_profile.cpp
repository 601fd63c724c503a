/*
 * Parses or builds ICC profiles and converts pixel runs between them through lcms2. Each
 * ColorProfile owns its lcms2 handle, with the model and channel count read once in Wrap().
 * ColorTransform::Make() checks the layouts against the profiles' models, locks the profiles while
 * lcms2 reads them, and yields a transform whose apply() takes no lock. convertToSRGB() chains
 * these steps for one run.
 */
#include "gfx/color_profile.h"

#include <lcms2.h>

#include <cmath>
#include <cstring>

namespace gfx {

namespace {

// The channel count lcms gives a colour space signature it does not know.
constexpr int kUnknownSpaceChannels = 3;

ColorModel modelOf(cmsHPROFILE h, int* components) {
  // The signature is any four bytes the file holds, and lcms's enum for it
  // only spans 31 bits (its signatures are ASCII tags): kept as a number, a
  // value beyond them never passes through the enum and is an unknown space.
  const cmsUInt32Number cs = cmsGetColorSpace(h);
  *components = cs <= 0x7FFFFFFFu ? static_cast<int>(cmsChannelsOf(static_cast<cmsColorSpaceSignature>(cs)))
                                  : kUnknownSpaceChannels;
  switch (cs) {
    case cmsSigGrayData: return ColorModel::Gray;
    case cmsSigRgbData: return ColorModel::RGB;
    case cmsSigCmykData: return ColorModel::CMYK;
    case cmsSigLabData: return ColorModel::Lab;
    default: return ColorModel::Other;
  }
}

// The first call, with no buffer, asks for the size and the second writes the bytes. A failure of
// either gives an empty vector.
std::vector<uint8_t> serialise(cmsHPROFILE h) {
  cmsUInt32Number n = 0;
  if (!cmsSaveProfileToMem(h, nullptr, &n) || n == 0) return {};
  std::vector<uint8_t> out(n);
  if (!cmsSaveProfileToMem(h, out.data(), &n)) return {};
  out.resize(n);
  return out;
}

// Type 4 is (a * x + b)^g from d upwards and c * x below it, with p in the order g, a, b, c, d.
// The caller must free the curve or hand it to makeRgb().
cmsToneCurve* srgbCurve() {
  const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

// Takes over curve and frees it here; lcms2 stores its own copies in the profile, so one curve can
// serve all three channels.
cmsHPROFILE makeRgb(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(curve);
  return h;
}

const cmsCIExyYTRIPLE kSrgbPrimaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
const cmsCIExyYTRIPLE kP3Primaries = {{0.6800, 0.3200, 1.0}, {0.2650, 0.6900, 1.0}, {0.1500, 0.0600, 1.0}};

struct LayoutInfo {
  cmsUInt32Number format;
  ColorModel model;
  bool alpha;
  bool isFloat;
  int bytesPerPixel;
};

LayoutInfo layoutInfo(PixelLayout l) {
  switch (l) {
    case PixelLayout::Gray8: return {TYPE_GRAY_8, ColorModel::Gray, false, false, 1};
    case PixelLayout::RGB8: return {TYPE_RGB_8, ColorModel::RGB, false, false, 3};
    case PixelLayout::RGBA8: return {TYPE_RGBA_8, ColorModel::RGB, true, false, 4};
    case PixelLayout::BGRA8: return {TYPE_BGRA_8, ColorModel::RGB, true, false, 4};
    case PixelLayout::CMYK8: return {TYPE_CMYK_8, ColorModel::CMYK, false, false, 4};
    case PixelLayout::CMYK8Inverted: return {TYPE_CMYK_8_REV, ColorModel::CMYK, false, false, 4};
    case PixelLayout::CMYK16: return {TYPE_CMYK_16, ColorModel::CMYK, false, false, 8};
    case PixelLayout::RGBF32: return {TYPE_RGB_FLT, ColorModel::RGB, false, true, 12};
    case PixelLayout::RGBAF32: return {TYPE_RGBA_FLT, ColorModel::RGB, true, true, 16};
  }
  return {0, ColorModel::Other, false, false, 0};
}

cmsUInt32Number intentOf(RenderingIntent i) {
  switch (i) {
    case RenderingIntent::Perceptual: return INTENT_PERCEPTUAL;
    case RenderingIntent::RelativeColorimetric: return INTENT_RELATIVE_COLORIMETRIC;
    case RenderingIntent::Saturation: return INTENT_SATURATION;
    case RenderingIntent::AbsoluteColorimetric: return INTENT_ABSOLUTE_COLORIMETRIC;
  }
  return INTENT_PERCEPTUAL;
}

}  // namespace

ColorProfile::~ColorProfile() {
  if (handle_) cmsCloseProfile(static_cast<cmsHPROFILE>(handle_));
}

// Takes ownership of the handle, which the destructor closes. A null handle gives null, and an
// empty icc makes it store the serialised profile instead.
ColorProfileRef ColorProfile::Wrap(void* handle, std::vector<uint8_t> icc, bool srgb) {
  if (!handle) return nullptr;
  std::shared_ptr<ColorProfile> p(new ColorProfile());
  p->handle_ = handle;
  p->model_ = modelOf(static_cast<cmsHPROFILE>(handle), &p->components_);
  p->icc_ = icc.empty() ? serialise(static_cast<cmsHPROFILE>(handle)) : std::move(icc);
  p->isSRGB_ = srgb;
  return p;
}

ColorProfileRef ColorProfile::MakeFromICC(const void* bytes, size_t size) {
  // An ICC header alone is 128 bytes; a tag count follows it.
  if (!bytes || size < 132 || size > (256u << 20)) return nullptr;
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
  if (!h) return nullptr;
  int n = 0;
  // An unknown colour space is accepted as long as it has channels. On rejection the handle is
  // closed here, as no ColorProfile owns it yet.
  if (modelOf(h, &n) == ColorModel::Other && n == 0) {
    cmsCloseProfile(h);
    return nullptr;
  }
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  return Wrap(h, std::vector<uint8_t>(b, b + size), false);
}

ColorProfileRef ColorProfile::SRGB() {
  // Built on the first call and shared from then on, so two callers can hold the same object, a
  // case ColorTransform::Make() treats apart.
  static ColorProfileRef p = Wrap(cmsCreate_sRGBProfile(), {}, true);
  return p;
}

ColorProfileRef ColorProfile::LinearSRGB() {
  static ColorProfileRef p = Wrap(makeRgb(kSrgbPrimaries, cmsBuildGamma(nullptr, 1.0)), {}, false);
  return p;
}

ColorProfileRef ColorProfile::DisplayP3() {
  static ColorProfileRef p = Wrap(makeRgb(kP3Primaries, srgbCurve()), {}, false);
  return p;
}

ColorTransform::~ColorTransform() {
  if (handle_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_));
}

std::unique_ptr<ColorTransform> ColorTransform::Make(const ColorProfile& src, PixelLayout srcLayout,
                                                     const ColorProfile& dst, PixelLayout dstLayout,
                                                     RenderingIntent intent) {
  LayoutInfo si = layoutInfo(srcLayout), di = layoutInfo(dstLayout);
  if (si.format == 0 || di.format == 0) return nullptr;
  if (si.model != src.model() || di.model != dst.model()) return nullptr;
  // With lcms2's one-pixel cache off, apply() calls in several threads share no cached pixel.
  cmsUInt32Number flags = cmsFLAGS_NOCACHE;
  // Without this flag lcms2 skips the extra channel and the destination alpha keeps its old bytes.
  if (si.alpha && di.alpha) flags |= cmsFLAGS_COPY_ALPHA;
  cmsHTRANSFORM t;
  // Locking one std::mutex twice in a thread is undefined, so a profile converted to itself is
  // locked once. This happens when convertToSRGB() gets a null src.
  if (&src == &dst) {
    std::lock_guard<std::mutex> lock(src.mutex_);
    t = cmsCreateTransform(src.handle_, si.format, dst.handle_, di.format, intentOf(intent), flags);
  } else {
    // Takes both locks without deadlock, even when another thread builds the reverse transform.
    std::scoped_lock lock(src.mutex_, dst.mutex_);
    t = cmsCreateTransform(src.handle_, si.format, dst.handle_, di.format, intentOf(intent), flags);
  }
  if (!t) return nullptr;
  std::unique_ptr<ColorTransform> out(new ColorTransform());
  out->handle_ = t;
  return out;
}

void ColorTransform::apply(const void* src, void* dst, size_t pixelCount) const {
  if (!src || !dst || pixelCount == 0) return;
  cmsHTRANSFORM t = static_cast<cmsHTRANSFORM>(handle_);
  cmsUInt32Number inFmt = cmsGetTransformInputFormat(t);
  cmsUInt32Number outFmt = cmsGetTransformOutputFormat(t);
  // lcms2 takes 32-bit counts; split huge runs.
  const size_t inBytes = T_BYTES(inFmt) == 0 ? 8 : T_BYTES(inFmt);
  const size_t outBytes = T_BYTES(outFmt) == 0 ? 8 : T_BYTES(outFmt);
  // RGBA8 gives 1 * (3 + 1) = 4 bytes and RGBAF32 gives 4 * (3 + 1) = 16.
  const size_t inStride = inBytes * (T_CHANNELS(inFmt) + T_EXTRA(inFmt));
  const size_t outStride = outBytes * (T_CHANNELS(outFmt) + T_EXTRA(outFmt));
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  size_t left = pixelCount;
  while (left) {
    size_t n = left > (1u << 30) ? (1u << 30) : left;
    cmsDoTransform(t, s, d, static_cast<cmsUInt32Number>(n));
    s += n * inStride;
    d += n * outStride;
    left -= n;
  }
  // A destination alpha that the source cannot supply is opaque.
  if (T_EXTRA(outFmt) && !T_EXTRA(inFmt)) {
    // d now points past the run, so this pass starts again at dst; lcms2 has left the alpha bytes
    // unwritten.
    uint8_t* p = static_cast<uint8_t*>(dst);
    const bool flt = T_FLOAT(outFmt);
    const size_t alphaAt = 3;  // every layout with alpha keeps it last
    for (size_t i = 0; i < pixelCount; ++i, p += outStride) {
      if (flt) {
        float one = 1.0f;
        std::memcpy(p + alphaAt * 4, &one, 4);
      } else {
        p[alphaAt] = 255;
      }
    }
  }
}

// Builds a new transform on each call, so for many runs it is cheaper to keep a ColorTransform.
// Zero pixels still return true if the transform can be built.
bool convertToSRGB(const ColorProfile* src, PixelLayout srcLayout, const void* srcPixels,
                   PixelLayout dstLayout, void* dstPixels, size_t pixelCount) {
  if (!srcPixels || !dstPixels) return false;
  ColorProfileRef srgb = ColorProfile::SRGB();
  auto t = ColorTransform::Make(src ? *src : *srgb, srcLayout, *srgb, dstLayout);
  if (!t) return false;
  t->apply(srcPixels, dstPixels, pixelCount);
  return true;
}

float srgbToLinear(float v) {
  // The linear part also takes negative values, so pow() gets no negative base. An input of 0.5
  // takes the curve and gives about 0.214.
  if (v <= 0.04045f) return v / 12.92f;
  return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float v) {
  // 0.0031308 is about 0.04045 / 12.92, the same join seen from the linear side.
  if (v <= 0.0031308f) return v * 12.92f;
  return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace gfx

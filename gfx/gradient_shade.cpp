/*
 * Chooses which build of the gradient loops shades an area. shadeGradient refuses what the loops
 * cannot take, then hands its arguments unchanged to the AVX2 loops if they are built in,
 * supported and switched on, and to the baseline loops otherwise. The switches are process-wide
 * atomics.
 */
#include "gfx/gradient_shade.h"

#include <atomic>

// The loops for any processor of the architecture.
#define VXM_GRADIENT_SHADE_ISA base
#include "gfx/gradient_shade_kernels.h"
#undef VXM_GRADIENT_SHADE_ISA

namespace gfx {

namespace gradient_shade {

// Relaxed order is enough: each flag stands alone and publishes no other data.
std::atomic<bool> enabled{true}, wide{true};

#if VXM_GRADIENT_SHADE_AVX2
namespace avx2 {
// gradient_shade_avx2.cpp: the same loops for processors with AVX2.
bool shade(const Shader& s, float alpha, const Matrix& toDevice, int x0, int y0, int w, int h, uint32_t* pixels,
           size_t stride, const uint8_t* coverage, size_t coverageStride);
}  // namespace avx2
#endif

}  // namespace gradient_shade

// shadeGradient does not read this flag; a caller has to ask gradientShadingEnabled itself.
void setGradientShading(bool on) { gradient_shade::enabled.store(on, std::memory_order_relaxed); }
bool gradientShadingEnabled() { return gradient_shade::enabled.load(std::memory_order_relaxed); }

bool gradientShadingWideAvailable() {
#if VXM_GRADIENT_SHADE_AVX2
  // The processor is asked once, at the first call.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

void setGradientShadingWide(bool on) { gradient_shade::wide.store(on, std::memory_order_relaxed); }

bool isShadedGradient(const Shader& s) {
  return s.kind() == Shader::Kind::Linear || s.kind() == Shader::Kind::Radial ||
         s.kind() == Shader::Kind::TwoPointConical;
}

bool shadeGradient(const Shader& s, float alpha, const Matrix& toDevice, int x0, int y0, int w, int h,
                   uint32_t* pixels, size_t stride, const uint8_t* coverage, size_t coverageStride) {
  // The loops count on these checks: a kind they don't handle would be shaded as two circles.
  if (!isShadedGradient(s) || s.colors().empty() || w <= 0 || h <= 0) return false;
#if VXM_GRADIENT_SHADE_AVX2
  if (gradientShadingWideAvailable() && gradient_shade::wide.load(std::memory_order_relaxed))
    return gradient_shade::avx2::shade(s, alpha, toDevice, x0, y0, w, h, pixels, stride, coverage, coverageStride);
#endif
  return gradient_shade::base::shade(s, alpha, toDevice, x0, y0, w, h, pixels, stride, coverage, coverageStride);
}

}  // namespace gfx

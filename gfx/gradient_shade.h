// Colours of linear, radial and two-point conical gradients, pixel by pixel,
// for raster targets.
//
// Each pixel's colour comes from the gradient parameter at the pixel's own
// centre in device space, mapped into the gradient's space through the inverse
// matrix: nothing is stepped from a neighbour or from the first pixel of a run,
// so any split of an area into tiles, bands, rows or threads gives the same
// pixels. The colour is the stops' unpremultiplied colours interpolated in
// floating point, then premultiplied and rounded to 8 bits.
//
// Two stops are interpolated exactly; more go through a table of 257 entries
// whose cells that hold a stop or touch a segment narrower than two cells
// are evaluated exactly. Against Cairo's gradients the pixels are within one
// level, but where a decal edge or a hard stop passes through a pixel centre.
// The loops (gradient_shade_kernels.h) are compiled twice on x86-64, for the
// baseline processor and with AVX2, both without fused multiply-adds
// (-ffp-contract=off, -mno-fma), so both give the same pixels bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

class Shader;
struct Matrix;

// The raster canvas shades these gradients itself (on by default); tests and
// benchmarks switch it off to compare with the raster library's gradients.
void setGradientShading(bool on);
bool gradientShadingEnabled();

// Where the processor has AVX2 the loops take eight pixels at a time (on by
// default); the pixels are the same as the baseline loops'. Tests switch it
// off to compare the two.
bool gradientShadingWideAvailable();
void setGradientShadingWide(bool on);

// True for the shaders shadeGradient draws: linear, radial and two-point
// conical gradients.
bool isShadedGradient(const Shader& s);

// Writes premultiplied ARGB32 colours of the gradient (its stops' alpha scaled
// by alpha) for the device pixels [x0, x0 + w) x [y0, y0 + h), row by row,
// `stride` pixels apart. toDevice maps the shader's own space to device space
// (the canvas matrix times the shader's local matrix); each pixel centre is
// taken back through its inverse, relative to its translation, so that a
// canvas shifted by whole pixels (a tile) finds the same points. Returns false
// for a matrix without a finite inverse. Pixels where the gradient has no value (outside a decal gradient,
// outside both circles' cone, a parameter that is not a number) are
// transparent. With a coverage mask (8-bit rows, coverageStride bytes apart,
// for the same area) each row is shaded from its first to its last covered
// pixel, but for runs of 16 or more pixels without coverage, and the pixels
// not shaded are made transparent. Returns false, writing nothing, for
// shaders it does not draw.
bool shadeGradient(const Shader& s, float alpha, const Matrix& toDevice, int x0, int y0, int w, int h,
                   uint32_t* pixels, size_t stride, const uint8_t* coverage = nullptr, size_t coverageStride = 0);

}  // namespace gfx

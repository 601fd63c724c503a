// ICC profiles through lcms2: bytes that parse give a profile that keeps them
// and whose channel count fits its colour model; every transform made from it
// (to sRGB from the layouts its model allows, and from sRGB to it) converts a
// fixed set of colours the same way every time, with finite floats, alpha
// copied through where both sides carry it and opaque where only the output
// does; the one-call conversion to sRGB agrees with the transform.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/check.h"
#include "gfx/color_profile.h"

using gfx::ColorModel;
using gfx::ColorProfile;
using gfx::ColorTransform;
using gfx::PixelLayout;

namespace {

constexpr size_t kPixels = 27;

size_t bytes_per_pixel(PixelLayout l)
{
    switch (l) {
    case PixelLayout::Gray8:
        return 1;
    case PixelLayout::RGB8:
        return 3;
    case PixelLayout::RGBA8:
    case PixelLayout::BGRA8:
    case PixelLayout::CMYK8:
    case PixelLayout::CMYK8Inverted:
        return 4;
    case PixelLayout::CMYK16:
        return 8;
    case PixelLayout::RGBF32:
        return 12;
    case PixelLayout::RGBAF32:
        return 16;
    }
    return 0;
}

bool is_float(PixelLayout l) { return l == PixelLayout::RGBF32 || l == PixelLayout::RGBAF32; }

// Alpha byte offset of a byte layout with alpha, else -1.
int alpha_offset(PixelLayout l) { return l == PixelLayout::RGBA8 || l == PixelLayout::BGRA8 ? 3 : -1; }

// Each channel at 0, the middle and the top, in every combination the first
// three channels make; the fourth channel (ink or alpha) runs its own way.
std::vector<uint8_t> samples(PixelLayout l)
{
    const size_t bpp = bytes_per_pixel(l);
    std::vector<uint8_t> out(kPixels * bpp);
    const float levels[3] = {0.0f, 0.5f, 1.0f};
    for (size_t i = 0; i < kPixels; ++i) {
        const float v[4] = {levels[i % 3], levels[i / 3 % 3], levels[i / 9 % 3], levels[(i * 7) % 3]};
        uint8_t* px = out.data() + i * bpp;
        if (is_float(l)) {
            const size_t n = l == PixelLayout::RGBF32 ? 3 : 4;
            std::memcpy(px, v, n * sizeof(float));
        } else if (l == PixelLayout::CMYK16) {
            for (size_t c = 0; c < 4; ++c) {
                const uint16_t u = static_cast<uint16_t>(std::lround(v[c] * 65535));
                std::memcpy(px + 2 * c, &u, 2);
            }
        } else {
            for (size_t c = 0; c < bpp; ++c)
                px[c] = static_cast<uint8_t>(std::lround(v[c % 4] * 255));
        }
    }
    return out;
}

void check_output(PixelLayout in, const std::vector<uint8_t>& src, PixelLayout out, const std::vector<uint8_t>& dst)
{
    const size_t ibpp = bytes_per_pixel(in), obpp = bytes_per_pixel(out);
    for (size_t i = 0; i < kPixels; ++i) {
        const uint8_t* px = dst.data() + i * obpp;
        if (is_float(out)) {
            const size_t n = out == PixelLayout::RGBF32 ? 3 : 4;
            for (size_t c = 0; c < n; ++c) {
                float f;
                std::memcpy(&f, px + c * sizeof(float), sizeof f);
                FUZZ_CHECK_MSG(std::isfinite(f), "a converted channel is not a number");
            }
        }
        const int oa = alpha_offset(out);
        if (oa < 0)
            continue;
        const int ia = alpha_offset(in);
        const uint8_t want = ia >= 0 ? src[i * ibpp + static_cast<size_t>(ia)] : 255;
        FUZZ_CHECK_MSG(px[oa] == want, "alpha was not carried through");
    }
}

void check_transform(const ColorProfile& src, PixelLayout in, const ColorProfile& dst, PixelLayout out,
                     bool to_srgb)
{
    std::unique_ptr<ColorTransform> t = ColorTransform::Make(src, in, dst, out);
    if (!t)
        return;
    const std::vector<uint8_t> pixels = samples(in);
    std::vector<uint8_t> first(kPixels * bytes_per_pixel(out)), second(first.size());
    t->apply(pixels.data(), first.data(), kPixels);
    check_output(in, pixels, out, first);
    t->apply(pixels.data(), second.data(), kPixels);
    FUZZ_CHECK_MSG(first == second, "a transform converted the same colours differently");
    if (!to_srgb)
        return;
    std::vector<uint8_t> once(first.size());
    FUZZ_CHECK(gfx::convertToSRGB(&src, in, pixels.data(), out, once.data(), kPixels));
    FUZZ_CHECK_MSG(once == first, "the one-call conversion differs from the transform");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfx::ColorProfileRef p = ColorProfile::MakeFromICC(data, size);
    if (!p)
        return 0;
    FUZZ_CHECK(p->iccBytes().size() == size && std::memcmp(p->iccBytes().data(), data, size) == 0);
    FUZZ_CHECK(!p->isSRGB());
    std::vector<PixelLayout> inputs, outputs;
    switch (p->model()) {
    case ColorModel::Gray:
        FUZZ_CHECK(p->components() == 1);
        inputs = outputs = {PixelLayout::Gray8};
        break;
    case ColorModel::RGB:
        FUZZ_CHECK(p->components() == 3);
        inputs = outputs = {PixelLayout::RGB8, PixelLayout::RGBA8, PixelLayout::BGRA8, PixelLayout::RGBF32};
        break;
    case ColorModel::CMYK:
        FUZZ_CHECK(p->components() == 4);
        inputs = outputs = {PixelLayout::CMYK8, PixelLayout::CMYK8Inverted, PixelLayout::CMYK16};
        break;
    case ColorModel::Lab:
        FUZZ_CHECK(p->components() == 3);
        break;
    case ColorModel::Other:
        FUZZ_CHECK(p->components() > 0);
        break;
    }
    // Building a transform costs most of the time: the model's first layout
    // goes to bytes with and without alpha order and to floats, the others
    // to bytes; one layout comes back from sRGB.
    const gfx::ColorProfileRef srgb = ColorProfile::SRGB();
    for (size_t i = 0; i < inputs.size(); ++i) {
        check_transform(*p, inputs[i], *srgb, PixelLayout::RGBA8, i == 0);
        if (i == 0) {
            check_transform(*p, inputs[i], *srgb, PixelLayout::BGRA8, false);
            check_transform(*p, inputs[i], *srgb, PixelLayout::RGBF32, false);
        }
    }
    if (!outputs.empty())
        check_transform(*srgb, PixelLayout::RGBA8, *p, outputs.front(), false);
    return 0;
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/color_profile.h"
#include "gfx/data.h"
#include "pdf/colour/display_converter.h"
#include "pdf/colour/inks.h"

namespace {

using colr::ColorKind;
using colr::ColorSpec;
using colr::DisplayConverter;

ColorSpec spec(ColorKind kind, std::vector<double> c)
{
    ColorSpec s;
    s.kind = kind;
    s.components = std::move(c);
    return s;
}

uint32_t rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u; }

std::string hex(uint32_t c)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02x%02x%02x", c & 255, c >> 8 & 255, c >> 16 & 255);
    return b;
}

// The display colour of CMYK as the generic profile gives it, without the table.
std::vector<double> profile_cmyk(double c, double m, double y, double k)
{
    gfx::DataRef data = gfx::Data::MakeFromFileName(colr::cmyk_profile_path());
    auto profile = data ? gfx::ColorProfile::MakeFromICC(data->bytes(), data->size()) : nullptr;
    if (!profile)
        return {};
    auto t = gfx::ColorTransform::Make(*profile, gfx::PixelLayout::CMYK16, *gfx::ColorProfile::SRGB(),
                                       gfx::PixelLayout::RGBF32, gfx::RenderingIntent::Perceptual);
    uint16_t in[4] = {uint16_t(std::lround(c * 65535)), uint16_t(std::lround(m * 65535)),
                      uint16_t(std::lround(y * 65535)), uint16_t(std::lround(k * 65535))};
    float out[3];
    t->apply(in, out, 1);
    return {out[0], out[1], out[2]};
}

TEST(DisplayConverter, DeviceKindsLabAndFallbacks)
{
    DisplayConverter c(colr::CmykSource::Formula);
    struct Case {
        const char* name;
        ColorSpec spec;
        uint32_t expect;
    };
    ColorSpec sep = spec(ColorKind::Separation, {0.25});
    sep.names = {"Gold"};
    ColorSpec icc2 = spec(ColorKind::ICCBased, {0.2, 0.4});  // no profile registered
    ColorSpec indexed = spec(ColorKind::Indexed, {0, 1, 0});
    indexed.base = std::make_shared<ColorSpec>(spec(ColorKind::DeviceRGB, {}));
    ColorSpec tinted = spec(ColorKind::Separation, {0.5});
    tinted.base = std::make_shared<ColorSpec>(spec(ColorKind::DeviceCMYK, {}));
    tinted.tint = [](const double* in, int, double* out, int n) {
        for (int i = 0; i < n; ++i)
            out[i] = 0;
        out[3] = in[0];  // black at the tint
    };
    const Case cases[] = {
        {"gray", spec(ColorKind::DeviceGray, {0.5}), rgb(128, 128, 128)},
        {"gray clamped", spec(ColorKind::DeviceGray, {-2}), rgb(0, 0, 0)},
        {"rgb", spec(ColorKind::DeviceRGB, {1, 0.2, 2}), rgb(255, 51, 255)},
        {"rgb missing components", spec(ColorKind::DeviceRGB, {1}), rgb(255, 0, 0)},
        {"rgb NaN", spec(ColorKind::DeviceRGB, {NAN, 1, 1}), rgb(0, 255, 255)},
        {"cmyk white", spec(ColorKind::DeviceCMYK, {0, 0, 0, 0}), rgb(255, 255, 255)},
        {"cmyk black", spec(ColorKind::DeviceCMYK, {0, 0, 0, 1}), rgb(0, 0, 0)},
        {"cmyk formula", spec(ColorKind::DeviceCMYK, {0.5, 0, 1, 0.2}), rgb(102, 204, 0)},
        {"lab white", spec(ColorKind::Lab, {100, 0, 0}), rgb(255, 255, 255)},
        {"lab black", spec(ColorKind::Lab, {0, 0, 0}), rgb(0, 0, 0)},
        {"lab mid gray", spec(ColorKind::Lab, {50, 0, 0}), rgb(119, 119, 119)},
        {"separation without tint", sep, rgb(191, 191, 191)},
        {"separation through its tint", tinted, rgb(128, 128, 128)},
        {"icc without profile, two components", icc2, rgb(51, 102, 0)},
        {"indexed", indexed, rgb(0, 255, 0)},
        {"pattern", spec(ColorKind::None, {1}), rgb(0, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(hex(c.to_display_rgb(k.spec, 0)), hex(k.expect));
    }
}

TEST(DisplayConverter, DeepNestingAnswersBlackWithOneFallback)
{
    DisplayConverter c(colr::CmykSource::Formula);
    auto identity = [](const double* in, int n_in, double* out, int n) {
        for (int i = 0; i < n; ++i)
            out[i] = i < n_in ? in[i] : 0;
    };
    std::shared_ptr<ColorSpec> s = std::make_shared<ColorSpec>(spec(ColorKind::DeviceRGB, {}));
    for (int i = 0; i < 10; ++i) {
        auto outer = std::make_shared<ColorSpec>(spec(ColorKind::DeviceN, {1, 1, 1}));
        outer->names = {"A", "B", "C"};
        outer->base = s;
        outer->tint = identity;
        s = outer;
    }
    ColorSpec top = *s;
    top.components = {1, 1, 1};
    const uint64_t before = c.stats().fallbacks;
    EXPECT_EQ(hex(c.to_display_rgb(top, 0)), "000000");
    EXPECT_EQ(c.stats().fallbacks - before, 1u);
    // Eight levels convert.
    ColorSpec shallow = *s->base->base;
    shallow.components = {1, 1, 1};
    EXPECT_EQ(hex(c.to_display_rgb(shallow, 0)), "ffffff");
}

TEST(DisplayConverter, CacheKeysAndEviction)
{
    DisplayConverter c(colr::CmykSource::Formula);
    c.to_display_rgb(spec(ColorKind::DeviceCMYK, {0.5, 0, 0, 0}), 0);
    c.to_display_rgb(spec(ColorKind::DeviceCMYK, {0.50004, 0, 0, 0}), 0);
    EXPECT_EQ(c.stats().hits, 1u);
    c.to_display_rgb(spec(ColorKind::DeviceCMYK, {0.501, 0, 0, 0}), 0);
    EXPECT_EQ(c.stats().hits, 1u);
    EXPECT_EQ(c.stats().misses, 2u);
    // Separation colours are never cached.
    ColorSpec sep = spec(ColorKind::Separation, {0.5});
    c.to_display_rgb(sep, 0);
    c.to_display_rgb(sep, 0);
    EXPECT_EQ(c.stats().misses + c.stats().hits, 3u);

    // 4096 entries: touching the first keeps it; the 4097th colour then
    // evicts the second, the least recently used.
    DisplayConverter d(colr::CmykSource::Formula);
    auto gray = [](int i) { return spec(ColorKind::DeviceGray, {i * 0.001}); };
    for (int i = 0; i < 4096; ++i)
        d.to_display_rgb(gray(i), 0);
    d.to_display_rgb(gray(0), 0);
    EXPECT_EQ(d.stats().hits, 1u);
    d.to_display_rgb(gray(4096), 0);
    d.to_display_rgb(gray(0), 0);
    EXPECT_EQ(d.stats().hits, 2u);
    d.to_display_rgb(gray(1), 0);
    EXPECT_EQ(d.stats().hits, 2u);  // evicted
}

TEST(DisplayConverter, CmykTableMatchesTheProfileAndInterpolates)
{
    if (!colr::cmyk_profile_error().empty())
        GTEST_SKIP() << colr::cmyk_profile_error();
    DisplayConverter c;
    double out[3];
    std::unique_lock<std::mutex> lock(c.mutex());
    // Grid points are the profile's own values.
    for (auto v : std::vector<std::vector<double>>{{0, 0, 0, 0}, {1, 0, 0, 0}, {0.25, 0.5, 0.75, 0.125}}) {
        std::vector<double> want = profile_cmyk(v[0], v[1], v[2], v[3]);
        c.cmyk_to_rgb(v[0], v[1], v[2], v[3], 0, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], want[static_cast<size_t>(i)], 1e-4);
    }
    // Between two grid points along one axis the table is linear.
    std::vector<double> a = profile_cmyk(0.5, 0, 0, 0), b = profile_cmyk(0.5625, 0, 0, 0);
    c.cmyk_to_rgb(0.53125, 0, 0, 0, 0, out);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out[i], (a[static_cast<size_t>(i)] + b[static_cast<size_t>(i)]) / 2, 1e-5);
    // Pure cyan is not the naive formula's (0, 255, 255).
    EXPECT_LT(profile_cmyk(1, 0, 0, 0)[1], 0.8);
    lock.unlock();
    EXPECT_EQ(c.stats().fallbacks, 0u);
}

TEST(DisplayConverter, IccProfiles)
{
    DisplayConverter c;
    EXPECT_EQ(c.register_profile(nullptr, 0), 0u);
    EXPECT_EQ(c.register_profile("", 0), 0u);
    const std::vector<uint8_t>& srgb = gfx::ColorProfile::SRGB()->iccBytes();
    const uint32_t id = c.register_profile(srgb.data(), srgb.size());
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(c.register_profile(srgb.data(), srgb.size()), id);
    const uint32_t junk = c.register_profile("not a profile", 13);
    EXPECT_EQ(junk, 2u);

    ColorSpec s = spec(ColorKind::ICCBased, {1, 0.5, 0});
    s.profile = id;
    EXPECT_EQ(hex(c.to_display_rgb(s, 0)), "ff8000");
    s.profile = junk;  // unparseable: three components show as RGB
    EXPECT_EQ(hex(c.to_display_rgb(s, 0)), "ff8000");
    EXPECT_GE(c.stats().fallbacks, 1u);

    if (!colr::cmyk_profile_error().empty())
        GTEST_SKIP() << colr::cmyk_profile_error();
    gfx::DataRef cmyk = gfx::Data::MakeFromFileName(colr::cmyk_profile_path());
    ColorSpec k = spec(ColorKind::ICCBased, {0.25, 0.5, 0.75, 0.125});
    k.profile = c.register_profile(cmyk->bytes(), cmyk->size());
    std::vector<double> want = profile_cmyk(0.25, 0.5, 0.75, 0.125);
    const uint32_t got = c.to_display_rgb(k, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((got >> (8 * i) & 255) / 255.0, want[static_cast<size_t>(i)], 0.6 / 255);
    // A CMYK profile cannot take three components: they show as RGB.
    k.components = {0, 1, 0};
    EXPECT_EQ(hex(c.to_display_rgb(k, 0)), "00ff00");
}

TEST(DisplayConverter, PixelRuns)
{
    DisplayConverter c(colr::CmykSource::Formula);
    // A decode table that inverts cyan: a byte of 0 is full cyan ink.
    std::vector<double> decode(4 * 256);
    for (int ch = 0; ch < 4; ++ch)
        for (int b = 0; b < 256; ++b)
            decode[static_cast<size_t>(ch * 256 + b)] = ch == 0 ? 1 - b / 255.0 : b / 255.0;
    const uint8_t src[8] = {0, 0, 0, 0, 255, 0, 0, 255};
    uint8_t dst[8];
    c.convert_cmyk_pixels(src, 2, dst, decode.data(), 0);
    EXPECT_EQ(std::vector<int>(dst, dst + 8), (std::vector<int>{0, 255, 255, 255, 0, 0, 0, 255}));
    c.convert_cmyk_pixels(src, 2, dst, nullptr, 0);
    EXPECT_EQ(std::vector<int>(dst, dst + 4), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(c.stats().pixel_calls, 2u);
    EXPECT_EQ(c.stats().pixels, 4u);

    // ICC runs: sRGB to sRGB keeps the pixels; gray output is the luminance.
    const std::vector<uint8_t>& srgb = gfx::ColorProfile::SRGB()->iccBytes();
    const uint32_t id = c.register_profile(srgb.data(), srgb.size());
    const uint8_t px[6] = {255, 0, 0, 10, 20, 30};
    uint8_t rgba[8] = {};
    EXPECT_TRUE(c.convert_icc_pixels_by_id(id, colr::IccLayout::RGB8, colr::IccLayout::RGBA8, 2, px, rgba));
    EXPECT_EQ(std::vector<int>(rgba, rgba + 8), (std::vector<int>{255, 0, 0, 255, 10, 20, 30, 255}));
    uint8_t g[2] = {};
    EXPECT_TRUE(colr::convert_icc_pixels(nullptr, 0, colr::IccLayout::RGB8, colr::IccLayout::Gray8, 2, px, g));
    EXPECT_EQ(g[0], 54);  // 0.2126 x 255
    // CMYK source needs a CMYK profile; CMYK is never a destination.
    uint8_t untouched[4] = {7, 7, 7, 7};
    EXPECT_FALSE(c.convert_icc_pixels_by_id(id, colr::IccLayout::CMYK8, colr::IccLayout::RGBA8, 1, px, untouched));
    EXPECT_FALSE(c.convert_icc_pixels_by_id(id, colr::IccLayout::RGB8, colr::IccLayout::CMYK8, 1, px, untouched));
    EXPECT_FALSE(c.convert_icc_pixels_by_id(99, colr::IccLayout::RGB8, colr::IccLayout::RGBA8, 1, px, untouched));
    EXPECT_FALSE(colr::convert_icc_pixels("junk", 4, colr::IccLayout::RGB8, colr::IccLayout::RGBA8, 1, px, untouched));
    EXPECT_EQ(untouched[0], 7);
}

TEST(DisplayConverter, PixelRunsMatchSingleColours)
{
    if (!colr::cmyk_profile_error().empty())
        GTEST_SKIP() << colr::cmyk_profile_error();
    DisplayConverter c;
    std::vector<uint8_t> src;
    for (int i = 0; i < 200; ++i)
        for (int k = 0; k < 4; ++k)
            src.push_back(static_cast<uint8_t>((i * (37 + 61 * k) + 11 * k) % 256));
    std::vector<uint8_t> dst(src.size());
    c.convert_cmyk_pixels(src.data(), 200, dst.data(), nullptr, 0);
    for (size_t i = 0; i < 200; ++i) {
        const uint32_t one = c.to_display_rgb(
            spec(ColorKind::DeviceCMYK, {src[4 * i] / 255.0, src[4 * i + 1] / 255.0, src[4 * i + 2] / 255.0,
                                         src[4 * i + 3] / 255.0}),
            0);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(dst[4 * i + static_cast<size_t>(ch)], (one >> (8 * ch)) & 255, 1) << i;
        EXPECT_EQ(dst[4 * i + 3], 255);
    }
}

TEST(InkAmounts, PlatesOfEveryKind)
{
    DisplayConverter c(colr::CmykSource::Formula);
    std::vector<pdfm::SpotInk> spots(2);
    spots[0].name = "Spot";
    spots[1].name = "Gold";
    auto sep = [](const char* name, double t) {
        ColorSpec s = spec(ColorKind::Separation, {t});
        s.names = {name};
        return s;
    };
    auto devn = [](std::vector<std::string> names, std::vector<double> t) {
        ColorSpec s = spec(ColorKind::DeviceN, std::move(t));
        s.names = std::move(names);
        return s;
    };
    ColorSpec via_tint = devn({"Cyan", "Magenta", "Other"}, {0.2, 0.4});
    via_tint.base = std::make_shared<ColorSpec>(spec(ColorKind::DeviceCMYK, {}));
    via_tint.tint = [](const double* in, int, double* out, int n) {
        for (int i = 0; i < n; ++i)
            out[i] = 0;
        out[0] = in[1];  // cyan from the second input
    };
    ColorSpec indexed = spec(ColorKind::Indexed, {0.1, 0.2, 0.3, 0.4});
    indexed.base = std::make_shared<ColorSpec>(spec(ColorKind::DeviceCMYK, {}));
    struct Case {
        const char* name;
        ColorSpec spec;
        std::vector<double> plates;
    };
    const Case cases[] = {
        {"All", sep("All", 0.4), {0.4, 0.4, 0.4, 0.4, 0.4, 0.4}},
        {"None", sep("None", 1), {0, 0, 0, 0, 0, 0}},
        {"second spot", sep("Gold", 1), {0, 0, 0, 0, 0, 1}},
        {"process name", sep("Magenta", 0.3), {0, 0.3, 0, 0, 0, 0}},
        {"unknown colourant, no tint", sep("Unknown", 0.7), {0, 0, 0, 0.7, 0, 0}},
        {"DeviceN direct", devn({"Cyan", "Magenta", "Spot"}, {0.2, 0.3, 0.9}), {0.2, 0.3, 0, 0, 0.9, 0}},
        {"DeviceN with None", devn({"None", "Gold"}, {1, 0.5}), {0, 0, 0, 0, 0, 0.5}},
        {"DeviceN through its tint", via_tint, {0.4, 0, 0, 0, 0, 0}},
        {"gray 0", spec(ColorKind::DeviceGray, {0}), {0, 0, 0, 1, 0, 0}},
        {"gray 1", spec(ColorKind::DeviceGray, {1}), {0, 0, 0, 0, 0, 0}},
        {"cmyk", spec(ColorKind::DeviceCMYK, {0.7, 0.7, 0.7, 0.7}), {0.7, 0.7, 0.7, 0.7, 0, 0}},
        {"cmyk clamped", spec(ColorKind::DeviceCMYK, {1.5, 0, 0, 0}), {1, 0, 0, 0, 0, 0}},
        {"rgb red (formula)", spec(ColorKind::DeviceRGB, {1, 0, 0}), {0, 1, 1, 0, 0, 0}},
        {"indexed", indexed, {0.1, 0.2, 0.3, 0.4, 0, 0}},
        {"lab white", spec(ColorKind::Lab, {100, 0, 0}), {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> got = c.ink_amounts(k.spec, spots);
        ASSERT_EQ(got.size(), k.plates.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], k.plates[i], 1e-9) << "plate " << i;
    }
    EXPECT_EQ(colr::plate_index_of(spots, "Black"), 3);
    EXPECT_EQ(colr::plate_index_of(spots, "Gold"), 5);
    EXPECT_EQ(colr::plate_index_of(spots, "black"), -1);
}

TEST(InkAmounts, RgbToCmykThroughTheProfileTable)
{
    if (!colr::cmyk_profile_error().empty())
        GTEST_SKIP() << colr::cmyk_profile_error();
    DisplayConverter c;
    double white[4], black[4];
    {
        std::lock_guard<std::mutex> lock(c.mutex());
        c.rgb_to_cmyk(1, 1, 1, white);
        c.rgb_to_cmyk(0, 0, 0, black);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(white[i], 0, 0.01) << i;
    EXPECT_GT(black[3], 0.5);  // a rich black: K and other inks
    EXPECT_EQ(c.stats().fallbacks, 0u);
}

TEST(ColorBridge, ClampsAndConverts)
{
    double rgbv[3];
    VXMColorBridge::displayRGBForCMYK(-1, 0, 0, 2, rgbv);
    double black[3];
    VXMColorBridge::displayRGBForCMYK(0, 0, 0, 1, black);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rgbv[i], black[i]);
    VXMColorBridge::displayRGBForCMYK(0, 0, 0, 0, rgbv);
    EXPECT_EQ(rgbv[0], 1.0);
    double cmyk[4];
    VXMColorBridge::cmykForRGB(2, 2, 2, cmyk);  // clamped to white: no ink
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(cmyk[i], 0, 0.01);
}

}  // namespace

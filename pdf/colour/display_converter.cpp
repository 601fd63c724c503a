/*
 * Turns colours in PDF spaces into packed 8-bit RGB or into ink amounts per plate, and converts
 * runs of CMYK and ICC pixels. A single colour passes through a least-recently-used cache to a
 * recursive conversion that ends in a device, Lab or ICC colour. CMYK and RGB cross over through
 * grid tables, built on first use from a generic CMYK profile, or through plain formulas when
 * there is none. The converter's entry points lock mutex_ and the helpers below them expect it
 * held; it is not recursive, so a helper must not call an entry point.
 */
#include "pdf/colour/display_converter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "gfx/color_profile.h"
#include "gfx/data.h"
#include "pdf/colour/inks.h"

namespace colr {

namespace {

// Point counts of the three-axis and four-axis tables; they size the buffers and bound the loops
// that fill them.
constexpr int kGrid3 = kGrid * kGrid * kGrid;
constexpr int kGrid4 = kGrid3 * kGrid;
// Colour matching of the CMYK profile: the profile's own perceptual tables.
constexpr gfx::RenderingIntent kIntent = gfx::RenderingIntent::Perceptual;

// Tried in order: the first readable file ends the search, whether or not it proves to be a CMYK
// profile.
const char* const kCmykProfilePaths[] = {
    "/usr/share/color/icc/ghostscript/default_cmyk.icc",
    "/usr/share/ghostscript/iccprofiles/default_cmyk.icc",
};

double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0

// Clamps before rounding, so lround never sees a value outside 0..255; 0.5 becomes 127.5 and
// rounds to 128.
uint8_t to_byte(double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); }

// Red is the lowest byte and alpha, fixed at 255, the highest: pure red packs to 0xFF0000FF. The
// code that unpacks colours in add_inks and in the bridge relies on this order.
uint32_t pack(double r, double g, double b)
{
    return uint32_t(to_byte(r)) | uint32_t(to_byte(g)) << 8 | uint32_t(to_byte(b)) << 16 | 0xFF000000u;
}

// Missing components read as 0, so a colour with too few values still converts without reading
// past its vector.
double component(const ColorSpec& s, size_t i) { return i < s.components.size() ? s.components[i] : 0; }

// The outcome of the profile search. A null profile goes with a non-empty error; path is the file
// that was read, or the first candidate when none was.
struct CmykProfile {
    gfx::ColorProfileRef profile;
    std::string path;
    std::string error;
};

const CmykProfile& cmyk_profile_state()
{
    // A function-local static, so the search runs once per process and concurrent first callers
    // wait for it. A profile installed later is not noticed until a restart.
    static const CmykProfile state = [] {
        CmykProfile p;
        p.path = kCmykProfilePaths[0];
        for (const char* path : kCmykProfilePaths) {
            gfx::DataRef data = gfx::Data::MakeFromFileName(path);
            if (!data)
                continue;
            p.path = path;
            p.profile = gfx::ColorProfile::MakeFromICC(data->bytes(), data->size());
            // A profile of another colour model is dropped, because the tables exchange
            // four-channel samples with it.
            if (!p.profile || p.profile->model() != gfx::ColorModel::CMYK) {
                p.profile = nullptr;
                p.error = std::string("the generic CMYK profile ") + path + " is not a usable CMYK ICC profile";
            }
            break;
        }
        // An error set in the loop names a file that was found but not usable, and the
        // not-installed text must not replace it.
        if (!p.profile && p.error.empty())
            p.error = "the generic CMYK profile default_cmyk.icc (Debian package libgs-common) is not "
                      "installed in /usr/share/color/icc/ghostscript";
        if (!p.profile)
            std::fprintf(stderr, "pdf colour: %s; CMYK colours are shown with the naive formula\n",
                         p.error.c_str());
        return p;
    }();
    return state;
}

// Sorts axis indexes by their fractions, largest first (stable for ties).
template <int N>
void order_axes(const double* f, int* order)
{
    for (int i = 0; i < N; ++i)
        order[i] = i;
    // Insertion sort, enough for three or four axes: fractions 0.2, 0.7, 0.5 give the order 1, 2,
    // 0.
    for (int i = 1; i < N; ++i)
        for (int j = i; j > 0 && f[order[j]] > f[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
}

// Interpolates a table of `channels` floats per grid point over N axes
// (axis 0 most significant) at the given cells and fractions.
template <int N>
void interpolate(const float* table, int channels, const int* cell, const double* frac, double* out)
{
    // Simplex interpolation: it walks from the low corner of the cell to the high corner, one axis
    // at a time in falling order of the fractions, and so reads N + 1 points instead of 2 to the
    // power N. With fractions 0.7, 0.2 and 0 the four points weigh 0.3, 0.5, 0.2 and 0. The
    // weights add up to 1.
    static_assert(N == 3 || N == 4);
    int stride[N];
    // Strides count floats, not points: the last axis moves by one point's channels, each axis
    // before it by kGrid times as much.
    stride[N - 1] = channels;
    for (int i = N - 2; i >= 0; --i)
        stride[i] = stride[i + 1] * kGrid;
    int order[N];
    order_axes<N>(frac, order);
    size_t idx = 0;
    for (int i = 0; i < N; ++i)
        idx += static_cast<size_t>(cell[i]) * static_cast<size_t>(stride[i]);
    for (int c = 0; c < channels; ++c)
        out[c] = 0;
    double prev = 1;
    for (int step = 0; step <= N; ++step) {
        const double next = step < N ? frac[order[step]] : 0;
        const double w = prev - next;
        // On a grid point or a shared face some weights are 0 and their points need not be read.
        if (w != 0)
            for (int c = 0; c < channels; ++c)
                out[c] += w * table[idx + static_cast<size_t>(c)];
        if (step < N)
            idx += static_cast<size_t>(stride[order[step]]);
        prev = next;
    }
}

// Splits a value into a cell and the fraction across it. The cell stops at kGrid - 2 because
// interpolation also reads the next point along the axis: a value of 1 gives the last cell with
// fraction 1, not a cell beyond the table.
void grid_position(double v, int& cell, double& frac)
{
    const double x = clamp01(v) * (kGrid - 1);
    cell = std::min(static_cast<int>(std::floor(x)), kGrid - 2);
    frac = x - cell;
}

// Each ink takes away its own channel and black scales all three: c 0.2 with k 0.5 gives red 0.8 x
// 0.5 = 0.4.
void naive_cmyk(double c, double m, double y, double k, double rgb[3])
{
    c = clamp01(c), m = clamp01(m), y = clamp01(y), k = clamp01(k);
    rgb[0] = (1 - c) * (1 - k);
    rgb[1] = (1 - m) * (1 - k);
    rgb[2] = (1 - y) * (1 - k);
}

gfx::PixelLayout gfx_layout(IccLayout l)
{
    switch (l) {
    case IccLayout::Gray8:
        return gfx::PixelLayout::Gray8;
    case IccLayout::RGB8:
        return gfx::PixelLayout::RGB8;
    case IccLayout::RGBA8:
        return gfx::PixelLayout::RGBA8;
    case IccLayout::CMYK8:
        return gfx::PixelLayout::CMYK8;
    case IccLayout::RGBF32:
        return gfx::PixelLayout::RGBF32;
    case IccLayout::RGBAF32:
        return gfx::PixelLayout::RGBAF32;
    }
    // For a value outside the enum; run_icc has already turned such layouts away.
    return gfx::PixelLayout::RGB8;
}

// The bound must grow with the enum, or run_icc refuses the new layout.
bool valid_layout(IccLayout l) { return static_cast<int32_t>(l) >= 0 && static_cast<int32_t>(l) <= 5; }

// Runs pixels through a transform made for (src layout -> sRGB dst layout);
// a gray destination takes the luminance of an RGB result.
bool run_icc(const gfx::ColorProfile& profile, IccLayout src_layout, IccLayout dst_layout, size_t count,
             const void* src, void* dst, std::map<std::pair<int, int>, std::unique_ptr<gfx::ColorTransform>>* cache)
{
    // Refusals come before dst is touched. CMYK8 cannot be a destination because the transforms
    // made here end in sRGB.
    if (!src || !dst || !valid_layout(src_layout) || !valid_layout(dst_layout) || dst_layout == IccLayout::CMYK8)
        return false;
    if (src_layout == IccLayout::CMYK8 && profile.model() != gfx::ColorModel::CMYK)
        return false;
    const bool gray_out = dst_layout == IccLayout::Gray8;
    // Gray output goes through float RGB, so gray and float RGB requests from one source layout
    // share a cached transform.
    const IccLayout out_layout = gray_out ? IccLayout::RGBF32 : dst_layout;
    std::unique_ptr<gfx::ColorTransform> local;
    gfx::ColorTransform* t = nullptr;
    const auto key = std::make_pair(static_cast<int>(src_layout), static_cast<int>(out_layout));
    if (cache) {
        auto it = cache->find(key);
        if (it != cache->end())
            t = it->second.get();
    }
    // A new transform moves into the cache if there is one and otherwise ends with local. Either
    // way t stays valid, as moving a unique_ptr does not move the object it owns. A failed
    // creation is not cached.
    if (!t) {
        local = gfx::ColorTransform::Make(profile, gfx_layout(src_layout), *gfx::ColorProfile::SRGB(),
                                          gfx_layout(out_layout), kIntent);
        if (!local)
            return false;
        t = local.get();
        if (cache)
            (*cache)[key] = std::move(local);
    }
    // Tested after the transform is made, so an empty run still tells whether the conversion is
    // possible.
    if (count == 0)
        return true;
    if (!gray_out) {
        t->apply(src, dst, count);
        return true;
    }
    std::vector<float> rgb(count * 3);
    t->apply(src, rgb.data(), count);
    auto* g = static_cast<uint8_t*>(dst);
    // The weights add up to 1, so equal channels keep their level and white stays 255.
    for (size_t i = 0; i < count; ++i)
        g[i] = to_byte(0.2126 * rgb[3 * i] + 0.7152 * rgb[3 * i + 1] + 0.0722 * rgb[3 * i + 2]);
    return true;
}

}  // namespace

const std::string& cmyk_profile_path() { return cmyk_profile_state().path; }
std::string cmyk_profile_error() { return cmyk_profile_state().error; }

// The working side of a registered profile, held at the same index as its bytes in profiles_.
struct DisplayConverter::Parsed {
    gfx::ColorProfileRef profile;
    // Set before the first attempt, so bytes that do not parse are not parsed again for each
    // colour.
    bool tried = false;
    // Transforms by (source layout, destination layout), made on first use.
    std::map<std::pair<int, int>, std::unique_ptr<gfx::ColorTransform>> transforms;
};

// The two interpolation tables. The vectors own the floats and are filled under build; readers use
// the ready pointers, which stay null until a table is complete. Once published, a vector must not
// be resized, or its pointer would dangle.
struct DisplayConverter::Tables {
    std::mutex build;
    std::vector<float> cmyk;      // kGrid4 x 3
    std::vector<float> rgb_cmyk;  // kGrid3 x 4
    std::atomic<const float*> cmyk_ready{nullptr};
    std::atomic<const float*> rgb_cmyk_ready{nullptr};
    // Read and written under build once the converter exists; a failure keeps this direction on
    // its formula for the converter's lifetime.
    bool cmyk_failed = false;
    bool rgb_cmyk_failed = false;
};

DisplayConverter::DisplayConverter(CmykSource cmyk) : tables_(std::make_unique<Tables>())
{
    // With both builds marked as failed, lazy_table answers null before it runs a build, so no
    // profile is looked for and the formulas are used.
    if (cmyk == CmykSource::Formula)
        tables_->cmyk_failed = tables_->rgb_cmyk_failed = true;
}
// Defined where Parsed and Tables are complete, which the unique_ptr members need in order to
// delete them.
DisplayConverter::~DisplayConverter() = default;

namespace {

// A table built once on first use (double-checked under the build lock); a
// build that fails is not tried again.
template <class Build>
const float* lazy_table(std::mutex& build_lock, std::atomic<const float*>& ready, bool& failed, Build build)
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // floats behind it.
    if (const float* t = ready.load(std::memory_order_acquire))
        return t;
    std::lock_guard<std::mutex> lock(build_lock);
    // Another thread may have finished the table while this one waited. The lock already orders
    // its writes, so a relaxed load is enough.
    if (const float* t = ready.load(std::memory_order_relaxed))
        return t;
    if (failed)
        return nullptr;
    const float* t = build();
    if (!t)
        failed = true;
    else
        ready.store(t, std::memory_order_release);
    return t;
}

}  // namespace

// Runs all grid points through the profile in one batch and keeps the sRGB results as floats. Null
// when there is no profile or no transform can be made from it.
const float* DisplayConverter::cmyk_table()
{
    Tables& tb = *tables_;
    return lazy_table(tb.build, tb.cmyk_ready, tb.cmyk_failed, [&tb]() -> const float* {
        const gfx::ColorProfileRef& cmyk = cmyk_profile_state().profile;
        auto transform = cmyk ? gfx::ColorTransform::Make(*cmyk, gfx::PixelLayout::CMYK16,
                                                          *gfx::ColorProfile::SRGB(), gfx::PixelLayout::RGBF32, kIntent)
                              : nullptr;
        if (!transform)
            return nullptr;
        std::vector<uint16_t> samples(static_cast<size_t>(kGrid4) * 4);
        for (int i = 0; i < kGrid4; ++i) {
            int v = i;
            // Takes i apart as a number in base kGrid, black being the lowest digit. This puts the
            // points in the order interpolate expects, with cyan the most significant axis.
            for (int axis = 3; axis >= 0; --axis) {
                // Spreads the steps over the full 16-bit range: step 0 gives 0 and step kGrid - 1
                // gives 65535.
                samples[static_cast<size_t>(i) * 4 + static_cast<size_t>(axis)] =
                    static_cast<uint16_t>((v % kGrid) * 65535 / (kGrid - 1));
                v /= kGrid;
            }
        }
        tb.cmyk.assign(static_cast<size_t>(kGrid4) * 3, 0.f);
        transform->apply(samples.data(), tb.cmyk.data(), static_cast<size_t>(kGrid4));
        return tb.cmyk.data();
    });
}

// The opposite table, from sRGB to the inks of the generic profile. Red is the most significant
// axis, and the 16-bit inks are scaled to 0..1 so that interpolate returns component values
// directly.
const float* DisplayConverter::rgb_cmyk_table()
{
    Tables& tb = *tables_;
    return lazy_table(tb.build, tb.rgb_cmyk_ready, tb.rgb_cmyk_failed, [&tb]() -> const float* {
        const gfx::ColorProfileRef& cmyk = cmyk_profile_state().profile;
        auto transform = cmyk ? gfx::ColorTransform::Make(*gfx::ColorProfile::SRGB(), gfx::PixelLayout::RGBF32,
                                                          *cmyk, gfx::PixelLayout::CMYK16, kIntent)
                              : nullptr;
        if (!transform)
            return nullptr;
        std::vector<float> samples(static_cast<size_t>(kGrid3) * 3);
        for (int i = 0; i < kGrid3; ++i) {
            samples[static_cast<size_t>(i) * 3] = static_cast<float>(i / (kGrid * kGrid)) / (kGrid - 1);
            samples[static_cast<size_t>(i) * 3 + 1] = static_cast<float>(i / kGrid % kGrid) / (kGrid - 1);
            samples[static_cast<size_t>(i) * 3 + 2] = static_cast<float>(i % kGrid) / (kGrid - 1);
        }
        std::vector<uint16_t> out(static_cast<size_t>(kGrid3) * 4);
        transform->apply(samples.data(), out.data(), static_cast<size_t>(kGrid3));
        tb.rgb_cmyk.resize(out.size());
        for (size_t i = 0; i < out.size(); ++i)
            tb.rgb_cmyk[i] = static_cast<float>(out[i] / 65535.0);
        return tb.rgb_cmyk.data();
    });
}

void DisplayConverter::cmyk_to_rgb(double c, double m, double y, double k, int, double rgb[3])
{
    const float* table = cmyk_table();
    if (!table) {
        // stats_ has no lock of its own, so the methods that lead here take mutex_ first.
        ++stats_.fallbacks;
        naive_cmyk(c, m, y, k, rgb);
        return;
    }
    int cell[4];
    double frac[4];
    const double v[4] = {c, m, y, k};
    for (int i = 0; i < 4; ++i)
        grid_position(v[i], cell[i], frac[i]);
    interpolate<4>(table, 3, cell, frac, rgb);
}

void DisplayConverter::rgb_to_cmyk(double r, double g, double b, double cmyk[4])
{
    const float* table = rgb_cmyk_table();
    if (!table) {
        ++stats_.fallbacks;
        r = clamp01(r), g = clamp01(g), b = clamp01(b);
        // Black takes the darkness shared by all channels and the inks are scaled to what black
        // leaves. RGB 0.5, 0.25, 0 gives k 0.5, then c 0, m 0.5 and y 1.
        const double k = 1 - std::max({r, g, b});
        // Pure black would divide by zero below.
        if (k >= 1) {
            cmyk[0] = cmyk[1] = cmyk[2] = 0;
            cmyk[3] = 1;
            return;
        }
        cmyk[0] = (1 - r - k) / (1 - k);
        cmyk[1] = (1 - g - k) / (1 - k);
        cmyk[2] = (1 - b - k) / (1 - k);
        cmyk[3] = k;
        return;
    }
    int cell[3];
    double frac[3];
    const double v[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        grid_position(v[i], cell[i], frac[i]);
    interpolate<3>(table, 4, cell, frac, cmyk);
}

// Answers a 1-based id, or 0 for empty input. Equal bytes get their earlier id back, found by
// comparing whole profiles, so repeated registration adds no entry.
uint32_t DisplayConverter::register_profile(const void* bytes, size_t length)
{
    if (!bytes || length == 0)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string data(static_cast<const char*>(bytes), length);
    for (size_t i = 0; i < profiles_.size(); ++i)
        if (profiles_[i] == data)
            return static_cast<uint32_t>(i + 1);
    // Both vectors grow together, because id - 1 indexes both of them. Parsing waits until the
    // profile is first used.
    profiles_.push_back(std::move(data));
    parsed_.push_back(std::make_unique<Parsed>());
    return static_cast<uint32_t>(profiles_.size());
}

// The profile stays owned by the converter. Null means an id out of range or bytes that do not
// parse.
const gfx::ColorProfile* DisplayConverter::parsed_profile(uint32_t id)
{
    if (id == 0 || id > parsed_.size())
        return nullptr;
    Parsed& p = *parsed_[id - 1];
    if (!p.tried) {
        p.tried = true;
        const std::string& bytes = profiles_[id - 1];
        p.profile = gfx::ColorProfile::MakeFromICC(bytes.data(), bytes.size());
    }
    return p.profile.get();
}

// Succeeds only when the number of components agrees with the profile's colour model. When ok is
// false the returned 0 is not a colour, and convert picks a substitute.
uint32_t DisplayConverter::icc_to_rgb(const ColorSpec& spec, bool* ok)
{
    *ok = false;
    const gfx::ColorProfile* profile = parsed_profile(spec.profile);
    const size_t n = spec.components.size();
    if (!profile || n == 0)
        return 0;
    // The profile was found, so spec.profile is a valid 1-based id and this index exists.
    auto& cache = parsed_[spec.profile - 1]->transforms;
    float rgb[3] = {0, 0, 0};
    bool done = false;
    if (n == 1 && profile->model() == gfx::ColorModel::Gray) {
        // Gray is rounded to a byte before the transform, so 0.5 enters as 128.
        uint8_t g = to_byte(spec.components[0]);
        done = run_icc(*profile, IccLayout::Gray8, IccLayout::RGBF32, 1, &g, rgb, &cache);
    } else if (n == 3 && profile->model() == gfx::ColorModel::RGB) {
        float in[3];
        for (int i = 0; i < 3; ++i)
            in[i] = static_cast<float>(clamp01(spec.components[static_cast<size_t>(i)]));
        done = run_icc(*profile, IccLayout::RGBF32, IccLayout::RGBF32, 1, in, rgb, &cache);
    } else if (n == 4 && profile->model() == gfx::ColorModel::CMYK) {
        // 16-bit CMYK keeps single colours exact to 1/65535.
        const auto key = std::make_pair(-1, static_cast<int>(IccLayout::RGBF32));
        // The -1 in the key is no layout, so this 16-bit transform cannot be confused with those
        // run_icc stores under real layouts.
        auto it = cache.find(key);
        if (it == cache.end()) {
            auto t = gfx::ColorTransform::Make(*profile, gfx::PixelLayout::CMYK16, *gfx::ColorProfile::SRGB(),
                                               gfx::PixelLayout::RGBF32, kIntent);
            if (t)
                it = cache.emplace(key, std::move(t)).first;
        }
        // If no transform could be made, done stays false and the caller falls back.
        if (it != cache.end()) {
            uint16_t in[4];
            for (int i = 0; i < 4; ++i)
                in[i] = static_cast<uint16_t>(std::lround(clamp01(spec.components[static_cast<size_t>(i)]) * 65535));
            it->second->apply(in, rgb, 1);
            done = true;
        }
    }
    if (!done)
        return 0;
    *ok = true;
    return pack(rgb[0], rgb[1], rgb[2]);
}

// Device, Lab and ICC colours end here; tints and Indexed colours are restated in their base space
// and go one level deeper. The top byte of each result is 255.
uint32_t DisplayConverter::convert(const ColorSpec& spec, int target, int depth)
{
    // A chain of bases beyond the limit answers black instead of recursing further.
    if (depth > kMaxConvertDepth) {
        ++stats_.fallbacks;
        return pack(0, 0, 0);
    }
    switch (spec.kind) {
    case ColorKind::DeviceGray: {
        const double g = component(spec, 0);
        return pack(g, g, g);
    }
    case ColorKind::DeviceRGB:
        return pack(component(spec, 0), component(spec, 1), component(spec, 2));
    case ColorKind::DeviceCMYK: {
        double rgb[3];
        cmyk_to_rgb(component(spec, 0), component(spec, 1), component(spec, 2), component(spec, 3), target, rgb);
        return pack(rgb[0], rgb[1], rgb[2]);
    }
    case ColorKind::ICCBased: {
        bool ok = false;
        uint32_t c = icc_to_rgb(spec, &ok);
        if (ok)
            return c;
        // Without a matching profile the number of components chooses the reading: 4 is CMYK by
        // the naive formula, 1 is gray, none is black, and other counts are RGB with missing
        // values taken as 0.
        ++stats_.fallbacks;
        switch (spec.components.size()) {
        case 4: {
            double rgb[3];
            naive_cmyk(component(spec, 0), component(spec, 1), component(spec, 2), component(spec, 3), rgb);
            return pack(rgb[0], rgb[1], rgb[2]);
        }
        case 1:
            return pack(component(spec, 0), component(spec, 0), component(spec, 0));
        case 0:
            return pack(0, 0, 0);
        default:
            return pack(component(spec, 0), component(spec, 1), component(spec, 2));
        }
    }
    case ColorKind::Lab: {
        double rgb[3];
        lab_to_display(component(spec, 0), component(spec, 1), component(spec, 2), target, rgb);
        return pack(rgb[0], rgb[1], rgb[2]);
    }
    case ColorKind::Separation:
    case ColorKind::DeviceN: {
        if (spec.tint && spec.base) {
            // The base is shared and const, so the tint writes into a copy. Its components are
            // zeroed first because a tint transform leaves outputs it cannot compute as it found
            // them.
            ColorSpec alt = *spec.base;
            alt.components.assign(static_cast<size_t>(component_count(*spec.base)), 0.0);
            spec.tint(spec.components.data(), static_cast<int>(spec.components.size()), alt.components.data(),
                      static_cast<int>(alt.components.size()));
            return convert(alt, target, depth + 1);
        }
        ++stats_.fallbacks;
        // Without a tint transform the first colourant is shown as a gray density: tint 0.25 gives
        // gray 0.75.
        const double t = 1 - clamp01(component(spec, 0));
        return pack(t, t, t);
    }
    case ColorKind::Indexed: {
        if (spec.base) {
            ColorSpec base = *spec.base;
            // The palette lookup has been done already, so these are values in the base space, not
            // an index.
            base.components = spec.components;
            return convert(base, target, depth + 1);
        }
        ++stats_.fallbacks;
        return pack(0, 0, 0);
    }
    default:
        return pack(0, 0, 0);
    }
}

uint32_t DisplayConverter::to_display_rgb(const ColorSpec& spec, int target)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto kind = static_cast<int32_t>(spec.kind);
    // Only kinds 0 to 4 are cached. Their colour follows from the fields in the key, while the
    // other kinds depend on a base and a tint function that the key could not tell apart.
    if (kind > 4 || kind < 0)
        return convert(spec, target, 0);
    std::string key;
    // One byte each for kind and target, four for the profile id, then three per component.
    key.reserve(6 + 3 * spec.components.size());
    key += static_cast<char>(kind & 0xFF);
    key += static_cast<char>(target & 0xFF);
    for (int i = 0; i < 4; ++i)
        key += static_cast<char>((spec.profile >> (8 * i)) & 0xFF);
    for (double v : spec.components) {
        // Components are keyed in steps of 0.001, shifted by 200 so that negative Lab values fit:
        // -50 becomes 150000 and 0.5 becomes 200500. Colours that round to the same steps share
        // one entry, and the first one converted sets its result.
        double scaled = (v + 200) * 1000;
        uint32_t n = scaled > 0 ? (scaled < 16777215.0 ? static_cast<uint32_t>(std::lround(scaled)) : 0xFFFFFFu) : 0;
        for (int i = 0; i < 3; ++i)
            key += static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        ++stats_.hits;
        // Splicing moves the node to the front without invalidating iterators, so the position
        // stored in the entry stays good.
        lru_.splice(lru_.begin(), lru_, it->second.pos);
        return it->second.color;
    }
    ++stats_.misses;
    const uint32_t color = convert(spec, target, 0);
    // The list copies the key before the map takes it by move on the next line, so the order of
    // the two matters.
    lru_.push_front(key);
    cache_.emplace(std::move(key), CacheEntry{color, lru_.begin()});
    // One insertion needs at most one eviction. The map entry goes first because its key is read
    // from the list node.
    if (cache_.size() > kColorCacheEntries) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
    return color;
}

ConverterStats DisplayConverter::stats()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

// ---------------------------------------------------------------------------
// Inks and pixel runs

int plate_index_of(const std::vector<pdfm::SpotInk>& spots, const std::string& name)
{
    // Process names win over a spot of the same name. Spots start at 4, matching the layout of the
    // amounts vector, so the second spot is plate 5; -1 means there is no plate.
    static const char* const process[] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < 4; ++i)
        if (name == process[i])
            return i;
    for (size_t i = 0; i < spots.size(); ++i)
        if (spots[i].name == name)
            return 4 + static_cast<int>(i);
    return -1;
}

void DisplayConverter::add_inks(const ColorSpec& spec, const std::vector<pdfm::SpotInk>& spots,
                                std::vector<double>& amounts, int depth)
{
    // Past the limit the colour adds no ink, so a cyclic base ends here.
    if (depth > kMaxConvertDepth)
        return;
    // Values are added as they come and may pass 1; ink_amounts clamps once, after the recursion
    // is over.
    auto add_cmyk = [&](const double* v) {
        for (int i = 0; i < 4; ++i)
            amounts[static_cast<size_t>(i)] += v[i];
    };
    // For colourants without a plate: the tint transform restates the colour in its base space,
    // whose inks are then added. Without a transform the strongest component goes on the black
    // plate.
    auto fallback = [&]() {
        if (spec.tint && spec.base) {
            ColorSpec alt = *spec.base;
            alt.components.assign(static_cast<size_t>(component_count(*spec.base)), 0.0);
            spec.tint(spec.components.data(), static_cast<int>(spec.components.size()), alt.components.data(),
                      static_cast<int>(alt.components.size()));
            add_inks(alt, spots, amounts, depth + 1);
            return;
        }
        ++stats_.fallbacks;
        double most = 0;
        for (double v : spec.components)
            most = std::max(most, clamp01(v));
        amounts[3] += most;
    };
    switch (spec.kind) {
    case ColorKind::DeviceGray:
        // Gray measures light and a plate measures ink, so gray 0.25 puts 0.75 on black.
        amounts[3] += 1 - clamp01(component(spec, 0));
        return;
    case ColorKind::DeviceRGB: {
        double cmyk[4];
        rgb_to_cmyk(component(spec, 0), component(spec, 1), component(spec, 2), cmyk);
        add_cmyk(cmyk);
        return;
    }
    case ColorKind::DeviceCMYK: {
        const double v[4] = {component(spec, 0), component(spec, 1), component(spec, 2), component(spec, 3)};
        add_cmyk(v);
        return;
    }
    case ColorKind::ICCBased:
    case ColorKind::Lab: {
        // These take the display colour, already rounded to bytes, and separate it like any RGB
        // colour. A four-component ICC colour goes the same way.
        const uint32_t c = convert(spec, 0, depth);
        double cmyk[4];
        rgb_to_cmyk((c & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c >> 16 & 0xFF) / 255.0, cmyk);
        add_cmyk(cmyk);
        return;
    }
    case ColorKind::Separation: {
        const std::string name = spec.names.empty() ? std::string() : spec.names[0];
        const double t = component(spec, 0);
        // All marks every plate, spots included, and None marks nothing. Both are settled before
        // the plate search because neither is an ink with a plate of its own.
        if (name == "All") {
            for (double& a : amounts)
                a += t;
            return;
        }
        if (name == "None")
            return;
        const int plate = plate_index_of(spots, name);
        if (plate >= 0) {
            amounts[static_cast<size_t>(plate)] += t;
            return;
        }
        fallback();
        return;
    }
    case ColorKind::DeviceN: {
        if (spec.names.empty())
            return;
        // Colourants go straight to their plates only if each has a value and either a plate or
        // the name None. One that fails sends the whole colour through the base space, since doing
        // part of each would lay down some inks twice.
        bool direct = spec.names.size() == spec.components.size();
        for (size_t i = 0; direct && i < spec.names.size(); ++i)
            direct = spec.names[i] == "None" || plate_index_of(spots, spec.names[i]) >= 0;
        if (!direct) {
            fallback();
            return;
        }
        for (size_t i = 0; i < spec.names.size(); ++i) {
            const int plate = plate_index_of(spots, spec.names[i]);
            if (plate >= 0)
                amounts[static_cast<size_t>(plate)] += spec.components[i];
        }
        return;
    }
    case ColorKind::Indexed:
        if (spec.base) {
            ColorSpec base = *spec.base;
            base.components = spec.components;
            add_inks(base, spots, amounts, depth + 1);
        }
        return;
    default:
        fallback();
        return;
    }
}

std::vector<double> DisplayConverter::ink_amounts(const ColorSpec& spec, const std::vector<pdfm::SpotInk>& spots)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> amounts(4 + spots.size(), 0.0);
    add_inks(spec, spots, amounts, 0);
    // Sums can pass full coverage, as when a DeviceN colour names one plate twice with 0.7 each:
    // 1.4 becomes 1.
    for (double& a : amounts)
        a = clamp01(a);
    return amounts;
}

void DisplayConverter::convert_cmyk_pixels(const uint8_t* src, size_t count, uint8_t* dst, const double* decode,
                                           int target)
{
    // Nothing is counted and no table is built for an empty run or a null buffer.
    if (count == 0 || !src || !dst)
        return;
    const float* table = nullptr;
    {
        // The lock covers only the table and the counters. A published table no longer changes, so
        // the pixels are converted without holding up other callers.
        std::lock_guard<std::mutex> lock(mutex_);
        table = cmyk_table();
        ++stats_.pixel_calls;
        stats_.pixels += count;
        if (!table)
            stats_.fallbacks += count;
    }
    // Per channel and byte: the component value, then its offset into the
    // table (cell x stride) and fraction along that axis.
    double value[4][256];
    uint32_t offset[4][256];
    float frac[4][256];
    // Must agree with the order in which cmyk_table fills its points: cyan furthest apart, black
    // adjacent, three floats to a point.
    static const uint32_t stride[4] = {kGrid * kGrid * kGrid * 3, kGrid * kGrid * 3, kGrid * 3, 3};
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 256; ++b) {
            // decode holds 256 values per channel, one channel after another. With entries of 1 -
            // b / 255, byte 0 means full ink.
            value[c][b] = decode ? decode[c * 256 + b] : b / 255.0;
            int cell;
            double f;
            // Cells and fractions are worked out once per byte value, which leaves only lookups
            // for the pixel loop.
            grid_position(value[c][b], cell, f);
            offset[c][b] = static_cast<uint32_t>(cell) * stride[c];
            frac[c][b] = static_cast<float>(f);
        }
    // The range is tested before the cast, as converting a float that does not fit the integer
    // type is undefined. Adding a half rounds to nearest.
    auto byte_of = [](float v) {
        return static_cast<uint8_t>(v > 0 ? (v < 1 ? static_cast<int>(v * 255 + 0.5f) : 255) : 0);
    };
    uint32_t last_in = 0;
    uint8_t last_out[4] = {0, 0, 0, 255};
    bool have_last = false;
    for (size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        uint32_t in;
        // Copied because src need not be aligned for a 32-bit read. The word is only compared for
        // equality, so byte order does not matter.
        std::memcpy(&in, src, 4);
        // Runs of equal pixels reuse the last result. have_last is needed because a first pixel of
        // four zero bytes would otherwise match the initial last_in.
        if (!have_last || in != last_in) {
            if (table) {
                // Walk the simplex of the cell: the axes in falling order of
                // their fractions (a sorting network of five exchanges).
                struct Axis {
                    float f;
                    uint32_t step;
                } a[4] = {{frac[0][src[0]], stride[0]},
                          {frac[1][src[1]], stride[1]},
                          {frac[2][src[2]], stride[2]},
                          {frac[3][src[3]], stride[3]}};
                auto order = [](Axis& x, Axis& y) {
                    if (y.f > x.f)
                        std::swap(x, y);
                };
                // The first two exchanges order the pairs, the next two bring the largest to the
                // front and the smallest to the back, and the last one settles the middle.
                order(a[0], a[1]);
                order(a[2], a[3]);
                order(a[0], a[2]);
                order(a[1], a[3]);
                order(a[1], a[2]);
                const float* t = table + offset[0][src[0]] + offset[1][src[1]] + offset[2][src[2]] + offset[3][src[3]];
                // The weights are those of interpolate. Fractions 0.6, 0.3, 0.1 and 0 give the low
                // corner 0.4 and the following points 0.3, 0.2, 0.1 and 0.
                float w = 1 - a[0].f;
                float r = w * t[0], g = w * t[1], b = w * t[2];
                for (int k = 0; k < 4; ++k) {
                    // Four steps lead to the cell's high corner, which exists because
                    // grid_position keeps cells at or below kGrid - 2.
                    t += a[k].step;
                    w = a[k].f - (k < 3 ? a[k + 1].f : 0.f);
                    r += w * t[0];
                    g += w * t[1];
                    b += w * t[2];
                }
                last_out[0] = byte_of(r);
                last_out[1] = byte_of(g);
                last_out[2] = byte_of(b);
            } else {
                double rgb[3];
                naive_cmyk(value[0][src[0]], value[1][src[1]], value[2][src[2]], value[3][src[3]], rgb);
                for (int k = 0; k < 3; ++k)
                    last_out[k] = to_byte(rgb[k]);
            }
            last_in = in;
            have_last = true;
        }
        // The input pixel has been read in full by now, so src and dst may be the same buffer.
        std::memcpy(dst, last_out, 4);
    }
    (void)target;
}

bool DisplayConverter::convert_icc_pixels_by_id(uint32_t id, IccLayout src_layout, IccLayout dst_layout, size_t count,
                                                const void* src, void* dst)
{
    // Held for the whole run, because parsing the profile and adding to its transform cache both
    // change the converter.
    std::lock_guard<std::mutex> lock(mutex_);
    const gfx::ColorProfile* profile = parsed_profile(id);
    if (!profile)
        return false;
    return run_icc(*profile, src_layout, dst_layout, count, src, dst, &parsed_[id - 1]->transforms);
}

bool convert_icc_pixels(const void* profile, size_t profile_length, IccLayout src_layout, IccLayout dst_layout,
                        size_t count, const void* src, void* dst)
{
    // A null profile means the source is sRGB. The profile is parsed and the transform made anew
    // on each call, so many runs with one profile are cheaper through a registered id.
    gfx::ColorProfileRef p = profile ? gfx::ColorProfile::MakeFromICC(profile, profile_length)
                                     : gfx::ColorProfile::SRGB();
    if (!p)
        return false;
    return run_icc(*p, src_layout, dst_layout, count, src, dst, nullptr);
}

// ---------------------------------------------------------------------------

void lab_to_display(double l, double a, double b, int target, double rgb[3])
{
    // Inverts the CIE Lab formulas: L 100 with a and b at 0 gives 1 for all three, which is white.
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto g = [](double t) {
        // Below 6/29 a straight line replaces the cube, and it reaches 0 at 4/29, the value that L
        // 0 gives.
        const double d = 6.0 / 29.0;
        return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
    };
    const double x50 = 0.96422 * g(fx), y50 = g(fy), z50 = 0.82521 * g(fz);
    // Bradford adaptation from the D50 white used above to D65, the white of both sRGB and Display
    // P3.
    static const double bradford[3][3] = {{0.9555766, -0.0230393, 0.0631636},
                                          {-0.0282895, 1.0099416, 0.0210077},
                                          {0.0122982, -0.0204830, 1.3299098}};
    static const double srgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                      {-0.9692660, 1.8760108, 0.0415560},
                                      {0.0556434, -0.2040259, 1.0572252}};
    static const double p3[3][3] = {{2.4934969, -0.9313836, -0.4027108},
                                    {-0.8294890, 1.7626641, 0.0236247},
                                    {0.0358458, -0.0761724, 0.9568845}};
    const double xyz50[3] = {x50, y50, z50};
    double xyz65[3];
    for (int i = 0; i < 3; ++i)
        xyz65[i] = bradford[i][0] * xyz50[0] + bradford[i][1] * xyz50[1] + bradford[i][2] * xyz50[2];
    // Target 1 selects the Display P3 primaries, other values sRGB. Both spaces share the transfer
    // curve below.
    const auto& m = target == 1 ? p3 : srgb;
    for (int i = 0; i < 3; ++i) {
        // Clamping in linear light cuts off colours outside the gamut and keeps a negative base
        // away from pow.
        const double lin = clamp01(m[i][0] * xyz65[0] + m[i][1] * xyz65[1] + m[i][2] * xyz65[2]);
        rgb[i] = lin <= 0.0031308 ? 12.92 * lin : 1.055 * std::pow(lin, 1 / 2.4) - 0.055;
    }
}

DisplayConverter& renderer_converter()
{
    // Allocated once and not deleted, so it outlives static destructors that might still use it.
    // Each accessor has its own instance, so a profile id from one converter means nothing to
    // another.
    static DisplayConverter* c = new DisplayConverter();
    return *c;
}

DisplayConverter& projection_converter()
{
    static DisplayConverter* c = new DisplayConverter();
    return *c;
}

DisplayConverter& separation_converter()
{
    static DisplayConverter* c = new DisplayConverter();
    return *c;
}

DisplayConverter& shared_converter()
{
    static DisplayConverter* c = new DisplayConverter();
    return *c;
}

std::mutex& shared_converter_mutex()
{
    // Taken outside the converter's own mutex_ by the bridge functions below. Other code must keep
    // that order, or the two locks can deadlock.
    static std::mutex* m = new std::mutex();
    return *m;
}

}  // namespace colr

void VXMColorBridge::displayRGBForCMYK(double c, double m, double y, double k, double* outRGB)
{
    if (!outRGB)
        return;
    colr::ColorSpec spec;
    spec.kind = colr::ColorKind::DeviceCMYK;
    // Clamped before the cache key is built, so values out of range share the entries of their
    // limits.
    spec.components = {colr::clamp01(c), colr::clamp01(m), colr::clamp01(y), colr::clamp01(k)};
    uint32_t packed;
    {
        std::lock_guard<std::mutex> lock(colr::shared_converter_mutex());
        packed = colr::shared_converter().to_display_rgb(spec, 0);
    }
    // The packed colour has red in its low byte, so the loop yields red, green, blue in steps of
    // 1/255.
    for (int i = 0; i < 3; ++i)
        outRGB[i] = (packed >> (8 * i) & 0xFF) / 255.0;
}

void VXMColorBridge::cmykForRGB(double r, double g, double b, double* outCMYK)
{
    if (!outCMYK)
        return;
    colr::ColorSpec spec;
    spec.kind = colr::ColorKind::DeviceRGB;
    spec.components = {colr::clamp01(r), colr::clamp01(g), colr::clamp01(b)};
    std::vector<double> amounts;
    {
        std::lock_guard<std::mutex> lock(colr::shared_converter_mutex());
        // Without spots the result has exactly the four process plates, which the copy below
        // relies on.
        amounts = colr::shared_converter().ink_amounts(spec, {});
    }
    for (int i = 0; i < 4; ++i)
        outCMYK[i] = amounts[static_cast<size_t>(i)];
}

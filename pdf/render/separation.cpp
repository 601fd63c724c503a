/*
 * Renders a page once per printing plate, keeps one byte of ink coverage per pixel, and recombines
 * the plates into a preview in display colours. The page goes through render_page_row for each
 * plate, coverage is read back from the surface, and compose_rasters multiplies process and spot
 * colours pixel by pixel. Callers either render and compose in one call, or render all plates
 * first and then compose different visible sets from the same PlateRenders without drawing the
 * page again. Everything hangs on one numbering: 0 to 3 index kProcessNames, and 4 + i indexes the
 * spot ink list that travels with the rasters.
 */
#include "pdf/render/separation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "gfx/surface.h"
#include "pdf/colour/display_converter.h"
#include "pdf/render/interp.h"

namespace colr {

namespace {

// Indexed by plate number, and in the order compose_rasters feeds coverages to DeviceCMYK, so the
// entries cannot be reordered on their own.
const char* const kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// Rounds each side to the nearest pixel: 595.28 points at scale 1.5 is 892.92, so 893 pixels. A
// tiny scale can round to 0, which is why callers test for sizes below 1 even after success.
bool page_size(pdfm::Doc& doc, int row, float scale, int* w, int* h)
{
    double pw = 0, ph = 0;
    if (!pdfi::page_display_size(doc, row, &pw, &ph))
        return false;
    *w = static_cast<int>(std::lround(pw * scale));
    *h = static_cast<int>(std::lround(ph * scale));
    return true;
}

// Rounded half up: the same as lround for the values met (0 to 255).
uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); }

}  // namespace

// A spot plate's number is its position in separation_spot_inks. The renderers read that list
// again for themselves, so a number from here names the same ink only while the list keeps its
// order.
std::vector<SeparationPlate> separation_plates(pdfm::Doc& doc)
{
    std::vector<SeparationPlate> plates;
    for (int i = 0; i < 4; ++i)
        plates.push_back({i, kProcessNames[i], false});
    std::vector<pdfm::SpotInk> spots = pdfm::separation_spot_inks(doc);
    for (size_t i = 0; i < spots.size(); ++i)
        plates.push_back({static_cast<int32_t>(4 + i), spots[i].name, true});
    return plates;
}

// The result may hold fewer rasters than were asked for, or none, so callers check what came back.
// The spot inks are filled in before the page size is tested and are there even when no plate was
// rendered.
PlateRenders render_plate_coverage(pdfm::Doc& doc, int row, const std::vector<int32_t>* plates, float scale)
{
    PlateRenders out;
    out.spot_inks = pdfm::separation_spot_inks(doc);
    const int count = 4 + static_cast<int>(out.spot_inks.size());
    int W = 0, H = 0;
    if (!page_size(doc, row, scale, &W, &H) || W < 1 || H < 1)
        return out;
    // Keeps the caller's order and any duplicates. A list holding nothing but unknown numbers
    // leaves this empty and renders nothing; it does not fall back to all plates.
    std::vector<int32_t> todo;
    if (plates && !plates->empty()) {
        for (int32_t p : *plates)
            if (p >= 0 && p < count)
                todo.push_back(p);
    } else {
        for (int p = 0; p < count; ++p)
            todo.push_back(p);
    }
    for (int32_t p : todo) {
        auto surface = gfx::Surface::MakeRaster(W, H);
        // Running out of surfaces ends the loop, and the plates finished so far are still
        // returned.
        if (!surface)
            break;
        // Coverage is read from the colour bytes below, so black is zero ink: pixels that nothing
        // paints must start from it.
        surface->getCanvas()->clear(gfx::kColorBlack);
        pdfi::RenderOptions o;
        o.scale = scale;
        o.draw_annotations = false;
        o.plate = p;
        o.spot_inks = out.spot_inks;
        o.image_level_scale = 1.0;
        pdfi::RenderStats st;
        pdfi::detail::render_page_row(doc, row, surface->getCanvas(), o, &st);
        pdfi::stats_add(out.stats, st);
        PlateRaster r;
        r.plate = p;
        r.name = p < 4 ? kProcessNames[p] : out.spot_inks[static_cast<size_t>(p - 4)].name;
        r.spot = p > 3;
        r.width = W;
        r.height = H;
        // Widened before multiplying, so that a large page does not overflow int.
        r.coverage.resize(static_cast<size_t>(W) * H);
        const gfx::PixmapView pm = surface->peekPixels();
        for (int y = 0; y < H; ++y) {
            const uint32_t* src = pm.row(y);
            // The red byte of the 0xAARRGGBB word is the coverage: 0xFF808080 gives 128.
            for (int x = 0; x < W; ++x)
                r.coverage[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>((src[x] >> 16) & 0xFF);
        }
        out.rasters.push_back(std::move(r));
    }
    return out;
}

namespace {

// The composite of the process rasters and the spot rasters given (all of
// the size W x H; a missing process raster prints nothing) as words of
// 0xAABBGGRR, alpha 255.
bool compose_rasters(const PlateRaster* const process[4], const std::vector<const PlateRaster*>& spots,
                     const std::vector<pdfm::SpotInk>& spot_inks, int W, int H, std::vector<uint32_t>& words,
                     bool argb = false)
{
    if (W < 1 || H < 1)
        return false;
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    // The pixel loop reads every buffer with one index up to n, so each raster must have exactly
    // this size. These checks come before `words` is touched, which leaves the output as it was on
    // failure.
    for (int p = 0; p < 4; ++p)
        if (process[p] && (process[p]->width != W || process[p]->height != H || process[p]->coverage.size() != n))
            return false;
    for (const PlateRaster* p : spots)
        if (p->width != W || p->height != H || p->coverage.size() != n)
            return false;
    DisplayConverter& conv = separation_converter();
    // Each spot ink's colour at a coverage, as multipliers, worked out the
    // first time the coverage is met (-1 until then).
    std::vector<std::vector<double>> tables(spots.size(), std::vector<double>(256 * 3, -1.0));
    // Returns three factors, red first, from row j of ink s. The pointer stays valid because the
    // tables are never resized after this point.
    const auto multipliers = [&](size_t s, size_t j) -> const double* {
        double* t = &tables[s][j * 3];
        if (t[0] >= 0) return t;
        // Set before the ink is looked up: a plate number beyond the ink list then multiplies by 1
        // and changes nothing, and the entry already counts as worked out.
        t[0] = t[1] = t[2] = 1.0;
        const size_t ink = static_cast<size_t>(spots[s]->plate - 4);
        if (ink < spot_inks.size()) {
            const pdfm::SpotInk& si = spot_inks[ink];
            ColorSpec spec;
            spec.kind = ColorKind::Separation;
            spec.names = {si.name};
            spec.components = {j / 255.0};
            spec.base = std::make_shared<ColorSpec>(si.spec);
            spec.tint = si.tint;
            const uint32_t c = conv.to_display_rgb(spec, 0);
            t[0] = (c & 0xFF) / 255.0;
            t[1] = ((c >> 8) & 0xFF) / 255.0;
            t[2] = ((c >> 16) & 0xFF) / 255.0;
        }
        return t;
    };
    // The display colour of each CMYK coverage met, in a direct-mapped table
    // in front of the converter (a page holds few distinct coverages).
    constexpr size_t kSlots = 4096;
    struct Slot {
        uint32_t key = 0;
        uint32_t rgb = 0;
        bool used = false;
    };
    std::vector<Slot> memo(kSlots);
    // A plate left out reads as no ink.
    const std::vector<uint8_t> none(std::any_of(process, process + 4, [](const PlateRaster* p) { return !p; }) ? n : 0);
    const auto plate = [&](int p) { return process[p] ? process[p]->coverage.data() : none.data(); };
    const uint8_t* c0 = plate(0);
    const uint8_t* c1 = plate(1);
    const uint8_t* c2 = plate(2);
    const uint8_t* c3 = plate(3);
    const auto cmyk = [&](size_t i) -> uint32_t {
        const uint32_t key = c0[i] | uint32_t(c1[i]) << 8 | uint32_t(c2[i]) << 16 | uint32_t(c3[i]) << 24;
        // The 32-bit product wraps, and its top 12 bits give a slot from 0 to 4095. The shift is
        // tied to kSlots, so change both together.
        Slot& slot = memo[(key * 2654435761u) >> 20];
        // `used` is needed because key 0, a pixel without process ink, is a real key that an empty
        // slot would seem to match. A colliding key overwrites the slot, which costs a repeated
        // conversion but never gives a wrong colour.
        if (!slot.used || slot.key != key) {
            ColorSpec spec;
            spec.kind = ColorKind::DeviceCMYK;
            spec.components = {c0[i] / 255.0, c1[i] / 255.0, c2[i] / 255.0, c3[i] / 255.0};
            slot = {key, conv.to_display_rgb(spec, 0), true};
        }
        return slot.rgb;
    };
    // 0xAABBGGRR as 0xAARRGGBB when asked (blue and red swapped).
    const auto ordered = [argb](uint32_t c) -> uint32_t {
        // For example 0xFF332211 becomes 0xFF112233; alpha and green stay in place.
        return argb ? (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu) : c;
    };
    // The paper under the inks: the process colour times each spot ink's.
    const auto composite = [&](size_t i) -> uint32_t {
        const uint32_t c = cmyk(i);
        if (spots.empty()) return ordered(c | 0xFF000000u);
        // Worked as fractions so that inks multiply: process red 204 under a spot factor of
        // 128/255 gives 0.8 x 0.502 = 0.4016, stored as 102.
        double rgb[3] = {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
        for (size_t s = 0; s < spots.size(); ++s) {
            const double* m = multipliers(s, spots[s]->coverage[i]);
            for (int k = 0; k < 3; ++k)
                rgb[k] *= m[k];
        }
        return ordered(uint32_t(to_byte(rgb[0])) | uint32_t(to_byte(rgb[1])) << 8 | uint32_t(to_byte(rgb[2])) << 16 |
                       0xFF000000u);
    };
    words.resize(n);
    // With up to four spot inks every coverage a pixel holds fits one word,
    // and a page's few distinct words are composed once each.
    struct Tuple {
        uint64_t key = 0;
        uint32_t rgba = 0;
        bool used = false;
    };
    // Left empty for more than four spots, whose coverages would not fit the 64-bit key; the loop
    // takes that emptiness as the sign to compose each pixel separately.
    std::vector<Tuple> tuples(spots.size() <= 4 ? kSlots : 0);
    const uint8_t* spot[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t s = 0; s < spots.size() && s < 4; ++s) spot[s] = spots[s]->coverage.data();
    uint64_t last_key = 0;
    uint32_t last = 0;
    bool have_last = false;
    for (size_t i = 0; i < n; ++i) {
        if (tuples.empty()) {
            words[i] = composite(i);
            continue;
        }
        uint64_t key = uint64_t(c0[i]) | uint64_t(c1[i]) << 8 | uint64_t(c2[i]) << 16 | uint64_t(c3[i]) << 24;
        // Process bytes fill bits 0 to 31 and spot s starts at bit 32 + 8s, so the fourth spot
        // ends at bit 63.
        for (size_t s = 0; s < spots.size(); ++s) key |= uint64_t(spot[s][i]) << (32 + 8 * s);
        // Runs of one colour are the common case.
        if (!have_last || key != last_key) {
            // The top 12 bits of the product, again matching the 4096 slots.
            Tuple& t = tuples[(key * 0x9E3779B97F4A7C15ull) >> 52];
            if (!t.used || t.key != key) t = {key, composite(i), true};
            last_key = key;
            last = t.rgba;
            have_last = true;
        }
        words[i] = last;
    }
    return true;
}

// Words of 0xAABBGGRR as RGBA bytes.
void words_to_rgba(const std::vector<uint32_t>& words, std::vector<uint8_t>& rgba)
{
    rgba.resize(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        rgba[i * 4] = static_cast<uint8_t>(words[i] & 0xFF);
        rgba[i * 4 + 1] = static_cast<uint8_t>((words[i] >> 8) & 0xFF);
        rgba[i * 4 + 2] = static_cast<uint8_t>((words[i] >> 16) & 0xFF);
        rgba[i * 4 + 3] = 255;
    }
}

// One plate's coverage as black ink on white paper.
void plate_on_paper(const PlateRaster& p, std::vector<uint8_t>& rgba, int* width, int* height)
{
    // Coverage is inverted into equal red, green and blue: 64 becomes 191, and full ink becomes 0.
    rgba.resize(p.coverage.size() * 4);
    for (size_t i = 0; i < p.coverage.size(); ++i) {
        const uint8_t v = static_cast<uint8_t>(255 - p.coverage[i]);
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = v;
        rgba[i * 4 + 3] = 255;
    }
    *width = p.width;
    *height = p.height;
}

}  // namespace

// Rasters are placed by plate number, so their order does not matter for the process plates. A
// repeated process plate replaces the earlier one, while a repeated spot would be multiplied in
// twice.
bool compose_separation_preview(const PlateRenders& renders, std::vector<uint8_t>& rgba, int* width, int* height)
{
    const PlateRaster* process[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<const PlateRaster*> spots;
    for (const PlateRaster& r : renders.rasters) {
        if (r.plate >= 0 && r.plate < 4)
            process[r.plate] = &r;
        else if (r.plate > 3)
            spots.push_back(&r);
    }
    for (const PlateRaster* p : process)
        if (!p)
            return false;
    std::vector<uint32_t> words;
    if (!compose_rasters(process, spots, renders.spot_inks, process[0]->width, process[0]->height, words))
        return false;
    words_to_rgba(words, rgba);
    *width = process[0]->width;
    *height = process[0]->height;
    return true;
}

// With `plate` at 0 or above, `visible` and `argb` are not consulted. Otherwise hidden process
// plates are passed on as null and hidden spots are simply left out.
bool separation_preview_words_from(const PlateRenders& all, int plate, const std::vector<int32_t>& visible,
                                   std::vector<uint32_t>& words, int* width, int* height, bool argb)
{
    const auto raster = [&](int32_t p) -> const PlateRaster* {
        for (const PlateRaster& r : all.rasters)
            if (r.plate == p)
                return &r;
        return nullptr;
    };
    if (plate >= 0) {
        const PlateRaster* p = raster(plate);
        if (!p || p->width < 1 || p->height < 1)
            return false;
        // Grey reads the same in either word order.
        words.resize(p->coverage.size());
        for (size_t i = 0; i < words.size(); ++i) {
            // Coverage 64 gives 191, so the word is 0xFFBFBFBF.
            const uint32_t v = 255u - p->coverage[i];
            words[i] = v | v << 8 | v << 16 | 0xFF000000u;
        }
        *width = p->width;
        *height = p->height;
        return true;
    }
    const int count = 4 + static_cast<int>(all.spot_inks.size());
    std::vector<int32_t> shown;
    for (int32_t p : visible)
        if (p >= 0 && p < count)
            shown.push_back(p);
    // Sorted for the binary search below, and made distinct so that a spot listed twice is not
    // multiplied in twice. With two spot inks, {5, 0, 0, 9} ends as {0, 5}.
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    // Plate 0 supplies the size of the composite, so it must be in `all` even when it is hidden.
    const PlateRaster* first = raster(0);
    if (!first)
        return false;
    const PlateRaster* process[4];
    for (int p = 0; p < 4; ++p)
        process[p] = std::binary_search(shown.begin(), shown.end(), p) ? raster(p) : nullptr;
    std::vector<const PlateRaster*> spots;
    for (int32_t p : shown)
        if (p > 3) {
            const PlateRaster* s = raster(p);
            if (!s)
                return false;
            spots.push_back(s);
        }
    if (!compose_rasters(process, spots, all.spot_inks, first->width, first->height, words, argb))
        return false;
    *width = first->width;
    *height = first->height;
    return true;
}

bool separation_preview_from(const PlateRenders& all, int plate, const std::vector<int32_t>& visible,
                             std::vector<uint8_t>& rgba, int* width, int* height)
{
    std::vector<uint32_t> words;
    // Relies on the default word order, since words_to_rgba takes red from the low byte.
    if (!separation_preview_words_from(all, plate, visible, words, width, height))
        return false;
    words_to_rgba(words, rgba);
    return true;
}

bool separation_preview_rgba(pdfm::Doc& doc, int row, int plate, const std::vector<int32_t>& visible,
                             std::vector<uint8_t>& rgba, int* width, int* height, float scale)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(scale > 0))
        return false;
    if (plate >= 0) {
        const std::vector<int32_t> one{plate};
        PlateRenders r = render_plate_coverage(doc, row, &one, scale);
        // An unknown plate number is dropped by the renderer and shows up here as no raster.
        if (r.rasters.size() != 1 || r.rasters[0].width < 1 || r.rasters[0].height < 1)
            return false;
        plate_on_paper(r.rasters[0], rgba, width, height);
        return true;
    }
    std::vector<pdfm::SpotInk> spots = pdfm::separation_spot_inks(doc);
    const int count = 4 + static_cast<int>(spots.size());
    std::vector<int32_t> shown;
    for (int32_t p : visible)
        if (p >= 0 && p < count)
            shown.push_back(p);
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    PlateRenders r;
    // The list is distinct and in range by now, so an equal count means every plate is visible.
    if (static_cast<int>(shown.size()) == count) {
        r = render_plate_coverage(doc, row, nullptr, scale);
    } else if (shown.empty()) {
        // Handled apart because render_plate_coverage takes an empty list to mean all plates, the
        // opposite of what is wanted here.
        r.spot_inks = spots;
    } else {
        r = render_plate_coverage(doc, row, &shown, scale);
    }
    int W = 0, H = 0;
    if (!r.rasters.empty()) {
        W = r.rasters[0].width;
        H = r.rasters[0].height;
    } else if (!page_size(doc, row, scale, &W, &H)) {
        return false;
    }
    if (W < 1 || H < 1)
        return false;
    for (int p = 0; p < 4; ++p) {
        const bool rendered = std::any_of(r.rasters.begin(), r.rasters.end(),
                                          [p](const PlateRaster& x) { return x.plate == p; });
        if (!rendered) {
            PlateRaster empty;
            empty.plate = p;
            empty.name = kProcessNames[p];
            empty.width = W;
            empty.height = H;
            empty.coverage.assign(static_cast<size_t>(W) * H, 0);
            r.rasters.push_back(std::move(empty));
        }
    }
    return compose_separation_preview(r, rgba, width, height);
}

}  // namespace colr

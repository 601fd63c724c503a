#include "pdf/render/separation.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "gfx/surface.h"
#include "pdf/colour/display_converter.h"
#include "pdf/render/interp.h"

namespace colr {

namespace {

const char* const kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

bool page_size(pdfm::Doc& doc, int row, float scale, int* w, int* h)
{
    double pw = 0, ph = 0;
    if (!pdfi::page_display_size(doc, row, &pw, &ph))
        return false;
    *w = static_cast<int>(std::lround(pw * scale));
    *h = static_cast<int>(std::lround(ph * scale));
    return true;
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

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

PlateRenders render_plate_coverage(pdfm::Doc& doc, int row, const std::vector<int32_t>* plates, float scale)
{
    PlateRenders out;
    out.spot_inks = pdfm::separation_spot_inks(doc);
    const int count = 4 + static_cast<int>(out.spot_inks.size());
    int W = 0, H = 0;
    if (!page_size(doc, row, scale, &W, &H) || W < 1 || H < 1)
        return out;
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
        if (!surface)
            break;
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
        r.coverage.resize(static_cast<size_t>(W) * H);
        const gfx::PixmapView pm = surface->peekPixels();
        for (int y = 0; y < H; ++y) {
            const uint32_t* src = pm.row(y);
            for (int x = 0; x < W; ++x)
                r.coverage[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>((src[x] >> 16) & 0xFF);
        }
        out.rasters.push_back(std::move(r));
    }
    return out;
}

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
    const int W = process[0]->width, H = process[0]->height;
    if (W < 1 || H < 1)
        return false;
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    for (const PlateRaster* p : process)
        if (p->width != W || p->height != H || p->coverage.size() != n)
            return false;
    for (const PlateRaster* p : spots)
        if (p->width != W || p->height != H || p->coverage.size() != n)
            return false;
    DisplayConverter& conv = separation_converter();
    // Each spot ink's colour at every coverage, as multipliers.
    std::vector<std::vector<double>> tables;
    for (const PlateRaster* s : spots) {
        std::vector<double> t(256 * 3, 1.0);
        const size_t ink = static_cast<size_t>(s->plate - 4);
        if (ink < renders.spot_inks.size()) {
            const pdfm::SpotInk& si = renders.spot_inks[ink];
            for (int j = 0; j < 256; ++j) {
                ColorSpec spec;
                spec.kind = ColorKind::Separation;
                spec.names = {si.name};
                spec.components = {j / 255.0};
                spec.base = std::make_shared<ColorSpec>(si.spec);
                spec.tint = si.tint;
                const uint32_t c = conv.to_display_rgb(spec, 0);
                t[static_cast<size_t>(j) * 3] = (c & 0xFF) / 255.0;
                t[static_cast<size_t>(j) * 3 + 1] = ((c >> 8) & 0xFF) / 255.0;
                t[static_cast<size_t>(j) * 3 + 2] = ((c >> 16) & 0xFF) / 255.0;
            }
        }
        tables.push_back(std::move(t));
    }
    std::unordered_map<uint32_t, uint32_t> memo(4096);
    std::vector<uint8_t> out(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = process[0]->coverage[i] | uint32_t(process[1]->coverage[i]) << 8 |
                             uint32_t(process[2]->coverage[i]) << 16 | uint32_t(process[3]->coverage[i]) << 24;
        auto it = memo.find(key);
        if (it == memo.end()) {
            ColorSpec spec;
            spec.kind = ColorKind::DeviceCMYK;
            spec.components = {process[0]->coverage[i] / 255.0, process[1]->coverage[i] / 255.0,
                               process[2]->coverage[i] / 255.0, process[3]->coverage[i] / 255.0};
            it = memo.emplace(key, conv.to_display_rgb(spec, 0)).first;
        }
        double rgb[3] = {(it->second & 0xFF) / 255.0, ((it->second >> 8) & 0xFF) / 255.0,
                         ((it->second >> 16) & 0xFF) / 255.0};
        for (size_t s = 0; s < spots.size(); ++s) {
            const size_t j = spots[s]->coverage[i];
            for (int k = 0; k < 3; ++k)
                rgb[k] *= tables[s][j * 3 + static_cast<size_t>(k)];
        }
        out[i * 4] = to_byte(rgb[0]);
        out[i * 4 + 1] = to_byte(rgb[1]);
        out[i * 4 + 2] = to_byte(rgb[2]);
        out[i * 4 + 3] = 255;
    }
    rgba = std::move(out);
    *width = W;
    *height = H;
    return true;
}

bool separation_preview_rgba(pdfm::Doc& doc, int row, int plate, const std::vector<int32_t>& visible,
                             std::vector<uint8_t>& rgba, int* width, int* height, float scale)
{
    if (!(scale > 0))
        return false;
    if (plate >= 0) {
        const std::vector<int32_t> one{plate};
        PlateRenders r = render_plate_coverage(doc, row, &one, scale);
        if (r.rasters.size() != 1 || r.rasters[0].width < 1 || r.rasters[0].height < 1)
            return false;
        const PlateRaster& p = r.rasters[0];
        rgba.resize(p.coverage.size() * 4);
        for (size_t i = 0; i < p.coverage.size(); ++i) {
            const uint8_t v = static_cast<uint8_t>(255 - p.coverage[i]);
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = v;
            rgba[i * 4 + 3] = 255;
        }
        *width = p.width;
        *height = p.height;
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
    if (static_cast<int>(shown.size()) == count) {
        r = render_plate_coverage(doc, row, nullptr, scale);
    } else if (shown.empty()) {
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

// Separation preview rasters: each printing plate of a page rendered as a
// coverage mask, a single plate shown as its coverage in black on white, the
// composite recombining the plates as inks on paper.
//
// Page ids are page rows. All run with the document lock held by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/colour/inks.h"
#include "pdf/render/render.h"

namespace pdfm {
class Doc;
}

namespace colr {

// 0..3 the process plates Cyan, Magenta, Yellow, Black; 4 + i the i-th spot ink.
struct SeparationPlate {
    int32_t index = 0;
    std::string name;
    bool spot = false;
};

struct PlateRaster {
    int32_t plate = 0;
    std::string name;
    bool spot = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;  // width x height, row by row; 0 no ink, 255 full ink
};

struct PlateRenders {
    std::vector<PlateRaster> rasters;  // in rendering order
    std::vector<pdfm::SpotInk> spot_inks;
    pdfi::RenderStats stats;           // summed over the plate renders
};

std::vector<SeparationPlate> separation_plates(pdfm::Doc& doc);
// Renders the listed plates (all when `plates` is null or empty; numbers
// outside the plates are ignored) at `scale` pixels per point.
PlateRenders render_plate_coverage(pdfm::Doc& doc, int row, const std::vector<int32_t>* plates, float scale);
// The composite of four process rasters and any spot rasters of one size:
// RGBA bytes (alpha 255). False, outputs untouched, when a process raster is
// missing or the sizes differ.
bool compose_separation_preview(const PlateRenders& renders, std::vector<uint8_t>& rgba, int* width, int* height);
// The same preview from plates already rendered: `all` holds every plate of
// the page at one size (render_plate_coverage with no list). False when it
// lacks a plate the preview needs.
bool separation_preview_from(const PlateRenders& all, int plate, const std::vector<int32_t>& visible,
                             std::vector<uint8_t>& rgba, int* width, int* height);
// The same as words of 0xAABBGGRR (alpha 255), one a pixel, or with `argb`
// as 0xAARRGGBB (the canvas's opaque raster words); the order is set once
// per distinct colour, not per pixel.
bool separation_preview_words_from(const PlateRenders& all, int plate, const std::vector<int32_t>& visible,
                                   std::vector<uint32_t>& words, int* width, int* height, bool argb = false);
// One plate (plate >= 0) as black on white, or (plate -1) the composite of
// the visible plates. False for a scale not above 0, a page that is not
// there, or a plate outside the plates.
bool separation_preview_rgba(pdfm::Doc& doc, int row, int plate, const std::vector<int32_t>& visible,
                             std::vector<uint8_t>& rgba, int* width, int* height, float scale);

}  // namespace colr

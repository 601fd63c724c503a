#pragma once
// Page recognition: a page recorded through the page renderer (with the
// document lock held), then drawn into pixels and read by the text
// recognizer (Tesseract) without the lock. Lines come back in the page row's
// default user space, ready for the recognised-text layer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/stamp/text_layer.h"

namespace gfx {
class Picture;
}

namespace pdfm {

class Doc;

struct RasterPlan {
    // Dots per inch; 0 or less: 300.
    double resolution = 300;
    // Most pixels of a page raster; 0: no cap.
    uint64_t pixel_cap = 40000000;
    // 0 accurate, 1 fast.
    uint8_t level = 0;
    // Off: the recognizer's dictionaries are not used.
    bool language_correction = true;
    // BCP 47 codes; empty: "en-US" and "it-IT". Languages without installed
    // recognition data are dropped.
    std::vector<std::string> languages;
    double minimum_confidence = 0;
    // The recognizer's data folder; empty: its built-in default.
    std::string data_path;
};

struct PageRaster {
    std::shared_ptr<const gfx::Picture> picture;
    int32_t pixel_width = 0;
    int32_t pixel_height = 0;
    // Pixels per point.
    double scale = 0;
    // The box the renderer draws (crop box when in use, else media box).
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t rotation = 0;
};

// Records page row `row` for recognition; false with "no such page", "the
// page is deleted", "degenerate page size", "degenerate raster scale", "the
// page rasterizes to nothing" or "the page did not record".
bool rasterize_for_recognition(Doc& doc, int32_t row, const RasterPlan& plan, PageRaster& raster,
                               std::string* reason = nullptr);
// The recognizer's lines of the raster, in its reading order; false with
// "invalid page plan", "cannot allocate the page raster", "the text
// recognizer is not available: " and the loader's message (its library is
// opened on the first call), or "the text recognizer refused the request"
// (and its message when it gives one).
bool recognize_page_text(const PageRaster& raster, const RasterPlan& plan, std::vector<RecognizedLine>& lines,
                         std::string* reason = nullptr);

// Recognizer data names of the plan's languages ("en-US" -> "eng", "it-IT"
// -> "ita"), in order, without those whose data is missing.
std::vector<std::string> recognition_languages(const RasterPlan& plan);

// Tests: the file name the recognizer's library is opened from (empty: its own).
void set_recognizer_library_for_tests(const std::string& file_name);

}  // namespace pdfm
